#include "sources/sources_install.h"

namespace sources {

void install() { }

} // namespace sources
