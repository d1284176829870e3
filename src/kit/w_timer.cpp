#include "kit/w_timer.h"

#include "kit/async/spawn.h"

#include <qcorotimer.h>

struct WTimer::Entry {
    WTimer* owner = nullptr;
    QTimer* timer = nullptr;
    bool periodic = false;
    bool fired = false;
    WPeriodicTimer periodicTimer;
};

namespace {

// Stops the timer now and deletes it once the event being handled (maybe its own timeout) is done.
void dispose(QTimer* timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

} // namespace

void WPeriodicTimer::cancel()
{
    m_active = false;
    if (m_timer)
        m_timer->stop();
}

WTimer::~WTimer()
{
    clear();
}

std::chrono::milliseconds WTimer::toTimerInterval(std::chrono::microseconds duration)
{
    if (duration.count() <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(duration);
}

QCoro::Task<void> WTimer::delay(std::chrono::microseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(toTimerInterval(duration));
    co_await qCoro(timer).waitForTimeout();
}

void WTimer::set(std::chrono::microseconds duration, std::function<void()> action)
{
    clear();
    auto entry = std::make_shared<Entry>();
    entry->owner = this;
    entry->timer = new QTimer();
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->timer->setSingleShot(true);
    std::weak_ptr<Entry> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, [weak, action = std::move(action)]() {
        const std::shared_ptr<Entry> fired = weak.lock();
        if (!fired || fired->fired)
            return;
        fired->fired = true;
        try {
            action();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("WTimer"));
        }
        // Empty the slot, unless the action itself set a new timer (or the owner is gone).
        if (fired->owner && fired->owner->m_entry == fired)
            fired->owner->clear();
    });
    m_entry = entry;
    entry->timer->start(toTimerInterval(duration));
}

void WTimer::setInterval(std::chrono::microseconds duration, std::function<void(WPeriodicTimer&)> action)
{
    clear();
    auto entry = std::make_shared<Entry>();
    entry->owner = this;
    entry->periodic = true;
    entry->timer = new QTimer();
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->periodicTimer.m_timer = entry->timer;
    std::weak_ptr<Entry> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, [weak, action = std::move(action)]() {
        const std::shared_ptr<Entry> running = weak.lock();
        if (!running || !running->periodicTimer.m_active)
            return;
        ++running->periodicTimer.m_tick;
        try {
            action(running->periodicTimer);
        } catch (...) {
            // A failing tick is reported; the timer keeps running.
            reportUncaughtError(std::current_exception(), QStringLiteral("WTimer"));
        }
    });
    m_entry = entry;
    entry->timer->start(toTimerInterval(duration));
}

void WTimer::clear()
{
    if (!m_entry)
        return;
    const std::shared_ptr<Entry> entry = std::move(m_entry);
    m_entry.reset();
    entry->owner = nullptr;
    entry->periodicTimer.m_active = false;
    dispose(entry->timer);
    entry->timer = nullptr;
}

bool WTimer::isActive() const
{
    if (!m_entry)
        return false;
    if (m_entry->periodic)
        return m_entry->periodicTimer.m_active;
    return !m_entry->fired;
}
