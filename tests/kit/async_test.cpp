/*
 * Drives one-shot completion, detached tasks and event streams, with each test playing both
 * producer and consumer. Completing a Completer resumes its waiters on a later turn of the event
 * loop, so those tests await a task or pump the loop before they check results. Stream listeners
 * are called inside add, addError, close or listen, so their logs can be compared straight away,
 * while a Reader hands the same events to a coroutine. Failures with no one to take them go to the
 * uncaught-error handler, which has to be installed before the failing work runs.
 */
#include "kit/async/completer.h"
#include "support/uncaught_errors.h"
#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"

#include "kit_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using kittest::awaitFailure;
using kittest::messageOf;

namespace {

// QCoro tasks start eagerly, so this is already suspended on its source when the call returns.
// Adding one shows that the value went through the coroutine: 41 comes out as 42.
QCoro::Task<int> addOne(QCoro::Task<int> source)
{
    const int value = co_await source;
    co_return value + 1;
}

} // namespace

TEST(Completer, FirstCompletionWinsAndEveryWaiterGetsIt)
{
    Completer<int> completer;
    auto a = addOne(completer.future());
    auto b = addOne(completer.future());
    EXPECT_TRUE(completer.complete(41));
    // A late completion, whether value or error, is refused through the return value and leaves
    // the stored 41 alone.
    EXPECT_FALSE(completer.complete(7));
    EXPECT_FALSE(completer.completeError(WException(QStringLiteral("error"), QStringLiteral("late"))));
    EXPECT_TRUE(completer.isCompleted());
    EXPECT_EQ(testsupport::await(std::move(a)), 42);
    EXPECT_EQ(testsupport::await(std::move(b)), 42);
    // A waiter that comes after completion gets the value at once.
    EXPECT_EQ(testsupport::await(completer.future()), 41);
}

TEST(Completer, EveryWaiterGetsItsOwnCopy)
{
    Completer<QString> completer;
    auto a = completer.future();
    auto b = completer.future();
    completer.complete(QStringLiteral("shared text"));
    // If one waiter could move the stored string out, a later one would get an empty text.
    // Awaiting one after the other, and once more after completion, would reveal that.
    EXPECT_EQ(testsupport::await(std::move(a)), QStringLiteral("shared text"));
    EXPECT_EQ(testsupport::await(std::move(b)), QStringLiteral("shared text"));
    EXPECT_EQ(testsupport::await(completer.future()), QStringLiteral("shared text"));
}

TEST(Completer, ErrorReachesEveryWaiter)
{
    Completer<QString> completer;
    // One waiter registers before the error and another asks after it; both must fail with the
    // same message.
    auto first = completer.future();
    completer.completeError(WException(QStringLiteral("cancelled"), QStringLiteral("stop")));
    EXPECT_FALSE(completer.complete(QStringLiteral("late")));
    EXPECT_EQ(messageOf(awaitFailure(std::move(first))), QStringLiteral("stop"));
    EXPECT_EQ(messageOf(awaitFailure(completer.future())), QStringLiteral("stop"));
}

TEST(Completer, WaitersResumeOnALaterTurnNotInsideComplete)
{
    Completer<void> completer;
    bool resumed = false;
    // The completer and flag are parameters, not captures: parameters live in the coroutine frame,
    // while captures would die with the temporary lambda at the end of this statement, before the
    // resume.
    auto waiter = [](Completer<void> c, bool* flag) -> QCoro::Task<void> {
        co_await c.future();
        *flag = true;
    }(completer, &resumed);
    completer.complete();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(testsupport::waitUntil([&] { return resumed; }));
}

TEST(Completer, StateOutlivesTheCompleterObject)
{
    QCoro::Task<int> future;
    {
        auto completer = std::make_unique<Completer<int>>();
        // Copies share one state. The future comes from the original, which is destroyed before
        // the copy completes with 5, so neither object alone may own that state.
        Completer<int> copy = *completer;
        future = completer->future();
        completer.reset();
        copy.complete(5);
    }
    EXPECT_EQ(testsupport::await(std::move(future)), 5);
}

TEST(Spawn, FailureIsReportedWithItsTagAndSuccessIsSilent)
{
    kittest::UncaughtRecorder recorder;
    Completer<int> ok;
    Completer<int> bad;
    spawn(ok.future(), QStringLiteral("ok-work"));
    spawn(bad.future(), QStringLiteral("bad-work"));
    ok.complete(1);
    // A plain standard exception is accepted as well as a WException, and its text must survive up
    // to the handler.
    bad.completeError(std::runtime_error("disk gone"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.tags.empty(); }));
    // Gives a wrong second report, such as one for ok-work, time to arrive before the count is
    // checked.
    kittest::drainEvents();
    ASSERT_EQ(recorder.tags.size(), 1u);
    EXPECT_EQ(recorder.tags[0], QStringLiteral("bad-work"));
    EXPECT_EQ(recorder.messages[0], QStringLiteral("disk gone"));
}

TEST(Spawn, SynchronousThrowAndThrowingHandlerStayContained)
{
    int calls = 0;
    // Counts before it throws, so the count proves the handler was reached even though its own
    // exception must not leave spawn.
    testsupport::onUncaughtErrors([&](std::exception_ptr, const QString&) {
        ++calls;
        throw std::runtime_error("handler broke");
    });
    // Without a co_return this lambda is an ordinary function, so it throws while spawn is calling
    // it and no task ever exists.
    EXPECT_NO_THROW(spawn([]() -> QCoro::Task<void> { throw std::logic_error("at once"); }, QStringLiteral("t")));
    EXPECT_NO_THROW(spawn(
        []() -> QCoro::Task<void> {
            // The co_return below makes this one a coroutine, so the exception is stored in the
            // task that spawn receives.
            throw std::logic_error("before the first suspension");
            co_return;
        }(),
        QStringLiteral("t")));
    // Both reports have arrived without pumping the loop.
    EXPECT_EQ(calls, 2);
    // The handler refers to the local counter, so it must be replaced before the test returns.
    testsupport::onUncaughtErrors({});
}

