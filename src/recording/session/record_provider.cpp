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
#include "recording/recognisers/external_apis_transcriber.h"
#include "recording/recognisers/recogniser_language.h"
#include "recording/session/live_transcriber.h"
#include "recording/session/live_translation.h"
#include "recording/session/w_recorder.h"
#include "recording/transcript/live_transcript_merge.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/app_constants.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using Json = nlohmann::ordered_json;

const WLogger& recordLogger()
{
    static const WLogger logger(QStringLiteral("RecordProviderV2"));
    return logger;
}

std::shared_ptr<LiveTranscriber>& transcriberSlot()
{
    static std::shared_ptr<LiveTranscriber> slot;
    return slot;
}

Json recordFlagsJson(const RecordProvider::TranscribeFlags& flags)
{
    return Json { { "useDeviceTranscribe", flags.useDeviceTranscribe }, { "showSpeakerLabel", flags.showSpeakerLabel },
        { "startTranscribe", flags.startTranscribe } };
}

QVariantMap recordVariantMap(const Json& map)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(map.dump())).toVariant().toMap();
}

} // namespace

RecordProvider::RecordProvider(QObject* parent)
    : QObject(parent)
    , m_translation(new LiveTranslation(this))
    , m_stopTranscribeFn([]() -> QCoro::Task<void> { co_return; })
{
    connect(m_translation, &LiveTranslation::translated, this, [this](const QList<AudioTranscript>& copies) {
        LiveTranscriptMerge::applyTranslations(m_transcripts, copies);
        emitTranscripts();
    });
}

RecordProvider::~RecordProvider() = default;

RecordProvider* RecordProvider::find()
{
    return WKeys::find<RecordProvider>();
}

void RecordProvider::setTranscriber(std::shared_ptr<LiveTranscriber> transcriber)
{
    transcriberSlot() = std::move(transcriber);
}

std::shared_ptr<LiveTranscriber> RecordProvider::transcriber()
{
    if (!transcriberSlot())
        transcriberSlot() = std::make_shared<ExternalApisTranscriber>();
    return transcriberSlot();
}

qint64 RecordProvider::maxDurationInSec()
{
    return UserProviderExtension::maxAudioDuration();
}

QCoro::Task<bool> RecordProvider::start(StartOptions options)
{
    QPointer<RecordProvider> self(this);
    m_translation->setLanguages(options.translatable, options.from, options.to);
    try {
        m_transcripts = {};
        m_id = options.id;
        m_duration = 0;
        m_pcmQueue.clear();
        m_pcmQueueBytes = 0;
        m_pcmQueueDropped = false;
        m_liveTranscribeUnavailable = false;
        detachSubscriptions();
        m_transcribeFlags = TranscribeFlags { options.useDeviceTranscribe, options.showSpeakerLabel,
            options.startTranscribe };

        QDir().mkpath(QFileInfo(options.path).absolutePath());
        auto recorder = std::make_shared<WRecorder>(options.path);
        const bool started = co_await recorder->start(options.startTranscribe || options.backup);
        if (!self)
            co_return false;
        if (!started) {
            emit changed();
            co_return false;
        }

        if (!options.backup || !options.backupPath) {
            closeBackup();
        } else {
            closeBackup();
            QDir().mkpath(QFileInfo(*options.backupPath).absolutePath());
            auto file = std::make_unique<QFile>(*options.backupPath);
            if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                m_backupSink = std::move(file);
            else
                recordLogger().error(QStringLiteral("cannot open the backup file: ") + file->errorString());
        }

        m_recorder = recorder;
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
            recorder->infoStream().listen([this](const WRecorderState& event) { onState(event); })));
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
            recorder->errorStream().listen([this](const Json& data) { onError(data); })));
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
            recorder->interruptStream().listen([this](const Json& data) { onInterrupt(data); })));
        m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
            recorder->finishStream().listen([this](const Json& data) { onFinish(data); })));

        emitTranscripts();

        if (options.startTranscribe) {
            spawn(startTranscribe(0), QStringLiteral("RecordProvider.startTranscribe"));
            m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
                recorder->dataStream().listen([this](const QByteArray& chunk) { onLivePcm(chunk); })));
        } else if (options.backup) {
            m_subscriptions.push_back(std::make_unique<WRecorderSubscription>(
                recorder->dataStream().listen([this](const QByteArray& chunk) { onBackupPcm(chunk); })));
        }
        emit changed();
        co_return started;
    } catch (...) {
        if (self)
            emit self->changed();
        throw;
    }
}

