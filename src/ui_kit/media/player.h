#pragma once

#include "kit/theme/w_color.h"
#include "ui_kit/media/base_player.h"

#include <optional>

class TSlider;
class WIcon;
class WLoading;
class WText;

// The standard player bar: play or pause, "position / duration" and a seek bar, in a rounded
// bar of its colour. It loads its source at once, so the real length shows before playing.
class Player : public BasePlayer {
    Q_OBJECT
public:
    static constexpr double kSliderMax = 1000;

    explicit Player(std::optional<WColor> color, QString url, std::optional<qint64> initialDurationMs = std::nullopt,
        IAudioPlayer* player = nullptr, QWidget* parent = nullptr);

    // The bar's error callback: a failed play shows a toast, a failed load nothing; both logged.
    static void handleError(const WException& error, bool silent);
    // The toast of a failed play.
    static QString errorToast(const WException& error);
    // The seek bar's value: whole seconds of position over whole seconds of duration, x 1000; 0
    // under one second of duration.
    static double sliderValue(qint64 positionMs, qint64 durationMs);
    // Where a seek bar value seeks to.
    static qint64 seekTargetMs(double value, qint64 durationMs);

    const WColor& color() const { return m_color; }
    // The times as shown: "position / duration", or "position / " while loading.
    QString timeText() const;
    TSlider* slider() const { return m_slider; }
    QWidget* playButton() const { return m_button; }
    bool showsPauseIcon() const;
    bool showsLoading() const;

    // A tap on the play control: nothing while loading, else pause or play.
    void handleTapButton();
    // Moving the seek bar to `value`.
    void seekTo(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    WColor m_color;
    QWidget* m_button = nullptr;
    WIcon* m_playIcon = nullptr;
    WIcon* m_pauseIcon = nullptr;
    WText* m_times = nullptr;
    WLoading* m_loading = nullptr;
    TSlider* m_slider = nullptr;
};
