#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

class QMouseEvent;
class QWheelEvent;
class QWidget;

// Follows sideways gestures over a view and everything inside it: a mouse drag that leaves the
// press point by more than the slop, mostly sideways, and a horizontal scroll of a trackpad or a
// tilting wheel. Distances count from the press (or from the first scroll event), positive to
// the right. Once a drag starts, the view that took the press gets a release away from itself,
// so its tap is dropped, and the rest of the drag goes to no view. A scroll without phases ends
// when no event came for kWheelSettleMs on the kit's clock.
class WHorizontalDrag : public QObject {
    Q_OBJECT
public:
    static constexpr double kSlop = 8;
    static constexpr int kWheelSettleMs = 150;
    // A wheel notch (120 units of angle) moves this far when the device reports no pixels.
    static constexpr double kPixelsPerNotch = 48;

    explicit WHorizontalDrag(QWidget* host);

    bool isDragging() const { return m_dragging || m_scrolling; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

signals:
    void started();
    void moved(double dx);
    void ended(double dx);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    bool mouseEvent(QObject* watched, QMouseEvent* event);
    bool wheelEvent(QWheelEvent* event);
    void endScroll();

    QPointer<QWidget> m_host;
    bool m_enabled = true;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_cancelling = false;
    QPointF m_press;
    double m_dx = 0;
    bool m_scrolling = false;
    double m_scrollDx = 0;
    WUiTimer m_settle;
};