void RecordProvider::onState(const WRecorderState& event)
{
    // Before anyone hears of the stop: the source's stop handling reads the road from it.
    if (event.state == QLatin1String("stop") && m_state != QLatin1String("stop") && m_transcribeFlags.startTranscribe
        && (m_liveTranscribeUnavailable || m_pcmQueueDropped))
        emit liveTranscriptIncomplete();
    m_duration = event.duration;
    if (event.state != m_state) {
        m_state = event.state;
        emit recorderStateChanged(m_state);
        emit changed();
    }
    m_amplitudes.append(event.amplitude);
    while (m_amplitudes.size() > AppConstants::cacheAmplitudeCount())
        m_amplitudes.removeFirst();
    emit recorderInfo(event.copyWith(m_amplitudes, m_duration));

    if (event.state == QLatin1String("record")) {
        if (m_duration > double(maxDurationInSec()))
            spawn(stopAfterMaxDuration(), QStringLiteral("RecordProvider.maxDuration"));
    } else if (event.state == QLatin1String("stop")) {
        closeBackup();
    }
}

QCoro::Task<void> RecordProvider::stopAfterMaxDuration()
{
    QPointer<RecordProvider> self(this);
    co_await pause();
    if (self)
        spawn(self->stop(), QStringLiteral("RecordProvider.stop"));
}

void RecordProvider::onLivePcm(const QByteArray& chunk)
{
    if (!m_transcribeSink) {
        enqueuePcm(chunk);
    } else {
        const std::shared_ptr<WPcmSink> sink = m_transcribeSink;
        std::deque<QByteArray> queued = std::exchange(m_pcmQueue, {});
        m_pcmQueueBytes = 0;
        for (const QByteArray& held : queued)
            sink->add(held);
        sink->add(chunk);
    }
    writeBackup(chunk);
}

void RecordProvider::onBackupPcm(const QByteArray& chunk)
{
    writeBackup(chunk);
}

void RecordProvider::writeBackup(const QByteArray& chunk)
{
    if (m_backupSink && m_backupSink->write(chunk) != chunk.size())
        recordLogger().error(QStringLiteral("backup write failed: ") + m_backupSink->errorString());
}

void RecordProvider::enqueuePcm(const QByteArray& chunk)
{
    m_pcmQueue.push_back(chunk);
    m_pcmQueueBytes += chunk.size();
    // Hours without a connection would otherwise hold every chunk in memory; the oldest audio
    // goes first, since the recogniser restarts from the newest anyway.
    while (m_pcmQueueBytes > kPcmQueueCapBytes && m_pcmQueue.size() > 1) {
        m_pcmQueueBytes -= m_pcmQueue.front().size();
        m_pcmQueue.pop_front();
        if (!m_pcmQueueDropped) {
            m_pcmQueueDropped = true;
            recordLogger().warning(QStringLiteral("live transcription queue full: dropping the oldest audio"));
        }
    }
}

void RecordProvider::closeBackup()
{
    if (m_backupSink) {
        m_backupSink->close();
        m_backupSink.reset();
    }
}

void RecordProvider::setLiveTranscribeUnavailable(bool unavailable)
{
    if (m_liveTranscribeUnavailable == unavailable)
        return;
    m_liveTranscribeUnavailable = unavailable;
    emit changed();
}

void RecordProvider::detachSubscriptions()
{
    std::vector<std::unique_ptr<WRecorderSubscription>> old = std::exchange(m_subscriptions, {});
    for (auto& subscription : old)
        subscription->cancel();
}

void RecordProvider::onFinish(const Json& data)
{
    spawn(reportFinish(data), QStringLiteral("RecordProvider.finish"));
}

QCoro::Task<void> RecordProvider::reportFinish(Json data)
{
    QPointer<RecordProvider> self(this);
    const Json* flag = WJson::find(data, "successfully");
    const bool successfully = !(flag && flag->is_boolean() && !flag->get<bool>());
    Json duration = nullptr;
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
    entry["context"] = WMapUtils::omit(data, { QStringLiteral("successfully") });
    entry["successfully"] = successfully;
    spawn(CommonApis::log(std::move(entry)), QStringLiteral("RecordProvider.log"));
    if (!successfully) {
        Json report = Json::object();
        report["duration"] = duration;
        report["type"] = "record_finish";
        report["id"] = id;
        report["context"] = data;
        spawn(CommonApis::reportError(std::move(report)), QStringLiteral("RecordProvider.report"));
    }
}

