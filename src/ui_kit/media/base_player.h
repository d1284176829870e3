#pragma once

#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "platform/media/i_audio_player.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>


// The view behind every in-app audio player: one platform player for one source, its state,
// position and duration, and the rule that only one player of the app plays at a time. What it
// looks like is its subclass's (or its owner's, through `changed`).
class BasePlayer : public QWidget {
    Q_OBJECT
public:
    enum class PlayerState { stopped, playing, paused, completed, disposed };
    // Load failures come with `silent` true, play failures with the `silent` given to `play`.
    using ErrorCallback = std::function<void(const WException& error, bool silent)>;

    struct Params {
        // A URL ("http..."), an asset ("audios/...") or a local file path.
        QString source;
        bool preload = false;
        // The caller's player, which stays the caller's; none: the view makes and owns one.
        IAudioPlayer* player = nullptr;
        std::optional<qint64> initialDurationMs {};
        ErrorCallback onError {};
    };

    // A load shorter than this shows no loading state.
    static constexpr qint64 kLoadingDelayMs = 600;
    // The type of the failure a play reports when the machine has no sound output.
    static constexpr const char* kNoOutput = "no_output";
    // Every player registers its handler under this prefix and its identifier.
    static const QString kEventPrefix;

    explicit BasePlayer(Params params, QWidget* parent = nullptr);
    ~BasePlayer() override;

    // What the platform player is given for a source: an asset becomes its resource URL.
    static QString resolveSource(const QString& source);

    PlayerState playerState() const { return m_playerState; }
    bool isPlaying() const { return m_playerState == PlayerState::playing; }
    bool isPaused() const { return m_playerState == PlayerState::paused; }
    bool isStopped() const { return m_playerState == PlayerState::stopped; }
    WStat loadState() const { return m_loadState; }
    // Zero when unknown.
    qint64 durationMs() const { return m_durationMs.value_or(0); }
    qint64 positionMs() const { return m_positionMs.value_or(0); }
    std::optional<qint64> position() const { return m_positionMs; }
    const QString& identifier() const { return m_identifier; }
    const QString& source() const { return m_source; }
    IAudioPlayer* player() const { return m_player; }

    void play(bool silent = false);
    void pause();
    void stop();

signals:
    // Any field above changed.
    void changed();

private:
    void init();
    void initStreams();
    void initEvent();
    void onLoaded();
    void setPlayerState(PlayerState state);
    void setLoadState(WStat state);
    void fail(const QString& details);
    void notify();

    QString m_source;
    bool m_preload = false;
    ErrorCallback m_onError;
    std::unique_ptr<IAudioPlayer> m_ownPlayer;
    QPointer<IAudioPlayer> m_player;
    PlayerState m_playerState = PlayerState::stopped;
    std::optional<qint64> m_durationMs;
    std::optional<qint64> m_positionMs;
    WStat m_loadState = WStat::unset;
    QString m_identifier;
    WUiTimer m_loadingTimer;
    // From a play until the next pause, stop or completion: a failure then is a play failure.
    std::optional<bool> m_playSilent;
    bool m_preloading = false;
};
