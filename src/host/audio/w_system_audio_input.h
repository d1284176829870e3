#pragma once

#include "host/audio/w_audio_input.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

class QAudioSource;
class WRecorderClock;

// The system's default input through QAudioSource. It asks for 48 kHz mono 16-bit and takes the
// device's preferred format only when the device refuses that.
class WSystemAudioInput final : public QIODevice, public WAudioInput {
public:
    // `clock` is the capture's: the start command's time is read on it.
    explicit WSystemAudioInput(WRecorderClock& clock);
    ~WSystemAudioInput() override;

    bool start(AudioFn audio, DoneFn ended, At at, QString* error) override;
    QAudioFormat format() const override { return m_format; }
    void suspend(At at) override;
    void resume(At at) override;
    void stop(At at, DoneFn done) override;

protected:
    qint64 readData(char*, qint64) override { return 0; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 activeFrames() const;
    void release();
    void finishStop();

    WRecorderClock& m_clock;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSource> m_source;
    AudioFn m_audio;
    DoneFn m_stopDone;
    QElapsedTimer m_running; // the device's time since start or resume
    qint64 m_activeBeforeMs = 0; // its time before the last suspend
    qint64 m_delivered = 0; // frames handed over
    qint64 m_drainTarget = -1; // while stopping: frames owed up to the stop
    QTimer m_drainLimit;
    QByteArray m_held; // captured ahead of the clock
    QTimer m_release;
};
