/*
 * Turns left-button drags and sideways wheel scrolls over a host and the views inside it into
 * started, moved and ended signals. An event filter on the whole tree sees the events first and
 * lets them through until the movement proves sideways. Mouse and wheel keep separate distances,
 * and a wheel scroll can't begin during a drag.
 */
#include "ui_kit/widgets/w_horizontal_drag.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

WHorizontalDrag::WHorizontalDrag(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    watch(host);
}

// ChildAdded calls this again for views added later, so the filter follows the tree as it grows.
void WHorizontalDrag::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

bool WHorizontalDrag::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return mouseEvent(watched, static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
        return wheelEvent(static_cast<QWheelEvent*>(event));
    default:
        return false;
    }
}

bool WHorizontalDrag::mouseEvent(QObject* watched, QMouseEvent* event)
{
    // The release sent to cancel a press goes through untouched.
    if (m_cancelling)
        return false;
    // Global positions stay comparable when events arrive at different views or the host moves
    // under the pointer.
    const QPointF global = event->globalPosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton && !m_dragging && m_enabled) {
            m_tracking = true;
            m_press = global;
        }
        return false;
    case QEvent::MouseMove: {
        if (!(event->buttons() & Qt::LeftButton) || (!m_tracking && !m_dragging))
            return false;
        const double dx = global.x() - m_press.x();
        const double dy = global.y() - m_press.y();
        if (!m_dragging) {
            // A tie counts as vertical: equal distances past kSlop end the tracking until the next
            // press.
            if (std::abs(dy) > kSlop && std::abs(dy) >= std::abs(dx)) {
                // Mostly up or down: left to the views inside (lists scroll).
                m_tracking = false;
                return false;
            }
            if (std::abs(dx) <= kSlop)
                return false;
            m_dragging = true;
            m_dx = dx;
            // The view holding the press lets it go away from itself: no tap comes of it.
            if (auto* target = qobject_cast<QWidget*>(watched)) {
                const QPointF away(-1e6, -1e6);
                QMouseEvent release(QEvent::MouseButtonRelease, away, target->mapToGlobal(away), Qt::LeftButton,
                    Qt::NoButton, event->modifiers());
                // sendEvent comes back through this filter with m_dragging set; without the flag
                // the release would end the drag before started is emitted.
                m_cancelling = true;
                QApplication::sendEvent(target, &release);
                m_cancelling = false;
            }
            emit started();
        }
        m_dx = dx;
        emit moved(dx);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton)
            return false;
        m_tracking = false;
        if (!m_dragging)
            return false;
        m_dragging = false;
        emit ended(m_dx);
        return true;
    default:
        return false;
    }
}

bool WHorizontalDrag::wheelEvent(QWheelEvent* event)
{
    if (!m_enabled || m_dragging)
        return false;
    QPointF delta = event->pixelDelta();
    // A notch is 120 units, so an angle of 240 counts as two notches.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * kPixelsPerNotch;
    const Qt::ScrollPhase phase = event->phase();
    // During a scroll, momentum is swallowed without adding to the distance; otherwise it passes
    // on to the views.
    if (phase == Qt::ScrollMomentum)
        return m_scrolling;
    if (phase == Qt::ScrollEnd) {
        if (!m_scrolling)
            return false;
        endScroll();
        return true;
    }
    if (!m_scrolling) {
        // Only a sideways scroll starts one; up and down stay with the lists.
        if (std::abs(delta.x()) <= std::abs(delta.y()))
            return false;
        m_scrolling = true;
        m_scrollDx = 0;
        emit started();
    }
    // Receivers get the total since the start: steps of 10 and 5 send 10, then 15.
    m_scrollDx += delta.x();
    emit moved(m_scrollDx);
    // Without phases no end event comes, so each such step restarts a timer, and kWheelSettleMs of
    // quiet ends the scroll.
    if (phase == Qt::NoScrollPhase) {
        m_settle.cancel();
        m_settle = WUiClock::instance().singleShot(kWheelSettleMs, this, [this] { endScroll(); });
    }
    return true;
}

void WHorizontalDrag::endScroll()
{
    m_settle.cancel();
    if (!m_scrolling)
        return;
    m_scrolling = false;
    emit ended(m_scrollDx);
}
