#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class WTimer;

// Process-wide debounce and throttle by text key. Debounce runs once, `duration` after the last
// call of a burst; throttle runs the first call at once and drops the others for `duration`.
class WDebounceAndThresholdUtils {
public:
    static WDebounceAndThresholdUtils& instance();

    // With a zero duration the action runs inside the call (and any earlier pending one is dropped).
    void debounce(const QString& key, std::chrono::microseconds duration, std::function<void()> action);
    // A call inside a running period is dropped; otherwise the period starts and the action runs inside the call.
    void throttle(const QString& key, std::chrono::microseconds duration, std::function<void()> action);
    void removeDebounce(const QString& key);
    void removeThrottle(const QString& key);

    bool isDebouncePending(const QString& key) const { return m_timers.contains(debounceTag(key)); }
    bool isThrottling(const QString& key) const { return m_timers.contains(throttleTag(key)); }

private:
    WDebounceAndThresholdUtils() = default;
    static QString debounceTag(const QString& key) { return QStringLiteral("debounce.") + key; }
    static QString throttleTag(const QString& key) { return QStringLiteral("throttle.") + key; }
    void cancel(const QString& tag);
    void startTimer(const QString& tag, std::chrono::microseconds duration, std::function<void()> onFire);

    // Tag to its one-shot timer: a pending debounced action or a running throttle period.
    // Removing a timer from the table cancels it.
    QHash<QString, std::shared_ptr<WTimer>> m_timers;
};
