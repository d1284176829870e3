/*
 * Plays audio through Qt Multimedia behind the IAudioPlayer interface and picks the player that
 * create returns. Calls go straight to a QMediaPlayer, whose signals come back translated into the
 * interface's own position, duration and state signals. The location is kept as given, so callers
 * can compare it with theirs.
 */
#include "sources/player/w_media_audio_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

IAudioPlayer::Factory& audioPlayerFactory()
{
    static IAudioPlayer::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<IAudioPlayer> IAudioPlayer::create()
{
    // An empty factory tests as false, so installing an empty one brings back the Qt player.
    if (const Factory& factory = audioPlayerFactory())
        return factory();
    return std::make_unique<WMediaAudioPlayer>();
}

void IAudioPlayer::setFactoryForTests(Factory factory)
{
    audioPlayerFactory() = std::move(factory);
}

WMediaAudioPlayer::WMediaAudioPlayer(QObject* parent)
    : IAudioPlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::positionChanged, this, &IAudioPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // An unknown duration arrives as 0 and is held back, so listeners keep the total they
        // have.
        if (ms > 0)
            emit durationChanged(ms);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            setState(State::playing);
        else if (state == QMediaPlayer::PausedState)
            setState(State::paused);
        else
            setState(m_player->mediaStatus() == QMediaPlayer::EndOfMedia ? State::completed : State::idle);
    });
}

WMediaAudioPlayer::~WMediaAudioPlayer()
{
    // The player and its output are children, deleted after this body, so both still exist here.
    m_player->stop();
}

void WMediaAudioPlayer::setSource(const QString& location)
{
    m_source = location;
    if (location.isEmpty()) {
        m_player->setSource(QUrl());
        return;
    }
    const QUrl url(location);
    // A scheme of one letter is a Windows drive, as in "C:/a.mp3", and is treated as a file path,
    // like a text without a scheme. Relative paths are made absolute.
    m_player->setSource(url.scheme().length() > 1 ? url : QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath()));
}

qint64 WMediaAudioPlayer::position() const
{
    return m_player->position();
}

std::optional<qint64> WMediaAudioPlayer::duration() const
{
    const qint64 ms = m_player->duration();
    return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
}

void WMediaAudioPlayer::seek(qint64 positionMs)
{
    m_player->setPosition(positionMs);
}

void WMediaAudioPlayer::resume()
{
    m_player->play();
}

void WMediaAudioPlayer::pause()
{
    m_player->pause();
}

void WMediaAudioPlayer::release()
{
    m_player->stop();
    m_player->setSource(QUrl());
    // With the location forgotten, a new SourcePlayerBar sees a difference and loads its media
    // again.
    m_source.clear();
}

bool WMediaAudioPlayer::hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

void WMediaAudioPlayer::setState(State state)
{
    // Repeated reports of the same state give no signal. The field is set before the signal, so a
    // listener that calls state() gets the new value.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}
