/*
 * Ties a recording to the source that stores it. start() adds the source to the store, selects it,
 * starts the recorder and attaches a session object to it. Transcript changes are then written to
 * the store at a throttled pace, and the "stop" state ends listening and launches sessionFinish,
 * which keeps or deletes the recording. The store's selected audio source is the state these steps
 * share: the handlers look it up when they run. Store and recorder can disappear during an await,
 * so they are held through QPointer.
 */
#include "sources/wizard/recorded_source_session.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_core_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder.h"
#include "recording/session/w_recorder_state.h"
#include "shell/services/notebook_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/job/source_job.h"
#include "sources/job/source_job_item.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils_audio.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace NoteSourceModelExtension;

namespace {

using Json = nlohmann::ordered_json;

WLogger sessionLogger()
{
    return WLogger(SourceUtilsAudio::kLoggerTag);
}

// For steps that cannot go on without a store. The interim transcript write and the delete path
// call find() themselves and end quietly instead.
SourceProvider& sessionStore()
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        throw WException(QStringLiteral("error"), QStringLiteral("no source store is mounted"));
    return *store;
}

// The compact transcript of the source's server form.
Json sessionContent(const SourceModel& source)
{
    const Json request = toRequest(source);
    const auto it = request.find("content");
    // Without a "content" entry this gives JSON null, so callers have a value to put in their
    // update either way.
    return it != request.end() ? *it : Json(nullptr);
}

// Writes an interim transcript while the recording runs. It works on whatever source is selected
// when it starts and ends quietly when there is no store or selection, or when the source already
// counts as synced.
QCoro::Task<void> sessionStoreTranscript(QList<AudioTranscript> segments)
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        co_return;
    const std::optional<SourceModel> selected = store->selectedAudioSource();
    if (!selected || isSync(*selected))
        co_return;
    QPointer<SourceProvider> guard(store);
    // The selected source is a snapshot. Starting from the store's latest version picks up changes
    // made since; the snapshot serves only when the store has none.
    QCoro::Task<std::optional<SourceModel>> reading = store->getLatestItemByKey(SourceProvider::getKey(*selected));
    SourceModel source = (co_await std::move(reading)).value_or(*selected);
    if (!guard)
        co_return;
    setLazyAudioTranscripts(source, std::move(segments));
    QCoro::Task<SourceModel> storing = guard->updateTranscribe(source, Json { { "content", sessionContent(source) } });
    const SourceModel stored = co_await std::move(storing);
    // The stored version becomes the selection, so later steps start from this write and not from
    // the older snapshot.
    if (guard)
        guard->setSelectedAudioSource(stored);
}

QCoro::Task<void> sessionStartLog(qint64 notebookId, qint64 sourceId)
{
    QCoro::Task<Json> asking = WRecorder::getStorageInfo();
    const Json storage = co_await std::move(asking);
    QCoro::Task<void> logging = CommonApis::log(
        Json { { "type", "record_start" }, { "nid", notebookId }, { "sid", sourceId }, { "storage", storage } });
    co_await std::move(logging);
}

// Stores a finished live transcript; the selected source is cleared whatever happens.
QCoro::Task<void> sessionFinishLive(SourceProvider& store, SourceModel source, QList<AudioTranscript> segments)
{
    QPointer<SourceProvider> guard(&store);
    try {
        // Must come before sessionContent(source) below, which takes the transcript from this
        // copy.
        setLazyAudioTranscripts(source, std::move(segments));
        SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
        QCoro::Task<qint64> measuring = getLocalAudioDuration(source);
        payload.duration = co_await std::move(measuring);
        // Marks the transcript as final. The flag travels in the same update as the content, so
        // the two are stored together.
        payload.is_sync = true;
        // onTranscripts throttles its interim writes under this key. Its entry is removed before
        // the final transcript is written.
        WDebounceAndThresholdUtils::instance().removeThrottle(SourceUtilsAudio::kTranscriptThrottleKey);
        if (!guard)
            co_return;
        QCoro::Task<SourceModel> storing = guard->updateTranscribe(
            source, Json { { "content", sessionContent(source) }, { "payload", payload.toJson() } }, true);
        const SourceModel stored = co_await std::move(storing);
        // The upload starts one tick later and is not awaited, so finishing the recording does not
        // wait for the audio to be sent.
        spawn(WCoreUtils::nextTick([stored] {
            spawn(SourceUtilsAudio::uploadAudio(stored), QStringLiteral("NoteSourceHandler.uploadAudio"));
        }),
            QStringLiteral("NoteSourceHandler.uploadAudio"));
        WEventEmitterExtension::emitFinishTranscribe(stored);
        spawn(convertBackupPcmToM4a(stored), QStringLiteral("NoteSourceHandler.convertBackup"));
    } catch (...) {
        // Clears the selection on failure as well, then rethrows so that sessionFinish logs the
        // error.
        if (guard)
            guard->setSelectedAudioSource(std::nullopt);
        throw;
    }
    if (guard)
        guard->setSelectedAudioSource(std::nullopt);
}

