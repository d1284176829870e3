#include "shell/services/note_services.h"

// The bare default: no note store, so nothing to remove.

QCoro::Task<void> NoteServices::deleteByNotebook(NotebookModel notebook)
{
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NoteServices::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    Q_UNUSED(notebooks);
    co_return;
}

QCoro::Task<void> NoteServices::removeLocalAndCleanByNotebook(NotebookModel notebook)
{
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NoteServices::deleteLatestByNotebook(NotebookModel notebook)
{
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NoteServices::deleteLatestByNotebooks(QList<NotebookModel> notebooks)
{
    Q_UNUSED(notebooks);
    co_return;
}

std::shared_ptr<NoteServices> ServiceDefault<NoteServices>::makeDefault()
{
    return std::make_shared<NoteServices>();
}
