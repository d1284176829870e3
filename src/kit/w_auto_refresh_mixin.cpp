#include "kit/w_auto_refresh_mixin.h"

#include "kit/async/spawn.h"

#include <QEvent>
#include <QTimer>

WAutoRefreshMixin::WAutoRefreshMixin(QWidget* view, std::chrono::milliseconds interval, std::function<void()> refresh)
    : QObject(view)
    , m_view(view)
    , m_interval(interval)
    , m_refresh(std::move(refresh))
{
    view->installEventFilter(this);
}

bool WAutoRefreshMixin::eventFilter(QObject* watched, QEvent* event)
{
    // Start after the first frame: once painting is done, on the next turn of the loop.
    if (watched == m_view && event->type() == QEvent::Paint && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, &WAutoRefreshMixin::initTimer);
    }
    return QObject::eventFilter(watched, event);
}

void WAutoRefreshMixin::initTimer()
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_timer.setInterval(m_interval, [this](WPeriodicTimer&) { tick(); });
}

void WAutoRefreshMixin::tick()
{
    // A view that is no longer shown does not refresh.
    if (!m_view || !m_view->isVisible())
        return;
    try {
        if (m_refresh)
            m_refresh();
        else
            m_view->update();
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("WAutoRefreshMixin"));
    }
}
