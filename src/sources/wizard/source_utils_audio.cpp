#include "sources/wizard/source_utils_audio.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_core_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "recording/media/audio_utils.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder.h"
#include "recording/session/w_recorder_state.h"
#include "shell/services/notebook_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/job/source_job_item.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

using Json = nlohmann::ordered_json;

WLogger& recordedAudioLogger()
{
    static WLogger logger(SourceUtilsAudio::kLoggerTag);
    return logger;
}

// The two subscriptions of the running recording.
struct RecordedAudioSubscriptions {
    QMetaObject::Connection transcripts;
    QMetaObject::Connection states;
};

RecordedAudioSubscriptions& recordedAudioSubscriptions()
{
    static RecordedAudioSubscriptions subscriptions;
    return subscriptions;
}

// The in-flight background uploads by source key.
QHash<QString, Completer<void>>& recordedAudioUploads()
{
    static QHash<QString, Completer<void>> uploads;
    return uploads;
}

void recordedAudioUnsubscribe()
{
    RecordedAudioSubscriptions& subscriptions = recordedAudioSubscriptions();
    QObject::disconnect(subscriptions.transcripts);
    QObject::disconnect(subscriptions.states);
    subscriptions = {};
}

SourceProvider& recordedAudioStore()
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        throw WException(QStringLiteral("error"), QStringLiteral("no source store is mounted"));
    return *store;
}

// The compact transcript of the source's server form.
Json recordedAudioContent(const SourceModel& source)
{
    const Json request = toRequest(source);
    const auto it = request.find("content");
    return it != request.end() ? *it : Json(nullptr);
}

QCoro::Task<void> recordedAudioStoreTranscript(QList<AudioTranscript> segments)
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        co_return;
    const std::optional<SourceModel> selected = store->selectedAudioSource();
    if (!selected || isSync(*selected))
        co_return;
    QPointer<SourceProvider> guard(store);
    QCoro::Task<std::optional<SourceModel>> reading = store->getLatestItemByKey(SourceProvider::getKey(*selected));
    SourceModel source = (co_await std::move(reading)).value_or(*selected);
    if (!guard)
        co_return;
    setLazyAudioTranscripts(source, std::move(segments));
    QCoro::Task<SourceModel> storing = guard->updateTranscribe(source, Json { { "content", recordedAudioContent(source) } });
    const SourceModel stored = co_await std::move(storing);
    if (guard)
        guard->setSelectedAudioSource(stored);
}

// The stop of a recording: keep or delete it, then let the session go one tick later. A failure is
// logged here (nobody awaits this) and leaves the session to the next recording.
QCoro::Task<void> recordedAudioHandleStop(double duration)
{
    const qint64 minimum = ConfigProviderExtension::inForce().minDurationInSec();
    try {
        if (std::isnan(duration) || duration >= double(minimum))
            co_await SourceUtilsAudio::_handleSourceStopRecording();
        else
            co_await SourceUtilsAudio::_handleDeleteRecording();
    } catch (...) {
        recordedAudioLogger().error(
            QStringLiteral("failed to finish the recording: ") + describeError(std::current_exception()));
        co_return;
    }
    QCoro::Task<void> tick = WCoreUtils::nextTick([] {
        if (RecordProvider* record = RecordProvider::find())
            record->destroy();
    });
    co_await std::move(tick);
}

QCoro::Task<void> recordedAudioStartLog(qint64 notebookId, qint64 sourceId)
{
    QCoro::Task<Json> asking = WRecorder::getStorageInfo();
    const Json storage = co_await std::move(asking);
    QCoro::Task<void> logging = CommonApis::log(
        Json { { "type", "record_start" }, { "nid", notebookId }, { "sid", sourceId }, { "storage", storage } });
    co_await std::move(logging);
}

// Stores a finished live transcript; the selected source is cleared whatever happens.
QCoro::Task<void> recordedAudioFinishLive(SourceProvider& store, SourceModel source, QList<AudioTranscript> segments)
{
    QPointer<SourceProvider> guard(&store);
    try {
        setLazyAudioTranscripts(source, std::move(segments));
        SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
        QCoro::Task<qint64> measuring = getLocalAudioDuration(source);
        payload.duration = co_await std::move(measuring);
        payload.is_sync = true;
        WDebounceAndThresholdUtils::instance().removeThrottle(SourceUtilsAudio::kTranscriptThrottleKey);
        if (!guard)
            co_return;
        QCoro::Task<SourceModel> storing = guard->updateTranscribe(
            source, Json { { "content", recordedAudioContent(source) }, { "payload", payload.toJson() } }, true);
        const SourceModel stored = co_await std::move(storing);
        spawn(WCoreUtils::nextTick([stored] {
            spawn(SourceUtilsAudio::uploadAudio(stored), QStringLiteral("NoteSourceHandler.uploadAudio"));
        }),
            QStringLiteral("NoteSourceHandler.uploadAudio"));
        WEventEmitterExtension::emitFinishTranscribe(stored);
        spawn(convertBackupPcmToM4a(stored), QStringLiteral("NoteSourceHandler.convertBackup"));
    } catch (...) {
        if (guard)
            guard->setSelectedAudioSource(std::nullopt);
        throw;
    }
    if (guard)
        guard->setSelectedAudioSource(std::nullopt);
}

