#pragma once

namespace sources {

// Registers the source subsystem: the store's prepare step (after the notebook list), the
// `SourceProvider` holder built with the root and owned by it, and the source services over it
// (SourceServicesImpl). Installing again replaces the earlier registration.
void install();

} // namespace sources
