/*
 * Takes an audio source from its local file to a finished transcript in the mounted store. Each
 * pass goes through runPass, which either sends the audio off in requestPhase (compress, upload,
 * ask the server) or asks for the outcome in pollPhase. A pass answers true when nothing is left
 * to do, and that answer ends the source's refresh timer. A source can change or vanish during a
 * co_await, so the newest copy is read again after long steps. Separate entries fetch transcript
 * and text bodies that are missing locally.
 */
#include "sources/job/source_job.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/net/external/aws_transcribe_output_model.h"
#include "data/net/external/external_apis.h"
#include "data/net/rest/source_apis.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_exception.h"
#include "kit/w_file_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_locale_utils.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "kit/w_path_utils.h"
#include "kit/w_serialize_utils.h"
#include "kit/w_timer.h"
#include "recording/media/audio_utils.h"
#include "recording/session/record_provider.h"
#include "recording/transcript/audio_transcript_extension.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <chrono>
#include <cstdlib>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

using Json = nlohmann::ordered_json;

const WLogger& sourceJobLogger()
{
    static const WLogger logger(QStringLiteral("SourceJob"));
    return logger;
}

// Text made of blanks counts as absent, so an address or job name of spaces is never used.
bool sourceJobBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// An absent value becomes JSON null, so its key still appears in the request body.
Json sourceJobOptional(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json sourceJobOptional(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json sourceJobOptional(const std::optional<bool>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The payload every pass works with: made when missing, with translation and mixing off.
SourceModel::Payload& sourceJobPayload(SourceModel& source)
{
    // The returned reference points into source. It must be taken again after source is assigned a
    // new copy, as requestPhase does after each update of the store.
    if (!source.payload) {
        SourceModel::Payload payload;
        payload.translatable = false;
        payload.mix_with_others = false;
        source.payload = payload;
    }
    return *source.payload;
}

// Scheduled runs fall on the running sums 1, 3, 6, 10, ... of the timer's ticks.
bool sourceJobIsScheduledTick(int tick)
{
    // For tick 6 the sum goes 1, 3, 6 and matches; for tick 7 it goes on to 10 and does not. The
    // gaps between runs thus grow by one tick each time.
    int sum = 0;
    for (int step = 1; sum < tick; ++step)
        sum += step;
    return sum == tick;
}

QString sourceJobThrottleKey(const QString& sourceKey)
{
    return QStringLiteral("source_job_") + sourceKey;
}

WException sourceJobFileNotExists()
{
    return WException(QStringLiteral("error"), wTr(Msg::messagesFileNotExists));
}

// The local audio as this job may use it: a file of the user's own outside the app's folders is
// never compressed or uploaded, so it counts as missing here.
bool sourceJobLocalAudioExists(const SourceModel& source)
{
    return !isLocalAudioOutsideAppFolders(source) && QFileInfo(getLocalAudioPath(source)).isFile();
}

std::optional<Json> sourceJobParseMap(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The error flag is known only after decoding. Latin-1 maps each byte to one character, so the
    // second decoding cannot fail.
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    const std::optional<Json> parsed = WSerializeUtils::tryParse(text);
    if (!parsed)
        return std::nullopt;
    return WMapUtils::castToPayload(*parsed);
}

// Segments of a batch result; audio segments, when there are any, replace the items.
QList<AudioTranscript> sourceJobTranscripts(const AwsTranscribeOutputModel& result)
{
    QList<AwsTranscribeItem> items = result.results ? result.results->items : QList<AwsTranscribeItem> {};
    const QList<AwsTranscribeAudioSegment> segments
        = result.results ? result.results->audio_segments : QList<AwsTranscribeAudioSegment> {};
    if (!segments.isEmpty()) {
        items.clear();
        for (const AwsTranscribeAudioSegment& segment : segments) {
            // Each segment is put into the shape of a single item with its whole text as content,
            // so one conversion serves both forms. The confidence is a fixed "0.9", not a measured
            // value.
            AwsTranscribeItem item;
            item.type = QStringLiteral("pronunciation");
            AwsTranscribeAlternative alternative;
            alternative.content = segment.transcript;
            alternative.translation = segment.translation;
            alternative.confidence = QStringLiteral("0.9");
            item.alternatives = { alternative };
            item.start_time = segment.start_time;
            item.end_time = segment.end_time;
            item.speaker_label = segment.speaker_label;
            items.append(item);
        }
    }
    QList<AudioTranscript> transcripts;
    for (const AwsTranscribeItem& item : items)
        transcripts.append(AudioTranscriptExtension::fromAwsTranscribeOutputItem(item));
    return transcripts;
}

// The mounted store's newest copy of the source.
QCoro::Task<std::optional<SourceModel>> sourceJobLatest(QString key)
{
    // The store is looked up on each call rather than kept, because it may be unmounted while a
    // pass is waiting.
    SourceProvider* store = WKeys::find<SourceProvider>();
    if (!store)
        co_return std::nullopt;
    co_return co_await store->getLatestItemByKey(key);
}

// Stores the copy in the mounted store (nothing when it is gone) and returns it.
QCoro::Task<SourceModel> sourceJobUpdateLocal(SourceModel source)
{
    SourceProvider* store = WKeys::find<SourceProvider>();
    if (!store)
        co_return source;
    co_return co_await store->updateLocal(std::move(source));
}

} // namespace

// The refresh timer of one source, held in m_timers under the source's key. The shared pointer
// lets a running tick keep it alive after it has left the map.
struct SourceJob::RefreshTimer {
    WTimer timer;
    // Scheduled runs so far, counted when a run is handed to the throttle and not when its pass
    // ends.
    int runs = 0;
    // Tells this timer from a later one under the same key, so that a late pass cannot cancel its
    // successor.
    quint64 id = 0;
};

SourceJob& SourceJob::instance()
{
    static SourceJob job;
    return job;
}

SourceJob::SourceJob() = default;
SourceJob::~SourceJob() = default;

// Timers are cleared before the map lets go of them. Passes already running are not stopped, and
// m_timerSequence is not set back, so an old pass cannot match a timer made afterwards.
void SourceJob::resetForTests()
{
    for (const auto& timer : std::as_const(m_timers))
        timer->timer.clear();
    m_timers.clear();
    m_uploadAudioCache = CacheUtils<QString>();
    m_compressAudioCache = CacheUtils<bool>();
    m_uploadWaiting.clear();
    m_fetchGuards.clear();
    m_textFetchGuards.clear();
}

void SourceJob::cancelTimer(const QString& sourceKey)
{
    // The entry leaves the map first, and the local pointer keeps it alive while it is cleared.
    // Without a timer for the key nothing happens.
    const std::shared_ptr<RefreshTimer> timer = m_timers.take(sourceKey);
    if (timer)
        timer->timer.clear();
}

int SourceJob::timerRuns(const QString& sourceKey) const
{
    const std::shared_ptr<RefreshTimer> timer = m_timers.value(sourceKey);
    // 0 stands both for no timer and for a timer that has not had a scheduled run yet.
    return timer ? timer->runs : 0;
}

// Turns a failure into false, the same answer as "not finished yet", so the refresh timer goes on.
QCoro::Task<bool> SourceJob::guardedPass(SourceJobItem item, QString tag)
{
    try {
        co_return co_await runPass(std::move(item));
    } catch (...) {
        // Nobody awaits this pass: its failure ends here and a later pass tries again.
        sourceJobLogger().warning(tag + QStringLiteral(" failed: ") + describeError(std::current_exception()));
        co_return false;
    }
}

// Hands a pass to the throttle under the source's own key, so sources do not hold each other back.
// onEnd, when given, hears whether the pass finished the work; it is called from the spawned pass,
// after this method has returned.
void SourceJob::throttledPass(const SourceJobItem& item, std::function<void(bool)> onEnd)
{
    const qint64 window = ConfigProviderExtension::inForce().queueDelay();
    WDebounceAndThresholdUtils::instance().throttle(sourceJobThrottleKey(item.sourceKey),
        std::chrono::milliseconds(window), [this, item, onEnd = std::move(onEnd)]() {
            spawn(
                [this, item, onEnd]() -> QCoro::Task<void> {
                    const QString tag = QStringLiteral("SourceJob.process");
                    const bool done = co_await guardedPass(item, tag);
                    if (onEnd)
                        onEnd(done);
                },
                QStringLiteral("SourceJob.process"));
        });
}

// Ends once the pass is handed to the throttle. The caller learns neither its outcome nor its
// failure.
QCoro::Task<void> SourceJob::process(SourceJobItem item)
{
    throttledPass(item, {});
    co_return;
}

// Runs the first pass directly, without throttle or guard: a failure reaches the caller, and then
// no refresh timer is started.
QCoro::Task<void> SourceJob::processImmediately(SourceJobItem item, bool autoRefresh)
{
    co_await runPass(item);
    if (!autoRefresh)
        co_return;
    co_await WUiClock::instance().delay(600);
    // The repeated passes must poll. With the flag left on, runPass would send an audio source
    // with a record to requestPhase again on each of them.
    item.isReTranscribe = false;
    co_await processAndAutoRefresh(item);
}

// Starts a timer that repeats throttled passes for one source until a pass answers true or the
// allowed number of runs is used up. It returns as soon as the timer is set. The limits are read
// once here, so a later change of configuration does not reach a timer that is already running.
QCoro::Task<void> SourceJob::processAndAutoRefresh(SourceJobItem item)
{
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    const qint64 interval = config.refreshTranscriptIntervalMs();
    const int allowed = int(config.refreshTranscriptMaxRetry());
    const QString key = item.sourceKey;
    // A source has one timer at most, so the former one goes first and its count of runs is lost
    // with it.
    cancelTimer(key);
    auto entry = std::make_shared<RefreshTimer>();
    entry->id = ++m_timerSequence;
    m_timers.insert(key, entry);
    // The timer's callback must not hold its own entry strongly: the entry owns the timer, and the
    // two would keep each other alive.
    const std::weak_ptr<RefreshTimer> weak = entry;
    // Cancels the key's timer only while it is still the one with this id. If timer 4 was replaced
    // by timer 5, a late pass of timer 4 changes nothing.
    const auto cancelIfCurrent = [this, key](quint64 id) {
        if (const std::shared_ptr<RefreshTimer> current = m_timers.value(key); current && current->id == id)
            cancelTimer(key);
    };
    entry->timer.setInterval(std::chrono::milliseconds(interval),
        [weak, item, allowed, cancelIfCurrent, this](WPeriodicTimer& periodic) {
            // Held for the whole tick: cancelling below must not free the timer that runs it.
            const std::shared_ptr<RefreshTimer> running = weak.lock();
            if (!running || !sourceJobIsScheduledTick(periodic.tick()))
                return;
            // Counted before the pass is handed over, so a run that fails still uses up one of the
            // allowed ones.
            ++running->runs;
            const quint64 id = running->id;
            throttledPass(item, [cancelIfCurrent, id](bool done) {
                if (done)
                    cancelIfCurrent(id);
            });
            // With 4 allowed runs the timer ends at tick 10, after runs at ticks 1, 3, 6 and 10.
            // It does not wait for the last pass, whose result is still stored when it comes.
            if (running->runs >= allowed)
                cancelIfCurrent(id);
        });
    co_return;
}

// Asks the server to drop a transcription that is still loading. The refresh timer is cancelled
// only after the server call succeeds; a failure is logged and leaves the timer as it is.
QCoro::Task<void> SourceJob::deleteItem(SourceJobItem item)
{
    try {
        const std::optional<SourceModel> latest = co_await sourceJobLatest(item.sourceKey);
        if (!latest || uploadedAudioTranscribeStat(*latest) != WStat::loading)
            co_return;
        // The job name the caller passed in wins over the one in the stored record. When both are
        // missing, an empty id is sent.
        std::optional<QString> job = item.transcribe.job_name;
        if (sourceJobBlank(job) && latest->payload && latest->payload->transcribe)
            job = latest->payload->transcribe->job_name;
        Json map = Json::object();
        map["id"] = job.value_or(QString()).toStdString();
        co_await SourceApis::deleteTranscribe(std::move(map));
        cancelTimer(item.sourceKey);
    } catch (...) {
        sourceJobLogger().warning(
            QStringLiteral("failed to delete transcription: ") + describeError(std::current_exception()));
    }
}

// One step of the work for a source. True means nothing is left to do, also when the source is
// gone; false asks for a later pass. Throws when the store, the recorder or the user is not
// mounted.
QCoro::Task<bool> SourceJob::runPass(SourceJobItem item)
{
    SourceProvider* store = WKeys::find<SourceProvider>();
    RecordProvider* recorder = RecordProvider::find();
    if (!store || !recorder || !WUserProvider::find())
        throw WException(QStringLiteral("error"), QStringLiteral("source job: the store, recorder or user is not mounted"));
    const std::optional<SourceModel> source = co_await store->getLatestItemByKey(item.sourceKey);
    if (!source)
        co_return true;
    // The source being recorded into is left alone until the recorder stops.
    if (!recorder->isStop()) {
        // Answering false, not true, keeps the timer going, so the source is taken up once the
        // recorder has stopped.
        const std::optional<SourceModel> selected = store->selectedAudioSource();
        if (selected && selected->id == source->id)
            co_return false;
    }
    // Any transcription record, even a failed one, sends the source to polling. A new request is
    // made for audio that has no record yet or when the caller asks for a new transcription; a
    // live transcript is polled in either case.
    const bool hasRecord = source->payload && source->payload->transcribe;
    if (!isAudio(*source) || isLiveTranscript(*source) || (hasRecord && !item.isReTranscribe))
        co_return co_await pollPhase(*source, item);
    co_return co_await requestPhase(*source, item);
}

// Brings the audio to the server and asks for its transcription. The upload part is skipped when a
// remote address is already stored, so a pass repeated after a failed request does not upload
// again. It answers false after the request, because the result comes with a later poll, and true
// only when the source has vanished in the meantime.
QCoro::Task<bool> SourceJob::requestPhase(SourceModel source, SourceJobItem item)
{
    const QString key = item.sourceKey;
    // This call also makes a missing payload, which the code for a repeated transcription below
    // relies on.
    std::optional<QString> remoteUrl = sourceJobPayload(source).remote_url;
    if (sourceJobBlank(remoteUrl))
        remoteUrl.reset();
    if (item.isReTranscribe) {
        // Keeps the rest of the old record, such as its job name, and changes only the state, so
        // the source shows as loading during the steps that follow.
        Transcribe record = source.payload->transcribe.value_or(Transcribe {});
        record.stat = QStringLiteral("loading");
        source.payload->transcribe = record;
        source = co_await sourceJobUpdateLocal(source);
    }
    if (!remoteUrl) {
        // audio_status follows the steps and is stored before each one: 1 while compressing, 2
        // while uploading, 3 once uploaded. The request below then carries 4.
        sourceJobPayload(source).audio_status = 1;
        source = co_await sourceJobUpdateLocal(source);
        // The answer is not needed, since the upload checks by itself which file is usable. A
        // missing local file throws and ends the pass here.
        co_await compressAudio(source);

        // Compression takes time, so the next status goes onto the newest copy and not over
        // changes made since. If the source is gone, the copy at hand is used.
        std::optional<SourceModel> newest = co_await sourceJobLatest(key);
        if (newest)
            source = *newest;
        sourceJobPayload(source).audio_status = 2;
        source = co_await sourceJobUpdateLocal(source);
        const QString uploaded = co_await uploadAudio(source);
        remoteUrl = uploaded;

        newest = co_await sourceJobLatest(key);
        if (newest)
            source = *newest;
        SourceModel::Payload& payload = sourceJobPayload(source);
        payload.audio_status = 3;
        payload.remote_url = uploaded;
        payload.public_url = uploaded;
        source = co_await sourceJobUpdateLocal(source);

        const QString audioPath = getLocalAudioPath(source);
        const QString compressedPath = getLocalAudioCompressedPath(source);
        // Runs on its own so that the request does not wait for it. The compressed copy is deleted
        // after the check, because the check still reads it.
        spawn(
            [this, audioPath, compressedPath, source]() -> QCoro::Task<void> {
                co_await checkAudio(audioPath, compressedPath, source);
                if (QFileInfo(compressedPath).isFile())
                    QFile::remove(compressedPath);
            },
            QStringLiteral("SourceJob.checkAudio"));
    }

    // A source deleted during the upload gets no request, and true ends its timer.
    std::optional<SourceModel> latest = co_await sourceJobLatest(key);
    if (!latest)
        co_return true;
    SourceModel::Payload& payload = sourceJobPayload(*latest);

    // Without a local length, the remote file is measured, but only for an uploaded audio that has
    // a call id. Otherwise 0 is sent.
    qint64 duration = co_await getLocalAudioDuration(*latest);
    if (duration == 0 && isUploadedAudioV2(*latest) && !sourceJobBlank(payload.call_id))
        duration = co_await getRemoteAudioDuration(*latest);

    // The first non-empty one counts: the payload's lang, then its language, then the app's start
    // language.
    QString language = payload.lang.value_or(QString());
    if (language.isEmpty())
        language = payload.language.value_or(QString());
    if (language.isEmpty())
        language = WLocaleUtils::instance().startLanguageCode();

    WUserProvider* user = WUserProvider::find();
    if (!user)
        throw WException(QStringLiteral("error"), QStringLiteral("source job: no user is mounted"));
    // With storage id "u", type "audio", time 1000 and source id 7 this gives
    // "u/source/audio/content_1000_7.txt". The time keeps repeated requests for one source apart;
    // a missing id is written as 0.
    const QString storageKey = user->storageId() + QStringLiteral("/source/") + latest->type.value_or(QString())
        + QStringLiteral("/content_") + QString::number(WDayUtils::now()) + QLatin1Char('_')
        + QString::number(latest->id.value_or(0)) + QStringLiteral(".txt");

    const std::string url = remoteUrl->toStdString();
    Json body = Json::object();
    body["sid"] = sourceJobOptional(latest->id);
    body["nid"] = sourceJobOptional(latest->nid);
    body["url"] = url;
    // Left out altogether, not sent as null, unless translation is switched on.
    if (payload.translatable == true)
        body["translation_lang"] = sourceJobOptional(payload.translated_lang);
    body["language_code"] = language.toStdString();
    body["duration"] = duration;
    body["storage_key"] = storageKey.toStdString();
    body["transcript_context"] = Json { { "language_code", language.toStdString() },
        { "show_speaker", sourceJobOptional(payload.show_speaker_label) }, { "duration", duration },
        { "nid", sourceJobOptional(latest->nid) }, { "sid", sourceJobOptional(latest->id) } };
    body["extra_state"] = Json { { "v", 3 }, { "is_sync", false }, { "remote_url", url }, { "public_url", url },
        { "audio_status", 4 } };

    SourceModel answer = co_await SourceApis::instance().transcribe(std::move(body), item.isReTranscribe);
    // The server's copy of the source takes the place of the local one, and later passes go by its
    // state.
    co_await sourceJobUpdateLocal(answer);
    co_return false;
}

// Asks the server once whether a loading transcription has ended and stores the outcome. Payload
// version 3 is asked for by source id and is answered with the whole source; other versions are
// asked for by job, and the result is then read from storage. Server failures in either query are
// logged and answered with false, so the next pass asks again.
QCoro::Task<bool> SourceJob::pollPhase(SourceModel source, SourceJobItem item)
{
    // Only a loading source has something to wait for. Anything else, finished or failed, ends the
    // timer.
    if (uploadedAudioTranscribeStat(source) != WStat::loading)
        co_return true;
    const std::optional<Transcribe> own = source.payload ? source.payload->transcribe : std::nullopt;
    std::optional<QString> jobId = item.transcribe.job_name;
    if (sourceJobBlank(jobId))
        jobId = own ? own->job_name : std::nullopt;
    const bool bySource = source.payload && source.payload->v == 3;
    Json query = Json::object();
    if (bySource)
        query["id"] = sourceJobOptional(source.id);
    else
        query["id"] = sourceJobOptional(jobId);
    query["nid"] = sourceJobOptional(source.nid);
    query["sid"] = sourceJobOptional(source.id);
    // Sent without its sign: a uid of -42 goes out as 42.
    query["uid"] = source.uid ? Json(std::llabs(*source.uid)) : Json(nullptr);

    if (bySource) {
        try {
            const std::optional<SourceApis::TranscriptWithSource> answer
                = co_await SourceApis::getTranscriptWithSource(std::move(query));
            // No answer means the transcript is not ready yet.
            if (!answer)
                co_return false;
            // The source may have been deleted while the query ran; storing the answer then would
            // bring it back.
            const std::optional<SourceModel> stillThere = co_await sourceJobLatest(item.sourceKey);
            if (!stillThere)
                co_return true;
            // The server's copy is stored, not the local one, with the segments added. Listeners
            // are told after it is in the store, so they find the finished transcript there.
            SourceModel answered = answer->first;
            setLazyAudioTranscripts(answered,
                answer->second ? sourceJobTranscripts(*answer->second) : QList<AudioTranscript> {}, true);
            answered = co_await sourceJobUpdateLocal(answered);
            WEventEmitterExtension::emitFinishTranscribe(answered);
            cancelTimer(item.sourceKey);
            co_return true;
        } catch (...) {
            sourceJobLogger().warning(QStringLiteral("poll failed: ") + describeError(std::current_exception()));
            co_return false;
        }
    }

    Transcribe job;
    try {
        job = co_await SourceApis::getTranscribe(std::move(query));
    } catch (...) {
        sourceJobLogger().warning(QStringLiteral("poll failed: ") + describeError(std::current_exception()));
        co_return false;
    }
    const QString stat = job.stat.value_or(QString());
    if (stat == QLatin1String("loading"))
        co_return false;
    // Arguments of the co_await below are named: GCC 12 may destroy a temporary there twice.
    QString finalStat = QStringLiteral("unset");
    std::optional<QString> finalError;
    std::optional<AwsTranscribeOutputModel> finalResult;
    // A state other than loading, success or error falls through both branches and is stored as
    // "unset" without an error text.
    if (stat == QLatin1String("success")) {
        std::optional<QString> readError;
        try {
            finalResult = co_await getTranscribeData(job);
        } catch (...) {
            // Only the text is kept here, and the decision follows after the handler.
            readError = describeError(std::current_exception());
        }
        if (readError) {
            // A result object that is gone will never appear: the job ends in error.
            if (!readError->toLower().contains(QLatin1String("nosuchkey"))) {
                // Other failures may pass, so the source stays loading and the result is read
                // again on the next pass.
                sourceJobLogger().warning(QStringLiteral("reading the result failed: ") + *readError);
                co_return false;
            }
            finalStat = QStringLiteral("error");
            finalError = wTr(Msg::messageTmpError);
            finalResult.reset();
        } else {
            // A result that could not be read as an object becomes an empty model, so that its
            // state is judged by the same rule as a real one.
            finalResult = finalResult.value_or(AwsTranscribeOutputModel {});
            const WStat outcome = AwsTranscribeOutputModelExtension::stat(*finalResult);
            finalStat = toString(outcome);
            if (outcome == WStat::error)
                finalError = wTr(Msg::messageTmpError);
        }
    } else if (stat == QLatin1String("error")) {
        finalStat = QStringLiteral("error");
        finalError = job.error_message;
    }
    co_return co_await storeFinished(item, finalStat, finalError, finalResult);
}

// Writes the outcome of a job onto the newest copy of the source, tells listeners and ends the
// timer. Without a result the transcript is stored empty. It answers true even when the source or
// the store is gone, since nothing can be written any more.
QCoro::Task<bool> SourceJob::storeFinished(SourceJobItem item, QString stat, std::optional<QString> errorMessage,
    std::optional<AwsTranscribeOutputModel> result)
{
    std::optional<SourceModel> latest = co_await sourceJobLatest(item.sourceKey);
    SourceProvider* store = WKeys::find<SourceProvider>();
    if (!latest || !store)
        co_return true;
    SourceModel copy = *latest;
    setLazyAudioTranscripts(copy, result ? sourceJobTranscripts(*result) : QList<AudioTranscript> {}, true);
    SourceModel::Payload& payload = sourceJobPayload(copy);
    Transcribe record = payload.transcribe.value_or(Transcribe {});
    record.stat = stat;
    record.error_message = errorMessage;
    payload.transcribe = record;
    // The changes hold just the payload and the content as the request form gives them, with null
    // for a missing one.
    const Json request = toRequest(copy);
    Json changes = Json::object();
    changes["payload"] = request.value("payload", Json(nullptr));
    changes["content"] = request.value("content", Json(nullptr));
    const std::optional<QString> transcriptUrl = result ? result->transcript_url : std::nullopt;
    const SourceModel stored = co_await store->updateTranscribe(copy, std::move(changes), true, transcriptUrl);
    WEventEmitterExtension::emitFinishTranscribe(stored);
    cancelTimer(item.sourceKey);
    co_return true;
}

// Reads a result from result_url or, without one, from the storage object in s3_output. Unreadable
// bytes give an empty model on the first way and none on the second; pollPhase treats both as an
// empty model. Download failures are thrown, and pollPhase tells them apart by their text.
QCoro::Task<std::optional<AwsTranscribeOutputModel>> SourceJob::getTranscribeData(Transcribe transcribe)
{
    std::optional<Json> map;
    if (!sourceJobBlank(transcribe.result_url)) {
        const QByteArray bytes = co_await UploadApis::instance().get(*transcribe.result_url, false);
        map = sourceJobParseMap(bytes).value_or(Json::object());
    } else {
        const QString object = transcribe.s3_output.value_or(QString());
        const QByteArray bytes = co_await ExternalApis::instance().getFile(object);
        if (!bytes.isEmpty())
            map = sourceJobParseMap(bytes);
    }
    if (!map || !map->is_object())
        co_return std::nullopt;
    co_return AwsTranscribeOutputModel::fromJson(*map);
}

// Callers that ask for the same source while its compression runs await that one run instead of
// starting a second that would write the same file.
QCoro::Task<bool> SourceJob::compressAudio(SourceModel source)
{
    const QString key = SourceProvider::getKey(source);
    if (std::optional<QCoro::Task<bool>> running = m_compressAudioCache.getAsync(key))
        co_return co_await std::move(*running);
    QCoro::Task<bool> work = m_compressAudioCache.setAsync(key, runCompression(source));
    const bool done = co_await std::move(work);
    // A finished compression is not reused: the next pass checks the files again.
    m_compressAudioCache.remove(key);
    co_return done;
}

// Makes the compressed copy in at most two attempts, the second after a longer wait and marked as
// a retry. Throws when there is no local audio this job may use, and answers false when both
// attempts fail.
QCoro::Task<bool> SourceJob::runCompression(SourceModel source)
{
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    AudioUtils& audio = AudioUtils::instance();
    for (const bool isRetry : { false, true }) {
        co_await WUiClock::instance().delay(isRetry ? 2000 : 500);
        QString sourcePath = getLocalAudioPath(source);
        const QString target = getLocalAudioCompressedPath(source);
        const bool exists = sourceJobLocalAudioExists(source);
        bool readable = true;
        // A missing file leaves readable true, so the PCM backup is converted only for a file that
        // exists but cannot be read. The missing file is reported just below.
        if (exists)
            readable = co_await audio.isAudioFileOk(sourcePath);
        if (!readable) {
            co_await convertBackupPcmToM4a(source);
            const QString backup = getLocalBackupM4aPath(source);
            if (QFileInfo(backup).isFile())
                sourcePath = backup;
        }
        if (!exists)
            throw sourceJobFileNotExists();
        const std::chrono::milliseconds measured = co_await audio.getDuration(sourcePath);
        // Whole seconds, rounded down: 1999 ms gives 1 and 999 ms gives 0. A compressed copy that
        // is already there is reused only when the audio measures at least one second; otherwise
        // it is made anew.
        const qint64 seconds = measured.count() / 1000;
        if (QFileInfo(target).isFile() && seconds >= 1)
            co_return true;
        QString error;
        try {
            // Clears what an earlier attempt may have left, so that the new file does not meet an
            // old one.
            if (QFileInfo(target).exists())
                QFile::remove(target);
            QDir().mkpath(QFileInfo(target).absolutePath());
            AudioCompressOptions options;
            options.bitRate = int(config.compressAudioBitRate());
            options.sampleRate = int(config.compressAudioSampleRate());
            options.numChannels = int(config.compressAudioNumChannels());
            options.isRetry = isRetry;
            co_await audio.compressAndConvertToM4a(sourcePath, target, options);
        } catch (...) {
            // The text is carried out of the handler because a co_await is not allowed inside a
            // catch block, and the report below needs one.
            error = describeError(std::current_exception());
        }
        if (error.isEmpty()) {
            co_await WUiClock::instance().delay(500);
            co_return true;
        }
        {
            sourceJobLogger().warning(QStringLiteral("compression failed: ") + error);
            // Each failed attempt sends its own report, told apart by is_retry. file_location
            // names the original audio even when the backup was the file compressed.
            Json report = Json { { "type", "compress_audio_exception" }, { "message", error.toStdString() },
                { "source_id", sourceJobOptional(source.id) },
                { "duration", source.payload ? sourceJobOptional(source.payload->duration) : Json(nullptr) },
                { "file_location", getLocalAudioPath(source).toStdString() }, { "is_retry", isRetry },
                { "file_duration", seconds } };
            co_await CommonApis::reportError(std::move(report));
        }
    }
    // Both attempts failed: the upload falls back to the uncompressed audio.
    co_return false;
}

// Callers that find an upload of the same source in the cache await that one, so the audio is not
// sent twice side by side.
QCoro::Task<QString> SourceJob::uploadAudio(SourceModel source)
{
    const QString key = SourceProvider::getKey(source);
    if (std::optional<QCoro::Task<QString>> shared = m_uploadAudioCache.getAsync(key))
        co_return co_await std::move(*shared);
    QCoro::Task<QString> work = m_uploadAudioCache.setAsync(key, runUpload(source));
    co_return co_await std::move(work);
}

// Uploads the best usable file and returns its address, or the stored remote address at once when
// there is one. The order of choice is the compressed copy, the local audio, then the M4A backup.
// Throws when neither the compressed copy nor a local audio exists.
QCoro::Task<QString> SourceJob::runUpload(SourceModel source)
{
    if (source.payload && !sourceJobBlank(source.payload->remote_url))
        co_return *source.payload->remote_url;
    if (!WUserProvider::find() || !WConfigProvider::find())
        throw WException(QStringLiteral("error"), QStringLiteral("source job: no user or configuration is mounted"));
    AudioUtils& audio = AudioUtils::instance();
    const QString compressed = getLocalAudioCompressedPath(source);
    const QString local = getLocalAudioPath(source);
    const bool localExists = sourceJobLocalAudioExists(source);
    if (!QFileInfo(compressed).isFile() && !localExists)
        throw sourceJobFileNotExists();
    QString file = local;
    bool compressedOk = false;
    if (QFileInfo(compressed).isFile())
        compressedOk = co_await audio.isAudioFileOk(compressed);
    bool localOk = true;
    // The local audio is checked only when the compressed copy cannot be used, which saves reading
    // it in the usual case.
    if (!compressedOk && localExists)
        localOk = co_await audio.isAudioFileOk(local);
    if (compressedOk) {
        file = compressed;
    } else if (!localOk) {
        // The backup is made only now that both other files are ruled out. If no backup file
        // results, the local audio stays the choice.
        co_await convertBackupPcmToM4a(source);
        const QString backup = getLocalBackupM4aPath(source);
        if (QFileInfo(backup).isFile())
            file = backup;
    }
    UploadOptions options;
    options.file = file;
    options.maxRetry = 2;
    const QString name = FileUtils::getDateFileName(WPathUtils::getFileExtension(file));
    const QString folder = QStringLiteral("source/audio");
    const QString key = SourceProvider::getKey(source);
    WImageModel uploaded;
    try {
        QCoro::Task<WImageModel> uploading = UploadApis::instance().upload(name, folder, std::move(options));
        uploaded = co_await std::move(uploading);
        // An answer without an address counts as a failure. It is thrown inside the try block so
        // that the key is marked as waiting like after any other failed upload.
        if (sourceJobBlank(uploaded.url))
            throw WException(QStringLiteral("error"), QStringLiteral("the upload answered no url"));
    } catch (...) {
        // The mark stays until a later upload of this source succeeds; the caller still gets the
        // exception.
        m_uploadWaiting.insert(key);
        throw;
    }
    m_uploadWaiting.remove(key);
    co_return *uploaded.url;
}

// Checks the original and the compressed audio after the upload and reports when either is
// damaged. Nothing is repaired and nothing is sent when both are fine.
QCoro::Task<void> SourceJob::checkAudio(QString audioPath, QString compressedPath, SourceModel source)
{
    AudioUtils& audio = AudioUtils::instance();
    const WCheckAudioResult original = co_await audio.checkM4aAudioIsOk(audioPath);
    const WCheckAudioResult compressed = co_await audio.checkM4aAudioIsOk(compressedPath);
    // Set only when the original is damaged, and left out of the report otherwise. Despite its
    // name it tells whether the M4A backup is readable.
    std::optional<bool> wavOk;
    if (!original.isOk)
        wavOk = co_await audio.isAudioFileOk(getLocalBackupM4aPath(source));
    if (original.isOk && compressed.isOk)
        co_return;
    Json report = Json { { "type", "check_audio" } };
    if (source.id)
        report["source_id"] = *source.id;
    if (source.payload && source.payload->duration)
        report["duration"] = *source.payload->duration;
    report["original_result"] = original.toString().toStdString();
    report["compressed_result"] = compressed.toString().toStdString();
    if (wavOk)
        report["wav_ok"] = *wavOk;
    co_await CommonApis::reportError(std::move(report));
}

namespace {

// Runs one fetch of a key at a time: a call while the key's fetch runs returns at once. Failures
// are logged and dropped.
QCoro::Task<void> sourceJobGuardedFetch(
    QSet<QString>& guards, QString guard, std::function<QCoro::Task<void>()> fetch)
{
    // Nothing is awaited between this test and the insert, so two calls on one thread cannot both
    // get through.
    if (guards.contains(guard))
        co_return;
    guards.insert(guard);
    try {
        co_await fetch();
    } catch (...) {
        sourceJobLogger().warning(guard + QStringLiteral(": ") + describeError(std::current_exception()));
    }
    // Reached after a failure too, so a later call can try again.
    guards.remove(guard);
}

// Fetches the stored transcript of an audio or YouTube source when the local copy has neither
// segments nor content. It returns without a word when there is no address or nothing is missing.
QCoro::Task<void> sourceJobDownloadTranscript(SourceModel source)
{
    const bool audio2 = isAudio2(source);
    if (!audio2 && !isYoutube2(source))
        co_return;
    const std::optional<QString> url = transcriptStorageUrl(source);
    const bool synced = source.payload && source.payload->is_sync == true;
    if (audio2 && !synced && sourceJobBlank(url))
        co_return;
    const std::optional<Json> parsed = source.content ? WSerializeUtils::tryParse(*source.content) : std::nullopt;
    // Content counts only as a non-empty JSON array: "[]" or text that does not parse still leads
    // to a download.
    const bool hasContent = parsed && parsed->is_array() && !parsed->empty();
    const bool hasSegments = source.audio_transcript && !source.audio_transcript->isEmpty();
    if (!url || url->isEmpty() || hasSegments || hasContent)
        co_return;
    const QByteArray bytes = co_await UploadApis::instance().get(*url);
    const QList<AudioTranscript> segments = ListAudioTranscriptExtension::fromContent(QString::fromUtf8(bytes));
    const QString key = SourceProvider::getKey(source);
    // The segments go onto the newest copy, since the one passed in may be out of date after the
    // download. A source deleted meanwhile is not stored again.
    std::optional<SourceModel> latest = co_await sourceJobLatest(key);
    SourceProvider* store = WKeys::find<SourceProvider>();
    if (!latest || !store)
        co_return;
    setLazyAudioTranscripts(*latest, segments);
    co_await store->updateLocalTranscribe(*latest);
}

// Fetches the body of a text or website source from its payload address and puts it into the
// newest copy, leaving the other fields as they are there.
QCoro::Task<void> sourceJobDownloadText(SourceModel source)
{
    const std::optional<QString> url = source.payload ? source.payload->url : std::nullopt;
    if ((!isText2(source) && !isWebsite(source)) || !url || url->isEmpty())
        co_return;
    // Only a body that is missing here is fetched; a text of blanks is the user's own.
    if (source.content && !source.content->isEmpty())
        co_return;
    const QByteArray bytes = co_await UploadApis::instance().get(*url);
    const QString key = SourceProvider::getKey(source);
    std::optional<SourceModel> latest = co_await sourceJobLatest(key);
    if (!latest)
        co_return;
    latest->content = QString::fromUtf8(bytes);
    co_await sourceJobUpdateLocal(*latest);
}

} // namespace

QCoro::Task<void> SourceJob::fetchAudioTranscript(SourceModel source)
{
    const QString guard = QStringLiteral("fetchAudioTranscript_") + SourceProvider::getKey(source);
    // The lambda only makes the task. The source is passed by value, so the running download owns
    // its copy and does not depend on the lambda.
    std::function<QCoro::Task<void>()> fetch = [source] { return sourceJobDownloadTranscript(source); };
    co_await sourceJobGuardedFetch(m_fetchGuards, guard, std::move(fetch));
}

// Works like fetchAudioTranscript but with a guard set of its own. The caller gets no error: a
// failed download is logged and the content stays empty.
QCoro::Task<void> SourceJob::fetchTextContent(SourceModel source)
{
    const QString guard = QStringLiteral("fetchTextContent_") + SourceProvider::getKey(source);
    std::function<QCoro::Task<void>()> fetch = [source] { return sourceJobDownloadText(source); };
    co_await sourceJobGuardedFetch(m_textFetchGuards, guard, std::move(fetch));
}
