#pragma once

#include "kit/ui/w_route.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The layer a route is shown in: the barrier over the whole navigator and the route's view,
// placed by its kind and moved by its transition and, for sheets, by dragging.
class WRouteLayer : public QWidget {
public:
    WRouteLayer(WRoute* route, QWidget* parent);

    WRoute* route() const { return m_route; }
    // Where the view goes at the end of the entry transition, in layer coordinates.
    QRect restingViewRect() const;
    void relayout();
    void enter(bool animated);
    // Runs the exit transition, then deletes the layer (and the view in it).
    void exit(bool animated);
    bool isExiting() const { return m_exiting; }

    // Sheets: what a drag of `dy` pixels downwards and its release would do.
    void dragBy(double dy);
    void releaseDrag();
    double dragOffset() const { return m_dragOffset; }
    // Draggable sheets: the shown height as a fraction of the layer's height.
    double sheetExtent() const { return m_extent; }
    // The anchor a draggable sheet let go at `extent` settles on: the nearest of 0, `initial`
    // and `max` (the lower one on a tie, so a sheet half way to closed closes).
    static double snapExtent(double extent, double initial, double max);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismiss();
    void animateTo(double target, int ms, std::function<void()> done);
    bool isDraggableSheet() const;
    int sheetAnimationMs() const;

    QPointer<WRoute> m_route;
    double m_progress = 1.0;
    double m_dragOffset = 0;
    double m_extent = 0;
    std::optional<double> m_dragStartY;
    bool m_exiting = false;
    QPointer<QVariantAnimation> m_animation;
};

// Draws a widget scaled back with rounded corners on black, as the page behind a modal sheet.
class WScaleBackEffect : public QGraphicsEffect {
public:
    explicit WScaleBackEffect(QObject* parent = nullptr)
        : QGraphicsEffect(parent)
    { }

    static constexpr double kScale = 0.93;

protected:
    void draw(QPainter* painter) override;
};
