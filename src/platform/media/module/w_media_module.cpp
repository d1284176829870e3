// The media module (libostrel_media.so): QMediaPlayers behind the WMediaBackend (audio) and
// WVideoBackend (video) interfaces, loaded by the application library when it makes its first player.
#include "platform/media/w_media_backend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QImage>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>
#include <utility>

namespace {

// QMediaPlayer drops a seek asked before it can seek (a remote file still opening): the newest one
// is kept and made once it can.
class SeekWhenSeekable {
public:
    // Has to run before to(), which uses the player without a null check. The handler captures
    // this object, so it must not fire once the object is gone.
    void attach(QMediaPlayer* player)
    {
        m_player = player;
        QObject::connect(player, &QMediaPlayer::seekableChanged, player, [this](bool seekable) {
            // Zero is a real target, the start, so only a negative value means nothing is waiting.
            // The exchange clears the slot before seeking, so a further seekable signal cannot
            // repeat the seek.
            if (seekable && m_pending >= 0)
                m_player->setPosition(std::exchange(m_pending, -1));
        });
    }
    void to(qint64 positionMs)
    {
        if (m_player->isSeekable()) {
            // Drops an older waiting seek, which would otherwise pull playback back later.
            m_pending = -1;
            m_player->setPosition(positionMs);
        } else {
            // Overwrites the last request: to(5000) and then to(9000) during opening lead to one
            // seek, to 9000.
            m_pending = positionMs;
        }
    }
    void forget() { m_pending = -1; }

private:
    QMediaPlayer* m_player = nullptr;
    qint64 m_pending = -1;
};

// Translates QMediaPlayer signals into listener callbacks, any of which may be empty and is
// therefore tested before the call. `m_loaded` belongs to the current source and tells a failure
// to open from one that comes after loading.
class QtMediaBackend : public WMediaBackend {
public:
    explicit QtMediaBackend(Listener listener)
        : m_listener(std::move(listener))
        , m_player(std::make_unique<QMediaPlayer>())
        , m_output(std::make_unique<QAudioOutput>())
    {
        // In Qt 6 a QMediaPlayer without an audio output plays silently.
        m_player->setAudioOutput(m_output.get());
        QObject::connect(m_player.get(), &QMediaPlayer::positionChanged, m_player.get(), [this](qint64 ms) {
            if (m_listener.positionChanged)
                m_listener.positionChanged(ms);
        });
        QObject::connect(m_player.get(), &QMediaPlayer::durationChanged, m_player.get(), [this](qint64 ms) {
            if (m_listener.durationChanged)
                m_listener.durationChanged(ms);
        });
        QObject::connect(m_player.get(), &QMediaPlayer::playbackStateChanged, m_player.get(),
            [this](QMediaPlayer::PlaybackState state) {
                if (!m_listener.playbackChanged)
                    return;
                const Playback playback = state == QMediaPlayer::PlayingState ? Playback::playing
                    : state == QMediaPlayer::PausedState                      ? Playback::paused
                                                                              : Playback::stopped;
                // The flag tells a natural end from a requested stop. When the status has already
                // reached the end, this handler and the status handler can both report it, so a
                // listener has to accept a repeated completion.
                m_listener.playbackChanged(playback, m_player->mediaStatus() == QMediaPlayer::EndOfMedia);
            });
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(),
            [this](QMediaPlayer::MediaStatus status) {
                // The player can return to LoadedMedia with the same source, for instance after a
                // stop; the flag keeps the report to one per setSource().
                if (status == QMediaPlayer::LoadedMedia && !m_loaded) {
                    m_loaded = true;
                    if (m_listener.loaded)
                        m_listener.loaded();
                } else if (status == QMediaPlayer::EndOfMedia && m_listener.playbackChanged) {
                    // The end may come after the stop it caused: report the completion then.
                    m_listener.playbackChanged(Playback::stopped, true);
                } else if (status == QMediaPlayer::InvalidMedia && m_listener.failed) {
                    m_listener.failed(m_loaded, m_player->errorString());
                }
            });
        QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
            [this](QMediaPlayer::Error, const QString& message) {
                // Invalid media reports through its status as well: one report per failure.
                if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia)
                    return;
                if (m_listener.failed)
                    m_listener.failed(m_loaded, message);
            });
        m_seek.attach(m_player.get());
    }

    ~QtMediaBackend() override
    {
        // Disconnected first, because stop() changes the playback state and would otherwise call
        // the listener from a backend being destroyed.
        m_player->disconnect();
        m_player->stop();
    }

    void setSource(const QUrl& url) override
    {
        // Both resets come before the player gets the URL, since setSource() may signal at once.
        // Done later, they could wipe out the new source's loaded mark, or let a seek meant for
        // the old source land in the new one.
        m_loaded = false;
        m_seek.forget();
        m_player->setSource(url);
    }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    void setPosition(qint64 positionMs) override { m_seek.to(positionMs); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }

private:
    Listener m_listener;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    bool m_loaded = false;
    SeekWhenSeekable m_seek;
};

} // namespace

