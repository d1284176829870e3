/*
 * Runs one-shot and repeating actions, on a precise QTimer or, when WUiClock is manual, on steps
 * scheduled with that clock. A WTimer owns its current Entry through a shared pointer, and the
 * callbacks hold it weakly, so a callback that arrives after clear() finds nothing and returns.
 * Both setters and the destructor go through clear(), the one place where an entry is taken apart.
 * The clock's mode is read when a timer starts.
 */
#include "kit/w_timer.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_ui_clock.h"

#include <qcorotimer.h>

#include <algorithm>

struct WTimer::Entry {
    // Set to null by clear(), so a callback still holding the entry can tell that its WTimer has
    // let go of it.
    WTimer* owner = nullptr;
    QTimer* timer = nullptr;
    // Manual time (tests): the pending step on WUiClock instead of a QTimer.
    WUiTimer manualStep;
    // Owns the repeating step, which refers to itself only weakly; a strong reference inside it
    // would form a cycle and never be freed.
    std::shared_ptr<std::function<void()>> manualTick;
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

// The entry stays in its WTimer until cleared. On manual time m_timer is null, and the flag alone
// keeps the next step from being scheduled.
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
    // Rounds up so that a timer does not fire before its time: 1500 us becomes 2 ms, not 1.
    return std::chrono::ceil<std::chrono::milliseconds>(duration);
}

QCoro::Task<void> WTimer::delay(std::chrono::microseconds duration)
{
    if (WUiClock::instance().isManual()) {
        co_await WUiClock::instance().delay(toTimerInterval(duration).count());
        co_return;
    }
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
    std::weak_ptr<Entry> weak = entry;
    auto fire = [weak, action = std::move(action)]() {
        // This strong reference keeps the entry alive even if the action clears or destroys the
        // WTimer.
        const std::shared_ptr<Entry> fired = weak.lock();
        if (!fired || fired->fired)
            return;
        // Set before the action runs, so isActive() is already false inside it and a second call
        // does nothing.
        fired->fired = true;
        try {
            action();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("WTimer"));
        }
        // Empty the slot, unless the action itself set a new timer (or the owner is gone).
        if (fired->owner && fired->owner->m_entry == fired)
            fired->owner->clear();
    };
    m_entry = entry;
    if (WUiClock::instance().isManual()) {
        entry->manualStep = WUiClock::instance().singleShot(toTimerInterval(duration).count(), nullptr, std::move(fire));
        return;
    }
    entry->timer = new QTimer();
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->timer->setSingleShot(true);
    QObject::connect(entry->timer, &QTimer::timeout, std::move(fire));
    entry->timer->start(toTimerInterval(duration));
}

void WTimer::setInterval(std::chrono::microseconds duration, std::function<void(WPeriodicTimer&)> action)
{
    clear();
    auto entry = std::make_shared<Entry>();
    entry->owner = this;
    entry->periodic = true;
    std::weak_ptr<Entry> weak = entry;
    auto tick = [weak, action = std::move(action)]() {
        const std::shared_ptr<Entry> running = weak.lock();
        if (!running || !running->periodicTimer.m_active)
            return;
        // Counted before the action, so the first call sees tick 1.
        ++running->periodicTimer.m_tick;
        try {
            action(running->periodicTimer);
        } catch (...) {
            // A failing tick is reported; the timer keeps running.
            reportUncaughtError(std::current_exception(), QStringLiteral("WTimer"));
        }
    };
    m_entry = entry;
    const std::chrono::milliseconds interval = toTimerInterval(duration);
    if (WUiClock::instance().isManual()) {
        // Each tick schedules the next while the timer runs; at least 1 ms apart, so advancing
        // manual time always ends.
        const qint64 every = std::max<qint64>(1, interval.count());
        auto step = std::make_shared<std::function<void()>>();
        *step = [weak, tick, every, next = std::weak_ptr<std::function<void()>>(step)]() {
            // The tick runs before the checks below, so an action that cancels or clears the timer
            // also ends the chain of steps.
            tick();
            const std::shared_ptr<Entry> running = weak.lock();
            const std::shared_ptr<std::function<void()>> again = next.lock();
            if (running && again && running->periodicTimer.m_active)
                running->manualStep = WUiClock::instance().singleShot(every, nullptr, *again);
        };
        entry->manualStep = WUiClock::instance().singleShot(every, nullptr, *step);
        entry->manualTick = std::move(step);
        return;
    }
    entry->timer = new QTimer();
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->periodicTimer.m_timer = entry->timer;
    QObject::connect(entry->timer, &QTimer::timeout, std::move(tick));
    entry->timer->start(interval);
}

void WTimer::clear()
{
    if (!m_entry)
        return;
    // Moved to a local first: the slot is already empty while the entry is taken apart, and the
    // entry lives until the end of this method.
    const std::shared_ptr<Entry> entry = std::move(m_entry);
    m_entry.reset();
    entry->owner = nullptr;
    entry->periodicTimer.m_active = false;
    entry->manualStep.cancel();
    entry->manualTick.reset();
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
