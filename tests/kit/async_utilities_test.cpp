/*
 * Checks helpers built on tasks and streams: futures made from callbacks, runs shared by key,
 * once-per-key functions, retries, paced streams and closing that tolerates repeats. Untimed tests
 * settle a Completer by hand and collect results through awaitOrThrow. Timed tests start work at
 * manual time 0, step to just before a deadline, check, and then step the last millisecond.
 * Running keys and used once keys are held outside the returned functions, so tests that share a
 * key affect each other unless it is finished or removed.
 */
#include "async_test_wait.h"
#include "i18n_fixture.h"
#include "kit/kit_message_keys.h"

#include "kit/async/completer.h"
#include "kit/async/w_stream.h"
#include "kit/w_exception.h"
#include "kit/w_future_utils.h"
#include "kit/w_stream_utils.h"

#include "support/manual_clock.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <stdexcept>

using namespace std::chrono_literals;
using kittest::awaitOrThrow;

namespace {

// A WException gives "type:message" and other standard exceptions only their text. A call that
// returns gives "no failure", so a missing throw shows up as a text mismatch. The WException
// branch comes first so that its type is not lost.
QString messageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const WException& e) {
        return e.type + ":" + e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST(FutureUtils, CreateFutureFirstSettlementWins)
{
    bool ran = false;
    // Settles three times: the value 1 counts, while the later rejection and the 2 are dropped.
    auto first = WFutureUtils::createFuture<int>([&ran](auto resolve, auto reject) {
        ran = true;
        resolve(1);
        reject(std::make_exception_ptr(std::runtime_error("late")));
        resolve(2);
    });
    // The executor runs on a later turn of the loop, not inside the call.
    EXPECT_FALSE(ran);
    EXPECT_EQ(awaitOrThrow(std::move(first)), 1);

    // A throw before any settlement becomes the future's failure; the next case throws after
    // resolve(7), where it must change nothing.
    auto thrown = WFutureUtils::createFuture<int>([](auto, auto) { throw std::runtime_error("executor broke"); });
    EXPECT_EQ(messageOf([&] { awaitOrThrow(std::move(thrown)); }), "executor broke");

    auto thrownLate = WFutureUtils::createFuture<int>([](auto resolve, auto) {
        resolve(7);
        throw std::runtime_error("ignored");
    });
    EXPECT_EQ(awaitOrThrow(std::move(thrownLate)), 7);

    auto rejected = WFutureUtils::createFuture<void>(
        [](auto, auto reject) { reject(std::make_exception_ptr(WException::createNotFoundException())); });
    // Only the type prefix is compared, which leaves the wording of the message free.
    EXPECT_TRUE(messageOf([&] { awaitOrThrow(std::move(rejected)); }).startsWith("notFound:"));

    auto done = WFutureUtils::createFuture<void>([](auto resolve, auto) { resolve(); });
    EXPECT_NO_THROW(awaitOrThrow(std::move(done)));
}

TEST(FutureUtils, CachedFutureSharesOneRunPerKey)
{
    int runs = 0;
    Completer<int> gate;
    // Adding the key length shows that the key reached the function: 10 from the gate plus 3 for
    // "abc" gives 13.
    auto cached = WFutureUtils::instance().createCachedFuture<int>([&](QString key) -> QCoro::Task<int> {
        ++runs;
        const int value = co_await gate.future();
        co_return value + int(key.size());
    });
    auto a = cached("abc");
    auto b = cached("abc");
    // The first call has already entered the function before anything is awaited, and the second
    // joined that run.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(WFutureUtils::instance().isRunning("abc"));
    gate.complete(10);
    EXPECT_EQ(awaitOrThrow(std::move(a)), 13);
    EXPECT_EQ(awaitOrThrow(std::move(b)), 13);
    EXPECT_FALSE(WFutureUtils::instance().isRunning("abc"));

    // The result is not kept: a later call runs again.
    EXPECT_EQ(awaitOrThrow(cached("abc")), 13);
    // The gate is already complete, so the second run ends without further help; only the counter
    // tells it from a kept result.
    EXPECT_EQ(runs, 2);
}

TEST(FutureUtils, CachedFailureReachesEveryWaiterAndIsForgotten)
{
    int runs = 0;
    Completer<QString> gate;
    auto cached = WFutureUtils::instance().createCachedFuture<QString>([&](QString) -> QCoro::Task<QString> {
        ++runs;
        co_return co_await gate.future();
    });
    // Both calls wait on the same run. They are awaited in turn, so the failure must still be
    // there for the second after the first has taken it.
    auto a = cached("k");
    auto b = cached("k");
    gate.completeError(std::runtime_error("download failed"));
    EXPECT_EQ(messageOf([&] { awaitOrThrow(std::move(a)); }), "download failed");
    EXPECT_EQ(messageOf([&] { awaitOrThrow(std::move(b)); }), "download failed");
    EXPECT_FALSE(WFutureUtils::instance().isRunning("k"));

    // A function that throws before giving a future fails its caller the same way.
    auto broken = WFutureUtils::instance().createCachedFuture<int>(
        [](QString) -> QCoro::Task<int> { throw std::runtime_error("no start"); });
    // That lambda has no co_return, so it throws from the call itself instead of through a task.
    // The key must not stay marked as running, or later calls would join a run that never began.
    EXPECT_EQ(messageOf([&] { awaitOrThrow(broken("k2")); }), "no start");
    EXPECT_FALSE(WFutureUtils::instance().isRunning("k2"));
}

TEST(FutureUtils, CachedFunctionsShareTheTableByKeyAndType)
{
    Completer<int> gate;
    int intRuns = 0;
    int textRuns = 0;
    auto numbers = WFutureUtils::instance().createCachedFuture<int>([&](QString) -> QCoro::Task<int> {
        ++intRuns;
        co_return co_await gate.future();
    });
    auto otherNumbers = WFutureUtils::instance().createCachedFuture<int>([&](QString) -> QCoro::Task<int> {
        ++intRuns;
        co_return -1;
    });
    auto texts = WFutureUtils::instance().createCachedFuture<QString>([&](QString) -> QCoro::Task<QString> {
        ++textRuns;
        co_return QStringLiteral("text");
    });
    auto a = numbers("shared");
    // Same key and same value type as the run in progress, so this function is not entered and b
    // gets 5, not its own -1.
    auto b = otherNumbers("shared");
    EXPECT_EQ(intRuns, 1);
    // Another value type under the same key starts its own run.
    EXPECT_EQ(awaitOrThrow(texts("shared")), "text");
    EXPECT_EQ(textRuns, 1);
    gate.complete(5);
    EXPECT_EQ(awaitOrThrow(std::move(a)), 5);
    EXPECT_EQ(awaitOrThrow(std::move(b)), 5);
}

TEST(FnUtils, OncePerKeyUntilRemoved)
{
    int runs = 0;
    // Both wrappers use one key, so whichever is called first blocks the other. The first call
    // returns 1 and the next two return nothing; after removal the second wrapper adds 100 to that
    // 1 and returns 101.
    auto first = WFnUtils::once("intro", [&runs] { return ++runs; });
    auto second = WFnUtils::once("intro", [&runs] { return runs += 100; });
    EXPECT_EQ(first(), std::optional<int>(1));
    EXPECT_EQ(first(), std::nullopt);
    EXPECT_EQ(second(), std::nullopt);
    WFnUtils::removeOnce("intro");
    EXPECT_EQ(second(), std::optional<int>(101));

    // A throwing function still marks its key.
    int attempts = 0;
    auto throwing = WFnUtils::once("throws", [&attempts] {
        ++attempts;
        throw std::runtime_error("x");
    });
    EXPECT_THROW(throwing(), std::runtime_error);
    // The key is already used, so the function is skipped and there is nothing left to throw.
    EXPECT_NO_THROW(throwing());
    EXPECT_EQ(attempts, 1);
    // Keys outlive the wrappers; left in place, they would make a repeated run of this test in the
    // same process get nothing from its first call.
    WFnUtils::removeOnce("intro");
    WFnUtils::removeOnce("throws");
}

namespace {

// Retries and pacing run on manual time: each test moves the clock and checks what happened when.
class ClockedTest : public ::testing::Test {
protected:
    // As a fixture member the clock is ready before the test body starts and outlives the streams
    // and outcomes declared in it.
    testsupport::ManualClock clock;
};

// Records when (in manual time) each attempt starts.
struct Attempts {
    QList<qint64> starts;
    // Must be called at the top of an attempt, before anything throws, so that count already
    // includes the attempt in progress.
    void record() { starts.append(WUiClock::instance().now()); }
    int count() const { return int(starts.size()); }
};

// Does not wait. It returns "no failure" for a task that is still running too, so check done
// first.
QString failureOf(const testsupport::TaskOutcome<void>& outcome)
{
    return outcome.error ? outcome.error->type + ":" + outcome.error->message : QStringLiteral("no failure");
}

// Retry n starts at n times this delay, so the third attempt is due at 40 ms.
constexpr auto kDelay = 20ms;

} // namespace

TEST_F(ClockedTest, RetrySucceedsOnTheThirdAttempt)
{
    Attempts attempts;
    auto fn = WFnUtils::retry<QString>(
        [&]() -> QCoro::Task<QString> {
            attempts.record();
            // Attempts 1 and 2 throw, and the third sees a count of 3 and returns.
            if (attempts.count() < 3)
                throw std::runtime_error("flaky");
            co_return QStringLiteral("ok");
        },
        kDelay);
    auto outcome = testsupport::watch(fn());
    // The first attempt runs at 0 without moving the clock. One step to 39 ms passes the retry at
    // 20 and stops just short of the one at 40.
    clock.advance(39ms);
    EXPECT_FALSE(outcome->done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, "ok");
    EXPECT_EQ(attempts.starts, (QList<qint64> { 0, 20, 40 }));
}

TEST_F(ClockedTest, RetryOfAPermanentFailureEndsWithThatFailure)
{
    Attempts attempts;
    auto fn = WFnUtils::retry<void>(
        [&]() -> QCoro::Task<void> {
            attempts.record();
            // Numbering the message shows which failure the caller receives: the last, not the
            // first.
            throw WException("api_error", QStringLiteral("attempt %1").arg(attempts.count()));
            // Never reached, but it makes the lambda a coroutine, so the throw travels inside the
            // task.
            co_return;
        },
        kDelay);
    auto outcome = testsupport::watch(fn());
    // Five waits, and none after the sixth failure.
    clock.advance(99ms);
    EXPECT_FALSE(outcome->done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(failureOf(*outcome), "api_error:attempt 6");
    EXPECT_EQ(attempts.starts, (QList<qint64> { 0, 20, 40, 60, 80, 100 }));
}

TEST_F(ClockedTest, RetryOfCancellationsEndsWithMaxRetryAfterASixthWait)
{
    // The final message is a looked-up text, so the texts are set up before the retry can build
    // it.
    kittest::useShippedEnglish();
    Attempts attempts;
    auto fn = WFnUtils::retry<void>(
        [&]() -> QCoro::Task<void> {
            attempts.record();
            throw WException::createCancelException();
            co_return;
        },
        kDelay);
    auto outcome = testsupport::watch(fn());
    // Cancellations get a wait after the sixth attempt as well: six waits of 20 ms end at 120,
    // where an ordinary failure ends at 100.
    clock.advance(119ms);
    EXPECT_EQ(attempts.count(), 6);
    EXPECT_FALSE(outcome->done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done);
    // The cancellation itself is not passed on; the caller sees a maxRetry failure instead.
    EXPECT_EQ(failureOf(*outcome), "maxRetry:" + wTr(Msg::messageUnknownError));
    EXPECT_EQ(attempts.count(), 6);
}

namespace {

// The callbacks hold a pointer to this object, so it must not move or die while the stream can
// still deliver. Each entry in times belongs to the item at the same index.
struct Collected {
    QList<int> items;
    QList<qint64> times;
    QString error;
    bool done = false;

    template <typename S> auto listenTo(S& stream)
    {
        return stream.listen(
            [this](const int& item) {
                items.append(item);
                times.append(WUiClock::instance().now());
            },
            [this](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    error = QString::fromUtf8(ex.what());
                }
            },
            [this] { done = true; });
    }
};

} // namespace

TEST_F(ClockedTest, SlowPacesEveryItemThenEnds)
{
    WStream<int> source;
    for (int i = 1; i <= 5; ++i)
        source.add(i);
    auto paced = WStreamUtils::instance().slow(source, 15ms);
    Collected out;
    auto subscription = out.listenTo(paced);
    // Closing before the clock moves must not drop the items still waiting to be paced.
    source.close();
    // Enough for all five items, since five delays of 15 ms make 75.
    clock.advance(100ms);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.items, (QList<int> { 1, 2, 3, 4, 5 }));
    // Compares only the gaps between neighbours, so the arrival time of the first item is left
    // open.
    for (qsizetype i = 1; i < out.times.size(); ++i)
        EXPECT_EQ(out.times[i] - out.times[i - 1], 15);
    EXPECT_TRUE(out.error.isEmpty());
}