// A recording without live transcription goes to the server transcription job.
QCoro::Task<void> sessionFinishForJob(
    SourceProvider& store, SourceModel source, QList<AudioTranscript> segments, double sessionSeconds)
{
    QPointer<SourceProvider> guard(&store);
    setLazyAudioTranscripts(source, std::move(segments));
    SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
    QCoro::Task<qint64> measuring = getLocalAudioDuration(source);
    const qint64 fileSeconds = co_await std::move(measuring);
    // Takes the longer of the two lengths, so a file that reports too little does not shorten the
    // recording: 58 from the file and 61.8 from the session give max(58, 61) = 61, the fraction
    // being dropped.
    payload.duration = std::max(fileSeconds, qint64(sessionSeconds));
    payload.is_live = false;
    payload.device_transcript = false;
    // Put into the local copy too, because the conversion and SourceJobItem::fromSource below work
    // from `source` and not from the stored version.
    source.payload = payload;
    WDebounceAndThresholdUtils::instance().removeThrottle(SourceUtilsAudio::kTranscriptThrottleKey);
    if (!guard)
        co_return;
    QCoro::Task<SourceModel> updating = guard->partialUpdate(source, Json { { "payload", payload.toJson() } });
    co_await std::move(updating);
    // Awaited, whereas the live path merely spawns it: the job below must not start before the
    // conversion has ended.
    QCoro::Task<void> converting = convertBackupPcmToM4a(source);
    co_await std::move(converting);
    if (!guard)
        co_return;
    // Cleared before the job is awaited, so the selection does not stay on this source for as long
    // as the job runs.
    guard->setSelectedAudioSource(std::nullopt);

    const std::optional<SourceJobItem> item = SourceJobItem::fromSource(source);
    if (!item)
        co_return;
    try {
        QCoro::Task<void> running = SourceJob::instance().processImmediately(*item, false);
        co_await std::move(running);
    } catch (...) {
        // A failed job is only logged. The automatic refresh can still follow, and sessionFinish
        // goes on to let the recorder go.
        sessionLogger().warning(QStringLiteral("transcription job failed: ") + describeError(std::current_exception()));
    }
    if (!ConfigProviderExtension::inForce().autoRefreshTranscript() || !guard)
        co_return;
    // The job may have changed the source, so the refresh is built from the store's latest version
    // and not from the item made above.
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

// A stopped recording worth keeping: its live transcript stored, or its audio sent to the job.
QCoro::Task<void> sessionKeep(QPointer<RecordProvider> record)
{
    SourceProvider& store = sessionStore();
    const std::optional<SourceModel> selected = store.selectedAudioSource();
    if (!selected)
        co_return;
    // Taken from the recorder, because throttled writes can leave the store behind it. If the
    // recorder is gone, the list is empty.
    const QList<AudioTranscript> segments = record ? record->liveTranscript().transcripts() : QList<AudioTranscript> {};
    // Decided from the current selection: onLiveTranscriptIncomplete may have switched a recording
    // that began live over to the job.
    if (isLiveTranscript(*selected)) {
        // The transcript is already final, so only the selection is left to clear.
        if (isSync(*selected)) {
            store.setSelectedAudioSource(std::nullopt);
            co_return;
        }
        QCoro::Task<void> finishing = sessionFinishLive(store, *selected, segments);
        co_await std::move(finishing);
        co_return;
    }
    // Without a recorder the session length is 0, and the length of the file decides.
    QCoro::Task<void> finishing = sessionFinishForJob(store, *selected, segments, record ? record->duration() : 0);
    co_await std::move(finishing);
}

// A recording too short to keep: its notebook goes.
QCoro::Task<void> sessionDelete()
{
    SourceProvider* store = SourceProvider::find();
    // A missing store, selection or notebook means there is nothing to delete and is not an error.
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

// The stop of a recording: keep or delete it, then let the recorder go one tick later. A failure
// is logged here (nobody awaits this) and leaves the recorder to the next recording.
QCoro::Task<void> sessionFinish(QPointer<RecordProvider> record, double duration)
{
    const qint64 minimum = ConfigProviderExtension::inForce().minDurationInSec();
    try {
        // NaN needs its own test because comparing it with >= yields false, which would delete a
        // recording of unknown length. With a minimum of 3, 2.9 is deleted and 3.0 is kept.
        if (std::isnan(duration) || duration >= double(minimum)) {
            QCoro::Task<void> keeping = sessionKeep(record);
            co_await std::move(keeping);
        } else {
            QCoro::Task<void> deleting = sessionDelete();
            co_await std::move(deleting);
        }
    } catch (...) {
        sessionLogger().error(
            QStringLiteral("failed to finish the recording: ") + describeError(std::current_exception()));
        co_return;
    }
    QCoro::Task<void> tick = WCoreUtils::nextTick([] {
        // Looked up when the tick runs, so a provider that has gone in the meantime is simply
        // skipped.
        if (RecordProvider* current = RecordProvider::find())
            current->destroy();
    });
    co_await std::move(tick);
}

} // namespace

// The recorder is the QObject parent: it owns the session, m_record stays valid while the session
// lives, and of() and dropAll() find sessions among its direct children.
RecordedSourceSession::RecordedSourceSession(RecordProvider* record)
    : QObject(record)
    , m_record(record)
{ }

RecordedSourceSession* RecordedSourceSession::of(const RecordProvider* record)
{
    if (!record)
        return nullptr;
    const QList<RecordedSourceSession*> sessions
        = record->findChildren<RecordedSourceSession*>(QString(), Qt::FindDirectChildrenOnly);
    // A session that has heard its stop remains a child until its deferred deletion runs, so being
    // a child is not enough to be returned.
    for (RecordedSourceSession* session : sessions) {
        if (session->isListening())
            return session;
    }
    return nullptr;
}

void RecordedSourceSession::dropAll(RecordProvider* record)
{
    if (!record)
        return;
    const QList<RecordedSourceSession*> sessions
        = record->findChildren<RecordedSourceSession*>(QString(), Qt::FindDirectChildrenOnly);
    // Deleted at once, which also cuts their signal connections, so no dropped session can react
    // to the next event. findChildren returned a separate list, so removing children does not
    // disturb the loop.
    for (RecordedSourceSession* session : sessions)
        delete session;
}

QCoro::Task<std::optional<SourceModel>> RecordedSourceSession::start(
    NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken, bool useDeviceTranscribe)
{
    source.nid = notebook.id;
    SourceProvider& store = sessionStore();
    QPointer<SourceProvider> guard(&store);
    QCoro::Task<void> starting = store.start(notebook, false);
    co_await std::move(starting);
    if (!guard)
        co_return std::nullopt;
    QCoro::Task<SourceModel> adding = guard->add(source, cancelToken);
    const SourceModel created = co_await std::move(adding);
    if (!guard)
        co_return std::nullopt;
    // Selected before the recorder starts, because the transcript handlers find their source
    // through the selection.
    guard->setSelectedAudioSource(created);

    RecordProvider* record = RecordProvider::find();
    if (!record)
        throw WException(QStringLiteral("error"), QStringLiteral("no recording session is mounted"));
    QPointer<RecordProvider> recordGuard(record);
    const SourceModel::Payload payload = created.payload.value_or(SourceModel::Payload {});
    RecordProvider::StartOptions options;
    // Notebook 12 and source 34 give "12_34". onLiveTranscriptIncomplete takes the part after the
    // underscore as the source id, so both places must keep the same format.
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
    // Nothing has been attached yet at this point; the empty result tells the caller that no
    // recording is being followed.
    if (!started || !recordGuard)
        co_return std::nullopt;

    // One session follows the recording: an earlier one that never heard its stop goes.
    dropAll(recordGuard.data());
    (new RecordedSourceSession(recordGuard.data()))->listen();

    // Spawned, so neither a slow nor a failing log call holds up the start.
    spawn(sessionStartLog(notebook.id.value_or(0), created.id.value_or(0)), QStringLiteral("NoteSourceHandler.log"));
    co_return created;
}

// Keeps the handle of each connection so that unlisten() can cut exactly these. Calling it twice
// without unlisten() would lose the first handles and handle each signal twice.
void RecordedSourceSession::listen()
{
    m_transcripts
        = connect(&m_record->liveTranscript(), &LiveTranscript::changed, this, &RecordedSourceSession::onTranscripts);
    m_states = connect(m_record, &RecordProvider::recorderInfo, this, &RecordedSourceSession::onRecorderInfo);
    m_incomplete = connect(
        m_record, &RecordProvider::liveTranscriptIncomplete, this, &RecordedSourceSession::onLiveTranscriptIncomplete);
}

// Harmless when repeated, since disconnecting an empty handle does nothing.
void RecordedSourceSession::unlisten()
{
    disconnect(m_transcripts);
    disconnect(m_states);
    disconnect(m_incomplete);
    m_transcripts = {};
    m_states = {};
    m_incomplete = {};
}

void RecordedSourceSession::onTranscripts(const QList<AudioTranscript>& segments)
{
    // Read on every change, so a new delay in the configuration takes effect during a recording.
    const qint64 window = ConfigProviderExtension::inForce().syncDelay();
    // The callback owns a copy of the segments because it can run after this signal has returned.
    WDebounceAndThresholdUtils::instance().throttle(
        SourceUtilsAudio::kTranscriptThrottleKey, std::chrono::milliseconds(window), [segments]() {
            spawn(sessionStoreTranscript(segments), QStringLiteral("NoteSourceHandler.handleSourceUpdate"));
        });
}

void RecordedSourceSession::onLiveTranscriptIncomplete()
{
    SourceProvider* store = SourceProvider::find();
    std::optional<SourceModel> source = store ? store->selectedAudioSource() : std::nullopt;
    const std::optional<QString>& id = m_record->id();
    // Only this recording's own source ("<notebook id>_<source id>").
    if (!source || !source->id || !id || id->section(QLatin1Char('_'), 1) != QString::number(*source->id))
        return;
    SourceModel::Payload payload = source->payload.value_or(SourceModel::Payload {});
    // Once the flag is off there is nothing left to switch, so a repeated signal neither warns nor
    // sets the selection again.
    if (!payload.is_live.value_or(false))
        return;
    WLogger(QStringLiteral("RecordProviderV2"))
        .warning(QStringLiteral("live transcription missed audio: the recording is transcribed after it"));
    payload.is_live = false;
    payload.device_transcript = false;
    source->payload = payload;
    // Changes the selection only. sessionKeep reads it at the stop and takes the job path, where
    // sessionFinishForJob writes the payload to the store.
    store->setSelectedAudioSource(std::move(source));
}

void RecordedSourceSession::onRecorderInfo(const WRecorderState& event)
{
    if (event.state != QLatin1String("stop"))
        return;
    // Comes first, so a second "stop" cannot launch a second finish for the same recording.
    unlisten();
    // A free coroutine with a weak pointer to the recorder: it uses nothing of this session, which
    // is deleted while the finish may still be running.
    spawn(sessionFinish(QPointer<RecordProvider>(m_record), event.duration), QStringLiteral("NoteSourceHandler.stop"));
    // Deferred, because this slot is still running inside the recorder's signal.
    deleteLater();
}
