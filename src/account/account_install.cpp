#include "account/account_install.h"

namespace account {

void install() { }

} // namespace account
