/*
 * Prepares the payload of a new recording, and later compresses its audio, uploads it and writes
 * the address back to the stored source. The wizard step branches on the source type: recordings
 * are filled in here without asking anything, uploaded files go on to prepareUploadedAudio.
 * uploadAudio wraps _uploadAudio and keeps its running uploads in a child object of the source
 * store, so that overlapping calls for one source await a single run. The stored source is read
 * again after the upload, because it may have changed or gone meanwhile.
 */
#include "sources/wizard/source_utils_audio.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_exception.h"
#include "kit/w_path_utils.h"
#include "recording/media/audio_utils.h"
#include "recording/session/record_provider.h"
#include "sources/files/file_utils.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/recorded_source_session.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

using Json = nlohmann::ordered_json;

// The in-flight background uploads of one source store, by source key; they end with the store.
class RecordedAudioUploads : public QObject {
public:
    using QObject::QObject;
    // An entry lives from just before its upload starts until that upload ends, whether it
    // succeeds or fails.
    QHash<QString, Completer<void>> running;
};

// With `create` false a missing table stays missing and null is returned, as it is without a
// store.
RecordedAudioUploads* recordedAudioUploads(SourceProvider* store, bool create)
{
    if (!store)
        return nullptr;
    const QString name = QStringLiteral("recordedAudioUploads");
    // The class carries no Q_OBJECT, so findChild cannot search by its type: the child is found by
    // name as a plain QObject and then cast.
    auto* uploads = dynamic_cast<RecordedAudioUploads*>(store->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    if (!uploads && create) {
        uploads = new RecordedAudioUploads(store);
        uploads->setObjectName(name);
    }
    return uploads;
}

} // namespace

bool SourceUtilsAudio::isRecordedAudioType(const QString& workingType)
{
    return workingType == QLatin1String("audio") || workingType == QLatin1String("audio2");
}

bool SourceUtilsAudio::isUploadedAudioType(const QString& workingType)
{
    static const QStringList types { QStringLiteral("uploaded_audio"), QStringLiteral("uploaded_audio2"),
        QStringLiteral("audio3"), QStringLiteral("audio4"), QStringLiteral("audio5") };
    return types.contains(workingType);
}

QCoro::Task<std::optional<SourceModel>> SourceUtilsAudio::handleAudioBefore(
    QWidget* context, SourceModel source, bool isLive, bool deviceTranscript, std::optional<QString> file)
{
    const QString type = source.type.value_or(QString());
    if (isRecordedAudioType(type))
        co_return prepareRecordedAudio(std::move(source), isLive, deviceTranscript);
    if (isUploadedAudioType(type)) {
        QCoro::Task<std::optional<SourceModel>> preparing
            = prepareUploadedAudio(context, std::move(source), isLive, std::move(file));
        co_return co_await std::move(preparing);
    }
    // A source without a type reads as an empty string and also ends here.
    throw WException(QStringLiteral("error"), QStringLiteral("not an audio source type: ") + type);
}

SourceModel SourceUtilsAudio::prepareRecordedAudio(SourceModel source, bool isLive, bool deviceTranscript)
{
    // Starts from the payload already on the source, so fields not set below keep their values.
    SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
    payload.is_sync = false;
    payload.file_name = QStringLiteral("audio_") + FileUtils::getDateFileName(QStringLiteral("m4a"));
    payload.show_speaker_label = false;
    payload.device_transcript = deviceTranscript;
    payload.is_live = isLive;
    payload.mix_with_others = false;
    source.payload = payload;
    return source;
}

QCoro::Task<void> SourceUtilsAudio::uploadAudio(SourceModel source)
{
    // Keyed by the source itself: two recordings of one notebook each upload their own audio.
    const QString key = SourceProvider::getKey(source);
    // The store, and the table with it, may be destroyed while the upload is awaited, hence the
    // QPointer. Without a store the upload still runs, only unshared.
    QPointer<RecordedAudioUploads> uploads = recordedAudioUploads(SourceProvider::find(), true);
    if (uploads && uploads->running.contains(key)) {
        QCoro::Task<void> running = uploads->running.value(key).future();
        // This caller only waits; its own `source` is not uploaded.
        co_await std::move(running);
        co_return;
    }
    Completer<void> done;
    // Registered before the first suspension, so a call arriving during the upload finds it.
    if (uploads)
        uploads->running.insert(key, done);
    // The exception is held back so that the entry is removed and the waiters are completed on
    // failure too.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> uploading = _uploadAudio(std::move(source));
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is kept of an ended upload: the next call uploads again.
    if (uploads)
        uploads->running.remove(key);
    // The entry is already gone here, so a waiter that resumes and calls again starts a new
    // upload.
    if (failure) {
        done.completeError(failure);
        std::rethrow_exception(failure);
    }
    done.complete();
}

QCoro::Task<void> SourceUtilsAudio::_uploadAudio(SourceModel source)
{
    const QString local = getLocalAudioPath(source);
    // A recording with no local file ends quietly, with nothing uploaded or changed.
    if (!QFileInfo(local).isFile())
        co_return;
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    const QString compressed = getLocalAudioCompressedPath(source);
    QDir().mkpath(QFileInfo(compressed).absolutePath());
    AudioCompressOptions options;
    options.bitRate = int(config.compressAudioBitRate());
    options.sampleRate = int(config.compressAudioSampleRate());
    options.numChannels = int(config.compressAudioNumChannels());
    QCoro::Task<void> compressing = AudioUtils::instance().compressAndConvertToM4a(local, compressed, options);
    co_await std::move(compressing);

    UploadOptions upload;
    upload.file = compressed;
    upload.maxRetry = 2;
    QCoro::Task<WImageModel> uploading = UploadApis::instance().upload(
        FileUtils::getDateFileName(WPathUtils::getFileExtension(compressed)), QStringLiteral("source/audio"), upload);
    const WImageModel answer = co_await std::move(uploading);
    if (!answer.url || answer.url->isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("the upload answered no url"));

    SourceProvider* store = SourceProvider::find();
    if (!store)
        co_return;
    QPointer<SourceProvider> guard(store);
    // `source` is as old as the start of the upload. The payload is written back whole, so
    // building it from that copy would undo changes made since.
    QCoro::Task<std::optional<SourceModel>> reading = store->getLatestItemByKey(SourceProvider::getKey(source));
    std::optional<SourceModel> latest = co_await std::move(reading);
    if (!latest || !guard)
        co_return;
    SourceModel::Payload payload = latest->payload.value_or(SourceModel::Payload {});
    payload.public_url = answer.url;
    // Not awaited: uploadAudio can complete before the address is stored, and a failure of this
    // update does not reach its caller.
    spawn(guard->partialUpdate(*latest, Json { { "payload", payload.toJson() } }), QStringLiteral("NoteSourceHandler.publicUrl"));
}

bool SourceUtilsAudio::isListening()
{
    return RecordedSourceSession::of(RecordProvider::find()) != nullptr;
}

void SourceUtilsAudio::resetForTests()
{
    RecordedSourceSession::dropAll(RecordProvider::find());
    // Forgets the entries without stopping the uploads themselves.
    if (RecordedAudioUploads* uploads = recordedAudioUploads(SourceProvider::find(), false))
        uploads->running.clear();
    WDebounceAndThresholdUtils::instance().removeThrottle(kTranscriptThrottleKey);
}
