/*
 * Plays one audio source by forwarding to a back end whose maker function is looked up in a shared
 * module, and turns that back end's call-backs into this object's signals. Playback reports go
 * through setState(), which drops repeats, so stateChanged marks real changes. When the maker
 * cannot be found, m_player stays null: the controls then do nothing, the position reads 0 and
 * there is no duration. create() prefers a factory set beforehand over this player.
 */
#include "platform/media/w_media_audio_player.h"

#include "platform/w_module.h"
#include "platform/media/w_media_backend.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const QString& mediaModule()
{
    static const QString name = QStringLiteral("libostrel_media.so");
    return name;
}

// Starts empty, which create() tests as false; an empty factory passed to setFactoryForTests()
// therefore brings the real player back.
IAudioPlayer::Factory& audioPlayerFactory()
{
    static IAudioPlayer::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<IAudioPlayer> IAudioPlayer::create()
{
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
{
    const auto make = wModuleFunction<WMediaBackendMake>(mediaModule(), kWMediaBackendMakeSymbol);
    if (!make)
        return;
    // The player reports on this thread while this object lives: it goes with this object.
    WMediaBackend::Listener listener;
    listener.positionChanged = [this](qint64 ms) { emit positionChanged(ms); };
    // Lengths of zero or less are held back, in step with duration(), which gives no value for
    // them.
    listener.durationChanged = [this](qint64 ms) {
        if (ms > 0)
            emit durationChanged(ms);
    };
    // A stop has two meanings here: with atEnd it becomes completed, without it idle.
    listener.playbackChanged = [this](WMediaBackend::Playback playback, bool atEnd) {
        if (playback == WMediaBackend::Playback::playing)
            setState(State::playing);
        else if (playback == WMediaBackend::Playback::paused)
            setState(State::paused);
        else
            setState(atEnd ? State::completed : State::idle);
    };
    listener.loaded = [this] { emit loaded(); };
    listener.failed = [this](bool afterLoad, const QString& message) {
        emit failed((afterLoad ? QStringLiteral("play: ") : QStringLiteral("setSourceUrl: ")) + message);
    };
    m_player.reset(make(std::move(listener)));
}

WMediaAudioPlayer::~WMediaAudioPlayer() = default;

void WMediaAudioPlayer::setSource(const QString& location)
{
    m_source = location;
    if (!m_player)
        return;
    if (location.isEmpty()) {
        m_player->setSource(QUrl());
        return;
    }
    const QUrl url(location);
    m_player->setSource(url.scheme().length() > 1 ? url : QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath()));
}

qint64 WMediaAudioPlayer::position() const
{
    return m_player ? m_player->position() : 0;
}

std::optional<qint64> WMediaAudioPlayer::duration() const
{
    const qint64 ms = m_player ? m_player->duration() : 0;
    return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
}

void WMediaAudioPlayer::seek(qint64 positionMs)
{
    if (m_player)
        m_player->setPosition(positionMs);
}

void WMediaAudioPlayer::resume()
{
    if (m_player)
        m_player->play();
}

void WMediaAudioPlayer::pause()
{
    if (m_player)
        m_player->pause();
}

void WMediaAudioPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

void WMediaAudioPlayer::release()
{
    if (m_player) {
        // The back end is kept, only emptied, so setSource() can be called again afterwards.
        m_player->stop();
        m_player->setSource(QUrl());
    }
    m_source.clear();
}

bool WMediaAudioPlayer::hasAudioOutput()
{
    const auto hasOutput = wModuleFunction<WMediaHasOutput>(mediaModule(), kWMediaHasOutputSymbol);
    return hasOutput && hasOutput();
}

void WMediaAudioPlayer::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that calls state() already reads the new value.
    m_state = state;
    emit stateChanged(state);
}