TEST_F(ClockedTest, SlowByStopsAtTheFirstItemThatFailsTheTest)
{
    WStream<int> source;
    int tested = 0;
    // The delay comes from the item itself: 1 ms for item 1 and 2 ms for item 2. Item 3 fails the
    // test and ends the stream.
    auto paced = WStreamUtils::instance().slowBy<int>(
        source,
        [&tested](const int& item) {
            ++tested;
            return item < 3;
        },
        [](const int& item) { return std::chrono::milliseconds(item); });
    for (int i = 1; i <= 5; ++i)
        source.add(i);
    // Nothing is read before someone listens.
    QCoreApplication::processEvents();
    EXPECT_EQ(tested, 0);

    Collected out;
    auto subscription = out.listenTo(paced);
    clock.advance(100ms);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.items, (QList<int> { 1, 2 }));
    // The failing item is read and tested but not delivered, so three tests go with two items; 4
    // and 5 are not tested.
    EXPECT_EQ(tested, 3);
    // The source is no longer read.
    source.add(6);
    QCoreApplication::processEvents();
    EXPECT_EQ(tested, 3);
}

TEST_F(ClockedTest, ASourceErrorIsPassedOnAndEndsTheStream)
{
    WStream<int> source;
    auto paced = WStreamUtils::instance().slow(source, 1ms);
    Collected out;
    auto subscription = out.listenTo(paced);
    source.add(1);
    source.add(2);
    source.addError(std::runtime_error("socket closed"));
    // The source itself would still carry this item, but the paced stream has ended with the error
    // and must not deliver it.
    source.add(3);
    clock.advance(100ms);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.items, (QList<int> { 1, 2 }));
    EXPECT_EQ(out.error, "socket closed");

    WStream<int> other;
    // A throwing test is treated like a source error: its message is passed on, then the stream
    // ends. The lambda needs its explicit bool because it has no return statement to deduce one
    // from.
    auto failing = WStreamUtils::instance().slowBy<int>(
        other, [](const int&) -> bool { throw std::runtime_error("test broke"); }, [](const int&) { return 1ms; });
    Collected failed;
    auto second = failed.listenTo(failing);
    other.add(1);
    clock.advance(100ms);
    ASSERT_TRUE(failed.done);
    EXPECT_TRUE(failed.items.isEmpty());
    EXPECT_EQ(failed.error, "test broke");
}

