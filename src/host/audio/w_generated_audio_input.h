#pragma once

#include "host/audio/w_audio_input.h"
#include "host/w_recorder_clock.h"

#include <QFile>
#include <QObject>

// Generated test audio (a sine, a 16-bit ramp) or a WAV file, delivered in real time on the
// recorder clock or as fast as the capture takes it ("burst").
class WGeneratedAudioInput final : public QObject, public WAudioInput {
public:
    WGeneratedAudioInput(WAudioInputSpec inputSpec, WRecorderClock& clock);

    bool start(AudioFn audio, DoneFn ended, At at, QString* error) override;
    QAudioFormat format() const override { return m_format; }
    void suspend(At at) override;
    void resume(At at) override;
    void stop(At at, DoneFn done) override;

    // Reads a WAV header; on success the file is positioned at the first sample.
    static bool openWav(QFile& file, QAudioFormat* format, qint64* dataBytes, QString* error);

private:
    // Hands over what is due up to `upTo`.
    void pump(At upTo);
    void scheduleBurst();
    void produce(qint64 frames);

    WAudioInputSpec m_spec;
    WRecorderClock& m_clock;
    QAudioFormat m_format;
    AudioFn m_audio;
    DoneFn m_ended;
    std::unique_ptr<WRecorderTicker> m_ticker;
    QFile m_file;
    qint64 m_totalFrames = -1; // -1: endless
    qint64 m_produced = 0;
    qint64 m_baseFrames = 0;
    WRecorderClock::Nanos m_baseTime { 0 };
    bool m_running = false;
    bool m_finished = false; // stopped or ran out
    bool m_burstQueued = false;
};
