#pragma once

#include <QAudioFormat>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class WRecorderClock;

// One input device as the recorder channel lists it.
struct WAudioInputDevice {
    QString uid;
    QString portName;
    QString portType;
};

// Which input feeds the recorder, from the setting OSTREL_RECORDER_INPUT:
//   "system" (default)   the system's default input through Qt Multimedia
//   "none"               no input device at all
//   "sine" / "ramp"      generated 48 kHz mono 16-bit audio; "sine?frequency=440&amplitude=0.5",
//                        "ramp?pace=burst&seconds=600" (pace: "realtime" or "burst"; seconds: length)
//   "wav?file=<path>"    a WAV file, paced like the generators
struct WAudioInputSpec {
    enum class Kind { System, None, Sine, Ramp, Wav };
    Kind kind = Kind::System;
    bool burst = false;
    double seconds = 0; // 0: endless
    double frequency = 440;
    double amplitude = 0.5;
    QString file;

    // Unknown kinds fall back to the system input; `error` tells why.
    static WAudioInputSpec parse(const QString& text, QString* error = nullptr);
    static WAudioInputSpec fromEnvironment();
};

// A source of raw audio in its own format. Lives on the capture thread and is driven there.
class WAudioInput {
public:
    using AudioFn = std::function<void(QByteArrayView bytes)>;
    using DoneFn = std::function<void()>;
    // When a command was given, on the recorder clock: generated inputs keep time by it.
    using At = std::chrono::nanoseconds;

    virtual ~WAudioInput() = default;

    // Starts delivering; `audio` gets bytes in format(), `ended` runs once when the input runs out.
    virtual bool start(AudioFn audio, DoneFn ended, At at, QString* error) = 0;
    virtual QAudioFormat format() const = 0;
    virtual void suspend(At at) = 0;
    virtual void resume(At at) = 0;
    // Stops delivering. `done` runs once, possibly later: a device first hands over what it had
    // already captured up to this moment.
    virtual void stop(At at, DoneFn done) = 0;

    static std::unique_ptr<WAudioInput> create(const WAudioInputSpec& inputSpec, WRecorderClock& clock);
    // The devices the input offers (main thread).
    static QList<WAudioInputDevice> devices(const WAudioInputSpec& inputSpec);
};
