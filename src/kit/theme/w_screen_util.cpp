/*
 * Turns the window's size into the factors that scale design lengths, and emits metricsChanged
 * when a size changes. Attaching a window installs an event filter, which passes each resize to
 * followWindowSize; that sets screen and design size together.
 */
#include "kit/theme/w_screen_util.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

WScreenUtil& WScreenUtil::instance()
{
    static WScreenUtil* util = new WScreenUtil(); // lives as long as the process
    return *util;
}

double WScreenUtil::scaleRadius() const
{
    return std::min(scaleWidth(), scaleHeight());
}

void WScreenUtil::attachWindow(QWidget* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    followWindowSize(window->size());
}

void WScreenUtil::setScreenSize(const QSizeF& size)
{
    // An empty size is ignored, so both sizes stay above zero and the scale factors can divide by
    // the design size.
    if (size.isEmpty() || size == m_screen)
        return;
    m_screen = size;
    emit metricsChanged();
}

void WScreenUtil::setDesignSize(const QSizeF& size)
{
    if (size.isEmpty() || size == m_design)
        return;
    m_design = size;
    emit metricsChanged();
}

void WScreenUtil::reset()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_design = kInitialDesignSize;
    m_screen = kInitialDesignSize;
    emit metricsChanged();
}

void WScreenUtil::followWindowSize(const QSize& size)
{
    if (size.isEmpty())
        return;
    const QSizeF screen(size);
    // A 900 x 720 window gives a design size of 1000 x 800, so both scales are 0.9 and 10_w is 9.
    const QSizeF design = screen / kDesignUnit;
    if (screen == m_screen && design == m_design)
        return;
    m_screen = screen;
    m_design = design;
    emit metricsChanged();
}

bool WScreenUtil::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        followWindowSize(static_cast<QResizeEvent*>(event)->size());
    return QObject::eventFilter(watched, event);
}
