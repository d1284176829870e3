/*
 * Answers the recorder's method calls and produces its event stream without any audio hardware. A
 * start call resets the counters and enters run(), which arms two self-renewing timers on the UI
 * clock: one for state events, one for PCM chunks. Pausing and stopping fold the running time into
 * an accumulated total and cancel both timers. Events leave through the sink that onListen stores,
 * and are counted as dropped while nobody listens. The object registers itself on the messenger,
 * so the messenger must outlive it.
 */
#include "support/fake_recorder_host.h"

#include "kit/ui/w_ui_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace testsupport {

// Defined here so that the header can do with a forward declaration of WUiTimer.
struct FakeRecorderHost::Timers {
    WUiTimer state;
    WUiTimer chunk;

    void cancel()
    {
        state.cancel();
        chunk.cancel();
    }
};

namespace {

const QString kMethodChannel = QStringLiteral("w_recorder_ios_method");
const QString kEventChannel = QStringLiteral("w_recorder_ios_event");

qint64 clockNow()
{
    return WUiClock::instance().now();
}

// The level of a chunk as the engine tap measures it: 20·log10 of the RMS, floor 1e-7.
double chunkDb(const QByteArray& chunk)
{
    // Reads the bytes as native 16-bit samples, which matches the s16le data on a little-endian
    // machine.
    const auto* samples = reinterpret_cast<const qint16*>(chunk.constData());
    const qsizetype count = chunk.size() / 2;
    if (count == 0)
        return -160;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Scales to -1..1: a chunk of constant 16384 has an RMS of 0.5 and so gives about -6 dB.
        const double value = samples[i] / 32768.0;
        sum += value * value;
    }
    // The floor keeps log10 away from zero. A silent chunk therefore reads -140 dB, while -160
    // stands for no samples at all.
    const double rms = std::max(std::sqrt(sum / double(count)), 0.0000001);
    return std::clamp(20 * std::log10(rms), -160.0, 0.0);
}

} // namespace

FakeRecorderHost::FakeRecorderHost(engine::BinaryMessenger& hostSide)
    : m_hostSide(hostSide)
    , m_timers(std::make_unique<Timers>())
{
    storageInfo.insert(QStringLiteral("free"), 1000000);
    storageInfo.insert(QStringLiteral("total"), 2000000);
    // Both channel objects are temporaries; the messenger keeps the handlers, which point back to
    // this object.
    engine::EventChannel(&m_hostSide, kEventChannel).setStreamHandler(this);
    engine::MethodChannel(&m_hostSide, kMethodChannel)
        .setMethodCallHandler(
            [this](const engine::MethodCall& call, const engine::MethodResult& result) { handle(call, result); });
}

FakeRecorderHost::~FakeRecorderHost()
{
    // The timer callbacks and both handlers hold `this`, so they are all taken back before the
    // members go.
    m_timers->cancel();
    engine::EventChannel(&m_hostSide, kEventChannel).setStreamHandler(nullptr);
    engine::MethodChannel(&m_hostSide, kMethodChannel).setMethodCallHandler({});
}

QByteArray FakeRecorderHost::lavfiPcm(const QString& source)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), source, QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("pipe:1") });
    // Blocks for up to a minute. A missing ffmpeg also ends here, since waiting on a process that
    // never started returns false.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

QStringList FakeRecorderHost::methods() const
{
    QStringList names;
    for (const engine::MethodCall& call : calls)
        names.append(call.method);
    return names;
}

QCborMap FakeRecorderHost::lastArguments(const QString& method) const
{
    // Searches from the newest call backwards, so repeated calls give the latest arguments.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
        if (it->method == method)
            return it->arguments.toMap();
    return {};
}

QString FakeRecorderHost::state() const
{
    if (!m_hasRecorder)
        return QStringLiteral("stop");
    return m_recording ? QStringLiteral("record") : QStringLiteral("pause");
}

qint64 FakeRecorderHost::recordedMs() const
{
    // Time up to the last pause plus the running stretch: with 3000 ms accumulated, resumed at
    // 10000 and the clock at 12500, the result is 5500.
    return m_accumulatedMs + (m_recording ? clockNow() - m_resumedAt : 0);
}

