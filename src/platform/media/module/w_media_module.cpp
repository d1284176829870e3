// The media module (libostrel_media.so): a QMediaPlayer with its own audio output behind the
// WMediaBackend interface, loaded by the application library when it makes its first player.
#include "platform/media/w_media_backend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <memory>

namespace {

class QtMediaBackend : public WMediaBackend {
public:
    explicit QtMediaBackend(Listener listener)
        : m_listener(std::move(listener))
        , m_player(std::make_unique<QMediaPlayer>())
        , m_output(std::make_unique<QAudioOutput>())
    {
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
                m_listener.playbackChanged(playback, m_player->mediaStatus() == QMediaPlayer::EndOfMedia);
            });
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(),
            [this](QMediaPlayer::MediaStatus status) {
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
    }

    ~QtMediaBackend() override
    {
        m_player->disconnect();
        m_player->stop();
    }

    void setSource(const QUrl& url) override
    {
        m_loaded = false;
        m_player->setSource(url);
    }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    void setPosition(qint64 positionMs) override { m_player->setPosition(positionMs); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }

private:
    Listener m_listener;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    bool m_loaded = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) WMediaBackend* ostrel_media_backend(WMediaBackend::Listener listener)
{
    return new QtMediaBackend(std::move(listener));
}

extern "C" __attribute__((visibility("default"))) bool ostrel_media_has_output()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}