void RecordProvider::onError(const Json& data)
{
    Json report = Json::object();
    report["type"] = "recorder_error";
    report["id"] = m_id ? WJson::fromText(*m_id) : Json(nullptr);
    report["context"] = data;
    spawn(CommonApis::reportError(std::move(report)), QStringLiteral("RecordProvider.report"));
}

void RecordProvider::onInterrupt(const Json& data)
{
    const Json* begin = WJson::find(data, "isBegin");
    if (begin && begin->is_boolean() && begin->get<bool>())
        spawn(stopTranscribe(), QStringLiteral("RecordProvider.stopTranscribe"));
    emit interrupted(recordVariantMap(data));
}

QCoro::Task<bool> RecordProvider::pause()
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return true;
    QPointer<RecordProvider> self(this);
    const bool reply = co_await recorder->pause();
    if (!self)
        co_return reply;
    co_await stopTranscribe();
    if (self)
        self->_fixTranscript();
    co_return reply;
}

QCoro::Task<bool> RecordProvider::resume(bool isInterrupted)
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return true;
    QPointer<RecordProvider> self(this);
    const double recorded = co_await recorder->getDurationInSecond();
    if (!self)
        co_return false;
    if (recorded >= double(maxDurationInSec())) {
        spawn(stop(), QStringLiteral("RecordProvider.stop"));
        co_return false;
    }
    if (m_transcribeFlags.startTranscribe)
        spawn(startTranscribe(qint64(recorded * 1000)), QStringLiteral("RecordProvider.startTranscribe"));
    co_return co_await recorder->resume(isInterrupted);
}

QCoro::Task<bool> RecordProvider::stop()
{
    const std::shared_ptr<WRecorder> recorder = m_recorder;
    if (!recorder)
        co_return true;
    QPointer<RecordProvider> self(this);
    if (m_transcribeFlags.startTranscribe) {
        co_await stopTranscribe();
        if (self)
            self->_fixTranscript();
    }
    if (self) {
        m_translation->cancel();
        // The overlay covers the wait for the final translation, which only a translating recording has.
        const bool overlay = m_translation->isActive()
            && WKeys::instance().navigatorKey.currentWidget() != nullptr;
        if (overlay)
            WLoadingUtils::showLoading(true);
        LiveTranslation::Options lastWord;
        lastWord.isFinal = true;
        lastWord.timeoutMs = ConfigProviderExtension::inForce().waitTranslateMsBeforeStop();
        co_await m_translation->translate(m_transcripts, true, lastWord);
        if (overlay)
            WLoadingUtils::dismiss();
    }
    co_return co_await recorder->stop();
}

void RecordProvider::clear()
{
    m_recorder.reset();
    m_amplitudes = {};
    m_transcripts = {};
    m_pcmQueue.clear();
    m_pcmQueueBytes = 0;
    m_duration = 0;
    m_state = QStringLiteral("stop");
}

void RecordProvider::destroy()
{
    clear();
    spawn(stopTranscribe(), QStringLiteral("RecordProvider.stopTranscribe"));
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
    co_return false;
}

