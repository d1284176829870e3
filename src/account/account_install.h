#pragma once

namespace account {

// Registers what the account subsystem offers the lower ones: the sign-in page as the root's
// page for a user without a login id, and the account-binding page. Installed last: it uses every subsystem below it.
void install();

} // namespace account
