#include "ui_kit/widgets/w_gesture_detector.h"

#include "ui_kit/widgets/w_tap_handler.h"

#include <QBoxLayout>
#include <QMouseEvent>

WGestureDetector::WGestureDetector(Params params, QWidget* parent)
    : QWidget(parent)
    , m_child(params.child)
    , m_onTap(std::move(params.onTap))
    , m_behavior(params.behavior)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
}

bool WGestureDetector::hits(const QPoint& position) const
{
    if (!rect().contains(position))
        return false;
    if (m_behavior != WHitTestBehavior::deferToChild)
        return true;
    return m_child && m_child->geometry().contains(position);
}

void WGestureDetector::mousePressEvent(QMouseEvent* event)
{
    if (!m_onTap || event->button() != Qt::LeftButton || !hits(event->position().toPoint())) {
        event->ignore();
        return;
    }
    m_tracking = true;
    event->accept();
}

void WGestureDetector::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_tracking = false;
    event->accept();
    if (hits(event->position().toPoint())) {
        const std::function<void()> onTap = m_onTap; // the handler may delete this view
        wRunTapHandler(onTap, QStringLiteral("WGestureDetector"));
    }
}
