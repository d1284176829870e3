/*
 * Wraps one child without margins and reports taps through a tap tracker, which asks hits about
 * both the press and the release position.
 */
#include "ui_kit/widgets/w_gesture_detector.h"

#include "ui_kit/widgets/w_tap_handler.h"

#include <QBoxLayout>

WGestureDetector::WGestureDetector(Params params, QWidget* parent)
    : QWidget(parent)
    , m_child(params.child)
    , m_behavior(params.behavior)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
    WTapTracker::attach(this,
        { .onTap = std::move(params.onTap),
            .pressArea = [this](const QPointF& position) { return hits(position.toPoint()); },
            .releaseArea = [this](const QPointF& position) { return hits(position.toPoint()); },
            .tag = QStringLiteral("WGestureDetector") });
}

// Positions share this widget's coordinates with the child's geometry. Without a child,
// deferToChild takes nothing, while the other behaviours still take the whole box.
bool WGestureDetector::hits(const QPoint& position) const
{
    if (!rect().contains(position))
        return false;
    if (m_behavior != WHitTestBehavior::deferToChild)
        return true;
    return m_child && m_child->geometry().contains(position);
}
