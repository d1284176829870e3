/*
 * Turns method-channel commands into one running capture that feeds a file encoder, and reports
 * back through an event sink that exists only while someone listens. Each start raises a session
 * number that ties captured chunks to their recorder, so an older recording still receives its own
 * tail after a newer one has begun. A stop runs as a chain: the capture ends, its stopped signal
 * closes the encoder's input, and the encoder's finished signal sends "finish" and frees the
 * recorder. The reported state comes from the current recorder: none is "stop", otherwise
 * isRecording decides between "record" and "pause".
 */
#include "host/w_recorder_mac_os_plugin.h"

#include "host/w_audio_capture.h"
#include "host/w_audio_module.h"
#include "host/w_file_recorder.h"
#include "host/w_recorder_clock.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStorageInfo>

#include <cmath>

// Every channel call is traced for diagnosis ("ostrel.recorder.debug=true" in QT_LOGGING_RULES);
// by default only failures reach the log, since the calls carry the user's file paths.
Q_LOGGING_CATEGORY(lcRecorder, "ostrel.recorder", QtWarningMsg)

namespace {

void recorderTrace(const QString& line)
{
    // Without noquote QDebug would wrap the text in quotes and escape the ones inside the JSON
    // arguments.
    qCDebug(lcRecorder).noquote() << "WRecorderMacOSPlugin: " + line;
}

void recorderFailure(const QString& line)
{
    qCWarning(lcRecorder).noquote() << "WRecorderMacOSPlugin: " + line;
}

QString recorderArgumentsText(const QCborMap& arguments)
{
    return QString::fromUtf8(QJsonDocument(arguments.toJsonObject()).toJson(QJsonDocument::Compact));
}

// An argument of the wrong type counts as absent.
bool recorderBoolArg(const QCborMap& args, const char* key, bool fallback)
{
    const QCborValue value = args.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// CBOR keeps integers and doubles as separate types, so 48000 and 48000.0 must both be accepted.
// Anything else, numeric text included, gives nullopt and leaves the default to the caller.
std::optional<double> recorderNumberArg(const QCborMap& args, const char* key)
{
    const QCborValue value = args.value(QLatin1String(key));
    if (value.isDouble())
        return value.toDouble();
    if (value.isInteger())
        return double(value.toInteger());
    return std::nullopt;
}

// Limits a level to -160..0 dB: -200 gives -160, -12.5 stays and 3 gives 0. The negated comparison
// also catches NaN, which compares false with everything and so becomes -160.
float recorderClampLevel(float level)
{
    if (!(level >= WRecorderMacOSPlugin::kDefaultAmplitude))
        return WRecorderMacOSPlugin::kDefaultAmplitude;
    return level < 0 ? level : 0.0f;
}

const QString kRecorderSuccess = QStringLiteral("success");

} // namespace

WRecorderMacOSPlugin::Options WRecorderMacOSPlugin::Options::fromEnvironment()
{
    Options options;
    options.input = WAudioInputSpec::fromEnvironment();
    return options;
}

WRecorderMacOSPlugin* WRecorderMacOSPlugin::registerWith(engine::BinaryMessenger& messenger)
{
    // Lives as long as the process, like the channels that point at it.
    return new WRecorderMacOSPlugin(messenger, Options::fromEnvironment());
}

// m_clock is declared before m_options and is therefore initialized first, so options.clock is
// read before the move. Keep that member order.
WRecorderMacOSPlugin::WRecorderMacOSPlugin(engine::BinaryMessenger& messenger, Options options, QObject* parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_clock(options.clock ? *options.clock : WRecorderClock::system())
    , m_options(std::move(options))
    , m_meter(std::make_shared<WRecorderMeter>())
{
    // The capture is a child of this object, so it still exists while the destructor body runs
    // finishForExit.
    m_capture = new WAudioCapture(m_clock, m_options.input, m_meter, this);
    const WCaptureEvents* capture = m_capture->events();
    connect(capture, &WCaptureEvents::chunk, this, &WRecorderMacOSPlugin::onChunk);
    connect(capture, &WCaptureEvents::stopped, this, &WRecorderMacOSPlugin::onCaptureStopped);
    connect(capture, &WCaptureEvents::failed, this, &WRecorderMacOSPlugin::onCaptureFailed);
    // The end of an older session's input is traced but not signalled, since a newer recording is
    // already current.
    connect(capture, &WCaptureEvents::inputEnded, this, [this](quint64 session) {
        recorderTrace(QStringLiteral("the input ran out"));
        if (session == m_session)
            emit inputEnded();
    });
    // The plugin made by registerWith is never deleted, so its destructor can't be relied on to
    // finish the file at exit; this signal does it.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &WRecorderMacOSPlugin::stopRecordingBeforeTerminate);

    engine::EventChannel(&m_messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(this);
    engine::MethodChannel(&m_messenger, QString::fromLatin1(kMethodChannel))
        .setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& reply) {
            handleMethodCall(call, reply);
        });
}

WRecorderMacOSPlugin::~WRecorderMacOSPlugin()
{
    // Both channels hold a raw pointer to this object, so they are detached before anything is
    // torn down.
    engine::MethodChannel(&m_messenger, QString::fromLatin1(kMethodChannel)).setMethodCallHandler({});
    engine::EventChannel(&m_messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(nullptr);
    finishForExit();
}

void WRecorderMacOSPlugin::handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply)
{
    // Arguments that are not a map read as an empty one, so each named argument counts as absent
    // and gets its default.
    const QCborMap args = call.arguments.isMap() ? call.arguments.toMap() : QCborMap();
    recorderTrace(QStringLiteral("method: %1, args: %2").arg(call.method, recorderArgumentsText(args)));
    const QString& m = call.method;
    const auto ok = [&](const QCborValue& data) { sendResult(kRecorderSuccess, data, kRecorderSuccess, reply); };

    if (m == QLatin1String("ping"))
        return ok(QStringLiteral("pong"));
    // Linux has no microphone permission to ask for.
    if (m == QLatin1String("hasPermission") || m == QLatin1String("requestPermission"))
        return ok(true);
    if (m == QLatin1String("startRecording"))
        return startRecording(args, reply);
    if (m == QLatin1String("stopRecording"))
        return stopRecording(reply);
    if (m == QLatin1String("pauseRecording"))
        return pauseRecording(reply);
    if (m == QLatin1String("resumeRecording"))
        return resumeRecording(reply);
    if (m == QLatin1String("isRecording"))
        return ok(m_audioRecorder && m_audioRecorder->isRecording());
    // Also true without a recorder: after a stop both isPaused and isStopped answer true. This is
    // the exact opposite of isRecording.
    if (m == QLatin1String("isPaused"))
        return ok(!m_audioRecorder || !m_audioRecorder->isRecording());
    if (m == QLatin1String("isStopped"))
        return ok(!m_audioRecorder);
    if (m == QLatin1String("getDuration"))
        return ok(getDuration());
    if (m == QLatin1String("getAmplitude"))
        return ok(getAmplitude());
    if (m == QLatin1String("getStorageInfo"))
        return ok(getStorageInfo());
    if (m == QLatin1String("getInputDevices"))
        return ok(getInputDevices());
    if (m == QLatin1String("getSelectedInputDevice")) {
        // The stored uid is looked up in the device list, so a chosen device that is not listed
        // reads as null while the choice itself is kept.
        if (m_selectedInputUid) {
            for (const QCborValue& device : getInputDevices())
                if (device[QLatin1String("uid")].toString() == *m_selectedInputUid)
                    return ok(device);
        }
        return ok(QCborValue(QCborValue::Null));
    }
    if (m == QLatin1String("setMixWithOthers")) {
        m_mixWithOthers = recorderBoolArg(args, "mixWithOthers", false);
        return ok(QCborValue(QCborValue::Null));
    }
    if (m == QLatin1String("setInputDeviceById")) {
        const QCborValue id = args.value(QLatin1String("id"));
        // An id that is not text clears the choice. The reply tells only whether a choice is now
        // stored; the id is not compared with the device list.
        m_selectedInputUid = id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
        return ok(m_selectedInputUid.has_value());
    }
    sendResult(QStringLiteral("error"), QStringLiteral("methodNotFound"), QStringLiteral("method not found"), reply);
}

QString WRecorderMacOSPlugin::replyText(const QString& type, const QCborValue& data, const QString& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    // An undefined value is written as an explicit null, so the "data" key is present in the reply
    // object.
    object.insert(QStringLiteral("data"), data.isUndefined() ? QJsonValue() : data.toJsonValue());
    object.insert(QStringLiteral("message"), message);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return bytes.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(bytes);
}

void WRecorderMacOSPlugin::sendResult(
    const QString& type, const QCborValue& data, const QString& message, const engine::MethodResult& reply) const
{
    // Errors also travel as a channel success; the receiver tells them apart by "type" in the
    // text.
    reply.success(replyText(type, data, message));
}

void WRecorderMacOSPlugin::sendEvent(const QString& type, const QCborValue& data) const
{
    // Events are dropped, not queued, while nobody listens, so a new listener learns the state
    // only from the next event.
    if (!m_eventSink) {
        recorderTrace(QStringLiteral("eventSink is nil"));
        return;
    }
    QCborMap event;
    event.insert(QStringLiteral("type"), type);
    event.insert(QStringLiteral("data"), data);
    m_eventSink->success(event);
}

std::optional<engine::StreamError> WRecorderMacOSPlugin::onListen(const QCborValue&, const engine::EventSink& sink)
{
    m_eventSink = sink;
    return std::nullopt;
}

std::optional<engine::StreamError> WRecorderMacOSPlugin::onCancel(const QCborValue&)
{
    m_eventSink.reset();
    return std::nullopt;
}

void WRecorderMacOSPlugin::startRecording(const QCborMap& args, const engine::MethodResult& reply)
{
    // The running recording ends before the arguments are checked, so a start rejected for a
    // missing path has already stopped it.
    stopRecorder();
    // Read before this recording's encoder starts, so the "finish" event can show the space there
    // was beforehand.
    m_lastStorageInfo = getStorageInfo();
    const QCborValue path = args.value(QLatin1String("path"));
    if (!path.isString())
        return sendResult(
            QStringLiteral("error"), QCborValue(QCborValue::Null), QStringLiteral("path is required"), reply);

    m_lastPreferredSampleRate = recorderNumberArg(args, "preferredSampleRate");
    m_lastStartAudioEngine = recorderBoolArg(args, "startAudioEngine", true);
    m_lastEmitPcmBuffer = recorderBoolArg(args, "emitPcmBuffer", true);
    const std::optional<double> interval = recorderNumberArg(args, "emitStateInterval");
    // Infinity and NaN fall back to the default here, because the clamp in startStateTimer would
    // let NaN through. Zero and negative values pass and are raised there.
    m_emitStateInterval = interval && std::isfinite(*interval) ? *interval : kDefaultStateInterval;
    const bool checkInputChannel = recorderBoolArg(args, "checkInputChannel", false);

    // The clock starts before the encoder is created, so the reported duration includes the
    // encoder's start-up time.
    m_startTime = m_clock.now().count();
    m_pausedTime = 0;
    m_maxAmplitude = kDefaultAmplitude;
    m_meter->tapDb = kDefaultAmplitude;

    // Checked before the old file is deleted, so a start refused with "noInputs" leaves an
    // existing recording at that path intact.
    if (checkInputChannel && getInputDevices().isEmpty())
        return sendResult(QStringLiteral("error"), QCborValue(QCborValue::Null), QStringLiteral("noInputs"), reply);

    // A file that can't be removed is only logged; the start goes on and leaves the outcome to the
    // encoder.
    deleteFile(path.toString());

    recorderTrace(QStringLiteral("start - lastStartAudioEngine: ") + (m_lastStartAudioEngine ? "true" : "false"));
    m_meter->tapDb = kDefaultAmplitude;
    QString error;
    if (!startAudioRecorder(path.toString(), &error)) {
        QCborMap data;
        data.insert(QStringLiteral("error"), QStringLiteral("WFileRecorderError: ") + error);
        data.insert(QStringLiteral("message"), error);
        sendResult(QStringLiteral("error"), data, error, reply);
        // stopRecorder leaves the state timer alone, so a ticker from the previous recording may
        // still be running and is dropped here.
        m_timer.reset();
        stopRecorder();
        sendStateEvent();
        recorderFailure(QStringLiteral("startRecording error: WFileRecorderError: ") + error);
        return;
    }
    // Must follow startAudioRecorder, which raises m_session; earlier, the tap would be tied to
    // the previous session.
    if (m_lastStartAudioEngine)
        startAudioEngine();
    startStateTimer();
    sendStateEvent();
    sendResult(kRecorderSuccess, QCborValue(QCborValue::Null), kRecorderSuccess, reply);
    recorderTrace(QStringLiteral("startRecording success"));
}

bool WRecorderMacOSPlugin::startAudioRecorder(const QString& path, QString* error)
{
    std::unique_ptr<WFileRecorder> created = WFileRecorder::create(m_options.encoder, path, error);
    if (!created)
        return false;
    // Ownership passes from the unique_ptr to this object as QObject parent. finishForExit relies
    // on that: it finds unfinished recorders by searching its children.
    WFileRecorder* recorder = created.release();
    recorder->setParent(this);
    connect(recorder, &WFileRecorder::encodeError, this, [this](const QString& message) {
        QCborMap data;
        data.insert(QStringLiteral("message"), message);
        data.insert(QStringLiteral("type"), QStringLiteral("audioRecorderEncodeErrorDidOccur"));
        sendEvent(QStringLiteral("error"), data);
    });
    connect(recorder, &WFileRecorder::finished, this,
        [this, recorder](bool successfully) { onRecorderFinished(recorder, successfully); });
    m_audioRecorder = recorder;
    // The first session is 1, which leaves 0 free to mean "no tap" in tapSession.
    m_session += 1;
    // Registered before the capture starts, because onChunk discards audio whose session is not in
    // the map.
    m_recordings.insert(m_session, recorder);
    m_capture->start(m_session);
    return true;
}

void WRecorderMacOSPlugin::startAudioEngine()
{
    // The engine is the tap on the recording's capture: the level meter and, when asked, the PCM stream.
    m_audioEngine = true;
    m_engineRunning = true;
    m_engineEmitsPcm = m_lastEmitPcmBuffer;
    m_meter->tapSession = m_session;
}

// A pause only zeroes tapSession and the running flag. The engine outlives it, so resuming ties
// the tap to the session again and keeps the PCM choice made at the start.
void WRecorderMacOSPlugin::resumeAudioEngine()
{
    if (!m_audioEngine)
        return startAudioEngine();
    m_engineRunning = true;
    m_meter->tapSession = m_session;
}

bool WRecorderMacOSPlugin::stopAudioEngine()
{
    const bool existed = m_audioEngine;
    m_audioEngine = false;
    m_engineRunning = false;
    m_meter->tapSession = 0;
    return existed;
}

// Returns whether there was a recorder to stop, which becomes the answer to stopRecording. The
// state timer and the recording clock are left to the caller.
bool WRecorderMacOSPlugin::stopRecorder()
{
    const bool existed = !m_audioRecorder.isNull();
    if (WFileRecorder* recorder = m_audioRecorder) {
        recorder->pause();
        // Cleared before the capture stops, so that by the time the encoder finishes this recorder
        // is no longer current and onRecorderFinished frees it.
        m_audioRecorder = nullptr;
        // The capture hands over what it still holds; its end closes the file.
        m_capture->stop();
        releaseRecorder(recorder);
    }
    stopAudioEngine();
    return existed;
}

// Returns true only if the file recorder was running, so a second pause in a row answers false.
bool WRecorderMacOSPlugin::pauseRecorder()
{
    bool paused = false;
    if (m_audioRecorder && m_audioRecorder->isRecording()) {
        m_audioRecorder->pause();
        paused = true;
    }
    bool enginePaused = false;
    if (m_audioEngine && m_engineRunning) {
        m_engineRunning = false;
        m_meter->tapSession = 0;
        enginePaused = true;
    }
    // The capture serves both the file and the tap, so it is suspended once either of them was
    // running, and not again when both were already paused.
    if (paused || enginePaused)
        m_capture->suspend();
    return paused;
}

void WRecorderMacOSPlugin::pauseRecording(const engine::MethodResult& reply)
{
    const bool paused = pauseRecorder();
    sendStateEvent();
    m_timer.reset();
    // Folds the running span into the total, so it must come before m_startTime is cleared. With 5
    // s saved and 3 s running this stores 8, and getDuration then stays at 8. A repeated pause
    // stores the same value again.
    m_pausedTime = getDuration();
    m_startTime.reset();
    sendResult(kRecorderSuccess, paused, kRecorderSuccess, reply);
}

void WRecorderMacOSPlugin::resumeRecording(const engine::MethodResult& reply)
{
    // Without a file recorder there is nothing to resume: the state would read "stop" while
    // the capture ran.
    if (!m_audioRecorder || m_audioRecorder->isRecording() || !m_audioRecorder->record())
        return sendResult(kRecorderSuccess, false, kRecorderSuccess, reply);
    if (m_lastStartAudioEngine)
        resumeAudioEngine();
    // The recorder and the tap are ready by now, so audio that flows again finds both.
    m_capture->resume();
    // Only the new span counts from here; m_pausedTime still holds the time before the pause.
    m_startTime = m_clock.now().count();
    startStateTimer();
    sendStateEvent();
    sendResult(kRecorderSuccess, true, kRecorderSuccess, reply);
}

void WRecorderMacOSPlugin::stopRecording(const engine::MethodResult& reply)
{
    const bool existed = stopRecorder();
    m_timer.reset();
    // The clock stops with the recording; the next start resets it.
    m_pausedTime = getDuration();
    m_startTime.reset();
    // Sent after the clock was frozen, so this event carries the final duration.
    sendStateEvent();
    sendResult(kRecorderSuccess, existed, kRecorderSuccess, reply);
}

void WRecorderMacOSPlugin::stopRecordingBeforeTerminate()
{
    finishForExit();
    recorderTrace(QStringLiteral("stopRecordingBeforeTerminate"));
}

// Can run twice, first for aboutToQuit and then from the destructor, so each step has to tolerate
// being repeated.
void WRecorderMacOSPlugin::finishForExit()
{
    if (m_audioRecorder)
        m_audioRecorder->pause();
    m_audioRecorder = nullptr;
    stopAudioEngine();
    m_timer.reset();
    // The capture goes down before the encoders' inputs are closed; in the other order, late audio
    // could be written to an input that has already ended.
    m_capture->shutdown();
    // The one blocking wait: the encoder finishes the file before the process ends.
    QDeadlineTimer deadline(m_options.exitWaitMs);
    // Children are searched instead of m_recordings, because onCaptureStopped removes a recorder
    // from the map while its encoder may still be working.
    const auto recorders = findChildren<WFileRecorder*>(Qt::FindDirectChildrenOnly);
    // All inputs are closed before the first wait, so the encoders can finish side by side. They
    // share one deadline: with 5000 ms, if the first takes 1200, the second gets at most 3800, and
    // once the time is used up the rest get 0.
    for (WFileRecorder* recorder : recorders)
        recorder->finishInput();
    for (WFileRecorder* recorder : recorders)
        recorder->waitForExit(int(std::max<qint64>(0, deadline.remainingTime())));
    m_recordings.clear();
}

// Frees a recorder that finished while it was still current. Its finished signal has already
// passed, so onRecorderFinished won't free it; one still encoding is left to that handler.
void WRecorderMacOSPlugin::releaseRecorder(WFileRecorder* recorder)
{
    if (recorder->hasFinished())
        recorder->deleteLater();
}

void WRecorderMacOSPlugin::onChunk(quint64 session, const QByteArray& pcm, float db)
{
    // Looked up by session, not through m_audioRecorder, so the tail of a stopped recording still
    // reaches its own file. An unknown session yields null and its audio is dropped.
    if (WFileRecorder* recorder = m_recordings.value(session))
        recorder->write(pcm, db);
    // A stop clears m_audioEngine but not m_session, so both are tested: the tail of a stopped
    // recording goes to the file but not to the stream.
    if (session == m_session && m_audioEngine && m_engineEmitsPcm)
        sendEvent(QStringLiteral("data"), pcm);
}

void WRecorderMacOSPlugin::onCaptureStopped(quint64 session)
{
    // take removes the entry as well, so no later chunk can be written after the input is closed.
    if (WFileRecorder* recorder = m_recordings.take(session))
        recorder->finishInput();
}

// Only a failure of the current session pauses the current recorder; a late one from an older
// session is just logged.
void WRecorderMacOSPlugin::onCaptureFailed(quint64 session, const QString& message)
{
    recorderFailure(QStringLiteral("Failed to start audio engine: ") + message);
    // Like a recorder that refuses to record: it stays and reads as paused.
    if (session == m_session && m_audioRecorder)
        m_audioRecorder->pause();
}

void WRecorderMacOSPlugin::onRecorderFinished(WFileRecorder* recorder, bool successfully)
{
    QCborMap data;
    data.insert(QStringLiteral("successfully"), successfully);
    data.insert(QStringLiteral("lastStorageInfo"), m_lastStorageInfo);
    data.insert(QStringLiteral("audioContext"), QCborMap());
    // Space is read again only after a failure; next to lastStorageInfo it shows how the free
    // space has changed.
    if (!successfully)
        data.insert(QStringLiteral("storageInfo"), getStorageInfo());
    sendEvent(QStringLiteral("finish"), data);
    // The current recorder stays (it reads as paused) until a stop or a new start drops it.
    if (recorder != m_audioRecorder)
        recorder->deleteLater();
}

void WRecorderMacOSPlugin::startStateTimer()
{
    m_timer.reset();
    // Keeps the interval between 1 ms and one day, so 0 or a negative value ticks each
    // millisecond. The upper bound also keeps the nanosecond count well within qint64; 0.21 s
    // becomes 210000000.
    const double seconds = std::clamp(m_emitStateInterval, 0.001, 86400.0);
    m_timer = m_clock.every(std::chrono::nanoseconds(qint64(std::llround(seconds * 1e9))), this,
        [this](std::chrono::nanoseconds) { sendStateEvent(); });
}

void WRecorderMacOSPlugin::sendStateEvent()
{
    const QString state = !m_audioRecorder ? QStringLiteral("stop")
        : m_audioRecorder->isRecording()   ? QStringLiteral("record")
                                           : QStringLiteral("pause");
    QCborMap data;
    data.insert(QStringLiteral("state"), state);
    data.insert(QStringLiteral("duration"), getDuration());
    data.insert(QStringLiteral("amplitude"), getAmplitude());
    sendEvent(QStringLiteral("state"), data);
}

// Measures time on the recorder clock, not the audio written. With 2.5 s saved, a start at 10 s
// and the clock at 14 s it returns 6.5; while paused or stopped it returns the saved part alone.
double WRecorderMacOSPlugin::getDuration() const
{
    if (!m_startTime)
        return m_pausedTime;
    return m_pausedTime + double(m_clock.now().count() - *m_startTime) / 1e9;
}

// Takes the louder of the file's level and the tap's: -30 and -20 give -20. The maximum is updated
// only by calling this, from state events or a request, so it is the highest level sampled and not
// the true peak of the audio. It is stored unclamped and limited on output.
QCborMap WRecorderMacOSPlugin::getAmplitude()
{
    const float file = m_audioRecorder ? m_audioRecorder->averagePower() : kDefaultAmplitude;
    const float level = std::max(file, meterDb());
    if (m_maxAmplitude < level)
        m_maxAmplitude = level;
    QCborMap amplitude;
    amplitude.insert(QStringLiteral("current"), double(recorderClampLevel(level)));
    amplitude.insert(QStringLiteral("max"), double(recorderClampLevel(m_maxAmplitude)));
    return amplitude;
}

float WRecorderMacOSPlugin::meterDb() const
{
    // Relaxed order is enough, since the level is a single value and no other data is read on the
    // strength of it.
    return m_meter->tapDb.load(std::memory_order_relaxed);
}

// Describes the volume of the home directory, whatever path is being recorded to. Sizes are in
// KiB, so 1048576 bytes read as 1024; a volume that can't be read gives zeros, so both keys are
// still there.
QCborMap WRecorderMacOSPlugin::getStorageInfo()
{
    QCborMap info;
    const QStorageInfo storage(QDir::homePath());
    if (!storage.isValid() || !storage.isReady()) {
        recorderFailure(QStringLiteral("Error retrieving storage information: the volume of %1 cannot be read")
                            .arg(QDir::homePath()));
        info.insert(QStringLiteral("free"), 0);
        info.insert(QStringLiteral("total"), 0);
        return info;
    }
    info.insert(QStringLiteral("free"), storage.bytesAvailable() / 1024);
    info.insert(QStringLiteral("total"), storage.bytesTotal() / 1024);
    return info;
}

QCborArray WRecorderMacOSPlugin::getInputDevices() const
{
    QCborArray list;
    for (const WAudioInputDevice& device : WAudioModule::devices(m_options.input)) {
        QCborMap map;
        map.insert(QStringLiteral("uid"), device.uid);
        map.insert(QStringLiteral("portName"), device.portName);
        map.insert(QStringLiteral("portType"), device.portType);
        list.append(map);
    }
    return list;
}

void WRecorderMacOSPlugin::deleteFile(const QString& path)
{
    QFile file(path);
    // A missing file is the normal case and not a failure.
    if (file.exists() && !file.remove())
        recorderFailure(QStringLiteral("deleteFile error: ") + file.errorString());
}
