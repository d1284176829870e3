/*
 * Plays one video source through a back end made by the media module, passing its call-backs on as
 * signals and its frames on request. open() resets the initialized flag, and the back end's loaded
 * report sets it again. Failures that open() finds itself are queued, so they reach listeners
 * after it has returned. Without a back end the controls do nothing and the getters give neutral
 * values.
 */
#include "platform/media/w_media_video_player.h"

#include "platform/media/w_media_backend.h"
#include "platform/w_module.h"

#include <QFileInfo>
#include <QMetaObject>

namespace {

IVideoPlayer::Factory& videoPlayerFactory()
{
    static IVideoPlayer::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<IVideoPlayer> IVideoPlayer::create()
{
    if (const Factory& factory = videoPlayerFactory())
        return factory();
    return std::make_unique<WMediaVideoPlayer>();
}

void IVideoPlayer::setFactoryForTests(Factory factory)
{
    videoPlayerFactory() = std::move(factory);
}

WMediaVideoPlayer::WMediaVideoPlayer(QObject* parent)
    : IVideoPlayer(parent)
{
    const auto make = wModuleFunction<WVideoBackendMake>(QStringLiteral("libostrel_media.so"), kWVideoBackendMakeSymbol);
    if (!make)
        return;
    // The backend reports on this thread while this object lives: it goes with this object.
    WVideoBackend::Listener listener;
    // The flag is set before the signal, so a slot that asks isInitialized() gets true.
    listener.loaded = [this] {
        m_initialized = true;
        emit initialized();
    };
    listener.failed = [this](const QString& message) { emit failed(message); };
    listener.changed = [this] { emit changed(); };
    listener.frame = [this] { emit frameChanged(); };
    m_player.reset(make(std::move(listener)));
}

WMediaVideoPlayer::~WMediaVideoPlayer() = default;

void WMediaVideoPlayer::open(const QUrl& url)
{
    m_url = url;
    m_initialized = false;
    if (!m_player) {
        // With this object as context, Qt drops the queued call if the object is destroyed before
        // the event loop gets to it.
        QMetaObject::invokeMethod(
            this, [this] { emit failed(QStringLiteral("No media player on this machine.")); }, Qt::QueuedConnection);
        return;
    }
    // A missing file fails at once and plainly, whatever the back end would make of it.
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) {
        // isFile() is false for a folder too, so that also ends here. The message carries the file
        // name without its folders: "/videos/clip.mp4" gives "No such file: clip.mp4".
        const QString message = QStringLiteral("No such file: ") + QFileInfo(url.toLocalFile()).fileName();
        QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
        return;
    }
    m_player->setSource(url);
}

bool WMediaVideoPlayer::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

qint64 WMediaVideoPlayer::position() const
{
    return m_player ? m_player->position() : 0;
}

std::optional<qint64> WMediaVideoPlayer::duration() const
{
    const qint64 ms = m_player ? m_player->duration() : 0;
    // An unknown length, reported as zero or less, becomes no value, so callers cannot take it for
    // a real one.
    return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
}

void WMediaVideoPlayer::setLooping(bool looping)
{
    if (m_player)
        m_player->setLooping(looping);
}

void WMediaVideoPlayer::setVolume(double volume)
{
    if (m_player)
        m_player->setVolume(volume);
}

void WMediaVideoPlayer::play()
{
    if (m_player)
        m_player->play();
}

void WMediaVideoPlayer::pause()
{
    if (m_player)
        m_player->pause();
}

void WMediaVideoPlayer::seek(qint64 positionMs)
{
    if (m_player)
        m_player->setPosition(positionMs);
}

QImage WMediaVideoPlayer::currentFrame()
{
    return m_player ? m_player->frame() : QImage();
}
