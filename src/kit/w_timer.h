#pragma once

#include <QPointer>
#include <QTimer>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

// The running timer handed to a periodic action: its tick count, and a way to stop it.
class WPeriodicTimer {
public:
    int tick() const { return m_tick; }
    bool isActive() const { return m_active; }
    void cancel();

private:
    friend class WTimer;
    int m_tick = 0;
    bool m_active = true;
    QPointer<QTimer> m_timer;
};

// Holds at most one pending timer: starting again, or clearing, cancels the previous one.
// Destroying a WTimer cancels its timer too, so an action never outlives the page that set it.
class WTimer {
public:
    WTimer() = default;
    WTimer(const WTimer&) = delete;
    WTimer& operator=(const WTimer&) = delete;
    ~WTimer();

    // After `duration`, runs the action once and then empties the slot.
    void set(std::chrono::microseconds duration, std::function<void()> action);
    // Every `duration`, runs the action with the running timer, until cleared or cancelled.
    void setInterval(std::chrono::microseconds duration, std::function<void(WPeriodicTimer&)> action);
    void clear();
    // A one-shot timer that has not fired yet, or a periodic timer not cancelled.
    bool isActive() const;

    static std::chrono::milliseconds toTimerInterval(std::chrono::microseconds duration);
    // Completes after `duration`. The kit's timers are precise: a coarse one may fire early.
    static QCoro::Task<void> delay(std::chrono::microseconds duration);

private:
    struct Entry;
    std::shared_ptr<Entry> m_entry;
};
