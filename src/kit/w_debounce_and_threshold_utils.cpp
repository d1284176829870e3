/*
 * Delays or limits actions by key, using one shared table of timers by tag. debounce replaces the
 * pending timer, so the last action runs once calls pause; throttle acts at once and lets its
 * timer block further calls until it fires.
 */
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
    m_timers.remove(tag);
}

void WDebounceAndThresholdUtils::startTimer(
    const QString& tag, std::chrono::microseconds duration, std::function<void()> onFire)
{
    auto timer = std::make_shared<WTimer>();
    // The callback captures the raw pointer, since a shared one would make the timer own itself.
    WTimer* started = timer.get();
    m_timers.insert(tag, timer);
    started->set(duration, [this, tag, started, onFire = std::move(onFire)]() {
        // Only the timer still registered under the tag counts.
        if (m_timers.value(tag).get() != started)
            return;
        // Leaves the table now (the action may start the next period) and ends with this call.
        const std::shared_ptr<WTimer> finished = m_timers.take(tag);
        // Throttle timers carry no action; their expiry just frees the tag.
        if (!onFire)
            return;
        try {
            onFire();
        } catch (...) {
            reportUncaughtError(std::current_exception(), tag);
        }
    });
}

void WDebounceAndThresholdUtils::debounce(
    const QString& key, std::chrono::microseconds duration, std::function<void()> action)
{
    const QString tag = debounceTag(key);
    cancel(tag);
    // Runs before returning, so an exception reaches the caller here instead of being reported.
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
    if (m_timers.contains(tag))
        return;
    // Registered before the action runs, so a nested call with the same key is ignored.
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
