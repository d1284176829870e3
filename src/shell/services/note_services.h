#pragma once

#include "data/models/notebook_model.h"
#include "shell/services/services.h"

#include <QList>

#include <memory>

#include <qcorotask.h>

// What the other subsystems use of the note store and the latest-note cache: the per-notebook
// removals of the notebook collection's delete cascade and of sign-out. The default does
// nothing until the notes subsystem installs its stores.
class NoteServices {
public:
    virtual ~NoteServices() = default;

    // `NoteProvider.deleteByNotebook`: clears and deletes the notebook's note store; closes the
    // note list when that notebook is open. No server call.
    virtual QCoro::Task<void> deleteByNotebook(NotebookModel) { co_return; }
    // `NoteProvider.deleteByNotebooks`: closes the note list, then the same for every notebook.
    virtual QCoro::Task<void> deleteByNotebooks(QList<NotebookModel>) { co_return; }
    // `NoteProvider.removeLocalAndCleanByNotebook`: clears the notebook's note store only.
    virtual QCoro::Task<void> removeLocalAndCleanByNotebook(NotebookModel) { co_return; }
    // `LatestNoteProvider.deleteByNotebook`: drops the notebook's latest notes.
    virtual QCoro::Task<void> deleteLatestByNotebook(NotebookModel) { co_return; }
    // `LatestNoteProvider.deleteByNotebooks`: the same for each notebook, in list order.
    virtual QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel>) { co_return; }
};

template <> struct ServiceDefault<NoteServices> {
    static std::shared_ptr<NoteServices> makeDefault() { return std::make_shared<NoteServices>(); }
};
