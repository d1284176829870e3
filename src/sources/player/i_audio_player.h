#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// An audio player as the source views use it: position, duration and state as signals, and
// seek, resume, pause and release. Positions and durations are milliseconds.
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
    // Stops and lets the media go; the player can be loaded again.
    virtual void release() = 0;

    // A new player: Qt Multimedia unless a test installed its fake.
    static std::unique_ptr<IAudioPlayer> create();
    static void setFactoryForTests(Factory factory);

signals:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void stateChanged(IAudioPlayer::State state);
};
