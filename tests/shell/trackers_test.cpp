/*
 * Tests the analytics trackers reached through CombineTracker, and the attribution report of
 * AdUtils, with a recording tracker in the Firebase place. The fixture gives every test an emptied
 * preferences file, account services that hand out the recorder, and freshly reset tracker
 * singletons. Cases call either the facade or one tracker, then check the far end: the recorder's
 * lists and counters, the stored maps or the text on stderr. Slow work is held by a manual clock
 * or a completer, so no test depends on real time.
 */
#include "kit/async/completer.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_keys.h"
#include "shell/analytics/ad_utils.h"
#include "shell/analytics/appsflyer_sdk_utils.h"
#include "shell/analytics/combine_tracker.h"
#include "shell/analytics/facebook_sdk_utils.h"
#include "shell/services/account_services.h"
#include "shell/services/services.h"
#include "support/manual_clock.h"
#include "support/services/bare_services.h"
#include "support/stderr_capture.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QStandardPaths>
#include <QWidget>

using testsupport::await;
using testsupport::waitUntil;

namespace {

using Json = nlohmann::ordered_json;

// Stands where the account subsystem's Firebase tracker goes: records what reaches it, and can
// fail, or take its time over each state write (longer for earlier writes when asked).
class RecordingTracker : public ITracker {
public:
    TrackerProvider provider() const override { return TrackerProvider::firebase; }
    QString storageKey() const override { return QStringLiteral("fk_recording"); }
    QCoro::Task<void> logEvent(QString name, Json parameters, std::optional<double>) override
    {
        // Thrown before the event is appended, so a failed call leaves no record.
        if (fail)
            throw WException(QStringLiteral("error"), QStringLiteral("sink down"));
        events.append({ name, parameters });
        co_return;
    }
    // Not a coroutine itself: it counts the call at once and hands back the base class's task, so
    // the real loading of the state still runs.
    QCoro::Task<void> init() override
    {
        ++inits;
        return ITracker::init();
    }
    QCoro::Task<void> setUser() override
    {
        ++users;
        co_return;
    }
    // Each call takes its delay from the front of the list before it first suspends, so delays
    // match writes in the order the writes start. An empty list means no wait. The storing itself
    // is left to the base class.
    QCoro::Task<void> writeState(QString text) override
    {
        const qint64 wait = writeDelays.isEmpty() ? 0 : writeDelays.takeFirst();
        if (wait > 0)
            co_await WUiClock::instance().delay(wait);
        co_await ITracker::writeState(text);
    }

    QList<std::pair<QString, Json>> events;
    int inits = 0;
    int users = 0;
    bool fail = false;
    // Milliseconds to wait, one entry per coming write, used up from the front.
    QList<qint64> writeDelays;
};

// Shares ownership of the recorder with the test, which can therefore read what arrived through
// the services.
class TrackedAccount : public testsupport::BareAccountServices {
public:
    explicit TrackedAccount(std::shared_ptr<RecordingTracker> tracker)
        : m_tracker(std::move(tracker))
    { }
    std::shared_ptr<ITracker> firebaseTracker() override { return m_tracker; }

private:
    std::shared_ptr<RecordingTracker> m_tracker;
};

class TrackersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString dir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("trackers");
        // Whatever an earlier test or run stored must go before init, or a leftover login id or
        // tracker state would change the starting state.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        await(WStorageUtils::init());
        Services::resetForTests();
        // Has to follow the reset, which drops registered services; without this entry the facade
        // has no third tracker.
        Services::set<AccountServices>(std::make_shared<TrackedAccount>(firebase));
        resetTrackers();
        // Holders are found above the mounted navigator, as under the app root.
        WKeys::instance().navigatorKey.mount(&root);
    }

    void TearDown() override
    {
        // The keys let go of the user holder before it is deleted, so no lookup can reach a dead
        // one.
        WKeys::instance().resetForTests();
        delete users;
        Services::resetForTests();
        // Reports set by a test capture its locals by reference, so none may stay installed for a
        // later test.
        AdUtils::setReportForTests({});
        resetTrackers();
        WStorageUtils::resetForTests();
    }

    // Both trackers are process-wide singletons and would otherwise carry their state from one
    // test or case into the next.
    static void resetTrackers()
    {
        FacebookSdkUtils::instance()->resetForTests();
        AppsflyerSdkUtils::instance()->resetForTests();
    }

    // `loginId` signed in from the device "dev1", or no user holder at all.
    void mountUser(const std::optional<QString>& loginId)
    {
        // Resetting drops the navigator as well as the old holder, so the navigator is mounted
        // again even when no user follows.
        WKeys::instance().resetForTests();
        WKeys::instance().navigatorKey.mount(&root);
        delete users;
        // Keeps the delete in TearDown harmless when no new holder is made.
        users = nullptr;
        if (!loginId)
            return;
        users = new WUserProvider;
        users->setUser(
            WUser::fromJson(Json { { "id", 7 }, { "login_id", loginId->toStdString() }, { "device_code", "dev1" } }));
        WKeys::instance().mount(users);
    }

    std::shared_ptr<RecordingTracker> firebase = std::make_shared<RecordingTracker>();
    WUserProvider* users = nullptr;
    QWidget root;
};

} // namespace

