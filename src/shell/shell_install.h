#pragma once

namespace shell {

// Registers what the app shell offers: the start-up steps of the thin notebook and source
// stores and the home page as the root's page for a signed-in user.
void install();

} // namespace shell
