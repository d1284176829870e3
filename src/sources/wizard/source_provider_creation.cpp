// The store answers the home page's creation seam with the source wizard.
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"

QCoro::Task<std::optional<SourceModel>> SourceProvider::beforeCreateSource(
    QWidget* context, CreateSourceRequest request)
{
    SourceCreateInputs inputs;
    inputs.content = std::move(request.content);
    inputs.file = std::move(request.file);
    inputs.files = std::move(request.files);
    QCoro::Task<std::optional<SourceModel>> wizard
        = SourceUtils::beforeCreateSource(context, request.type, request.live, request.onDevice, std::move(inputs));
    co_return co_await wizard;
}

QCoro::Task<std::optional<SourceModel>> SourceProvider::handleCreateSource(
    NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken)
{
    QCoro::Task<std::optional<SourceModel>> creating
        = SourceUtils::handleCreateSource(std::move(notebook), std::move(source), onDevice, std::move(cancelToken));
    co_return co_await creating;
}
