/*
 * Wraps a child widget and calls back with itself after it was shown, moved, resized or laid out.
 * Such an event sets m_pending and queues a zero timer; further events are absorbed until it
 * fires.
 */
#include "ui_kit/app/w_after_layout.h"

#include "kit/async/spawn.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

RenderAfterLayout::RenderAfterLayout(Callback callback, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_callback(std::move(callback))
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void RenderAfterLayout::setCallback(Callback callback)
{
    m_callback = std::move(callback);
}

QPointF RenderAfterLayout::offset() const
{
    return QPointF(mapTo(window(), QPoint(0, 0)));
}

bool RenderAfterLayout::event(QEvent* event)
{
    // QWidget handles the event first.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        scheduleCallback();
        break;
    default:
        break;
    }
    return handled;
}

void RenderAfterLayout::scheduleCallback()
{
    // Several layouts within one frame call back once, with the last of them.
    if (m_pending)
        return;
    m_pending = true;
    // With `this` as context, the timer does not fire after the widget is destroyed.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the callback, so a layout change made by the callback can schedule
        // another round.
        m_pending = false;
        if (!m_callback)
            return;
        try {
            m_callback(*this);
        } catch (...) {
            // An exception must not escape into Qt's event loop.
            reportUncaughtError(std::current_exception(), QStringLiteral("after layout"));
        }
    });
}

WAfterLayout::WAfterLayout(Callback callback, QWidget* child, QWidget* parent)
    : RenderAfterLayout(std::move(callback), child, parent)
{ }
