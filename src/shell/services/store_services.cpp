#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"

// The bare defaults: nothing stored, nothing fetched. The home page's thin stores replace them.

QCoro::Task<void> NotebookServices::init(bool fetch)
{
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<NotebookModel> NotebookServices::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    Q_UNUSED(cancelToken);
    co_return notebook;
}

QCoro::Task<void> NotebookServices::remove(NotebookModel notebook)
{
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NotebookServices::partialUpdate(
    NotebookModel notebook, NotebookModel changes, bool updateUpdatedTime)
{
    Q_UNUSED(notebook);
    Q_UNUSED(changes);
    Q_UNUSED(updateUpdatedTime);
    co_return;
}

std::shared_ptr<NotebookServices> ServiceDefault<NotebookServices>::makeDefault()
{
    return std::make_shared<NotebookServices>();
}

QCoro::Task<void> SourceServices::initAudioDir()
{
    co_return;
}

QCoro::Task<void> SourceServices::init(bool fetch)
{
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<void> SourceServices::start(NotebookModel notebook, bool fetch)
{
    Q_UNUSED(notebook);
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<SourceModel> SourceServices::add(SourceModel source)
{
    co_return source;
}

std::shared_ptr<SourceServices> ServiceDefault<SourceServices>::makeDefault()
{
    return std::make_shared<SourceServices>();
}
