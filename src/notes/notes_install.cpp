#include "notes/notes_install.h"

namespace notes {

void install() { }

} // namespace notes
