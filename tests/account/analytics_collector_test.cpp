// What leaves the machine for analytics: nothing without a collector; with one, the account
// events and a hash of the login id, never the id itself, and never a wait on the collector.
#include "account/account_services_impl.h"
#include "account/firebase/firebase_utils.h"
#include "kit/store/w_storage_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "platform/w_platform_services.h"
#include "shell/analytics/combine_tracker.h"
#include "shell/services/services.h"
#include "stand_in_server.h"
#include "support/stderr_capture.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using testsupport::await;
using testsupport::waitUntil;

namespace {

using Json = nlohmann::ordered_json;

// SetUp stores this id under the login_id preference. The tests look for its SHA-256 in the
// request bodies and check that the plain text turns up neither there nor in the log.
const QString kLoginId = QStringLiteral("zub.ann@example.org");

// The preferences, the platform services, FirebaseUtils and the service registry are process-wide,
// so they are reset both before and after a test. Otherwise one test's sink or login id would
// still be in force in the next.
class AnalyticsCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(deploymentDir.isValid());
        const QString dir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("collector");
        // The folder has a fixed place under the config location and outlives the process, so a
        // prefs.json from an earlier run has to go first.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The order matters: the storage is pointed at the new file, then loaded, and the login id
        // is in place before a test body reports anything.
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        await(WStorageUtils::init());
        await(WStorageUtils::putString(QStringLiteral("login_id"), kLoginId));
        WPlatformServices::reset();
        FirebaseUtils::instance().resetForTests();
        Services::resetForTests();
        Services::set<AccountServices>(std::make_shared<AccountServicesImpl>());
        // An empty 204 is the standing answer. A test lays server.script() over it, and after
        // clearScripts() this handler answers again, which the draining queue in the last test
        // relies on.
        server.setHandler(QStringLiteral("POST"), QStringLiteral("/collect"),
            [](const testserver::LoggedRequest&) { return testserver::Reply::raw("", "text/plain", 204); });
    }

    void TearDown() override
    {
        server.clearScripts();
        // A test that stops at a failed ASSERT can leave a request held, so it is let go here
        // before the services are reset.
        server.releaseHeld();
        Services::resetForTests();
        FirebaseUtils::instance().resetForTests();
        WPlatformServices::reset();
        WStorageUtils::resetForTests();
        // The variable names a file in deploymentDir, which is deleted with the fixture, so it
        // must not stay set for later tests.
        qunsetenv("OSTREL_DEPLOYMENT");
    }

    // The deployment, with the collector's address when given; the analytics platform started on it.
    void start(const std::optional<QString>& collector)
    {
        // No value leaves the key out, while an empty string writes the key with an empty value.
        // The two are separate cases for the reader of the deployment.
        Json deployment = Json::object();
        if (collector)
            deployment["analytics_collector_url"] = collector->toStdString();
        const QString path = QDir(deploymentDir.path()).filePath(QStringLiteral("deployment.json"));
        QFile file(path);
        // One test calls start() several times on the same path. Without Truncate a shorter
        // document would keep the tail of a longer one. A failed ASSERT here returns from start()
        // alone, and the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(deployment.dump()));
        file.close();
        // Set before initApp(), so that the start-up finds this deployment.
        qputenv("OSTREL_DEPLOYMENT", path.toUtf8());
        await(FirebaseUtils::instance().initApp());
    }

    // Every account report the app makes, none awaited beyond its own call.
    static void reportEverything()
    {
        // Of these five calls the tests expect a request from reportRegister() and reportLogin()
        // alone.
        await(CombineTracker::instance().init());
        await(CombineTracker::instance().setUser());
        await(CombineTracker::instance().reportRegister());
        await(CombineTracker::instance().reportLogin());
        await(CombineTracker::instance().clearUser());
    }

    // Counts the requests that reached the server whatever they were answered, so one answered
    // with a 500 is included.
    int collected() const { return server.count(QStringLiteral("/collect"), QStringLiteral("POST")); }

    testserver::StandInServer server;
    QTemporaryDir deploymentDir;
};

} // namespace

