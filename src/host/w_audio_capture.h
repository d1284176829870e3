#pragma once

#include "host/w_audio_input_spec.h"
#include "host/w_audio_source.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <atomic>

class WRecorderClock;
class WCaptureWorker;

// What the capture thread reports. Connected from the main thread, its signals arrive queued, in
// the order they were raised.
class WCaptureEvents : public QObject {
    Q_OBJECT
signals:
    void chunk(quint64 session, const QByteArray& pcm, float db);
    void stopped(quint64 session);
    void inputEnded(quint64 session);
    void failed(quint64 session, const QString& message);
};

// Levels shared between the capture thread (writer) and the main thread (reader).
struct WRecorderMeter {
    static constexpr float kFloor = -160.0f;
    std::atomic<float> tapDb { kFloor };
    // The capture session whose chunks the tap meters (0: none).
    std::atomic<quint64> tapSession { 0 };
};

// The one capture of a recording: an input on a worker thread (from the audio module), converted
// to 16-bit 48 kHz mono and cut into 2048-frame chunks. Chunks reach the main thread as queued signals, in capture
// order; the worker never waits for the main thread. Each run of the capture is a session.
class WAudioCapture final : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkFrames = 2048;
    static constexpr int kChunkBytes = kChunkFrames * 2;

    WAudioCapture(
        WRecorderClock& clock, WAudioInputSpec inputSpec, std::shared_ptr<WRecorderMeter> meter, QObject* parent = nullptr);
    ~WAudioCapture() override;

    // Commands run on the worker in the order they are given.
    void start(quint64 session);
    void suspend();
    void resume();
    // Ends the session; `stopped` follows after its last chunk.
    void stop();
    // Ends the worker at once, without waiting for the device (application exit).
    void shutdown();

    // 20·log10 of a chunk's root mean square (samples scaled to ±1, floor 1e-7), within -160..0.
    static float levelOf(QByteArrayView pcm16);

    // Chunks, session ends and failures; the events' object lives on the capture thread.
    const WCaptureEvents* events() const;

private:
    WRecorderClock& m_clock;
    QThread m_thread;
    WCaptureWorker* m_worker = nullptr;
};