TEST_F(TrackersTest, TheStateStartsFromTheLoginIdAndOnlyAStoredObjectReplacesIt)
{
    // The stored text is written raw under all three tracker keys, and one expected state holds
    // for all three trackers.
    struct Case {
        const char* name;
        std::optional<QString> loginId;
        std::optional<QString> stored;
        Json expected;
    };
    // Without a usable stored object the login id alone decides the flag: a missing or empty one
    // gives true, any other text false. For example, "[1, 2]" is valid JSON but no object, so with
    // "zub.ann" signed in the result is still false.
    const Json first { { "isFirstLaunch", true } };
    const Json known { { "isFirstLaunch", false } };
    const std::vector<Case> cases {
        { "nothing stored", std::nullopt, std::nullopt, first },
        { "signed in", QString("zub.ann"), std::nullopt, known },
        { "empty login id", QString(""), std::nullopt, first },
        { "not JSON", std::nullopt, QString("{isFirstLaunch"), first },
        { "a list", QString("zub.ann"), QString("[1, 2]"), known },
        { "a text", std::nullopt, QString("\"false\""), first },
        { "empty text", std::nullopt, QString(""), first },
        { "a stored map", std::nullopt, QString(R"({"isFirstLaunch": false, "seen": 3})"),
            Json { { "isFirstLaunch", false }, { "seen", 3 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Login id and tracker keys of the previous case must not leak into one that leaves them
        // unset.
        await(WStorageUtils::clear());
        if (c.loginId)
            await(WStorageUtils::putString(QStringLiteral("login_id"), *c.loginId));
        if (c.stored) {
            for (const char* key : { "fk_facebook", "fk_af", "fk_recording" })
                await(WStorageUtils::putString(QString::fromLatin1(key), *c.stored));
        }
        resetTrackers();
        // The singletons are reset, but the recorder is replaced, and so the account services must
        // be too: the old ones still hold the old recorder.
        firebase = std::make_shared<RecordingTracker>();
        Services::set<AccountServices>(std::make_shared<TrackedAccount>(firebase));
        // Through the facade: every tracker reads its own key.
        await(CombineTracker::instance().init());
        EXPECT_EQ(FacebookSdkUtils::instance()->state(), c.expected);
        EXPECT_EQ(AppsflyerSdkUtils::instance()->state(), c.expected);
        EXPECT_EQ(firebase->state(), c.expected);
        EXPECT_EQ(firebase->inits, 1);
    }
}

TEST_F(TrackersTest, AccountEventsNameTheSignInMethodAndAFailingTrackerStopsNoOther)
{
    struct Case {
        const char* name;
        std::optional<QString> loginId;
        const char* method;
    };
    // The guest's login id carries the device code dev1 in capitals and must still count as
    // "skip". An ordinary account, and no holder at all, both give "apple".
    const std::vector<Case> cases {
        { "no user holder", std::nullopt, "apple" },
        { "a guest made from this device", QString("zub.DEV1.guest"), "skip" },
        { "an account", QString("zub.ann@example.org"), "apple" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mountUser(c.loginId);
        // One recorder serves all cases here, and the comparison below is against its whole list.
        firebase->events.clear();
        // The Facebook tracker has no client and fails first; the rest still run.
        testsupport::StderrCapture capture;
        await(CombineTracker::instance().reportRegister());
        await(CombineTracker::instance().reportLogin());
        const QString log = capture.text();
        const std::string method = c.method;
        // Comparing the full list also proves the order and that neither event arrived twice.
        EXPECT_EQ(firebase->events,
            (QList<std::pair<QString, Json>> { { "xx_register", Json { { "registration_method", method } } },
                { "xx_login", Json { { "login_method", method } } } }));
        EXPECT_TRUE(log.contains("[facebook]: reportRegister error: ")) << log.toStdString();
        EXPECT_TRUE(log.contains("[facebook]: reportLogin error: ")) << log.toStdString();
    }

    // AppsFlyer's own events carry the stored login id and the device code, and go nowhere.
    await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.ann@example.org")));
    // Device data can be absent; the device_code key is then still expected, holding null.
    const auto& device = WDeviceUtils::deviceData();
    EXPECT_EQ(AppsflyerSdkUtils::accountParameters(),
        (Json { { "uid", "zub.ann@example.org" },
            { "device_code", device ? Json(device->deviceCode.toStdString()) : Json(nullptr) } }));

    // A failing last tracker: the facade still completes, every time.
    firebase->fail = true;
    // Watched rather than awaited, so that an escaping exception shows up as a recorded failure.
    auto reported = testsupport::watch(CombineTracker::instance().reportLogin());
    ASSERT_TRUE(waitUntil([&] { return reported->done; }));
    EXPECT_FALSE(reported->failure);
    // The fail flag affects logEvent alone. Two equal calls must both arrive, so the facade may
    // not drop the repeat.
    await(CombineTracker::instance().setUser());
    await(CombineTracker::instance().setUser());
    EXPECT_EQ(firebase->users, 2);
}

TEST_F(TrackersTest, WithoutTheAccountSubsystemOnlyTheTwoClientlessTrackersAreAsked)
{
    // Takes away the account services that SetUp registered.
    Services::resetForTests();
    const QList<std::shared_ptr<ITracker>> trackers = CombineTracker::trackers();
    ASSERT_EQ(trackers.size(), 2);
    EXPECT_EQ(trackers[0]->provider(), TrackerProvider::facebook);
    EXPECT_EQ(trackers[1]->provider(), TrackerProvider::appsflyer);
    auto reported = testsupport::watch(CombineTracker::instance().reportRegister());
    ASSERT_TRUE(waitUntil([&] { return reported->done; }));
    EXPECT_FALSE(reported->failure);
}

TEST_F(TrackersTest, StateWritesLandInCallOrderEvenWhenAnEarlierOneIsSlower)
{
    // Must exist before the writes start, so that their delays wait for advance() and not for real
    // time.
    testsupport::ManualClock clock;
    // With nothing stored and no login id the state starts as isFirstLaunch true, which is why
    // that entry leads both maps below.
    await(firebase->init());
    // The first write takes 100 ms, the second none: queued, the second still lands last.
    firebase->writeDelays = { 100, 0 };
    auto first = testsupport::watch(firebase->setData(QStringLiteral("a"), 1));
    auto second = testsupport::watch(firebase->setData(QStringLiteral("b"), 2));
    // Gives the second write several turns of the event loop in which it could wrongly overtake
    // the first.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(second->done);
    // Ends the first delay, after which the second write can follow. Had they run side by side,
    // the older text could have landed last and left "b" out of storage.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("fk_recording")),
        (Json { { "isFirstLaunch", true }, { "a", 1 }, { "b", 2 } }));
    EXPECT_EQ(firebase->state(), (Json { { "isFirstLaunch", true }, { "a", 1 }, { "b", 2 } }));
}

TEST_F(TrackersTest, OverlappingAttributionReportsRunOnceAndALaterCallRunsAgain)
{
    int runs = 0;
    Completer<void> release;
    AdUtils::setReportForTests([&]() -> QCoro::Task<void> {
        ++runs;
        co_await release.future();
    });
    auto first = testsupport::watch(AdUtils::sendIOsAttributionToBackend());
    auto second = testsupport::watch(AdUtils::sendIOsAttributionToBackend());
    // The second call ends while the first is still held by the completer: it returns early
    // instead of waiting for the running report.
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(AdUtils::isRunning());
    release.complete();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_FALSE(AdUtils::isRunning());

    // A failing report is swallowed and clears the mark.
    AdUtils::setReportForTests([&]() -> QCoro::Task<void> {
        ++runs;
        throw WException(QStringLiteral("error"), QStringLiteral("no attribution"));
        // Never reached, but it makes the lambda a coroutine, so the exception ends up in the task
        // instead of leaving the call directly.
        co_return;
    });
    await(AdUtils::sendIOsAttributionToBackend());
    // One run from the overlapping pair and one from this call.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(AdUtils::isRunning());
}
