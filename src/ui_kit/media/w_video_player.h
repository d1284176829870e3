#pragma once

#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "platform/media/i_video_player.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// One video in a fixed box: a remote URL, an application asset or a local file, painted from the
// player's newest frame under small play/pause and seek controls. A tap toggles playback with a
// short flash of the new state; loading shows the kit's indicator and a failure its message.
// Starting it pauses every audio player of the app, and any player starting pauses it.
class WVideoPlayer : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // The box, in pixels; its background is transparent.
        double width = 0;
        double height = 0;
        // "videos/...": an application asset; "http...": a remote video; else a local file.
        QString url;
        // Width over height of the picture; none: the video's own.
        std::optional<double> aspectRatio {};
        // Else the video returns to its start and pauses at its end.
        bool looping = false;
        std::optional<double> volume {};
        // None: 12 units.
        std::optional<double> cornerRadius {};
        // When set, a tap calls it instead of toggling.
        std::function<void()> onTap {};
        std::function<void(qint64 positionMs, qint64 durationMs)> onProgress {};
        double loadingIndicatorSize = 24;
        // Plays as soon as it is ready.
        bool autoPlay = false;
    };

    // How long the play/pause flash stays after the last tap.
    static constexpr qint64 kIconMs = 600;

    explicit WVideoPlayer(Params params, QWidget* parent = nullptr);
    ~WVideoPlayer() override;

    // What the platform player opens for `url`.
    static QUrl resolveUrl(const QString& url);

    WStat loadState() const { return m_loadState; }
    const QString& errorMessage() const { return m_errorMessage; }
    // Loaded, with its controls.
    bool isReady() const { return m_ready; }
    bool isPlaying() const { return m_player && m_player->isPlaying(); }
    bool iconShown() const { return m_iconShown; }
    int iconCounter() const { return m_iconCounter; }
    const QString& identifier() const { return m_identifier; }
    IVideoPlayer* player() const { return m_player.get(); }
    // The error or loading view; none while ready.
    QWidget* stateView() const { return m_stateView; }
    // Where the picture and the controls are drawn, inside the box.
    QRectF videoRect() const;
    QRectF controlsRect() const;
    // Frames painted so far.
    int framesPainted() const { return m_framesPainted; }

    // A tap on the picture.
    void toggle();
    void play();
    void pause();

signals:
    // The load state or readiness changed.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onInitialized();
    void onFailed(const QString& message);
    void onChanged();
    void rebuild();
    void showIcon();

    Params m_params;
    std::unique_ptr<IVideoPlayer> m_player;
    WStat m_loadState = WStat::unset;
    QString m_errorMessage;
    bool m_ready = false;
    bool m_wasPlaying = false;
    bool m_iconShown = false;
    int m_iconCounter = 0;
    WUiTimer m_iconTimer;
    QString m_identifier;
    QPointer<QWidget> m_stateView;
    std::optional<QPointF> m_pressAt;
    int m_framesPainted = 0;
};
