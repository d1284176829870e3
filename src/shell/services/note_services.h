#pragma once

#include "data/models/notebook_model.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>

#include <qcorotask.h>

// What the notebook store uses of the note and latest-note stores when a notebook goes away.
// The default does nothing until the note subsystem installs its stores.
class NoteServices : public QObject {
    Q_OBJECT
public:
    // `NoteProvider.deleteByNotebook(s)`: clears the notebooks' note stores.
    virtual QCoro::Task<void> deleteByNotebook(NotebookModel /*notebook*/) { return nothingToDelete(); }
    virtual QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> /*notebooks*/) { return nothingToDelete(); }
    // `LatestNoteProvider.deleteByNotebook(s)`: the latest-note list's part of it.
    virtual QCoro::Task<void> deleteLatestByNotebook(NotebookModel /*notebook*/) { return nothingToDelete(); }
    virtual QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel> /*notebooks*/) { return nothingToDelete(); }

protected:
    static QCoro::Task<void> nothingToDelete();
};

template <> struct ServiceDefault<NoteServices> {
    static std::shared_ptr<NoteServices> makeDefault() { return std::make_shared<NoteServices>(); }
};
