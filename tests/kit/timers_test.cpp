#include "kit/async/spawn.h"
#include "kit/w_auto_refresh_mixin.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_timer.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

// Runs the loop for a while; nothing is expected to finish meanwhile.
void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Collects failures that reach the uncaught-error handler.
struct UncaughtErrors {
    QStringList tags;
    UncaughtErrors()
    {
        setUncaughtErrorHandler([this](std::exception_ptr, const QString& tag) { tags.append(tag); });
    }
    ~UncaughtErrors() { setUncaughtErrorHandler({}); }
};

} // namespace

TEST(WTimer, OneShotReplacesAndEmptiesItsSlot)
{
    WTimer timer;
    EXPECT_FALSE(timer.isActive());
    timer.clear();
    QStringList runs;
    bool activeInsideAction = true;
    timer.set(30ms, [&] { runs.append("first"); });
    timer.set(10ms, [&] {
        runs.append("second");
        activeInsideAction = timer.isActive();
    });
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(waitUntil([&] { return !runs.isEmpty(); }));
    settle(40);
    EXPECT_EQ(runs, QStringList { "second" });
    EXPECT_FALSE(activeInsideAction);
    EXPECT_FALSE(timer.isActive());
}

TEST(WTimer, IntervalReplacesAPendingOneShotAndCountsTicks)
{
    WTimer timer;
    bool oneShotRan = false;
    timer.set(5ms, [&] { oneShotRan = true; });
    QList<int> ticks;
    timer.setInterval(5ms, [&](WPeriodicTimer& running) {
        ticks.append(running.tick());
        if (running.tick() == 3)
            running.cancel();
    });
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(waitUntil([&] { return ticks.size() == 3; }));
    settle(30);
    EXPECT_EQ(ticks, (QList<int> { 1, 2, 3 }));
    EXPECT_FALSE(oneShotRan);
    EXPECT_FALSE(timer.isActive());
}

TEST(WTimer, ClearAndDestructionCancel)
{
    bool ran = false;
    {
        WTimer timer;
        timer.set(5ms, [&] { ran = true; });
    }
    WTimer cleared;
    cleared.setInterval(5ms, [&](WPeriodicTimer&) { ran = true; });
    cleared.clear();
    EXPECT_FALSE(cleared.isActive());
    settle(30);
    EXPECT_FALSE(ran);
}

TEST(WTimer, AnActionMayStartTheNextDelay)
{
    WTimer timer;
    int runs = 0;
    std::function<void()> poll = [&] {
        if (++runs < 3)
            timer.set(5ms, poll);
    };
    timer.set(5ms, poll);
    ASSERT_TRUE(waitUntil([&] { return runs == 3; }));
    EXPECT_FALSE(timer.isActive());
}

TEST(WTimer, FailingActionsReachTheUncaughtHandlerAndIntervalsGoOn)
{
    UncaughtErrors errors;
    WTimer timer;
    int ticks = 0;
    timer.setInterval(5ms, [&](WPeriodicTimer&) {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    timer.clear();
    EXPECT_GE(errors.tags.size(), 3);
    EXPECT_EQ(errors.tags.first(), "WTimer");
}

TEST(Debounce, RunsTheLastActionOnceAfterTheBurst)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    QElapsedTimer clock;
    clock.start();
    qint64 lastCall = 0;
    qint64 ranAt = 0;
    for (const char* name : { "a", "b", "c" }) {
        lastCall = clock.elapsed();
        utils.debounce("search", 50ms, [&, name] {
            runs.append(name);
            ranAt = clock.elapsed();
        });
        settle(10);
    }
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !runs.isEmpty(); }));
    settle(60);
    EXPECT_EQ(runs, QStringList { "c" });
    EXPECT_GE(ranAt - lastCall, 49);
    EXPECT_FALSE(utils.isDebouncePending("search"));
}

TEST(Debounce, ZeroDurationRunsNowAndRemoveCancels)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    utils.debounce("save", 20ms, [&] { runs.append("pending"); });
    utils.debounce("save", 0ms, [&] { runs.append("now"); });
    EXPECT_EQ(runs, QStringList { "now" });
    utils.debounce("save", 5ms, [&] { runs.append("removed"); });
    utils.removeDebounce("save");
    utils.removeDebounce("never-used");
    settle(40);
    EXPECT_EQ(runs, QStringList { "now" });
    // An action that throws inside the call reaches the caller.
    EXPECT_THROW(utils.debounce("save", 0ms, [] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(Throttle, RunsTheFirstCallAndDropsTheRestOfThePeriod)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    utils.throttle("link", 40ms, [&] { runs.append("1"); });
    utils.throttle("link", 40ms, [&] { runs.append("2"); });
    utils.throttle("link", 40ms, [&] { runs.append("3"); });
    EXPECT_EQ(runs, QStringList { "1" });
    ASSERT_TRUE(waitUntil([&] { return !utils.isThrottling("link"); }));
    utils.throttle("link", 40ms, [&] { runs.append("4"); });
    EXPECT_EQ(runs, (QStringList { "1", "4" }));

    utils.removeThrottle("link");
    utils.throttle("link", 40ms, [&] { runs.append("5"); });
    EXPECT_EQ(runs, (QStringList { "1", "4", "5" }));
    utils.removeThrottle("link");
}

TEST(Throttle, SameKeyDebouncedAndThrottledIndependently)
{
    auto& utils = WDebounceAndThresholdUtils::instance();
    QStringList runs;
    utils.debounce("k", 10ms, [&] { runs.append("debounced"); });
    utils.throttle("k", 10ms, [&] { runs.append("throttled"); });
    EXPECT_EQ(runs, QStringList { "throttled" });
    ASSERT_TRUE(waitUntil([&] { return runs.size() == 2; }));
    EXPECT_EQ(runs.last(), "debounced");
    utils.removeThrottle("k");
}

TEST(AutoRefresh, RefreshesWhileShownAndStopsWithTheView)
{
    auto view = std::make_unique<QWidget>();
    int refreshes = 0;
    auto* mixin = new WAutoRefreshMixin(view.get(), 5ms, [&refreshes] { ++refreshes; });
    settle(20);
    EXPECT_FALSE(mixin->isStarted()) << "starts only after the first frame";

    view->show();
    ASSERT_TRUE(waitUntil([&] { return refreshes >= 2; }));
    EXPECT_TRUE(mixin->isStarted());

    // Hidden (no longer mounted) but alive: ticks do nothing.
    view->hide();
    const int before = refreshes;
    settle(30);
    EXPECT_EQ(refreshes, before);

    view.reset();
    settle(20);
    EXPECT_EQ(refreshes, before);
}
