#pragma once

#include "host/w_audio_input_spec.h"

#include <QAudioFormat>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class WRecorderClock;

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
