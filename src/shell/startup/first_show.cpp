#include "shell/startup/first_show.h"

FirstShow& FirstShow::instance()
{
    static FirstShow* show = new FirstShow; // lives as long as the process
    return *show;
}

void FirstShow::hold(QObject* holder)
{
    if (m_shown || !holder || m_holders.contains(holder))
        return;
    m_holders.append(holder);
    connect(holder, &QObject::destroyed, this, [this, holder] { release(holder); });
}

void FirstShow::release(QObject* holder)
{
    if (!m_holders.removeOne(holder))
        return;
    disconnect(holder, &QObject::destroyed, this, nullptr);
    if (m_holders.isEmpty() && m_show)
        showNow();
}

void FirstShow::whenReady(std::function<void()> show)
{
    if (m_shown)
        return;
    m_show = std::move(show);
    if (m_holders.isEmpty()) {
        showNow();
        return;
    }
    m_limit = WUiClock::instance().singleShot(kHoldLimitMs, this, [this] { showNow(); });
}

void FirstShow::showNow()
{
    if (m_shown)
        return;
    m_shown = true;
    m_limit.cancel();
    for (QObject* holder : std::as_const(m_holders))
        disconnect(holder, &QObject::destroyed, this, nullptr);
    m_holders.clear();
    const std::function<void()> show = std::move(m_show);
    m_show = {};
    if (show)
        show();
}

void FirstShow::resetForTests()
{
    m_limit.cancel();
    for (QObject* holder : std::as_const(m_holders))
        disconnect(holder, &QObject::destroyed, this, nullptr);
    m_holders.clear();
    m_show = {};
    m_shown = false;
}
