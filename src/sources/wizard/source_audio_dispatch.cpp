// The audio part of the source wizard's dispatch. When the dispatch of every type (SourceUtils)
// is in, it calls SourceUtilsAudio::handleAudioBefore / handleAudioCreate and this file goes.
#include "data/extensions/source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils_audio.h"

namespace {

// The input type without its first "media_" (shared-in media), lower-cased.
QString audioDispatchWorkingType(const QString& type)
{
    // The search is for the first "media_" anywhere in the text, and 6 is the length of that
    // piece: "media_audio2" becomes "audio2", while "audio2" passes through unchanged.
    QString working = type;
    const qsizetype at = working.indexOf(QLatin1String("media_"));
    if (at >= 0)
        working.remove(at, 6);
    return working.toLower();
}

} // namespace

QCoro::Task<std::optional<SourceModel>> SourceProvider::beforeCreateSource(QWidget* context, CreateSourceRequest request)
{
    const QString type = audioDispatchWorkingType(request.type);
    // The reduced type only decides the road here. A request that is not audio goes on whole, with
    // its type as it was received.
    if (!SourceUtilsAudio::isRecordedAudioType(type) && !SourceUtilsAudio::isUploadedAudioType(type)) {
        QCoro::Task<std::optional<SourceModel>> other = SourceServices::beforeCreateSource(context, std::move(request));
        co_return co_await std::move(other);
    }
    SourceModel source;
    // The source carries the reduced type, so a shared-in "media_audio2" goes on as plain
    // "audio2".
    source.type = type;
    // The payload is optional and has to be filled before the two flags are written through it.
    source.payload = SourceModel::Payload {};
    source.payload->translatable = false;
    source.payload->mix_with_others = false;
    QCoro::Task<std::optional<SourceModel>> preparing
        = SourceUtilsAudio::handleAudioBefore(context, std::move(source), request.live, request.onDevice, request.file);
    co_return co_await std::move(preparing);
}

QCoro::Task<std::optional<SourceModel>> SourceProvider::handleCreateSource(
    NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken)
{
    // The kind is tested before either branch moves the notebook and the source away; neither may
    // be read afterwards.
    if (!NoteSourceModelExtension::isAudio(source)) {
        QCoro::Task<std::optional<SourceModel>> other
            = SourceServices::handleCreateSource(std::move(notebook), std::move(source), onDevice, std::move(cancelToken));
        co_return co_await std::move(other);
    }
    QCoro::Task<std::optional<SourceModel>> creating
        = SourceUtilsAudio::handleAudioCreate(std::move(notebook), std::move(source), onDevice, std::move(cancelToken));
    co_return co_await std::move(creating);
}
