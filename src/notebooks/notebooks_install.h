#pragma once

namespace notebooks {

// Registers the notebook subsystem: its prepare step (the notebook list, first of the stores),
// the `NotebookProvider` and `FolderProvider` holders built on first lookup and owned by the
// root, and the services over them (NotebookServicesImpl, FolderServicesImpl). Installing again
// replaces the earlier registration.
void install();

} // namespace notebooks
