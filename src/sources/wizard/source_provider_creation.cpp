// The store answers the home page's creation seam with the source wizard.
#include "sources/store/source_provider.h"
#include "sources/wizard/source_sheets.h"
#include "sources/wizard/source_utils.h"

#include "kit/ui/w_navigator_utils.h"

#include <QPointer>
#include <QVariant>

QCoro::Task<std::optional<SourceModel>> SourceProvider::beforeCreateSource(
    QWidget* context, CreateSourceRequest request)
{
    SourceCreateInputs inputs;
    // Only the content and the files are moved out of the request, so its type and its two flags
    // can still be read in the call below.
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

QCoro::Task<std::optional<QString>> SourceProvider::showTextSheet(
    QWidget* context, QString title, QString text, int maxLength)
{
    // The submit callback lives inside the sheet and needs both the answer and the sheet itself,
    // which does not exist yet. Shared holders solve this: the guard is filled after construction
    // and turns null if the sheet is destroyed.
    auto answer = std::make_shared<std::optional<QString>>();
    auto guard = std::make_shared<QPointer<QWidget>>();
    auto* sheet = new SourceTextSheet({
        .title = title.isEmpty() ? std::nullopt : std::optional<QString>(title),
        .text = text,
        .maxLength = maxLength,
        .autofocus = true,
        .onSubmit =
            [answer, guard](const QString& entered) {
                *answer = entered;
                // The answer is stored before the pop, so it is in place when the waiting
                // coroutine resumes.
                if (*guard)
                    WNavigatorUtils::safePop(guard->data());
            },
    });
    *guard = sheet;
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(context, sheet);
    co_await shown;
    // The route's own result is ignored; a sheet closed without a submit leaves the answer empty.
    co_return *answer;
}
