/*
 * Drives one recording from start to stop and ties the recorder to its live transcript,
 * transcription and backup file. The recorder's streams feed everything: state events update
 * duration, state and amplitudes, while data chunks go to the transcription and the backup.
 * Transcription results flow by signal into the transcript, and ended or failed connections come
 * back here, where the recording's state decides about a new one. Coroutines hold the recorder in
 * a local shared pointer and check a QPointer to the provider after an await, since either may be
 * let go meanwhile.
 */
#include "recording/session/record_provider.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/user_provider_extension.h"
#include "data/net/rest/service_apis.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "recording/recognisers/recogniser_language.h"
#include "recording/session/w_recorder.h"
#include "ui_kit/app_constants.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using Json = nlohmann::ordered_json;

Json recordFlagsJson(const RecordProvider::TranscribeFlags& flags)
{
    return Json { { "useDeviceTranscribe", flags.useDeviceTranscribe }, { "showSpeakerLabel", flags.showSpeakerLabel },
        { "startTranscribe", flags.startTranscribe } };
}

// Goes through JSON text because the two libraries share no value type; anything but an object
// ends up as an empty map.
QVariantMap recordVariantMap(const Json& map)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(map.dump())).toVariant().toMap();
}

void reportRecorderError(const std::optional<QString>& id, const Json& data)
{
    Json report = Json::object();
    report["type"] = "recorder_error";
    // A recording without an id is reported with a JSON null, so the key is always present.
    report["id"] = id ? WJson::fromText(*id) : Json(nullptr);
    report["context"] = data;
    spawn(CommonApis::reportError(std::move(report)), QStringLiteral("RecordProvider.report"));
}

// Live transcription from `offsetInMs` into the recording, when the recording asked for it.
void startTranscribe(const RecordProvider& provider, LiveTranscription& transcription, qint64 offsetInMs)
{
    if (provider.transcribeFlags().startTranscribe)
        spawn(transcription.start(offsetInMs, 0), QStringLiteral("RecordProvider.startTranscribe"));
}

// Past the longest recording: paused first, then stopped.
QCoro::Task<void> stopAfterMaxDuration(QPointer<RecordProvider> provider)
{
    // The pause closes the live connection and tidies the transcript before the stop begins.
    co_await provider->pause();
    if (provider)
        spawn(provider->stop(), QStringLiteral("RecordProvider.stop"));
}

} // namespace

RecordProvider::RecordProvider(QObject* parent)
    : QObject(parent)
    , m_transcript(new LiveTranscript(this))
    , m_transcription(new LiveTranscription(this))
{
    connect(m_transcription, &LiveTranscription::transcript, m_transcript, &LiveTranscript::merge);
    connect(m_transcription, &LiveTranscription::unavailableChanged, this, &RecordProvider::changed);
    // A connection that ended by itself is followed by one for the rest of the recording.
    connect(m_transcription, &LiveTranscription::ended, this, [this] {
        // m_duration is in seconds and the offset in milliseconds, so 12.5 becomes 12500. The new
        // connection begins with retry 0.
        if (!isStop())
            startTranscribe(*this, *m_transcription, qint64(m_duration * 1000));
    });
    connect(m_transcription, &LiveTranscription::retryWanted, this, [this](qint64 offsetInMs, int retry) {
        // The offset is the one the failed start was given. A retry that comes due while paused is
        // let go, since resume() opens a connection of its own.
        if (isRecord())
            spawn(m_transcription->start(offsetInMs, retry), QStringLiteral("RecordProvider.startTranscribe"));
    });
}

RecordProvider::~RecordProvider() = default;

RecordProvider* RecordProvider::find()
{
    return WKeys::find<RecordProvider>();
}

qint64 RecordProvider::maxDurationInSec()
{
    return UserProviderExtension::maxAudioDuration();
}

