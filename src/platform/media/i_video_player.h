#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The platform's video player: one source, played, paused, sought and looped, reporting its
// readiness, failures, changes and new frames as signals. Positions and durations are ms.
class IVideoPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<IVideoPlayer>()>;

    using QObject::QObject;

    // A file, resource or network URL; `initialized` or `failed` follows.
    virtual void open(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0;
    // None until the media tells it.
    virtual std::optional<qint64> duration() const = 0;

    virtual void setLooping(bool looping) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // The newest frame; null before the first. A frame is converted at most once, when first
    // asked for, so asking once per repaint converts at most once per repaint.
    virtual QImage currentFrame() = 0;

    // A new player: Qt Multimedia unless a test installed its fake.
    static std::unique_ptr<IVideoPlayer> create();
    static void setFactoryForTests(Factory factory);

signals:
    void initialized();
    void failed(const QString& message);
    // Position, duration or playing changed.
    void changed();
    void frameChanged();
};
