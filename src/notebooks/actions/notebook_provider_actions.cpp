/*
 * Lets code that holds the notebook store start user-facing notebook actions that are carried out
 * in NotebookUtils. Each function passes its arguments on, and the coroutines finish when the
 * awaited action does. Control often returns to the store from there, since rename, delete, pin
 * and move write through NotebookProvider::read(context).
 */
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/store/notebook_provider.h"

// The notebook services' actions answer through NotebookUtils.

void NotebookProvider::clearInitNoteCache()
{
    NotebookUtils::clearInitNoteCache();
}

QCoro::Task<void> NotebookProvider::handleRename(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleRename(context, std::move(notebook));
}

QCoro::Task<void> NotebookProvider::handleDelete(QWidget* context, NotebookModel notebook)
{
    // The awaited bool is dropped, so a caller here cannot tell a cancelled deletion from a
    // confirmed one.
    co_await NotebookUtils::handleDelete(context, std::move(notebook));
}

QCoro::Task<void> NotebookProvider::handleTogglePin(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleTogglePin(context, std::move(notebook));
}

QCoro::Task<void> NotebookProvider::handleMoveToFolder(QWidget* context, NotebookModel notebook)
{
    co_await NotebookUtils::handleMoveToFolder(context, std::move(notebook));
}

QCoro::Task<void> NotebookProvider::handleTapNotebook(
    QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace)
{
    co_await NotebookUtils::handleTapNotebook(context, std::move(notebook), isCreate, std::move(note), replace);
}

QCoro::Task<void> NotebookProvider::handleMakePhoneCall(QWidget* context)
{
    co_await NotebookUtils::handleMakePhoneCall(context);
}

QCoro::Task<void> NotebookProvider::handleImportNotebookFromKorvaleApp(QWidget* context)
{
    co_await NotebookUtils::handleImportNotebookFromKorvaleApp(context);
}