// A recording without live transcription goes to the server transcription job.
QCoro::Task<void> recordedAudioFinishForJob(
    SourceProvider& store, SourceModel source, QList<AudioTranscript> segments, double sessionSeconds)
{
    QPointer<SourceProvider> guard(&store);
    setLazyAudioTranscripts(source, std::move(segments));
    SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
    QCoro::Task<qint64> measuring = getLocalAudioDuration(source);
    const qint64 fileSeconds = co_await std::move(measuring);
    payload.duration = std::max(fileSeconds, qint64(sessionSeconds));
    payload.is_live = false;
    payload.device_transcript = false;
    source.payload = payload;
    WDebounceAndThresholdUtils::instance().removeThrottle(SourceUtilsAudio::kTranscriptThrottleKey);
    if (!guard)
        co_return;
    QCoro::Task<SourceModel> updating = guard->partialUpdate(source, Json { { "payload", payload.toJson() } });
    co_await std::move(updating);
    QCoro::Task<void> converting = convertBackupPcmToM4a(source);
    co_await std::move(converting);
    if (!guard)
        co_return;
    guard->setSelectedAudioSource(std::nullopt);

    const std::optional<SourceJobItem> item = SourceJobItem::fromSource(source);
    if (!item)
        co_return;
    try {
        QCoro::Task<void> running = SourceJob::instance().processImmediately(*item, false);
        co_await std::move(running);
    } catch (...) {
        recordedAudioLogger().warning(
            QStringLiteral("transcription job failed: ") + describeError(std::current_exception()));
    }
    if (!ConfigProviderExtension::inForce().autoRefreshTranscript() || !guard)
        co_return;
    QCoro::Task<std::optional<SourceModel>> reading = guard->getLatestItemByKey(item->sourceKey);
    const std::optional<SourceModel> latest = co_await std::move(reading);
    if (!latest)
        co_return;
    const std::optional<SourceJobItem> next = SourceJobItem::fromSource(*latest);
    if (!next)
        co_return;
    // Named first: GCC 12 destroys a temporary of a co_await expression twice.
    QCoro::Task<void> tick = WCoreUtils::nextTick([next] {
        spawn(SourceJob::instance().processAndAutoRefresh(*next), QStringLiteral("NoteSourceHandler.autoRefresh"));
    });
    co_await std::move(tick);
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
    throw WException(QStringLiteral("error"), QStringLiteral("not an audio source type: ") + type);
}

QCoro::Task<std::optional<SourceModel>> SourceUtilsAudio::handleAudioCreate(
    NotebookModel notebook, SourceModel source, bool useDeviceTranscribe, WCancelTokenPtr cancelToken)
{
    if (isUploadedAudio(source)) {
        QCoro::Task<std::optional<SourceModel>> creating
            = _handleCreateUploadedAudioSource(std::move(notebook), std::move(source), std::move(cancelToken));
        co_return co_await std::move(creating);
    }
    QCoro::Task<std::optional<SourceModel>> creating = _handleCreateRecordedAudioSource(
        std::move(notebook), std::move(source), std::move(cancelToken), useDeviceTranscribe);
    co_return co_await std::move(creating);
}

