/*
 * Provides two clocks behind one interface: one on real time with Qt timers, and one that moves
 * only when advance() is called. On the manual clock, every() records an entry and returns a
 * handle; advance() runs the entries in order of their due times, and dropping the handle marks
 * its entry dead. One mutex guards the entry list and keeps a handle from going while a tick is
 * being posted to its context.
 */
#include "host/w_recorder_clock.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

class ClockQtTicker final : public WRecorderTicker {
public:
    ClockQtTicker(std::chrono::nanoseconds interval, QObject* context, WRecorderClock::Tick tick)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
        // Fractions of a millisecond are cut off: 2.7 ms becomes 2, while 0.5 ms becomes 0 and is
        // raised to 1, since a zero timer would fire on every pass of the event loop.
        m_timer.setInterval(int(std::clamp<qint64>(ms, 1, std::numeric_limits<int>::max())));
        // With `context` as the receiver, ticks run on its thread and end when it is destroyed.
        QObject::connect(
            &m_timer, &QTimer::timeout, context, [tick = std::move(tick)] { tick(WRecorderClock::system().now()); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class ClockSystem final : public WRecorderClock {
public:
    Nanos now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
    std::unique_ptr<WRecorderTicker> every(Nanos interval, QObject* context, Tick tick) override
    {
        return std::make_unique<ClockQtTicker>(interval, context, std::move(tick));
    }
};

} // namespace

WRecorderClock& WRecorderClock::system()
{
    static ClockSystem clock;
    return clock;
}

// Shared by the clock's list, the handle and posted ticks, so it lives until the last of them lets
// go. The mutex belongs to the clock, which therefore must outlive its handles.
struct WManualRecorderClock::Entry {
    qint64 interval = 0;
    qint64 due = 0;
    // Valid while `alive`: the handle, dropped before its context, clears it under the mutex.
    QObject* context = nullptr;
    QThread* thread = nullptr;
    WRecorderClock::Tick tick;
    std::atomic<bool> alive { true };
    std::mutex* mutex = nullptr;
};

namespace {

class ClockManualTicker final : public WRecorderTicker {
public:
    explicit ClockManualTicker(std::shared_ptr<WManualRecorderClock::Entry> entry)
        : m_entry(std::move(entry))
    { }
    ~ClockManualTicker() override
    {
        std::lock_guard lock(*m_entry->mutex);
        m_entry->alive = false;
    }

private:
    std::shared_ptr<WManualRecorderClock::Entry> m_entry;
};

} // namespace

std::unique_ptr<WRecorderTicker> WManualRecorderClock::every(Nanos interval, QObject* context, Tick tick)
{
    auto entry = std::make_shared<Entry>();
    // At least 1, because with a zero interval `due` would never move on and advance() would not
    // end.
    entry->interval = std::max<qint64>(1, interval.count());
    entry->due = m_now.load() + entry->interval;
    entry->context = context;
    entry->thread = context->thread();
    entry->tick = std::move(tick);
    entry->mutex = &m_mutex;
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
    return std::make_unique<ClockManualTicker>(entry);
}

int WManualRecorderClock::activeTickers() const
{
    std::lock_guard lock(m_mutex);
    // A dropped ticker stays in the list until advance() next clears it out, so only live entries
    // count.
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->alive.load(); }));
}

// From 0 with intervals 10 and 15, advance(30) ticks at 10, 15 and 20, then twice at 30, where the
// strict comparison lets the first registered go first. The list is searched anew for each tick,
// so a ticker started by an inline tick can still run in the same call.
void WManualRecorderClock::advance(Nanos span)
{
    const qint64 end = m_now.load() + std::max<qint64>(0, span.count());
    for (;;) {
        std::shared_ptr<Entry> next;
        Nanos at { 0 };
        {
            std::unique_lock lock(m_mutex);
            std::erase_if(m_entries, [](const auto& e) { return !e->alive.load(); });
            for (const auto& e : m_entries)
                if (e->due <= end && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            at = Nanos(next->due);
            // Set before the tick, so that one run inline reads its own due time from now().
            m_now = next->due;
            next->due += next->interval;
            if (next->thread != QThread::currentThread()) {
                // Posted while the handle cannot go: its context still exists.
                QMetaObject::invokeMethod(
                    next->context,
                    [next, at] {
                        // The handle may have been dropped between posting and running, so `alive`
                        // is checked again.
                        if (next->alive)
                            next->tick(at);
                    },
                    Qt::QueuedConnection);
                continue;
            }
        }
        // Same thread: run inline, unlocked, so the tick may start or stop tickers.
        next->tick(at);
    }
    // The last tick can lie before the end: from 0 with interval 10, advance(25) ticks last at 20
    // and leaves the clock at 25.
    m_now = end;
}
