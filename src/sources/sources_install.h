#pragma once

namespace sources {

// Registers the source store: its prepare step "prepareSource", the `SourceProvider` holder built
// with the root (which then answers for `SourceServices`). Installing again replaces the earlier
// registration.
void install();

} // namespace sources
