#include "kit/ui/w_auto_refresh_mixin.h"

#include "kit/ui/w_core_utils.h"

WAutoRefreshMixin::WAutoRefreshMixin(QWidget* view, int intervalMs)
    : QObject(view)
    , m_view(view)
    , m_intervalMs(std::max(1, intervalMs))
{
    QPointer<WAutoRefreshMixin> self = this;
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self)
            self->initTimer();
    });
}

WAutoRefreshMixin::~WAutoRefreshMixin()
{
    m_timer.cancel();
}

void WAutoRefreshMixin::initTimer()
{
    m_started = true;
    schedule();
}

void WAutoRefreshMixin::schedule()
{
    m_timer = WUiClock::instance().singleShot(m_intervalMs, this, [this]() {
        // A view taken off the screen is not repainted; the ticks go on until the mixin ends.
        if (m_view && m_view->isVisible()) {
            ++m_refreshes;
            m_view->update();
        }
        schedule();
    });
}
