#pragma once

namespace outputs {

// Registers the study and media outputs: `OutputServices` with the quiz and flash-card pages and
// their options sheet. Installing again replaces the earlier registration.
void install();

} // namespace outputs
