#pragma once

namespace shell {

// Registers what the app shell offers: the home page as the root's page for a signed-in user.
void install();

} // namespace shell