TEST(Spawn, CallableCapturesLiveUntilTheTaskEnds)
{
    Completer<void> gate;
    std::string seen;
    {
        auto text = std::make_shared<std::string>("captured");
        // The coroutine reads its captures through the lambda object, not from its own frame. The
        // temporary lambda is gone when the gate opens, so spawn has to keep one alive until the
        // task ends.
        spawn(
            [text, gate, &seen]() -> QCoro::Task<void> {
                co_await gate.future();
                seen = *text;
            },
            QStringLiteral("capture"));
    }
    gate.complete();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "captured");
}

TEST(WStream, ListenersGetEventsInOrderAndDone)
{
    WStream<int> stream;
    std::vector<QString> log;
    stream.listen([&](int v) { log.push_back(QStringLiteral("a%1").arg(v)); }, {},
        [&] { log.push_back(QStringLiteral("a-done")); });
    stream.listen([&](int v) { log.push_back(QStringLiteral("b%1").arg(v)); },
        [&](std::exception_ptr e) { log.push_back(QStringLiteral("b-err ") + messageOf(e)); },
        [&] { log.push_back(QStringLiteral("b-done")); });
    stream.add(1);
    stream.addError(std::runtime_error("x"));
    stream.add(2);
    stream.close();
    stream.add(3);
    // Each event reaches the listeners in the order they subscribed. The first has no error
    // callback, so x appears once, and the 3 added after close appears nowhere.
    const std::vector<QString> expected { "a1", "b1", "b-err x", "a2", "b2", "a-done", "b-done" };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(stream.isClosed());
}

TEST(WStream, EventsBeforeTheFirstListenerAreKeptForIt)
{
    WStream<int> stream;
    stream.add(1);
    stream.add(2);
    stream.close();
    std::vector<int> values;
    bool done = false;
    stream.listen([&](int v) { values.push_back(v); }, {}, [&] { done = true; });
    // No loop turn is needed: listen itself replays the kept values and then the close.
    EXPECT_EQ(values, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(done);
}

TEST(WStream, CancelDuringDeliveryStopsAtOnceAndThrowingListenerIsContained)
{
    kittest::UncaughtRecorder recorder;
    WStream<int> stream;
    std::vector<QString> log;
    // Declared ahead of the first listener, which captures it by reference and cancels it before
    // its turn for the same event.
    WStream<int>::Subscription second;
    stream.listen([&](int v) {
        log.push_back(QStringLiteral("first%1").arg(v));
        second.cancel();
        throw std::runtime_error("listener bug");
    });
    second = stream.listen([&](int v) { log.push_back(QStringLiteral("second%1").arg(v)); });
    stream.listen([&](int v) { log.push_back(QStringLiteral("third%1").arg(v)); });
    stream.add(1);
    // The cancelled listener misses even the event in progress, while the throw does not keep the
    // third from getting it.
    EXPECT_EQ(log, (std::vector<QString> { "first1", "third1" }));
    EXPECT_FALSE(second.isActive());
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], QStringLiteral("listener bug"));
}

TEST(WStream, UnhandledErrorGoesToTheUncaughtHandler)
{
    kittest::UncaughtRecorder recorder;
    WStream<int> stream;
    // With no error callback here, the error is reported to the recorder within addError.
    stream.listen([](int) {});
    stream.addError(WException(QStringLiteral("error"), QStringLiteral("frame lost")));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], QStringLiteral("frame lost"));
}

namespace {

// Errors arrive as exceptions from next and the end as an empty optional. The try sits inside the
// loop so that reading goes on after an error, which keeps its place among the values.
QCoro::Task<std::vector<QString>> drain(WStream<int>::Reader reader)
{
    std::vector<QString> seen;
    while (true) {
        try {
            auto value = co_await reader.next();
            if (!value)
                break;
            seen.push_back(QString::number(*value));
        } catch (const std::exception& e) {
            seen.push_back(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        }
    }
    co_return seen;
}

} // namespace

TEST(WStream, ReaderYieldsValuesAndErrorsInPlaceThenEnds)
{
    WStream<int> stream;
    stream.add(1); // before the reader exists: kept for the first subscriber
    auto result = drain(stream.reader());
    // Nothing pumps the loop until the await below, so the remaining events are all added before
    // the reader can resume.
    stream.add(2);
    stream.addError(std::runtime_error("gap"));
    // Added while the reader is not yet resumed: queued, not lost.
    stream.add(3);
    stream.close();
    const std::vector<QString> expected { "1", "2", "error gap", "3" };
    EXPECT_EQ(testsupport::await(std::move(result)), expected);
}

TEST(WStream, ReaderAfterCloseEndsAtOnce)
{
    WStream<int> stream;
    // The first-subscriber place is taken, so nothing is kept for the reader; it must still end
    // instead of waiting for events that cannot come.
    stream.listen([](int) {});
    stream.close();
    auto reader = stream.reader();
    EXPECT_EQ(testsupport::await(reader.next()), std::nullopt);
}
