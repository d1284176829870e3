#pragma once

#include <QUrl>

#include <functional>

// The media player behind WMediaAudioPlayer: Qt Multimedia, in a module of its own
// (libostrel_media.so) loaded when the first player is made, so that the audio system stays out
// of every start that plays nothing. It reports through call-backs, on the thread it lives on.
class WMediaBackend {
public:
    enum class Playback { stopped, playing, paused };
    struct Listener {
        std::function<void(qint64 positionMs)> positionChanged;
        std::function<void(qint64 durationMs)> durationChanged;
        // With whether the media played to its end.
        std::function<void(Playback playback, bool atEnd)> playbackChanged;
        // The source is loaded and can be played.
        std::function<void()> loaded;
        // With whether the source had loaded before, and the player's text.
        std::function<void(bool afterLoad, const QString& message)> failed;
    };

    virtual ~WMediaBackend() = default;
    virtual void setSource(const QUrl& url) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void setPosition(qint64 positionMs) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
};

// The module's entries.
using WMediaBackendMake = WMediaBackend* (*)(WMediaBackend::Listener listener);
inline constexpr char kWMediaBackendMakeSymbol[] = "ostrel_media_backend";
using WMediaHasOutput = bool (*)();
inline constexpr char kWMediaHasOutputSymbol[] = "ostrel_media_has_output";

class QImage;

// The video player behind WMediaVideoPlayer, in the same module: a QMediaPlayer with its own
// audio output and a video sink that keeps only the newest frame.
class WVideoBackend {
public:
    struct Listener {
        // The source is loaded and can be played.
        std::function<void()> loaded;
        std::function<void(const QString& message)> failed;
        // Position, duration or playback changed.
        std::function<void()> changed;
        // A new frame is waiting.
        std::function<void()> frame;
    };

    virtual ~WVideoBackend() = default;
    virtual void setSource(const QUrl& url) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setVolume(double volume) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPosition(qint64 positionMs) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // The newest frame as an image, converted only when it is newer than the last one asked for;
    // a null image before the first frame.
    virtual QImage frame() = 0;
};

using WVideoBackendMake = WVideoBackend* (*)(WVideoBackend::Listener listener);
inline constexpr char kWVideoBackendMakeSymbol[] = "ostrel_video_backend";
