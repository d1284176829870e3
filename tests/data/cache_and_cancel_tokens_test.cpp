/*
 * Runs the cache, the cancel token registry and the user defaults reader through their public
 * calls, with the test in control of time, work and replies. The cache tests replace the day clock
 * and finish work by hand, so expiry and overlap do not depend on real delays. The token tests
 * begin with the registry alone and then cancel a live request against a local server. The user
 * defaults tests play the host end of a message channel. Clock, identity and messenger are state
 * that outlives a single test, so each is put back after use.
 */
#include "data/cache/cache_utils.h"
#include "data/cache/cancel_token_utils.h"
#include "data/cache/user_defaults_utils.h"
#include "kit/kit_message_keys.h"

#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "kit/app_config.h"
#include "kit/net/w_request.h"
#include "kit/w_day_utils.h"

#include "stand_in_server.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QCborMap>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testsupport::awaitFailure;

// Rethrows the stored failure to turn it into text that a test can compare. A WException gives
// "type: message", so a cancelled request reads "error: " plus its text, while a standard
// exception gives just what().
QString messageOf(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(error);
    } catch (const WException& e) {
        return e.type + QStringLiteral(": ") + e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Work that finishes when the test says so.
template <typename T> struct ManualWork {
    Completer<T> done;
    // Counts calls to start(), so a test can prove that several callers shared one run.
    int started = 0;
    QCoro::Task<T> start()
    {
        // The count rises as soon as start() is called, but the returned task stays unfinished
        // until the test completes or fails done.
        ++started;
        return done.future();
    }
};

class Cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads the fixture's own now, so adding to now moves time for the cache. The
        // lambda holds this, which is why TearDown has to clear the clock before the fixture is
        // destroyed.
        WDayUtils::setClockForTesting([this] { return now; });
    }
    void TearDown() override { WDayUtils::setClockForTesting({}); }

    // Milliseconds: the tests add 3600 * 1000 to pass one hour.
    qint64 now = 1'700'000'000'000;
    CacheUtils<QString> cache;
};

} // namespace

TEST_F(Cache, KeepsAtMostAHundredEntriesAndEvictsTheFirstInserted)
{
    for (int i = 0; i < 100; ++i)
        cache.set(QString::number(i), QStringLiteral("v%1").arg(i));
    // Reading does not move an entry.
    EXPECT_EQ(cache.get(QStringLiteral("0")), "v0");
    // The hundred-and-first key pushes out "0", even though "0" was read just before: age is
    // counted from insertion, not from last use.
    cache.set(QStringLiteral("100"), QStringLiteral("v100"));
    EXPECT_EQ(cache.size(), 100);
    EXPECT_EQ(cache.get(QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("100")), "v100");

    // Storing a present key when full evicts the first inserted (another key) and keeps the place.
    cache.set(QStringLiteral("50"), QStringLiteral("new"));
    // The cache held "1" to "100", so writing "50" first evicted "1" and then overwrote "50" in
    // place. That leaves 99 entries, not 100.
    EXPECT_EQ(cache.get(QStringLiteral("1")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("50")), "new");
    EXPECT_EQ(cache.size(), 99);
    // "x" fills the free place and evicts nothing. "y" then finds 100 entries and evicts "2", now
    // the oldest. "50" survives with its new value.
    cache.set(QStringLiteral("x"), QStringLiteral("x"));
    cache.set(QStringLiteral("y"), QStringLiteral("y"));
    EXPECT_EQ(cache.get(QStringLiteral("2")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("50")), "new");
}