double FakeRecorderHost::duration() const
{
    return double(recordedMs()) / 1000.0;
}

void FakeRecorderHost::setDuration(double seconds)
{
    m_accumulatedMs = qint64(std::llround(seconds * 1000));
    // Restarts the running stretch, or the time since the last resume would be added on top of the
    // new value. While paused this has no effect, as run() sets it again.
    m_resumedAt = clockNow();
}

void FakeRecorderHost::reply(
    const engine::MethodResult& result, const QString& type, const QCborValue& data, const QString& message)
{
    // Replies travel as a JSON string, not as a map: a successful pause gives
    // {"data":true,"message":"success","type":"success"}.
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("data"), data.toJsonValue());
    object.insert(QStringLiteral("message"), message);
    result.success(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void FakeRecorderHost::handle(const engine::MethodCall& call, const engine::MethodResult& result)
{
    // Logged before the intercept, so calls a test answers itself still show up in the list.
    calls.append(call);
    if (intercept) {
        if (const std::optional<QCborValue> raw = intercept(call)) {
            // Sent as it is, without the JSON envelope of reply(), so a test can also return
            // malformed answers.
            result.success(*raw);
            return;
        }
    }
    const QCborMap arguments = call.arguments.isMap() ? call.arguments.toMap() : QCborMap();
    const QString ok = QStringLiteral("success");
    const QString& method = call.method;
    if (method == QLatin1String("ping"))
        return reply(result, ok, QStringLiteral("pong"), ok);
    if (method == QLatin1String("requestPermission") || method == QLatin1String("hasPermission"))
        return reply(result, ok, permission, ok);
    if (method == QLatin1String("startRecording"))
        return startRecording(arguments, result);
    if (method == QLatin1String("pauseRecording")) {
        const bool wasRecording = m_recording;
        if (wasRecording) {
            // Must come before the flag is cleared, because recordedMs() counts the running
            // stretch only while recording.
            m_accumulatedMs = recordedMs();
            m_recording = false;
            m_timers->cancel();
            // The state event goes out before the reply, as the native recorder's does.
            sendStateEvent();
        }
        return reply(result, ok, wasRecording, ok);
    }
    if (method == QLatin1String("resumeRecording")) {
        // A recording that already runs is left alone; calling run() again would reset its start
        // time and lose the stretch so far.
        if (m_recording)
            return reply(result, ok, false, ok);
        if (m_hasRecorder)
            run();
        return reply(result, ok, true, ok);
    }
    if (method == QLatin1String("stopRecording")) {
        // Read first, since stopEverything() clears it and the reply and the finish event depend
        // on it.
        const bool existed = m_hasRecorder;
        stopEverything();
        sendStateEvent();
        reply(result, ok, existed, ok);
        if (existed) {
            // The file is written before "finish" goes out, so a listener can open it as soon as
            // it hears the event.
            if (writeM4aAtStop)
                writeM4a();
            sendFinish(finishSuccessfully);
        }
        return;
    }
    if (method == QLatin1String("getDuration"))
        return reply(result, ok, duration(), ok);
    if (method == QLatin1String("getStorageInfo"))
        return reply(result, ok, storageInfo, ok);
    if (method == QLatin1String("setMixWithOthers"))
        return reply(result, ok, QCborValue(QCborValue::Null), ok);
    reply(result, QStringLiteral("error"), QStringLiteral("methodNotFound"), QStringLiteral("method not found"));
}

void FakeRecorderHost::startRecording(const QCborMap& arguments, const engine::MethodResult& result)
{
    const QCborValue path = arguments.value(QStringLiteral("path"));
    // Checked before anything is reset, so a call without a path leaves a running recording as it
    // was.
    if (!path.isString())
        return reply(result, QStringLiteral("error"), QCborValue(QCborValue::Null), QStringLiteral("path is required"));
    auto flag = [&arguments](const char* key, bool fallback) {
        const QCborValue value = arguments.value(QLatin1String(key));
        // A missing or non-boolean argument takes the fallback.
        return value.isBool() ? value.toBool() : fallback;
    };
    stopEverything();
    // A snapshot from the start, which the finish event later reports even if the test changes
    // storageInfo meanwhile.
    m_lastStorageInfo = storageInfo;
    m_accumulatedMs = 0;
    m_maxDb = -160;
    emittedPcm.clear();
    m_pcmOffset = 0;
    if (flag("checkInputChannel", false) && !hasInputs)
        return reply(result, QStringLiteral("error"), QCborValue(QCborValue::Null), QStringLiteral("noInputs"));
    m_path = path.toString();
    // A file left from an earlier recording at this path must not pass for the new one.
    QFile::remove(m_path);
    if (failFileCreate) {
        // No recorder exists at this point, so the event says "stop", and it goes out before the
        // error reply.
        sendStateEvent();
        QCborMap data;
        data.insert(QStringLiteral("error"), QStringLiteral("Error Domain=NSOSStatusErrorDomain Code=-43"));
        data.insert(QStringLiteral("message"), QStringLiteral("The operation couldn't be completed."));
        return reply(result, QStringLiteral("error"), data, QStringLiteral("The operation couldn't be completed."));
    }
    const QCborValue interval = arguments.value(QStringLiteral("emitStateInterval"));
    // In seconds. Only a CBOR double is taken; an integer falls back to 0.21.
    m_stateIntervalSeconds = interval.isDouble() ? interval.toDouble() : 0.21;
    m_emitPcm = flag("startAudioEngine", true) && flag("emitPcmBuffer", true);
    // Set before run(), whose state event would otherwise say "stop". That event reaches the
    // listener before the reply below.
    m_hasRecorder = true;
    run();
    reply(result, QStringLiteral("success"), QCborValue(QCborValue::Null), QStringLiteral("success"));
}

void FakeRecorderHost::run()
{
    m_recording = true;
    m_resumedAt = clockNow();
    // Chunk due times count from m_resumedAt, so the two are reset together. The offset into the
    // PCM is kept, and the audio goes on where it paused.
    m_chunksSinceResume = 0;
    scheduleState();
    scheduleChunk();
    sendStateEvent();
}

void FakeRecorderHost::stopEverything()
{
    // Keeps the total, so duration() still answers after a stop.
    if (m_recording)
        m_accumulatedMs = recordedMs();
    m_timers->cancel();
    m_recording = false;
    m_hasRecorder = false;
}

void FakeRecorderHost::scheduleState()
{
    // 0.21 s becomes 210 ms. At least 1 ms, or a zero interval would re-arm itself at the same
    // clock time without end.
    const qint64 interval = std::max<qint64>(1, qint64(std::llround(m_stateIntervalSeconds * 1000)));
    m_timers->state = WUiClock::instance().singleShot(interval, nullptr, [this] {
        sendStateEvent();
        scheduleState();
    });
}

void FakeRecorderHost::scheduleChunk()
{
    if (!m_emitPcm || pcmMode != PcmMode::RealTime)
        return;
    // Chunk k is due when its last frame has been heard.
    const qint64 due = m_resumedAt + (m_chunksSinceResume + 1) * kChunkFrames * 1000 / 48000;
    m_timers->chunk = WUiClock::instance().singleShot(std::max<qint64>(0, due - clockNow()), nullptr, [this] {
        emitPcmChunks(1);
        // Counted before the next one is scheduled, since the count decides when that is due.
        ++m_chunksSinceResume;
        scheduleChunk();
    });
}

void FakeRecorderHost::emitPcmChunks(int count)
{
    if (pcmSource.isEmpty())
        pcmSource = lavfiPcm(QStringLiteral("sine=frequency=440:sample_rate=48000:duration=1"));
    // A source shorter than one chunk sends nothing.
    if (pcmSource.size() < kChunkBytes)
        return;
    for (int i = 0; i < count; ++i) {
        // Starts over when the rest cannot fill a chunk, dropping that rest: one second is 96000
        // bytes, so 23 chunks of 4096 go out and the last 1792 bytes are skipped.
        if (m_pcmOffset + kChunkBytes > pcmSource.size())
            m_pcmOffset = 0;
        const QByteArray chunk = pcmSource.mid(m_pcmOffset, kChunkBytes);
        m_pcmOffset += kChunkBytes;
        m_maxDb = std::max(m_maxDb, chunkDb(chunk));
        if (keepEmittedPcm)
            emittedPcm.append(chunk);
        // Kept for the current level in the next state event.
        m_lastChunk = chunk;
        sendEvent(QStringLiteral("data"), chunk);
    }
}

void FakeRecorderHost::sendStateEvent()
{
    const double current = m_lastChunk.isEmpty() ? -160 : chunkDb(m_lastChunk);
    // Taking the larger of the two keeps the reported maximum from falling below the current
    // level.
    sendState(state(), duration(), current, std::max(m_maxDb, current));
}

void FakeRecorderHost::sendState(const QString& state, double duration, double current, double max)
{
    QCborMap amplitude;
    amplitude.insert(QStringLiteral("current"), current);
    amplitude.insert(QStringLiteral("max"), max);
    QCborMap data;
    data.insert(QStringLiteral("state"), state);
    data.insert(QStringLiteral("duration"), duration);
    data.insert(QStringLiteral("amplitude"), amplitude);
    sendEvent(QStringLiteral("state"), data);
}

void FakeRecorderHost::sendError(const QString& message)
{
    QCborMap data;
    data.insert(QStringLiteral("message"), message);
    data.insert(QStringLiteral("type"), QStringLiteral("audioRecorderEncodeErrorDidOccur"));
    sendEvent(QStringLiteral("error"), data);
}

void FakeRecorderHost::sendInterrupt(bool isBegin)
{
    QCborMap data;
    data.insert(QStringLiteral("isBegin"), isBegin);
    sendEvent(QStringLiteral("interrupt"), data);
}

void FakeRecorderHost::sendFinish(std::optional<bool> successfully)
{
    QCborMap data;
    if (successfully)
        data.insert(QStringLiteral("successfully"), *successfully);
    data.insert(QStringLiteral("lastStorageInfo"), m_lastStorageInfo);
    data.insert(QStringLiteral("audioContext"), QCborMap());
    // True when the value is present and false; an empty optional does not match. The present
    // storage figures are thus added for a failed recording alone.
    if (successfully == false)
        data.insert(QStringLiteral("storageInfo"), storageInfo);
    sendEvent(QStringLiteral("finish"), data);
}

void FakeRecorderHost::sendEvent(const QString& type, const QCborValue& data)
{
    // Without a listener the event is lost, not queued; the counter lets a test notice it.
    if (!m_sink) {
        ++droppedEvents;
        return;
    }
    QCborMap event;
    event.insert(QStringLiteral("type"), type);
    event.insert(QStringLiteral("data"), data);
    m_sink->success(event);
}

void FakeRecorderHost::writeM4a()
{
    if (m_path.isEmpty())
        return;
    // Raw PCM carries no header, so the format is spelled out to ffmpeg below. The temporary file
    // is deleted when this function returns, which is after ffmpeg has ended, because execute()
    // waits.
    QTemporaryFile pcm(QDir::temp().filePath(QStringLiteral("fake_recorder_XXXXXX.pcm")));
    if (!pcm.open())
        return;
    pcm.write(emittedPcm);
    // Pushes buffered bytes to disk before another process reads the file.
    pcm.flush();
    // ffmpeg does not create missing folders for its output.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QProcess::execute(QStringLiteral("ffmpeg"),
        { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
            QStringLiteral("s16le"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-i"), pcm.fileName(), QStringLiteral("-c:a"), QStringLiteral("aac"),
            m_path });
}

std::optional<engine::StreamError> FakeRecorderHost::onListen(const QCborValue&, const engine::EventSink& sink)
{
    ++listenCount;
    // A new listener replaces the previous sink; returning nullopt accepts the subscription.
    m_sink = sink;
    return std::nullopt;
}

std::optional<engine::StreamError> FakeRecorderHost::onCancel(const QCborValue&)
{
    ++cancelCount;
    m_sink.reset();
    return std::nullopt;
}

} // namespace testsupport
