#pragma once

namespace notes {

// Registers what the notes subsystem offers the others: the latest-note, note and template
// holders of the root (built on first lookup), the latest-note prepare step and the note
// services. Installing again replaces the earlier registration.
void install();

} // namespace notes
