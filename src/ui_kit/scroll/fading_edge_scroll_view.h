#pragma once

#include "kit/theme/w_color.h"
#include "ui_kit/scroll/scroll_rules.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QMarginsF;
class WScrollController;

// Fades the view beneath out towards the far edge: clear up to `fadeStart`, then a ramp to
// `color`, the colour behind the scroll view. A destination-in graphics effect on the scroll view
// would render it offscreen, and Qt cannot render the effects of the views inside it (the cards'
// shadows) from there; over the solid colour behind, the ramp gives the same picture.
class WFadeEdgeOverlay : public QWidget {
    Q_OBJECT
public:
    explicit WFadeEdgeOverlay(QWidget* parent = nullptr);
    void setFade(Qt::Orientation direction, bool reverse, WFadeStops stops, QColor color);
    const WFadeStops& stops() const { return m_stops; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_direction = Qt::Vertical;
    bool m_reverse = false;
    WFadeStops m_stops;
    QColor m_color;
};

// A scroll view whose far edge fades out while more content follows, with a thin seam strip
// over the bottom edge while it fades. Made through its two named constructors.
class FadingEdgeScrollView : public QWidget {
    Q_OBJECT
public:
    // The child must carry a controller (WScrollController::of); otherwise throws WException
    // "Child must have controller set".
    static FadingEdgeScrollView* fromScrollView(QAbstractScrollArea* child, double gradientFractionOnEnd,
        std::optional<WColor> color = std::nullopt, bool reverse = false, QWidget* parent = nullptr);
    static FadingEdgeScrollView* fromSingleChildScrollView(QAbstractScrollArea* child, double gradientFractionOnEnd,
        std::optional<WColor> color = std::nullopt, QWidget* parent = nullptr);

    ~FadingEdgeScrollView() override;

    WFadeScrollState scrollState() const { return m_state; }
    WFadeStops fadeStops() const { return wFadeStopsFor(m_gradientFractionOnEnd, m_state); }
    bool seamVisible() const;
    QWidget* seam() const { return m_seam; }
    QAbstractScrollArea* child() const;
    WScrollController* controller() const { return m_controller; }
    // The seam colour: the one given, else the theme's `background`.
    WColor seamColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FadingEdgeScrollView(QAbstractScrollArea* child, WScrollController* controller, double gradientFractionOnEnd,
        std::optional<WColor> color, bool reverse, QWidget* parent);
    void recompute();
    void apply();
    void placeSeam();

    QPointer<QWidget> m_child;
    QPointer<WScrollController> m_controller;
    double m_gradientFractionOnEnd;
    std::optional<WColor> m_color;
    bool m_reverse;
    Qt::Orientation m_direction = Qt::Vertical;
    WFadeScrollState m_state = WFadeScrollState::notScrollable;
    WFadeEdgeOverlay* m_overlay = nullptr;
    QWidget* m_seam = nullptr;
};

// What screens use: a faded scroll view around any view. A scroll area that carries its own
// controller is faded as it is (unless `alwaysWrap`); anything else is put in a scroll area with
// `padding`, `physics` and the controller (given or owned).
class WFadingScrollView : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget* child = nullptr;
        double gradientFractionOnEnd = 0.3;
        WScrollController* controller = nullptr;
        bool neverScrollable = false;
        std::optional<QMarginsF> padding {};
        bool alwaysWrap = false;
        std::optional<WColor> color {};
    };
    explicit WFadingScrollView(Params params, QWidget* parent = nullptr);

    FadingEdgeScrollView* fading() const { return m_fading; }
    WScrollController* controller() const { return m_controller; }
    bool ownsController() const { return m_ownsController; }

private:
    FadingEdgeScrollView* m_fading = nullptr;
    WScrollController* m_controller = nullptr;
    bool m_ownsController = false;
};
