#pragma once

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

// A pending one-shot action of WUiClock. Dropping the handle leaves the action pending.
class WUiTimer {
public:
    struct Entry;

    WUiTimer() = default;
    explicit WUiTimer(std::shared_ptr<Entry> entry)
        : m_entry(std::move(entry))
    { }

    void cancel();
    // True until the action has run or was cancelled.
    bool isActive() const;

private:
    std::shared_ptr<Entry> m_entry;
};

// Where the kit's interface delays come from: toast durations, cancel delays, the share guard,
// post-frame ticks. Real time runs them on the event loop's timers; tests switch to manual time
// and move it on with `advance`, so no test waits for real seconds.
class WUiClock {
public:
    static WUiClock& instance();

    // Runs `action` once after `ms`, unless cancelled or `context` (when given) is destroyed.
    WUiTimer singleShot(qint64 ms, QObject* context, std::function<void()> action);
    // Completes after `ms`.
    QCoro::Task<void> delay(qint64 ms);

    // Tests: freezes time at 0 (on) or returns to real time (off), dropping pending actions.
    void setManual(bool manual);
    bool isManual() const { return m_manual; }
    // Manual time: runs every action due within `ms`, in time order, letting posted events and
    // resumed coroutines run after each one; then sets the time to the end of the span.
    void advance(qint64 ms);
    // Manual time elapsed since setManual(true).
    qint64 now() const { return m_now; }
    int pendingCount() const;

private:
    WUiClock() = default;
    static void drainEvents();

    bool m_manual = false;
    qint64 m_now = 0;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<WUiTimer::Entry>> m_pending;
};