TEST_F(AnalyticsCollectorTest, WithoutAWebCollectorNoRequestLeaves)
{
    // The four cases are no key, an empty address, and two well-formed addresses whose scheme is
    // not a web one.
    for (const std::optional<QString>& collector : { std::optional<QString>(), std::optional<QString>(""),
             std::optional<QString>("file:///tmp/collect"), std::optional<QString>("ftp://127.0.0.1/collect") }) {
        SCOPED_TRACE(collector.value_or("none").toStdString());
        // Drops the sink of the previous case, so that each address is judged from a clean start.
        WPlatformServices::reset();
        start(collector);
        reportEverything();
        // A request that is not made gives no signal to wait for, so twenty turns of the event
        // loop give a queued one the chance to show up.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(std::dynamic_pointer_cast<WCollectorAnalyticsSink>(WPlatformServices::analyticsSink()), nullptr);
    }
}

TEST_F(AnalyticsCollectorTest, ACollectorGetsTheEventsWithAHashInPlaceOfTheLoginId)
{
    start(server.baseUrl() + QStringLiteral("/collect"));
    // A failing collector loses that event only.
    server.script(QStringLiteral("POST"), QStringLiteral("/collect"), testserver::Scripted::http(500).times(1));
    // Capturing starts before the first report, so whatever is logged about the failed one is in
    // the text searched below.
    testsupport::StderrCapture capture;
    reportEverything();
    await(CombineTracker::instance().reportLogin());
    // Register, login and the extra login make three. The first was answered with a 500 and is
    // still counted once, so a retry would show up as a fourth request.
    ASSERT_TRUE(waitUntil([&] { return collected() == 3; }));
    const QString log = capture.text();

    // The expected form is the SHA-256 of the id's UTF-8 bytes as 64 lower-case hex digits.
    const QString hashed
        = QString::fromLatin1(QCryptographicHash::hash(kLoginId.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QList<testserver::LoggedRequest> bodies = server.requests(QStringLiteral("/collect"), QStringLiteral("POST"));
    // Objects of an ordered_json compare in key order, so name, parameters and user_id must also
    // arrive in this sequence. The last entry was reported after clearUser() and is still expected
    // to carry the hash.
    const QList<Json> expected {
        Json { { "name", "xx_register" }, { "parameters", { { "registration_method", "apple" } } },
            { "user_id", hashed.toStdString() } },
        Json { { "name", "xx_login" }, { "parameters", { { "login_method", "apple" } } },
            { "user_id", hashed.toStdString() } },
        Json { { "name", "xx_login" }, { "parameters", { { "login_method", "apple" } } },
            { "user_id", hashed.toStdString() } },
    };
    for (int i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(bodies[i].json, expected[i]) << i;
        // Searches the raw bytes, so the id would be found in a field the comparison does not name
        // as well.
        EXPECT_FALSE(bodies[i].body.contains(kLoginId.toUtf8())) << i;
        EXPECT_EQ(bodies[i].header("content-type"), "application/json");
    }
    EXPECT_FALSE(log.contains(kLoginId)) << log.toStdString();
    // The other trackers sent nothing anywhere.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(AnalyticsCollectorTest, ASilentCollectorDelaysNothingAndQueuesABoundedNumberOfEvents)
{
    start(server.baseUrl() + QStringLiteral("/collect"));
    server.script(QStringLiteral("POST"), QStringLiteral("/collect"), testserver::Scripted::hold());
    const auto sink = std::dynamic_pointer_cast<WCollectorAnalyticsSink>(WPlatformServices::analyticsSink());
    ASSERT_NE(sink, nullptr);
    // Twenty more than fit: one report is in flight, kDefaultMaxQueued wait, and the remaining 19
    // are dropped.
    const int reports = WCollectorAnalyticsSink::kDefaultMaxQueued + 20;
    for (int i = 0; i < reports; ++i) {
        auto reported = testsupport::watch(CombineTracker::instance().reportLogin());
        // Complete on the spot: nothing waits for the collector.
        for (int turn = 0; turn < 3 && !reported->done; ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(reported->done) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(sink->queued(), WCollectorAnalyticsSink::kDefaultMaxQueued);
    EXPECT_EQ(sink->dropped(), reports - 1 - WCollectorAnalyticsSink::kDefaultMaxQueued);

    // Once the collector answers, the queue drains one request at a time.
    server.clearScripts();
    // Released after the scripts are cleared. In the other order the next queued request could be
    // held again and the queue would stand still.
    server.releaseHeld();
    // The held request and the queued ones arrive, and the dropped 19 are not sent later.
    ASSERT_TRUE(waitUntil([&] { return collected() == 1 + WCollectorAnalyticsSink::kDefaultMaxQueued; }));
    ASSERT_TRUE(waitUntil([&] { return sink->queued() == 0; }));
}