TEST_F(Cache, EntriesLiveAnHour)
{
    cache.set(QStringLiteral("k"), QStringLiteral("v"));
    // An entry exactly one hour old is still returned; one millisecond more and it is gone. After
    // that read it no longer counts in size(), and getAsync has nothing to offer either.
    now += 3600 * 1000;
    EXPECT_EQ(cache.get(QStringLiteral("k")), "v");
    now += 1;
    EXPECT_EQ(cache.get(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(cache.size(), 0);
    EXPECT_FALSE(cache.getAsync(QStringLiteral("k")).has_value());
}

TEST_F(Cache, CallersShareRunningWorkAndThenTheStoredValue)
{
    ManualWork<QString> work;
    EXPECT_FALSE(cache.getAsync(QStringLiteral("k")).has_value());
    QCoro::Task<QString> first = cache.setAsync(QStringLiteral("k"), work.start());
    // The work is still unfinished here, so the answer can only come from the pending entry. Both
    // tasks must then deliver the one result, with started still at 1.
    std::optional<QCoro::Task<QString>> second = cache.getAsync(QStringLiteral("k"));
    ASSERT_TRUE(second.has_value());
    work.done.complete(QStringLiteral("result"));
    EXPECT_EQ(testsupport::await(std::move(first)), "result");
    EXPECT_EQ(testsupport::await(std::move(*second)), "result");
    EXPECT_EQ(work.started, 1);

    EXPECT_EQ(cache.get(QStringLiteral("k")), "result");
    // With the work done, getAsync answers from the stored value, so callers need not care whether
    // the key is pending or stored.
    std::optional<QCoro::Task<QString>> later = cache.getAsync(QStringLiteral("k"));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(testsupport::await(std::move(*later)), "result");
}

TEST_F(Cache, AFailureReachesEveryWaiterAndIsNotStored)
{
    ManualWork<QString> work;
    QCoro::Task<QString> first = cache.setAsync(QStringLiteral("k"), work.start());
    std::optional<QCoro::Task<QString>> second = cache.getAsync(QStringLiteral("k"));
    // One error must end both tasks. Neither waiter may hang or receive a value.
    work.done.completeError(std::runtime_error("upload failed"));
    EXPECT_EQ(messageOf(awaitFailure(std::move(first))), "upload failed");
    EXPECT_EQ(messageOf(awaitFailure(std::move(*second))), "upload failed");
    // Empty means neither pending work nor a stored value, so the next caller is free to start
    // again.
    EXPECT_FALSE(cache.getAsync(QStringLiteral("k")).has_value());
}

TEST_F(Cache, TheFirstOfTwoOverlappingWorksClearsThePendingKey)
{
    ManualWork<QString> a;
    ManualWork<QString> b;
    QCoro::Task<QString> first = cache.setAsync(QStringLiteral("k"), a.start());
    // A second setAsync for a pending key does not join the first: both works run, and each task
    // gives its own work's result.
    QCoro::Task<QString> second = cache.setAsync(QStringLiteral("k"), b.start());
    a.done.complete(QStringLiteral("a"));
    EXPECT_EQ(testsupport::await(std::move(first)), "a");
    // The key's pending entry is gone though b still runs; the stored value answers.
    EXPECT_EQ(cache.get(QStringLiteral("k")), "a");
    // Moves past the hour so that the stored "a" expires. If b were still registered as pending,
    // getAsync would return a task here; the empty result shows that a's completion removed the
    // entry.
    now += 3601 * 1000;
    EXPECT_FALSE(cache.getAsync(QStringLiteral("k")).has_value());

    // A late finish still stores its value. It is readable although the clock has moved on,
    // because its hour starts when it is stored.
    b.done.complete(QStringLiteral("b"));
    EXPECT_EQ(testsupport::await(std::move(second)), "b");
    EXPECT_EQ(cache.get(QStringLiteral("k")), "b");
}

TEST_F(Cache, WorkOutlivingItsCacheStillAnswers)
{
    ManualWork<QString> work;
    QCoro::Task<QString> pending = [&] {
        // The cache is destroyed when the lambda returns, before the work completes. The task from
        // setAsync therefore must not depend on the cache object still existing.
        CacheUtils<QString> shortLived;
        return shortLived.setAsync(QStringLiteral("k"), work.start());
    }();
    work.done.complete(QStringLiteral("v"));
    EXPECT_EQ(testsupport::await(std::move(pending)), "v");
}

namespace {

struct Item {
    QString name;
};

class ItemCancelTokens : public CancelTokenUtils<Item> {
public:
    // Items are matched by this key alone, so two Item objects with the same name share one token:
    // name "a" gives "item_a".
    QString getKey(const Item& item) const override { return QStringLiteral("item_") + item.name; }
};

} // namespace

TEST(CancelTokens, RegistryOperations)
{
    ItemCancelTokens tokens;
    const Item a { QStringLiteral("a") };
    // An item that was never added has no token, and cancelling it does nothing.
    EXPECT_EQ(tokens.get(a), nullptr);
    tokens.cancel(a);

    const WCancelTokenPtr first = tokens.add(a);
    EXPECT_EQ(tokens.get(a), first);
    // Adding again replaces the registered token without cancelling the old one, so whoever holds
    // first is not stopped by a later cancel of the item.
    const WCancelTokenPtr second = tokens.add(a);
    EXPECT_EQ(tokens.get(a), second);
    tokens.cancel(a);
    EXPECT_TRUE(second->isCancelled());
    // The replaced token stays live and out of reach.
    EXPECT_FALSE(first->isCancelled());
    EXPECT_EQ(tokens.get(a), nullptr);

    const WCancelTokenPtr third = tokens.add(a);
    // remove only forgets the token, whereas cancel also marks it cancelled. Finished work can
    // thus be dropped without signalling its holder.
    tokens.remove(a);
    EXPECT_EQ(tokens.get(a), nullptr);
    EXPECT_FALSE(third->isCancelled());

    EXPECT_EQ(second->reason()->type, "error");
    EXPECT_EQ(second->reason()->message, wTr(Msg::commonCancelled));
}

TEST(CancelTokens, CancellingFailsTheItemsRequestWithTheSharedError)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    // The identity is shared by the whole process. It directs request() to the local server and is
    // reset at the end so that later tests do not inherit this address.
    AppConfig::Identity identity;
    identity.apiBase = server.baseUrl();
    AppConfig::setIdentity(identity);
    // The long delay keeps the reply away, so cancellation is what ends the call. The request path
    // gains the "/rest" prefix on its way to the server.
    server.script(QStringLiteral("/rest/zub_slow"), testserver::Scripted::delay(600000));

    ItemCancelTokens tokens;
    const Item item { QStringLiteral("n1") };
    WRequestArgs args;
    args.cancelToken = tokens.add(item);
    QCoro::Task<nlohmann::ordered_json> call = request(QStringLiteral("/zub_slow"), args);
    // Cancelled once the server holds the request.
    auto outcome = testsupport::watch(std::move(call));
    // Waiting for the server to count the request makes this a cancel in flight, not one before
    // sending.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/zub_slow")) == 1; }));
    tokens.cancel(item);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error);
    const std::exception_ptr error = std::make_exception_ptr(*outcome->error);
    EXPECT_EQ(messageOf(error), QStringLiteral("error: ") + wTr(Msg::commonCancelled));
    AppConfig::setIdentity({});
}

