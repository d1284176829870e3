#pragma once

namespace sources {

// Registers what the sources subsystem offers the others; nothing yet beyond its model code.
void install();

} // namespace sources
