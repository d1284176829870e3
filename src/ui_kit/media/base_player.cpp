/*
 * Drives an audio player for a widget and keeps what the view shows: play state, load state,
 * position and duration. Commands go down through play, pause and stop, the player's signals come
 * back through the handlers of initStreams, and notify announces the changes. An instance that
 * starts playing emits its identifier under a shared event prefix, and the other instances pause
 * on hearing it.
 */
#include "ui_kit/media/base_player.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_event_emitter.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "platform/media/i_audio_player.h"

#include <any>

const QString BasePlayer::kEventPrefix = QStringLiteral("BasePlayer.audioPlayer_");

namespace {

// An idle player leaves the switch and counts as stopped.
BasePlayer::PlayerState basePlayerStateOf(IAudioPlayer::State state)
{
    switch (state) {
    case IAudioPlayer::State::playing:
        return BasePlayer::PlayerState::playing;
    case IAudioPlayer::State::paused:
        return BasePlayer::PlayerState::paused;
    case IAudioPlayer::State::completed:
        return BasePlayer::PlayerState::completed;
    case IAudioPlayer::State::idle:
        break;
    }
    return BasePlayer::PlayerState::stopped;
}

} // namespace

BasePlayer::BasePlayer(Params params, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(params.source))
    , m_preload(params.preload)
    , m_onError(std::move(params.onError))
    , m_player(params.player)
    , m_durationMs(params.initialDurationMs)
    , m_identifier(WStringUtils::randomString())
{
    if (!m_player) {
        // `m_ownPlayer` is set only for a player made here, which is how the destructor knows
        // whether to release it.
        m_ownPlayer = IAudioPlayer::create();
        m_player = m_ownPlayer.get();
    }
    // Subscribed first: a player may answer while it is being given its source.
    initStreams();
    init();
    initEvent();
}

BasePlayer::~BasePlayer()
{
    WEventEmitter::global().off(kEventPrefix + m_identifier);
    m_loadingTimer.cancel();
    if (!m_player)
        return;
    // Cut before stop(), so that the signals stop() may raise do not reach an object being
    // destroyed.
    disconnect(m_player, nullptr, this, nullptr);
    // A caller's player is stopped too, but only one made here is released.
    if (m_playerState == PlayerState::playing || m_playerState == PlayerState::paused)
        m_player->stop();
    if (m_ownPlayer)
        m_ownPlayer->release();
}

// "audios/a.mp3" becomes "qrc:/assets/audios/a.mp3"; other sources pass unchanged. Compare the
// player's source with this form, not with `m_source`.
QString BasePlayer::resolveSource(const QString& source)
{
    if (source.startsWith(QLatin1String("audios/")))
        return QStringLiteral("qrc:/assets/") + source;
    return source;
}

void BasePlayer::init()
{
    if (m_preload) {
        // Set before the source is given, since onLoaded ignores an answer that arrives while this
        // is false.
        m_preloading = true;
        // The loading state appears only if the preload outlasts the delay, so a quick one shows
        // no flicker.
        m_loadingTimer = WUiClock::instance().singleShot(kLoadingDelayMs, this, [this] {
            if (m_preloading)
                setLoadState(WStat::loading);
        });
        const QString resolved = resolveSource(m_source);
        if (m_player->source() != resolved)
            m_player->setSource(resolved);
        else if (m_player->duration())
            onLoaded(); // a caller's player that holds this source already
    }
    // Assigned directly, not through setPlayerState, so taking over a player that is already
    // playing does not pause the others.
    m_playerState = basePlayerStateOf(m_player->state());
    if (m_playerState == PlayerState::completed)
        m_playerState = PlayerState::stopped;
}

void BasePlayer::initStreams()
{
    connect(m_player, &IAudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_durationMs = ms;
        notify();
    });
    connect(m_player, &IAudioPlayer::positionChanged, this, [this](qint64 ms) {
        // A player reports its end position after completing; the view stays at the start.
        if (m_player->state() == IAudioPlayer::State::completed)
            return;
        m_positionMs = ms;
        notify();
    });
    connect(m_player, &IAudioPlayer::stateChanged, this, [this](IAudioPlayer::State state) {
        if (state == IAudioPlayer::State::completed) {
            m_playSilent.reset();
            // Back at the start, so the next play begins from 0.
            m_positionMs = 0;
            setPlayerState(PlayerState::stopped);
            return;
        }
        // Needs no notify of its own: setPlayerState below announces in every case.
        if (state == IAudioPlayer::State::playing && m_loadState == WStat::loading)
            m_loadState = WStat::success;
        setPlayerState(basePlayerStateOf(state));
    });
    connect(m_player, &IAudioPlayer::loaded, this, &BasePlayer::onLoaded);
    connect(m_player, &IAudioPlayer::failed, this, &BasePlayer::fail);
}