QCoro::Task<void> RecordProvider::startTranscribe(qint64 offsetInMs, int retry)
{
    if (m_isStartingTranscribe)
        co_return;
    m_isStartingTranscribe = true;
    QPointer<RecordProvider> self(this);
    std::exception_ptr failure;
    std::optional<quint64> attempt;
    try {
        co_await stopTranscribe();
        if (!self)
            co_return;
        const quint64 generation = m_transcribeGeneration;
        attempt = generation;
        LiveTranscribeRequest request;
        request.registerStop = [self, generation](LiveTranscribeRequest::StopFn stop) {
            if (self && generation == self->m_transcribeGeneration)
                self->m_stopTranscribeFn = std::move(stop);
        };
        request.languageCode = recogniserLanguageCode(m_translation->from());
        request.onTranscript = [self, offsetInMs](const AudioTranscript& segment) {
            if (self)
                self->mergeTranscript(segment, offsetInMs);
        };
        request.onTranscribeDone = [self, generation]() {
            if (!self || generation != self->m_transcribeGeneration)
                return;
            self->m_transcribeSink.reset();
            self->restartTranscribeAfterEnd();
        };
        request.onTranscribeError = [self, generation](std::exception_ptr error) {
            if (!self || generation != self->m_transcribeGeneration)
                return;
            recordLogger().error(QStringLiteral("live transcription failed: ") + describeError(error));
            self->restartTranscribeAfterEnd();
        };
        request.showSpeakerLabel = m_transcribeFlags.showSpeakerLabel;
        request.useDeviceTranscribe = m_transcribeFlags.useDeviceTranscribe;
        const LiveTranscribeConnection connection = co_await transcriber()->transcribe(std::move(request));
        if (!self)
            co_return;
        if (generation == m_transcribeGeneration) {
            m_transcribeSink = connection.sink;
            setLiveTranscribeUnavailable(false);
        } else if (connection.sink)
            spawn(connection.sink->close(), QStringLiteral("RecordProvider.closeStaleSink"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        recordLogger().error(QStringLiteral("live transcription did not start: ") + describeError(failure));
        // A start that a stop overtook says nothing about the recogniser.
        if (attempt == m_transcribeGeneration && !WException::from(failure).isCancelledError())
            setLiveTranscribeUnavailable(true);
        co_await WUiClock::instance().delay(
            ConfigProviderExtension::inForce().transcriptNetworkErrorRefreshMs());
        if (!self)
            co_return;
        const bool online = co_await CommonApis::isNetworkAvailable();
        if (!self)
            co_return;
        if (online && isRecord() && !m_transcribeSink && retry <= 50) {
            m_isStartingTranscribe = false;
            spawn(startTranscribe(offsetInMs, retry + 1), QStringLiteral("RecordProvider.startTranscribe"));
            co_return;
        }
    }
    if (self)
        m_isStartingTranscribe = false;
}

void RecordProvider::restartTranscribeAfterEnd()
{
    if (!isStop() && m_transcribeFlags.startTranscribe)
        spawn(startTranscribe(qint64(m_duration * 1000)), QStringLiteral("RecordProvider.startTranscribe"));
}

QCoro::Task<void> RecordProvider::stopTranscribe()
{
    if (m_isStoppingTranscribe)
        co_return;
    m_isStoppingTranscribe = true;
    // Whatever the closed connection reports from now on was caused here.
    ++m_transcribeGeneration;
    QPointer<RecordProvider> self(this);
    const std::shared_ptr<WPcmSink> sink = m_transcribeSink;
    const auto stopFn = m_stopTranscribeFn;
    if (sink) {
        std::exception_ptr failure;
        try {
            co_await sink->close();
            co_await WUiClock::instance().delay(200);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            recordLogger().error(QStringLiteral("closing live transcription failed: ") + describeError(failure));
    }
    std::exception_ptr stopFailure;
    try {
        co_await stopFn();
    } catch (...) {
        stopFailure = std::current_exception();
    }
    if (stopFailure)
        recordLogger().error(QStringLiteral("stopping live transcription failed: ") + describeError(stopFailure));
    if (!self)
        co_return;
    // A connection opened meanwhile keeps its sink.
    if (m_transcribeSink == sink)
        m_transcribeSink.reset();
    m_stopTranscribeFn = []() -> QCoro::Task<void> { co_return; };
    m_isStoppingTranscribe = false;
}

void RecordProvider::mergeTranscript(const AudioTranscript& segment, qint64 offsetInMs)
{
    using Ask = LiveTranscriptMerge::TranslateAsk;
    const Ask ask = LiveTranscriptMerge::merge(m_transcripts, segment, offsetInMs);
    emitTranscripts();
    // The list is implicitly shared: each request and broadcast holds the copy of this moment.
    if (ask != Ask::None)
        spawn(m_translation->translate(m_transcripts, ask == Ask::Whole, {}), QStringLiteral("RecordProvider.translate"));
    WEventEmitterExtension::emitUpdateLiveTranscript(m_transcripts);
}

void RecordProvider::_fixTranscript()
{
    if (LiveTranscriptMerge::fixTranscript(m_transcripts))
        emitTranscripts();
}

void RecordProvider::updateTranslate(bool translatable, QString to)
{
    m_translation->setTarget(translatable, std::move(to));
    if (!translatable)
        return;
    m_translation->cancel();
    LiveTranslation::Options again;
    again.containsTranslated = true;
    spawn(m_translation->translate(m_transcripts, false, again), QStringLiteral("RecordProvider.translate"));
}