// Clears the previous recording's data, starts a new recorder and only then attaches backup and
// listeners. Returns false when the recorder declines or the provider is destroyed meanwhile; an
// exception is passed on after `changed`.
QCoro::Task<bool> RecordProvider::start(StartOptions options)
{
    QPointer<RecordProvider> self(this);
    m_transcript->translation().setLanguages(options.translatable, options.from, options.to);
    try {
        m_transcript->clear();
        m_id = options.id;
        m_duration = 0;
        m_transcription->reset(
            { recogniserLanguageCode(options.from), options.showSpeakerLabel, options.useDeviceTranscribe });
        // Listeners of the previous recorder must go first, or its late events would be counted
        // towards the new recording.
        detachSubscriptions();
        m_transcribeFlags = TranscribeFlags { options.useDeviceTranscribe, options.showSpeakerLabel,
            options.startTranscribe };

        QDir().mkpath(QFileInfo(options.path).absolutePath());
        auto recorder = std::make_shared<WRecorder>(options.path);
        // True exactly when one of the branches below attaches a listener to dataStream.
        const bool started = co_await recorder->start(options.startTranscribe || options.backup);
        if (!self)
            co_return false;
        if (!started) {
            emit changed();
            co_return false;
        }

        // Opened only after the recorder has started, so a failed start does not truncate an
        // existing backup. Without a path the file stays closed and writes do nothing.
        if (!options.backup || !options.backupPath)
            m_backup.close();
        else
            m_backup.open(*options.backupPath);

        m_recorder = recorder;
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
            recorder->infoStream().listen([this](const WRecorderState& event) { onState(event); })));
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
            recorder->errorStream().listen([this](const Json& data) { reportRecorderError(m_id, data); })));
        m_subscriptions.push_back(
            std::make_unique<WRecorderSubscription>(recorder->interruptStream().listen([this](const Json& data) {
                // Only a boolean true marks the beginning of an interruption and closes the
                // connection. Every interrupt event is forwarded, whatever this flag says.
                const Json* begin = WJson::find(data, "isBegin");
                if (begin && begin->is_boolean() && begin->get<bool>())
                    spawn(m_transcription->stop(), QStringLiteral("RecordProvider.stopTranscribe"));
                emit interrupted(recordVariantMap(data));
            })));
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(recorder->finishStream().listen(
            [this](const Json& data) { spawn(reportFinish(data), QStringLiteral("RecordProvider.finish")); })));

        // The list is empty at this point; announcing it makes listeners drop the previous
        // recording's text.
        m_transcript->announce();

        if (options.startTranscribe) {
            // The connection opens in the background. Chunks that arrive before it is ready wait
            // in the transcription's queue, so the listener below need not wait for it.
            startTranscribe(*this, *m_transcription, 0);
            m_subscriptions.push_back(
                std::make_unique<WRecorderSubscription>(recorder->dataStream().listen([this](const QByteArray& chunk) {
                    m_transcription->add(chunk);
                    m_backup.write(chunk);
                })));
        } else if (options.backup) {
            m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
                recorder->dataStream().listen([this](const QByteArray& chunk) { m_backup.write(chunk); })));
        }
        emit changed();
        co_return started;
    } catch (...) {
        if (self)
            emit self->changed();
        throw;
    }
}

// Handles each recorder event in a fixed order: the incomplete notice, the stored values, the
// state signals, then recorderInfo. The duration check and the backup's end come last.
void RecordProvider::onState(const WRecorderState& event)
{
    // Before anyone hears of the stop: the source's stop handling reads the road from it.
    if (event.state == QLatin1String("stop") && m_state != QLatin1String("stop") && m_transcribeFlags.startTranscribe
        && (m_transcription->isUnavailable() || m_transcription->droppedAudio()))
        emit liveTranscriptIncomplete();
    m_duration = event.duration;
    // State signals go out only on a change, whereas recorderInfo below is sent for every event.
    if (event.state != m_state) {
        m_state = event.state;
        emit recorderStateChanged(m_state);
        emit changed();
    }
    // A sliding window over the newest amplitudes: with a limit of 3, adding 9 to 4, 5, 6 leaves
    // 5, 6, 9. The event passed on carries this window.
    m_amplitudes.append(event.amplitude);
    while (m_amplitudes.size() > AppConstants::cacheAmplitudeCount())
        m_amplitudes.removeFirst();
    emit recorderInfo(event.copyWith(m_amplitudes, m_duration));

    if (event.state == QLatin1String("record")) {
        // Exactly the maximum is still allowed here, while resume() already refuses at that value.
        if (m_duration > double(maxDurationInSec()))
            spawn(stopAfterMaxDuration(this), QStringLiteral("RecordProvider.maxDuration"));
    } else if (event.state == QLatin1String("stop")) {
        // Closed on the recorder's stop event rather than in stop(), so chunks delivered while
        // stop() is still waiting are written too.
        m_backup.close();
    }
}

void RecordProvider::detachSubscriptions()
{
    // The member is emptied before any cancel runs, so the loop is not disturbed if a callback
    // changes m_subscriptions.
    std::vector<std::unique_ptr<WRecorderSubscription>> old = std::exchange(m_subscriptions, {});
    for (auto& subscription : old)
        subscription->cancel();
}

QCoro::Task<void> RecordProvider::reportFinish(Json data)
{
    QPointer<RecordProvider> self(this);
    const Json* flag = WJson::find(data, "successfully");
    // Only an explicit boolean false means failure; a missing flag or one of another type counts
    // as success.
    const bool successfully = !(flag && flag->is_boolean() && !flag->get<bool>());
    Json duration = nullptr;
    // Without a recorder the duration stays null in the log. The local pointer keeps the recorder
    // alive during the await, even if clear() lets go of it.
    if (const std::shared_ptr<WRecorder> recorder = m_recorder) {
        const double seconds = co_await recorder->getDurationInSecond();
        duration = seconds;
    }
    if (!self)
        co_return;
    const Json id = m_id ? WJson::fromText(*m_id) : Json(nullptr);
    Json entry = Json::object();
    entry["transcript"] = recordFlagsJson(m_transcribeFlags);
    entry["duration"] = duration;
    entry["type"] = "record_finish";
    entry["id"] = id;
    // Left out of the context because the entry carries the flag as its own field.
    entry["context"] = WMapUtils::omit(data, { QStringLiteral("successfully") });
    entry["successfully"] = successfully;
    spawn(CommonApis::log(std::move(entry)), QStringLiteral("RecordProvider.log"));
    // A failure is sent twice: in the log entry above and as an error report with the full data.
    if (!successfully) {
        Json report = Json::object();
        report["duration"] = duration;
        report["type"] = "record_finish";
        report["id"] = id;
        report["context"] = data;
        spawn(CommonApis::reportError(std::move(report)), QStringLiteral("RecordProvider.report"));
    }
}

