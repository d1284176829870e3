#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The platform's audio player: position, duration, state, readiness and failures as signals, and
// seek, resume, pause, stop and release. Positions and durations are milliseconds.
class IAudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { idle, playing, paused, completed };
    Q_ENUM(State)

    using Factory = std::function<std::unique_ptr<IAudioPlayer>()>;

    using QObject::QObject;

    // A local file path or a URL; an empty text unloads.
    virtual void setSource(const QString& location) = 0;
    virtual QString source() const = 0;
    virtual qint64 position() const = 0;
    // None until the media tells it.
    virtual std::optional<qint64> duration() const = 0;
    virtual State state() const = 0;

    // Both are issued even with nothing loaded; the player then keeps the position for later.
    virtual void seek(qint64 positionMs) = 0;
    virtual void resume() = 0;
    virtual void pause() = 0;
    // Stops at the start; the source stays loaded.
    virtual void stop() = 0;
    // Stops and lets the media go; the player can be loaded again.
    virtual void release() = 0;
    // Whether there is a device to play through; a player without one plays nothing.
    virtual bool hasOutput() const { return true; }

    // A new player: Qt Multimedia unless a test installed its fake.
    static std::unique_ptr<IAudioPlayer> create();
    static void setFactoryForTests(Factory factory);

signals:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void stateChanged(IAudioPlayer::State state);
    // The source given last can be played (its length is known from here on when it has one).
    void loaded();
    // The source or playing it failed. `details` names the step: "setSourceUrl: ..." for a source
    // the player rejects, "play: ..." for a failure while playing.
    void failed(const QString& details);
};