void BasePlayer::onLoaded()
{
    // Only a preload waits for this. play() clears the flag and sets the load state itself.
    if (!m_preloading)
        return;
    m_preloading = false;
    m_loadingTimer.cancel();
    m_loadState = WStat::success;
    // A player that does not know the duration leaves the initial one in place.
    if (const std::optional<qint64> duration = m_player->duration())
        m_durationMs = duration;
    m_positionMs = m_player->position();
    notify();
}

void BasePlayer::initEvent()
{
    WEventEmitter::global().on(kEventPrefix + m_identifier, [self = QPointer<BasePlayer>(this)](const std::any& value) {
        // The pointer form of any_cast gives null for another type instead of throwing. The
        // identifier check matters because the prefix reaches the sender as well.
        const QString* id = std::any_cast<QString>(&value);
        if (self && id && *id != self->m_identifier)
            self->pause();
    });
}

void BasePlayer::play(bool silent)
{
    if (!m_player)
        return;
    // Without a device to play through nothing would sound while the controls said "playing".
    if (!m_player->hasOutput()) {
        if (m_onError)
            m_onError(WException(QString::fromLatin1(kNoOutput), wTr(Msg::widgetsPlayerNoSoundOutput)), silent);
        return;
    }
    // Kept for fail(), which may come long after this call.
    m_playSilent = silent;
    m_preloading = false;
    m_loadingTimer.cancel();
    // Read before the next line overwrites the error with loading.
    const bool failedBefore = m_loadState == WStat::error;
    setLoadState(WStat::loading);
    const QString resolved = resolveSource(m_source);
    // A source that failed is given again: the file or the network may be back.
    if (m_player->source() != resolved || failedBefore)
        m_player->setSource(resolved);
    if (m_loadState == WStat::error)
        return; // the player refused it at once
    // An unset position or one below 1 starts at 0; after a pause at 4200 playback goes on from
    // 4200.
    if (!m_positionMs || *m_positionMs < 1)
        m_player->seek(0);
    else
        m_player->seek(*m_positionMs);
    m_player->resume();
    // Resuming can fail within the call too, and the error must not be overwritten with success.
    if (m_loadState == WStat::error)
        return;
    m_loadState = WStat::success;
    setPlayerState(PlayerState::playing);
}

void BasePlayer::pause()
{
    // A load under way is given up, so the view does not stay in loading.
    if (m_loadState == WStat::loading)
        m_loadState = WStat::unset;
    m_playSilent.reset();
    if (m_player)
        m_player->pause();
    setPlayerState(PlayerState::paused);
    notify();
}

void BasePlayer::stop()
{
    m_playSilent.reset();
    if (m_player)
        m_player->stop();
    // Unlike pause, stop forgets the position.
    m_positionMs = 0;
    setPlayerState(PlayerState::stopped);
    notify();
}

void BasePlayer::setPlayerState(PlayerState state)
{
    // A repeated state is announced but sends no event, so "playing" reported by both the player
    // and play() pauses the others once.
    if (m_playerState == state) {
        notify();
        return;
    }
    m_playerState = state;
    notify();
    // Whatever set it playing, every other player of the app pauses.
    if (state == PlayerState::playing)
        WEventEmitter::global().emitPrefix(kEventPrefix, std::any(m_identifier));
}

void BasePlayer::setLoadState(WStat state)
{
    if (m_loadState == state)
        return;
    m_loadState = state;
    notify();
}

void BasePlayer::fail(const QString& details)
{
    // Until paused or stopped, a failure belongs to the last play.
    const bool silent = m_playSilent.value_or(true);
    m_preloading = false;
    m_loadingTimer.cancel();
    m_loadState = WStat::error;
    // The position is kept, so a retry gives the source again and continues from there.
    if (m_playerState == PlayerState::playing)
        m_playerState = PlayerState::stopped;
    notify();
    // Called last, so the callback already finds the error state in place.
    if (m_onError)
        m_onError(WException(QStringLiteral("error"), details, details), silent);
}

// update() repaints this widget, and changed() tells whoever shows the state elsewhere.
void BasePlayer::notify()
{
    update();
    emit changed();
}
