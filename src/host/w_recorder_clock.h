#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A repeating tick of WRecorderClock; it stops when the handle is dropped.
class WRecorderTicker {
public:
    virtual ~WRecorderTicker() = default;
};

// Where the recorder's time comes from: the recording clock, the state timer and the pacing of
// the generated inputs. Tests use the manual clock below so nothing waits for real seconds.
class WRecorderClock {
public:
    using Nanos = std::chrono::nanoseconds;
    using Tick = std::function<void(Nanos at)>;
    virtual ~WRecorderClock() = default;

    // Monotonic; safe to read from any thread.
    virtual Nanos now() const = 0;
    // Calls `tick` with the time it was due every `interval` on `context`'s thread (the caller's)
    // until the handle is dropped; the handle goes before `context` does.
    virtual std::unique_ptr<WRecorderTicker> every(Nanos interval, QObject* context, Tick tick) = 0;

    // The steady system clock with precise Qt timers.
    static WRecorderClock& system();
};

// Time that moves only when `advance` is called. Ticks on the calling thread run inline;
// ticks of another thread's context are posted to it in time order.
class WManualRecorderClock final : public WRecorderClock {
public:
    Nanos now() const override { return Nanos(m_now.load()); }
    std::unique_ptr<WRecorderTicker> every(Nanos interval, QObject* context, Tick tick) override;
    void advance(Nanos span);
    int activeTickers() const;

    struct Entry;

private:
    std::atomic<qint64> m_now { 0 };
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