// Returns the recorder's own answer, or true when there is no recorder. The connection is closed
// whatever that answer is.
QCoro::Task<bool> RecordProvider::pause()
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return true;
    QPointer<RecordProvider> self(this);
    const bool reply = co_await recorder->pause();
    if (!self)
        co_return reply;
    // After the recorder has paused, so the connection stays open for audio until then. fix() has
    // to follow the close, because the last segment may still be completed while closing.
    co_await m_transcription->stop();
    if (self)
        self->m_transcript->fix();
    co_return reply;
}

QCoro::Task<bool> RecordProvider::resume(bool isInterrupted)
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return true;
    QPointer<RecordProvider> self(this);
    // Asks the recorder instead of using m_duration, which is only as recent as the last state
    // event. The same value gives the connection's offset: 75.25 seconds become 75250.
    const double recorded = co_await recorder->getDurationInSecond();
    if (!self)
        co_return false;
    // At the limit the recording is stopped instead of resumed, and the caller gets false without
    // waiting for that stop.
    if (recorded >= double(maxDurationInSec())) {
        spawn(stop(), QStringLiteral("RecordProvider.stop"));
        co_return false;
    }
    // Started before the recorder resumes and not awaited, so a slow connection does not hold up
    // the recording.
    startTranscribe(*this, *m_transcription, qint64(recorded * 1000));
    co_return co_await recorder->resume(isInterrupted);
}

// Finishes the text before the audio: close the connection, fix the last segment, translate what
// is left, then stop the recorder. Errors in closing and translating are logged where they occur,
// so they do not keep the recorder from being stopped.
QCoro::Task<bool> RecordProvider::stop()
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return true;
    QPointer<RecordProvider> self(this);
    if (m_transcribeFlags.startTranscribe) {
        co_await m_transcription->stop();
        if (self)
            self->m_transcript->fix();
    }
    if (self) {
        LiveTranslation& translation = m_transcript->translation();
        // A request still in flight would make the final translate() return at once without
        // sending anything.
        translation.cancel();
        // The overlay covers the wait for the final translation, which only a translating recording has.
        const bool overlay = translation.isActive() && WKeys::instance().navigatorKey.currentWidget() != nullptr;
        // Decided once before the wait, so showing and dismissing stay paired even if the
        // translation settings change meanwhile.
        if (overlay)
            WLoadingUtils::showLoading(true);
        LiveTranslation::Options lastWord;
        lastWord.isFinal = true;
        lastWord.timeoutMs = ConfigProviderExtension::inForce().waitTranslateMsBeforeStop();
        // Includes the last segment, which is final now that the connection is closed. The timeout
        // limits how long a slow service can delay the stop.
        co_await translation.translate(m_transcript->transcripts(), true, lastWord);
        if (overlay)
            WLoadingUtils::dismiss();
    }
    // Uses the local pointer, so the recorder is stopped even if the provider was destroyed during
    // the waits.
    co_return co_await recorder->stop();
}

// Resets the data without emitting anything or stopping the recorder; callers announce the change
// themselves, as destroy() does.
void RecordProvider::clear()
{
    m_recorder.reset();
    m_amplitudes = {};
    m_transcript->clear();
    m_transcription->clearQueue();
    m_duration = 0;
    m_state = QStringLiteral("stop");
}

void RecordProvider::destroy()
{
    clear();
    spawn(m_transcription->stop(), QStringLiteral("RecordProvider.stopTranscribe"));
    // Keeps late recorder events from filling the cleared fields again.
    detachSubscriptions();
    emit changed();
}

QCoro::Task<double> RecordProvider::getDurationInSecond()
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return 0.0;
    co_return co_await recorder->getDurationInSecond();
}

// Returns whether the caller may go on. With no window to show the dialog in, that is true even
// without permission.
QCoro::Task<bool> RecordProvider::checkPermissionAndPromoteSettingIfNeed()
{
    const bool granted = co_await WRecorder::checkPermission();
    if (granted)
        co_return true;
    QWidget* context = WKeys::instance().navigatorKey.currentWidget();
    if (!context)
        co_return true;
    const bool openSettings = co_await WPageUtils::showOkCancelAlertDialog(
        context, wTr(Msg::commonOpenSettings), wTr(Msg::recordingPleaseAllowMicrophone), false);
    if (openSettings)
        co_await WSettingsUtils::instance().openAppSettings();
    // False even after the settings were opened, since the permission is not checked again here;
    // the caller has to ask anew.
    co_return false;
}
