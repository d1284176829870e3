#pragma once

#include "kit/ui/w_ui_clock.h"
#include "ui_kit/controls/image_item.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QGestureEvent;
class QNativeGestureEvent;
class WImage;
class WUiAnimation;

// How a gallery page places its image: the box the picture is fitted into (the full width, at most
// 75 % of the view's height, centred) scaled by the page's zoom and moved by its pan.
struct ImagePreviewGalleryRules {
    static constexpr double kMinZoom = 0.4;
    static constexpr double kMaxZoom = 5;
    static constexpr double kMaxHeightRatio = 0.75;
    // Release speed, in pixels per millisecond, from which a drag turns the page however short it was.
    static constexpr double kFlickVelocity = 0.4;

    static QRectF fittedBox(QSizeF view);
    static QRectF imageRect(QSizeF view, double zoom, QPointF pan);
    // The pan kept within reach: a zoomed picture still covers the view where it is larger than it,
    // and stays centred where it is smaller.
    static QPointF clampPan(QSizeF view, double zoom, QPointF pan);
    // The page a drag settles on: one page on when released past half a page or flicked, else back.
    static int settlePage(int startPage, double offsetPages, double velocity, int count);
};

// A horizontally paged, per-page zoomable strip of images, one per view width. Pages turn by
// dragging or flicking with the mouse and by the touchpad's horizontal scroll, snapping to whole
// pages; Ctrl+wheel, the touchpad pinch and the pinch gesture zoom the page shown, and a drag pans
// it while zoomed in. A press released without moving (no drag, pan or pinch) is a tap.
class ImagePreviewGallery : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSnapMs = 260;

    ImagePreviewGallery(QList<ImageItem> items, int initialPage, QWidget* parent = nullptr);
    ~ImagePreviewGallery() override;

    int count() const { return int(m_pages.size()); }
    // The page shown: the one nearest to the current scroll position.
    int currentPage() const { return m_current; }
    // The scroll position in pages (2.5: half way between the third and the fourth).
    double pagePosition() const;
    bool isSettling() const;
    WImage* image(int page) const;
    double zoom(int page) const;
    QPointF pan(int page) const;

    void jumpToPage(int page);
    void animateToPage(int page);
    // Multiplies the shown page's zoom by `factor` (kept between the limits), about `at`.
    void zoomBy(double factor, QPointF at);

signals:
    void pageChanged(int page);
    void tapped();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Page {
        QWidget* frame = nullptr;
        WImage* image = nullptr;
        double zoom = 1;
        QPointF pan;
    };
    struct Sample {
        double x = 0;
        qint64 time = 0;
    };

    void setOffset(double offset);
    void layoutPage(int index);
    void settleFrom(int startPage, double velocity);
    void scheduleWheelSettle();
    void gestureEvent(QGestureEvent* event);
    void nativeGestureEvent(QNativeGestureEvent* event);
    void setPan(int page, QPointF pan);
    bool isZoomedIn() const;
    double pageWidth() const;

    QList<Page> m_pages;
    int m_current = 0;
    double m_offset = 0; // pixels from the first page
    WUiAnimation* m_snap = nullptr;
    double m_snapFrom = 0;
    double m_snapTo = 0;
    WUiTimer m_wheelSettle;
    int m_wheelStartPage = 0;
    bool m_wheelScrolling = false;

    // The press being followed.
    bool m_pressed = false;
    bool m_moved = false;
    bool m_panning = false;
    bool m_gestured = false; // a pinch ran during the press
    QPointF m_pressPos;
    double m_pressOffset = 0;
    int m_pressPage = 0;
    QPointF m_pressPan;
    QList<Sample> m_samples;
};
