#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

// Turns while shown: one step per frame, stopped while hidden.
class WSpinnerBase : public QWidget {
    Q_OBJECT
public:
    WSpinnerBase(int periodMs, bool animating, QWidget* parent);

    bool isAnimating() const { return m_animating; }
    // The turn, 0 to 1, drawn now.
    double phase() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_periodMs;
    bool m_animating;
    QTimer m_frames;
    QElapsedTimer m_clock;
};

// The kit's activity indicator: eight ticks around a centre, fading one after the other.
class WLoading : public WSpinnerBase {
    Q_OBJECT
public:
    // Without a colour, the theme's text colour (black in light mode, white in dark mode).
    explicit WLoading(double radius = 10, std::optional<QColor> color = std::nullopt, bool animating = true,
        QWidget* parent = nullptr);

    double radius() const { return m_radius; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_color;
};

// A ring of twelve dots fading in turn, one turn per 1200 ms.
class WFadingCircle : public WSpinnerBase {
    Q_OBJECT
public:
    explicit WFadingCircle(double size = 40, QColor color = Qt::white, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    QColor m_color;
};