// C linkage keeps the symbol name unmangled so it can be looked up by name, and default visibility
// exports it even in a build that hides symbols. The caller owns the returned backend.
extern "C" __attribute__((visibility("default"))) WMediaBackend* ostrel_media_backend(WMediaBackend::Listener listener)
{
    return new QtMediaBackend(std::move(listener));
}

extern "C" __attribute__((visibility("default"))) bool ostrel_media_has_output()
{
    // Asks Qt afresh on each call, so a device plugged in or removed in between changes the
    // answer.
    return !QMediaDevices::audioOutputs().isEmpty();
}

namespace {

// Unlike the audio backend, this one sends bare notices and lets the listener read the values back
// through the getters. Frames are handled the same way: a new one is only stored and counted, and
// frame() turns it into an image on request.
class QtVideoBackend : public WVideoBackend {
public:
    explicit QtVideoBackend(Listener listener)
        : m_listener(std::move(listener))
        , m_player(std::make_unique<QMediaPlayer>())
        , m_output(std::make_unique<QAudioOutput>())
        , m_sink(std::make_unique<QVideoSink>())
    {
        m_player->setAudioOutput(m_output.get());
        m_player->setVideoSink(m_sink.get());
        QObject* context = m_player.get();
        // One callback serves position, duration and playback state, so the listener cannot tell
        // which of them moved and has to read what it needs.
        auto changed = [this] {
            if (m_listener.changed)
                m_listener.changed();
        };
        QObject::connect(m_player.get(), &QMediaPlayer::positionChanged, context, changed);
        QObject::connect(m_player.get(), &QMediaPlayer::durationChanged, context, changed);
        QObject::connect(m_player.get(), &QMediaPlayer::playbackStateChanged, context, changed);
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, context,
            [this](QMediaPlayer::MediaStatus status) {
                // Buffered counts as ready too, in case that status is the first one seen. After a
                // failure the source is not announced as loaded until setSource() clears the flag.
                if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !m_loaded
                    && !m_failed) {
                    m_loaded = true;
                    if (m_listener.loaded)
                        m_listener.loaded();
                } else if (status == QMediaPlayer::InvalidMedia) {
                    fail(m_player->errorString());
                }
            });
        QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, context,
            [this](QMediaPlayer::Error, const QString& message) { fail(message); });
        m_seek.attach(m_player.get());
        // The sink may be fed from the pipeline's thread: the newest frame is taken over here, on
        // the player's thread, and only the newest is ever converted.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, context, [this](const QVideoFrame& frame) {
            // Copying a QVideoFrame shares its buffer; the costly step is toImage(), which is left
            // to frame().
            m_frame = frame;
            ++m_frameSerial;
            if (m_listener.frame)
                m_listener.frame();
        });
    }

    ~QtVideoBackend() override
    {
        // The sink can still receive a frame while the player stops, so its handler is removed
        // before that, along with the player's own.
        m_sink->disconnect();
        m_player->disconnect();
        m_player->stop();
    }

    void setSource(const QUrl& url) override
    {
        m_loaded = false;
        // Reopens failure reporting, which fail() closes after the first report for a source.
        m_failed = false;
        m_seek.forget();
        m_player->setSource(url);
    }
    // Qt counts total plays here, so 1 means play once without repeating.
    void setLooping(bool looping) override { m_player->setLoops(looping ? QMediaPlayer::Infinite : 1); }
    void setVolume(double volume) override { m_output->setVolume(float(volume)); }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    void setPosition(qint64 positionMs) override { m_seek.to(positionMs); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }

    QImage frame() override
    {
        // Equal serials mean the cached image is current. If the frame serial goes from 3 to 6
        // between two calls, only frame 6 is converted and the two in between are skipped. Both
        // start at 0, so a call before the first frame returns the null image without converting.
        if (m_imageSerial != m_frameSerial) {
            m_imageSerial = m_frameSerial;
            // An invalid frame gives a null image, which replaces the last picture instead of
            // leaving it up.
            m_image = m_frame.isValid() ? m_frame.toImage() : QImage();
        }
        return m_image;
    }

private:
    void fail(const QString& message)
    {
        // Invalid media reports through its status and as an error: one report per failure.
        if (m_failed)
            return;
        // Set before the listener is called, so an error raised from inside that call is not
        // reported again.
        m_failed = true;
        // The player may give no error text; the listener then gets this general sentence instead
        // of an empty one.
        if (m_listener.failed)
            m_listener.failed(message.isEmpty() ? QStringLiteral("The video could not be played.") : message);
    }

    Listener m_listener;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QVideoSink> m_sink;
    QVideoFrame m_frame;
    // Goes up by one with each frame from the sink; `m_imageSerial` holds the value that `m_image`
    // was made from.
    quint64 m_frameSerial = 0;
    quint64 m_imageSerial = 0;
    QImage m_image;
    bool m_loaded = false;
    bool m_failed = false;
    SeekWhenSeekable m_seek;
};

} // namespace

// Exported in the same way as the audio entry point, and the caller owns the result here too.
extern "C" __attribute__((visibility("default"))) WVideoBackend* ostrel_video_backend(WVideoBackend::Listener listener)
{
    return new QtVideoBackend(std::move(listener));
}
