/*
 * Pins the timing rules of WTimer, the keyed debounce and throttle calls and WAutoRefreshMixin to
 * exact milliseconds. Tests hand in actions that write to local variables, advance the fixture's
 * clock, then check what ran and when. Debounce and throttle go through one shared instance that
 * outlives a test, so the tests use different keys, and the throttle tests remove their entry at
 * the end. Actions hold locals by reference, so they must have run or been cancelled before those
 * locals go away.
 */
#include "kit/async/spawn.h"
#include "support/uncaught_errors.h"
#include "kit/w_auto_refresh_mixin.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_timer.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Every test runs on manual time: the clock moves only when the test advances it.
class TimersTest : public ::testing::Test {
protected:
    testsupport::ManualClock clock;
};

// Collects failures that reach the uncaught-error handler.
struct UncaughtErrors {
    QStringList tags;
    UncaughtErrors()
    {
        // The handler captures this object's address, so the destructor has to put an empty
        // handler in its place.
        testsupport::onUncaughtErrors([this](std::exception_ptr, const QString& tag) { tags.append(tag); });
    }
    ~UncaughtErrors() { testsupport::onUncaughtErrors({}); }
};

} // namespace

TEST_F(TimersTest, WTimerOneShotReplacesAndEmptiesItsSlot)
{
    WTimer timer;
    EXPECT_FALSE(timer.isActive());
    // Clearing with nothing pending is allowed and leaves the timer usable for the set() calls
    // below.
    timer.clear();
    QStringList runs;
    // Starts as true, so that false at the end also proves that the action ran and wrote it.
    bool activeInsideAction = true;
    timer.set(30ms, [&] { runs.append("first"); });
    // The timer has one slot: this call drops the 30 ms action instead of queueing behind it.
    timer.set(10ms, [&] {
        runs.append("second");
        activeInsideAction = timer.isActive();
    });
    EXPECT_TRUE(timer.isActive());
    clock.advance(9ms);
    EXPECT_TRUE(runs.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(runs, QStringList { "second" });
    // Now 50 ms in all, past the 30 ms at which "first" was due, so neither the replaced action
    // nor a repeat of the second has run.
    clock.advance(40ms);
    EXPECT_EQ(runs, QStringList { "second" });
    // The slot is emptied before the action is called, not after it, which is what lets an action
    // set the next delay.
    EXPECT_FALSE(activeInsideAction);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimersTest, WTimerIntervalReplacesAPendingOneShotAndCountsTicks)
{
    WTimer timer;
    bool oneShotRan = false;
    // Due at the same 5 ms as the first tick below, so it would show up if setInterval() left it
    // pending.
    timer.set(5ms, [&] { oneShotRan = true; });
    QList<int> ticks;
    QList<qint64> tickTimes;
    timer.setInterval(5ms, [&](WPeriodicTimer& running) {
        ticks.append(running.tick());
        tickTimes.append(clock.now());
        // Cancelling from inside the tick takes effect at once: 50 ms has room for ten ticks, yet
        // only those at 5, 10 and 15 ms happen.
        if (running.tick() == 3)
            running.cancel();
    });
    EXPECT_TRUE(timer.isActive());
    clock.advance(50ms);
    EXPECT_EQ(ticks, (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(tickTimes, (QList<qint64> { 5, 10, 15 }));
    EXPECT_FALSE(oneShotRan);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimersTest, WTimerClearAndDestructionCancel)
{
    bool ran = false;
    {
        // The inner scope destroys this timer with its action still pending; the destructor must
        // cancel it.
        WTimer timer;
        timer.set(5ms, [&] { ran = true; });
    }
    WTimer cleared;
    cleared.setInterval(5ms, [&](WPeriodicTimer&) { ran = true; });
    cleared.clear();
    EXPECT_FALSE(cleared.isActive());
    clock.advance(30ms);
    EXPECT_FALSE(ran);
}

TEST_F(TimersTest, WTimerAnActionMayStartTheNextDelay)
{
    WTimer timer;
    QList<qint64> runTimes;
    // A named std::function lets the action pass itself to set() again. Each delay counts from the
    // run that starts it, giving 5, 10 and 15 ms, and the third run sets nothing.
    std::function<void()> poll = [&] {
        runTimes.append(clock.now());
        if (runTimes.size() < 3)
            timer.set(5ms, poll);
    };
    timer.set(5ms, poll);
    clock.advance(30ms);
    EXPECT_EQ(runTimes, (QList<qint64> { 5, 10, 15 }));
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimersTest, WTimerDelayCompletesAfterItsDuration)
{
    bool done = false;
    // The flag is a parameter, not a capture: the lambda object is gone after this statement,
    // while parameters live in the coroutine's frame until it ends.
    spawn(
        [](bool& flag) -> QCoro::Task<void> {
            co_await WTimer::delay(20ms);
            flag = true;
        }(done),
        QStringLiteral("delay"));
    clock.advance(19ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
}

TEST_F(TimersTest, WTimerFailingActionsReachTheUncaughtHandlerAndIntervalsGoOn)
{
    UncaughtErrors errors;
    WTimer timer;
    int ticks = 0;
    // Throwing on each tick must not stop the interval, so ticks at 5, 10 and 15 ms give three
    // reports, tagged with the class name.
    timer.setInterval(5ms, [&](WPeriodicTimer&) {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    clock.advance(15ms);
    timer.clear();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(errors.tags.size(), 3);
    EXPECT_EQ(errors.tags.first(), "WTimer");
}

TEST_F(TimersTest, DebounceRunsTheLastActionOnceAfterTheBurst)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    qint64 lastCall = 0;
    qint64 ranAt = 0;
    // Calls come at 0, 10 and 20 ms, and each restarts the 50 ms wait. The loop ends at 30 ms with
    // nothing run, and "c" runs at 70 ms.
    for (const char* name : { "a", "b", "c" }) {
        lastCall = clock.now();
        // The name is captured by value because the loop variable is gone when the action runs.
        utils.debounce("search", 50ms, [&, name] {
            runs.append(name);
            ranAt = clock.now();
        });
        clock.advance(10ms);
    }
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_TRUE(utils.isDebouncePending("search"));
    clock.advance(100ms);
    EXPECT_EQ(runs, QStringList { "c" });
    EXPECT_EQ(ranAt - lastCall, 50);
    EXPECT_FALSE(utils.isDebouncePending("search"));
}

TEST_F(TimersTest, DebounceZeroDurationRunsNowAndRemoveCancels)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    utils.debounce("save", 20ms, [&] { runs.append("pending"); });
    // A zero duration runs the action inside the call and also drops the pending one, which would
    // otherwise run at 20 ms.
    utils.debounce("save", 0ms, [&] { runs.append("now"); });
    EXPECT_EQ(runs, QStringList { "now" });
    utils.debounce("save", 5ms, [&] { runs.append("removed"); });
    utils.removeDebounce("save");
    // Removing a key that has no entry is allowed.
    utils.removeDebounce("never-used");
    clock.advance(40ms);
    EXPECT_EQ(runs, QStringList { "now" });
    // An action that throws inside the call reaches the caller.
    EXPECT_THROW(utils.debounce("save", 0ms, [] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST_F(TimersTest, ThrottleRunsTheFirstCallAndDropsTheRestOfThePeriod)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    utils.throttle("link", 40ms, [&] { runs.append("1"); });
    utils.throttle("link", 40ms, [&] { runs.append("2"); });
    clock.advance(39ms);
    // Dropped calls do not lengthen the period: it still counts from the first run, so it ends 1
    // ms later, at 40 ms.
    utils.throttle("link", 40ms, [&] { runs.append("3"); });
    EXPECT_EQ(runs, QStringList { "1" });
    EXPECT_TRUE(utils.isThrottling("link"));
    clock.advance(1ms);
    EXPECT_FALSE(utils.isThrottling("link"));
    utils.throttle("link", 40ms, [&] { runs.append("4"); });
    EXPECT_EQ(runs, (QStringList { "1", "4" }));

    // Removing the entry ends the period early, so "5" runs although "4" ran at the same clock
    // time.
    utils.removeThrottle("link");
    utils.throttle("link", 40ms, [&] { runs.append("5"); });
    EXPECT_EQ(runs, (QStringList { "1", "4", "5" }));
    utils.removeThrottle("link");
}

TEST_F(TimersTest, ThrottleSameKeyDebouncedAndThrottledIndependently)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    // Debounce and throttle keep separate entries for one key: the throttled action runs at once
    // and leaves the debounced one waiting for its 10 ms.
    utils.debounce("k", 10ms, [&] { runs.append("debounced"); });
    utils.throttle("k", 10ms, [&] { runs.append("throttled"); });
    EXPECT_EQ(runs, QStringList { "throttled" });
    clock.advance(10ms);
    EXPECT_EQ(runs, (QStringList { "throttled", "debounced" }));
    utils.removeThrottle("k");
}

TEST_F(TimersTest, AutoRefreshRefreshesWhileShownAndStopsWithTheView)
{
    auto view = std::make_unique<QWidget>();
    int refreshes = 0;
    auto* mixin = new WAutoRefreshMixin(view.get(), 5ms, [&refreshes] { ++refreshes; });
    // Time for four refreshes passes before the view is shown; the later count of 2 proves that
    // none of them happened.
    clock.advance(20ms);
    EXPECT_FALSE(mixin->isStarted()) << "starts only after the first frame";

    view->show();
    // The first frame comes from the window system's expose event; no time passes meanwhile.
    for (int turn = 0; turn < 50 && !mixin->isStarted(); ++turn)
        QCoreApplication::processEvents();
    // Stops here if no frame arrived within the 50 turns, since the counts below mean nothing
    // without a started mixin.
    ASSERT_TRUE(mixin->isStarted());
    clock.advance(10ms);
    EXPECT_EQ(refreshes, 2);

    // Hidden (no longer mounted) but alive: ticks do nothing.
    view->hide();
    clock.advance(30ms);
    EXPECT_EQ(refreshes, 2);

    // Destroying the view must end the refreshing too: 20 ms would fit four more ticks.
    view.reset();
    clock.advance(20ms);
    EXPECT_EQ(refreshes, 2);
}