TEST_F(ClockedTest, CancellingTheListenerStopsReadingTheSource)
{
    WStream<int> source;
    int tested = 0;
    auto paced = WStreamUtils::instance().slowBy<int>(
        source,
        [&tested](const int&) {
            ++tested;
            return true;
        },
        [](const int&) { return 5ms; });
    Collected out;
    auto subscription = out.listenTo(paced);
    source.add(1);
    // Runs what is due now without letting time pass, so the first item arrives before its 5 ms
    // delay has gone by.
    clock.advance(0ms);
    ASSERT_EQ(out.items.size(), 1);
    subscription.cancel();
    source.add(2);
    source.add(3);
    clock.advance(40ms);
    EXPECT_EQ(out.items, QList<int> { 1 });
    // One more item may already have been taken from the source when the cancel comes, so a second
    // test is allowed, but its delivery is not.
    EXPECT_LE(tested, 2);
}

TEST(StreamUtils, SafeCloseAndCancelNeverFail)
{
    WStream<int> stream;
    auto subscription = stream.listen([](const int&) {});
    EXPECT_NO_THROW(awaitOrThrow(WStreamSubscriptionExtension::safeCancel(subscription)));
    // Repeated on a subscription that is already cancelled, which must be as quiet as the first
    // time.
    EXPECT_NO_THROW(awaitOrThrow(WStreamSubscriptionExtension::safeCancel(subscription)));
    EXPECT_FALSE(subscription.isActive());
    EXPECT_NO_THROW(awaitOrThrow(WStreamControllerExtension::safeClose(stream)));
    EXPECT_NO_THROW(awaitOrThrow(WStreamControllerExtension::safeClose(stream)));
    EXPECT_TRUE(stream.isClosed());

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The device form is tried on an open device, then on the same one closed, then on a null
    // pointer.
    EXPECT_NO_THROW(awaitOrThrow(WStreamSinkExtension::safeClose(&sink)));
    EXPECT_FALSE(sink.isOpen());
    EXPECT_NO_THROW(awaitOrThrow(WStreamSinkExtension::safeClose(&sink)));
    EXPECT_NO_THROW(awaitOrThrow(WStreamSinkExtension::safeClose(nullptr)));
}
