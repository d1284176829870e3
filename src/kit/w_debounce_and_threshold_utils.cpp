#include "kit/w_debounce_and_threshold_utils.h"

#include "kit/async/spawn.h"
#include "kit/w_timer.h"

WDebounceAndThresholdUtils& WDebounceAndThresholdUtils::instance()
{
    static WDebounceAndThresholdUtils utils;
    return utils;
}

void WDebounceAndThresholdUtils::cancel(const QString& tag)
{
    const QPointer<QTimer> timer = m_timers.take(tag);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

QTimer* WDebounceAndThresholdUtils::startTimer(
    const QString& tag, std::chrono::microseconds duration, std::function<void()> onFire)
{
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, tag, timer, onFire = std::move(onFire)]() {
        // Only the timer still registered under the tag counts.
        if (m_timers.value(tag) != timer)
            return;
        m_timers.remove(tag);
        timer->deleteLater();
        if (!onFire)
            return;
        try {
            onFire();
        } catch (...) {
            reportUncaughtError(std::current_exception(), tag);
        }
    });
    m_timers.insert(tag, timer);
    timer->start(WTimer::toTimerInterval(duration));
    return timer;
}

void WDebounceAndThresholdUtils::debounce(
    const QString& key, std::chrono::microseconds duration, std::function<void()> action)
{
    const QString tag = debounceTag(key);
    cancel(tag);
    if (duration.count() == 0) {
        action();
        return;
    }
    startTimer(tag, duration, std::move(action));
}

void WDebounceAndThresholdUtils::throttle(
    const QString& key, std::chrono::microseconds duration, std::function<void()> action)
{
    const QString tag = throttleTag(key);
    if (m_timers.value(tag))
        return;
    startTimer(tag, duration, {});
    action();
}

void WDebounceAndThresholdUtils::removeDebounce(const QString& key)
{
    cancel(debounceTag(key));
}

void WDebounceAndThresholdUtils::removeThrottle(const QString& key)
{
    cancel(throttleTag(key));
}
