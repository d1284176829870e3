#pragma once

namespace notes {

// Registers what the notes subsystem offers the others. Its catalogues are lazily built
// singletons and its note operations plain functions: nothing needs registering yet.
void install();

} // namespace notes
