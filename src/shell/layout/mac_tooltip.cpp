/*
 * Wraps one widget and shows a tooltip after the pointer has been inside it for a set delay. Enter
 * starts a single-shot timer whose timeout shows the tip at the cursor; leaving, pressing or
 * hiding stops the timer and takes the tip down. The tip window is shared by the whole
 * application, so m_shown records that this view asked for it and keeps hideTip from closing
 * another widget's tip.
 */
#include "shell/layout/mac_tooltip.h"

#include <QCursor>
#include <QEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

MacTooltip::MacTooltip(QString tooltip, QWidget* child, QWidget* parent, int waitMs)
    : QWidget(parent)
    , m_tooltip(std::move(tooltip))
    , m_child(child)
    , m_wait(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        child->installEventFilter(this); // a press on the child dismisses the tip
    }
    m_wait->setSingleShot(true);
    m_wait->setInterval(waitMs);
    connect(m_wait, &QTimer::timeout, this, &MacTooltip::showTip);
}

void MacTooltip::setTooltip(const QString& tooltip)
{
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    if (m_tooltip.isEmpty())
        hideTip();
    else if (m_shown)
        showTip();
}

bool MacTooltip::isWaiting() const
{
    return m_wait->isActive();
}

int MacTooltip::waitMs() const
{
    return m_wait->interval();
}

bool MacTooltip::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // A text set while the pointer is already inside starts no wait; the next Enter does.
        if (!m_tooltip.isEmpty())
            m_wait->start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hideTip();
        break;
    case QEvent::ToolTip:
        return true; // only the delayed tip of this view
    default:
        break;
    }
    return QWidget::event(event);
}

bool MacTooltip::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only observed: the base filter returns false, so the child still receives it.
    if (watched == m_child && event->type() == QEvent::MouseButtonPress)
        hideTip();
    return QWidget::eventFilter(watched, event);
}

void MacTooltip::showTip()
{
    if (m_tooltip.isEmpty())
        return;
    m_shown = true;
    QToolTip::showText(QCursor::pos(), m_tooltip, this);
}

void MacTooltip::hideTip()
{
    m_wait->stop();
    if (m_shown)
        QToolTip::hideText();
    m_shown = false;
}
