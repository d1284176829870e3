#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>

// What the capture takes its audio from: an input with its conversion to the stream format
// (16-bit, 48000 Hz, mono). Inputs and conversion live in the audio module (Qt Multimedia and
// ffmpeg's resampler, see w_audio_module.h); the source lives on the capture thread and is driven
// there.
class WAudioSource {
public:
    using AudioFn = std::function<void(QByteArrayView pcm)>;
    using DoneFn = std::function<void()>;
    // When a command was given, on the recorder clock.
    using At = std::chrono::nanoseconds;

    virtual ~WAudioSource() = default;

    // Starts delivering stream-format bytes; `ended` runs once when the input runs out. False
    // with the reason when the input cannot start or its format cannot be converted.
    virtual bool start(AudioFn audio, DoneFn ended, At at, QString* error) = 0;
    virtual void suspend(At at) = 0;
    virtual void resume(At at) = 0;
    // Stops delivering. `done` runs once, possibly later: a device first hands over what it had
    // already captured up to this moment.
    virtual void stop(At at, DoneFn done) = 0;
    // What the conversion still holds, at the end of the input; the conversion starts afresh.
    virtual QByteArray flush() = 0;
};
