#pragma once

#include "kit/theme/w_color.h"
#include "sources/player/i_audio_player.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// The player bar of a source: play or pause, the position and the total. It stands in for the
// app's full player bar until that arrives; a tap anywhere on it stays with it.
class SourcePlayerBar : public QWidget {
    Q_OBJECT
public:
    // `initialDurationSec` is shown as the total until the player reports the real one.
    SourcePlayerBar(IAudioPlayer* player, QString location, std::optional<qint64> initialDurationSec,
        std::optional<WColor> background = std::nullopt, QWidget* parent = nullptr);

    const QString& location() const { return m_location; }
    qint64 positionMs() const { return m_positionMs; }
    std::optional<qint64> totalMs() const { return m_totalMs; }
    bool isPlaying() const { return m_playing; }
    // "position / total" as shown.
    QString timeText() const;
    // M:SS below an hour, H:MM:SS from an hour; "--:--" for none.
    static QString formatTime(std::optional<qint64> ms);

    QSize sizeHint() const override;

    // The play or pause control's area.
    QRectF playArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<IAudioPlayer> m_player;
    QString m_location;
    std::optional<qint64> m_totalMs;
    qint64 m_positionMs = 0;
    bool m_playing = false;
    WColor m_background;
};
