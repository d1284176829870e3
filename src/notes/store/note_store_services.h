#pragma once

#include "shell/services/note_services.h"

// The note services answered by the note store and the latest-note cache. Works without a
// mounted note store as well: the notebook's disk store is what gets removed.
class NoteStoreServices : public NoteServices {
public:
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks) override;
    QCoro::Task<void> removeLocalAndCleanByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteLatestByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel> notebooks) override;
};
