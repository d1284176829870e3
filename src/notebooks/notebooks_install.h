#pragma once

namespace notebooks {

// Registers the notebook store: its prepare step "prepareNotebook" (first of all), and the
// `NotebookProvider` holder built on first lookup, which then answers for `NotebookServices`.
// The folder store `FolderProvider` likewise answers for `FolderServices`.
// Installing again replaces the earlier registration.
void install();

} // namespace notebooks
