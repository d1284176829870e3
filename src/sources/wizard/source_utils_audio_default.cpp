// Until the audio roads are linked in, adding audio fails plainly instead of doing half a job.
#include "sources/wizard/source_utils_roads.h"

#include "kit/w_exception.h"

namespace {

WException audioDefaultNotAvailable()
{
    return WException(QStringLiteral("error"), QStringLiteral("not available"));
}

} // namespace

QCoro::Task<std::optional<SourceModel>> handleAudioBefore(QWidget* context, AudioRoadRequest request)
{
    Q_UNUSED(context);
    Q_UNUSED(request);
    throw audioDefaultNotAvailable();
    co_return std::nullopt;
}

QCoro::Task<std::optional<SourceModel>> handleAudioCreate(
    NotebookModel notebook, SourceModel source, bool useDeviceTranscribe, WCancelTokenPtr cancelToken)
{
    Q_UNUSED(notebook);
    Q_UNUSED(source);
    Q_UNUSED(useDeviceTranscribe);
    Q_UNUSED(cancelToken);
    throw audioDefaultNotAvailable();
    co_return std::nullopt;
}