namespace {

class UserDefaults : public ::testing::Test {
protected:
    // The defaults object is a singleton that outlives the fixture, while messenger is a member of
    // it. Detaching here keeps the singleton from holding a pointer to a destroyed messenger.
    void TearDown() override { UserDefaultsUtils::instance().setMessenger(nullptr); }

    engine::LocalMessenger messenger;
    UserDefaultsUtils& defaults = UserDefaultsUtils::instance();
};

} // namespace

TEST_F(UserDefaults, NobodyAnsweringGivesNone)
{
    // Two ways of having no answer give the same empty result: first no messenger at all, then a
    // messenger whose host side has no handler.
    EXPECT_EQ(testsupport::await(defaults.get(QStringLiteral("g"), QStringLiteral("k"))), std::nullopt);
    defaults.setMessenger(&messenger.appSide());
    EXPECT_EQ(testsupport::await(defaults.getWithDefaultGroup()), std::nullopt);
}

TEST_F(UserDefaults, TheHostAnswersTextNoneOrAnError)
{
    defaults.setMessenger(&messenger.appSide());
    // The channel name is what brings the app side's calls to this handler, so it must match the
    // name the defaults reader uses.
    const engine::MethodChannel host(&messenger.hostSide(), QStringLiteral("w_user_defaults_utils"));
    QCborMap received;
    host.setMethodCallHandler([&](const engine::MethodCall& call, const engine::MethodResult& result) {
        // Keeps the arguments of the latest call, so the test can check which group was sent as
        // well as what came back.
        received = call.arguments.toMap();
        const QString key = call.arguments.toMap().value(QStringLiteral("key")).toString();
        // This is the key that getWithDefaultGroup() asks for. A success without a value, in the
        // last branch, reaches the caller as an empty optional.
        if (key == QLatin1String("wShareKey"))
            result.success(QStringLiteral("{\"files\":[]}"));
        else if (key == QLatin1String("broken"))
            result.error(QStringLiteral("defaults"), QStringLiteral("group unavailable"));
        else
            result.success();
    });

    EXPECT_EQ(testsupport::await(defaults.getWithDefaultGroup()), "{\"files\":[]}");
    EXPECT_EQ(received.value(QStringLiteral("group")).toString(), UserDefaultsUtils::defaultGroup());
    EXPECT_EQ(testsupport::await(defaults.get(QStringLiteral("group.x"), QStringLiteral("absent"))), std::nullopt);
    EXPECT_EQ(received.value(QStringLiteral("group")).toString(), "group.x");

    // A host error becomes a failed task, not an empty result. The host's message is kept behind a
    // fixed prefix, and its code "defaults" does not appear in the text.
    const std::exception_ptr error = awaitFailure(defaults.get(QStringLiteral("g"), QStringLiteral("broken")));
    EXPECT_EQ(messageOf(error), "error: failed to get user defaults: group unavailable");
}