SourceModel SourceUtilsAudio::prepareRecordedAudio(SourceModel source, bool isLive, bool deviceTranscript)
{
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

QCoro::Task<std::optional<SourceModel>> SourceUtilsAudio::_handleCreateRecordedAudioSource(
    NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken, bool useDeviceTranscribe)
{
    source.nid = notebook.id;
    SourceProvider& store = recordedAudioStore();
    QPointer<SourceProvider> guard(&store);
    QCoro::Task<void> starting = store.start(notebook, false);
    co_await std::move(starting);
    if (!guard)
        co_return std::nullopt;
    QCoro::Task<SourceModel> adding = guard->add(source, cancelToken);
    const SourceModel created = co_await std::move(adding);
    if (!guard)
        co_return std::nullopt;
    guard->setSelectedAudioSource(created);

    RecordProvider* record = RecordProvider::find();
    if (!record)
        throw WException(QStringLiteral("error"), QStringLiteral("no recording session is mounted"));
    QPointer<RecordProvider> recordGuard(record);
    const SourceModel::Payload payload = created.payload.value_or(SourceModel::Payload {});
    RecordProvider::StartOptions options;
    options.id = QString::number(notebook.id.value_or(0)) + QLatin1Char('_') + QString::number(created.id.value_or(0));
    options.path = getLocalAudioPath(created);
    options.backup = payload.backup.value_or(false);
    if (options.backup)
        options.backupPath = getLocalBackupPcmPath(created);
    options.showSpeakerLabel = payload.show_speaker_label.value_or(false);
    options.startTranscribe = isLiveTranscript(created);
    options.from = transcriptLang(created);
    options.translatable = payload.translatable.value_or(false);
    options.to = translatedLang(created);
    options.useDeviceTranscribe = useDeviceTranscribe;
    QCoro::Task<bool> recording = record->start(options);
    const bool started = co_await std::move(recording);
    if (!started || !recordGuard)
        co_return std::nullopt;

    recordedAudioUnsubscribe();
    RecordedAudioSubscriptions& subscriptions = recordedAudioSubscriptions();
    subscriptions.transcripts = QObject::connect(recordGuard.data(), &RecordProvider::transcriptsChanged,
        [](const QList<AudioTranscript>& segments) { _handleSourceUpdateTranscribes(segments); });
    subscriptions.states = QObject::connect(
        recordGuard.data(), &RecordProvider::recorderInfo, [](const WRecorderState& event) { handleRecorderState(event); });

    spawn(recordedAudioStartLog(notebook.id.value_or(0), created.id.value_or(0)), QStringLiteral("NoteSourceHandler.log"));
    co_return created;
}

void SourceUtilsAudio::_handleSourceUpdateTranscribes(QList<AudioTranscript> segments)
{
    const qint64 window = ConfigProviderExtension::inForce().syncDelay();
    WDebounceAndThresholdUtils::instance().throttle(
        kTranscriptThrottleKey, std::chrono::milliseconds(window), [segments = std::move(segments)]() {
            spawn(recordedAudioStoreTranscript(segments), QStringLiteral("NoteSourceHandler.handleSourceUpdate"));
        });
}

void SourceUtilsAudio::handleRecorderState(const WRecorderState& event)
{
    if (event.state != QLatin1String("stop"))
        return;
    recordedAudioUnsubscribe();
    spawn(recordedAudioHandleStop(event.duration), QStringLiteral("NoteSourceHandler.stop"));
}

QCoro::Task<void> SourceUtilsAudio::_handleSourceStopRecording()
{
    SourceProvider& store = recordedAudioStore();
    const std::optional<SourceModel> selected = store.selectedAudioSource();
    if (!selected)
        co_return;
    RecordProvider* record = RecordProvider::find();
    const QList<AudioTranscript> segments = record ? record->transcripts() : QList<AudioTranscript> {};
    if (isLiveTranscript(*selected)) {
        if (isSync(*selected)) {
            store.setSelectedAudioSource(std::nullopt);
            co_return;
        }
        QCoro::Task<void> finishing = recordedAudioFinishLive(store, *selected, segments);
        co_await std::move(finishing);
        co_return;
    }
    QCoro::Task<void> finishing = recordedAudioFinishForJob(store, *selected, segments, record ? record->duration() : 0);
    co_await std::move(finishing);
}

QCoro::Task<void> SourceUtilsAudio::_handleDeleteRecording()
{
    SourceProvider* store = SourceProvider::find();
    const std::optional<SourceModel> selected = store ? store->selectedAudioSource() : std::nullopt;
    if (!selected)
        co_return;
    NotebookServices& notebooks = Services::get<NotebookServices>();
    const std::optional<NotebookModel> notebook = notebooks.getBySource(*selected);
    if (!notebook)
        co_return;
    QCoro::Task<void> deleting = notebooks.remove(*notebook, false);
    co_await std::move(deleting);
}

QCoro::Task<void> SourceUtilsAudio::uploadAudio(SourceModel source)
{
    // Keyed by the source itself: two recordings of one notebook each upload their own audio.
    const QString key = SourceProvider::getKey(source);
    QHash<QString, Completer<void>>& uploads = recordedAudioUploads();
    if (uploads.contains(key)) {
        QCoro::Task<void> running = uploads.value(key).future();
        co_await std::move(running);
        co_return;
    }
    Completer<void> done;
    uploads.insert(key, done);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> uploading = _uploadAudio(std::move(source));
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is kept of an ended upload: the next call uploads again.
    recordedAudioUploads().remove(key);
    if (failure) {
        done.completeError(failure);
        std::rethrow_exception(failure);
    }
    done.complete();
}

QCoro::Task<void> SourceUtilsAudio::_uploadAudio(SourceModel source)
{
    const QString local = getLocalAudioPath(source);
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
    QCoro::Task<std::optional<SourceModel>> reading = store->getLatestItemByKey(SourceProvider::getKey(source));
    std::optional<SourceModel> latest = co_await std::move(reading);
    if (!latest || !guard)
        co_return;
    SourceModel::Payload payload = latest->payload.value_or(SourceModel::Payload {});
    payload.public_url = answer.url;
    spawn(guard->partialUpdate(*latest, Json { { "payload", payload.toJson() } }), QStringLiteral("NoteSourceHandler.publicUrl"));
}

bool SourceUtilsAudio::isListening()
{
    return static_cast<bool>(recordedAudioSubscriptions().transcripts);
}

void SourceUtilsAudio::resetForTests()
{
    recordedAudioUnsubscribe();
    recordedAudioUploads().clear();
    WDebounceAndThresholdUtils::instance().removeThrottle(kTranscriptThrottleKey);
}
