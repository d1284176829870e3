#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class WUiTimer;

namespace testsupport {

// The native recorder as tests meet it, served on a fake host's end of "w_recorder_ios_method" and
// "w_recorder_ios_event": the host's method table and replies, state events on the kit's manual
// clock, PCM "data" events from generated audio, and at stop a real M4A of the PCM it sent.
class FakeRecorderHost final : public engine::StreamHandler {
public:
    // How "data" events go out while recording with PCM: one chunk per 2048 frames of clock time,
    // or only when the test calls emitPcmChunks.
    enum class PcmMode { RealTime, Burst };

    static constexpr int kChunkFrames = 2048;
    static constexpr int kChunkBytes = kChunkFrames * 2;

    explicit FakeRecorderHost(engine::BinaryMessenger& hostSide);
    ~FakeRecorderHost() override;
    FakeRecorderHost(const FakeRecorderHost&) = delete;
    FakeRecorderHost& operator=(const FakeRecorderHost&) = delete;

    // 16-bit little-endian mono PCM at 48000 Hz from an ffmpeg lavfi source
    // ("sine=frequency=440:duration=2", "anoisesrc=d=2:a=0.3"); empty when ffmpeg fails.
    static QByteArray lavfiPcm(const QString& source);

    // --- Behaviour.
    bool permission = true;
    bool hasInputs = true;
    bool failFileCreate = false;
    PcmMode pcmMode = PcmMode::Burst;
    // Audio the "data" events cut into chunks, from the start again when used up. Default: 1 s of
    // a 440 Hz sine.
    QByteArray pcmSource;
    // Whether stop writes the M4A (ffmpeg) before "finish".
    bool writeM4aAtStop = true;
    // The "successfully" of the finish event stop sends; none leaves the key out.
    std::optional<bool> finishSuccessfully = true;
    QCborMap storageInfo;
    // Answers a call in place of the table when it returns a value (the raw reply, any type).
    std::function<std::optional<QCborValue>(const engine::MethodCall&)> intercept;

    // --- What happened.
    QList<engine::MethodCall> calls;
    QStringList methods() const;
    // The arguments of the last call of `method` (an empty map when none).
    QCborMap lastArguments(const QString& method) const;
    int listenCount = 0;
    int cancelCount = 0;
    bool listening() const { return m_sink.has_value(); }
    // Every PCM byte sent as "data", in order (while keepEmittedPcm).
    QByteArray emittedPcm;
    bool keepEmittedPcm = true;
    int droppedEvents = 0;
    QString state() const;
    double duration() const;
    const QString& path() const { return m_path; }

    // --- Driving it.
    // Sends `count` chunks now (any mode), as the engine's tap would.
    void emitPcmChunks(int count);
    // Replaces the recorded time (seconds) from now on.
    void setDuration(double seconds);
    void sendStateEvent();
    void sendState(const QString& state, double duration, double current = -30, double max = -10);
    void sendError(const QString& message);
    void sendInterrupt(bool isBegin);
    void sendFinish(std::optional<bool> successfully);
    void sendEvent(const QString& type, const QCborValue& data);

    std::optional<engine::StreamError> onListen(const QCborValue& arguments, const engine::EventSink& sink) override;
    std::optional<engine::StreamError> onCancel(const QCborValue& arguments) override;

private:
    struct Timers;

    void handle(const engine::MethodCall& call, const engine::MethodResult& result);
    void reply(const engine::MethodResult& result, const QString& type, const QCborValue& data, const QString& message);
    void startRecording(const QCborMap& arguments, const engine::MethodResult& result);
    // Records (again) from now: clock, timers and a state event.
    void run();
    void stopEverything();
    void scheduleState();
    void scheduleChunk();
    void writeM4a();
    qint64 recordedMs() const;

    engine::BinaryMessenger& m_hostSide;
    std::optional<engine::EventSink> m_sink;
    bool m_hasRecorder = false;
    bool m_recording = false;
    bool m_emitPcm = false;
    QString m_path;
    double m_stateIntervalSeconds = 0.21;
    qint64 m_accumulatedMs = 0;
    qint64 m_resumedAt = 0;
    qint64 m_pcmOffset = 0;
    qint64 m_chunksSinceResume = 0;
    double m_maxDb = -160;
    std::unique_ptr<Timers> m_timers;
    QCborMap m_lastStorageInfo;
    QByteArray m_lastChunk;
};

} // namespace testsupport
