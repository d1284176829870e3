/*
 * Runs the whole start of the app inside a plain host widget, with a local server for the API and
 * a preferences file of its own. Most tests go through startApp(), which awaits AppStart::main and
 * returns the root built in the host; others call the error handler or build App directly. They
 * cover preparation that fails, routing, error reports, the theme, trackers and the first-launch
 * record. Much of the state is process-wide, such as registries, holders, services and factories,
 * so tests that repeat a start delete the host's children and reset WKeys in between.
 */
#include "shell/analytics/i_tracker.h"
#include "shell/analytics/w_skan.h"
#include "shell/services/account_services.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "shell/startup/app_view.h"
#include "shell/startup/connectivity.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/root_pages.h"
#include "shell/startup/settings_provider.h"
#include "shell/startup/start_steps.h"
#include "support/services/bare_services.h"

#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "kit/app_config.h"
#include "kit/async/completer.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_exception.h"
#include "kit/w_keys.h"
#include "stand_in_server.h"
#include "support/snapshot.h"
#include "support/stderr_capture.h"
#include "support/wait.h"
#include "platform/w_share_panel.h"
#include "platform/w_share_sheet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

using testsupport::waitUntil;

namespace {

// Serves as a counter. The lazy holder test registers a QTimer factory that raises built itself,
// so no object of this class is needed there.
class LazyTestHolder : public QObject {
public:
    static inline int built = 0;
    LazyTestHolder() { ++built; }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Set once the server is running and before the settings are loaded, so the identity built
        // from them can take up the local address.
        qputenv("OSTREL_API_BASE", m_server.baseUrl().toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        App::setTimingsForTests({ 10, 10 });
        AppStart::resetForTests();
        m_prefsDir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("startup");
        // Emptied and made again for each test, so that no stored value carries over. The path is
        // kept because the restart test opens the same file a second time.
        QDir(m_prefsDir).removeRecursively();
        QDir().mkpath(m_prefsDir);
        WStorageUtils::resetForTests(QDir(m_prefsDir).filePath(QStringLiteral("prefs.json")));
        m_host.setLayout(new QVBoxLayout);
        m_host.resize(1280, 800);
    }

    void TearDown() override
    {
        // Direct children only: deleting one also deletes its descendants, and a recursive list
        // would then hold dangling pointers. The list is a copy, so the deletions do not disturb
        // the loop.
        for (QWidget* child : m_host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        WKeys::instance().resetForTests();
        qunsetenv("OSTREL_API_BASE");
    }

    // Blocks until start-up has finished. The result is null if no root was built, which is why
    // callers assert on it before using it.
    AppRoot* startApp()
    {
        testsupport::await(AppStart::main(QPointer<QWidget>(&m_host)));
        return m_host.findChild<AppRoot*>();
    }

    testserver::StandInServer m_server;
    QWidget m_host;
    QString m_prefsDir;
};

} // namespace

TEST_F(StartupTest, FailingStoresAndAnUnopenableDatabaseStillShowTheRoot)
{
    // An unreadable notebook store, and a database file that is not a database.
    const StartSteps saved = StartSteps::instance();
    // Takes the place of the real notebook step. The lambda contains no co_ keyword, so it is an
    // ordinary function that throws as it is called, before any task exists. Start-up has to
    // survive that as well as a task that fails.
    StartSteps::instance().add({ PrepareStep::notebookList, StartPhase::readStores, {},
        []() -> QCoro::Task<void> { throw WException(QStringLiteral("error"), QStringLiteral("unreadable store")); } });
    const QString dbFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(".w_zub.db");
    QDir().mkpath(QFileInfo(dbFile).path());
    {
        // The inner scope closes the file, which flushes its bytes before start-up tries to open
        // it as a database.
        QFile junk(dbFile);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
    }

    testsupport::StderrCapture capture;
    AppRoot* root = startApp();
    const QString log = capture.text();
    // Put back before the first assertion: a failed ASSERT returns from the test at once and would
    // leave the throwing step registered for the next one.
    StartSteps::instance() = saved;
    QFile::remove(dbFile);

    ASSERT_NE(root, nullptr);
    // On failure the last 3000 characters of the captured output are printed.
    EXPECT_TRUE(log.contains(QStringLiteral("failed to init db: "))) << log.right(3000).toStdString();
    EXPECT_NE(root->findChild<App*>(), nullptr);
    // The kit's holders exist once the root is built.
    EXPECT_NE(SettingsProvider::find(), nullptr);
    EXPECT_NE(WConfigProvider::find(), nullptr);
    EXPECT_NE(WUserProvider::find(), nullptr);
    // The configuration is fetched once the root view runs.
    EXPECT_TRUE(waitUntil([&] { return m_server.count(QStringLiteral("/rest/config"), QStringLiteral("GET")) == 1; }));
}

TEST_F(StartupTest, LazyHoldersAreBuiltOnFirstLookup)
{
    // Registered before the start, so that start-up meets the factory and has to leave it alone.
    // Each build raises the counter by one.
    RootHolders::instance().setLazy<QTimer>([] {
        ++LazyTestHolder::built;
        return new QTimer();
    });
    LazyTestHolder::built = 0;
    AppRoot* root = startApp();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(LazyTestHolder::built, 0);
    QTimer* first = WKeys::find<QTimer>();
    EXPECT_NE(first, nullptr);
    // The second lookup must hand back the same timer; a counter of 1 confirms that no other was
    // built.
    EXPECT_EQ(WKeys::find<QTimer>(), first);
    EXPECT_EQ(LazyTestHolder::built, 1);
    // The factory gives the timer no parent, so the test deletes it, and then withdraws the
    // registration, which would otherwise outlast the test.
    delete first;
    RootHolders::instance().remove<QTimer>();
}

TEST_F(StartupTest, ThePrepareStepsRunPhaseByPhaseEachAfterThoseItNames)
{
    const StartSteps saved = StartSteps::instance();
    QList<PrepareStep> ran;
    // Makes a step body that records its id. The list is captured by reference, so these steps
    // have to be out of the registry before the test returns.
    const auto logging = [&ran](PrepareStep id) {
        return [&ran, id]() -> QCoro::Task<void> {
            ran.append(id);
            co_return;
        };
    };
    // Registered against their order; a failing step does not stop the ones after it.
    StartSteps& steps = StartSteps::instance();
    // Replaces the database step already registered, so the recording body runs in its place.
    steps.add({ PrepareStep::database, StartPhase::openDatabase, {}, logging(PrepareStep::database) });
    steps.add(
        { PrepareStep::latestNotes, StartPhase::readStores, { PrepareStep::sourceList }, [&ran]() -> QCoro::Task<void> {
             ran.append(PrepareStep::latestNotes);
             throw WException(QStringLiteral("error"), QStringLiteral("unreadable cache"));
             // Never reached, but it makes the lambda a coroutine: the exception ends up in the
             // task and surfaces when the task is awaited, not when the lambda is called.
             co_return;
         } });
    steps.add({ PrepareStep::sourceList, StartPhase::readStores, { PrepareStep::notebookList },
        logging(PrepareStep::sourceList) });
    steps.add({ PrepareStep::notebookList, StartPhase::readStores, {}, logging(PrepareStep::notebookList) });

    AppRoot* root = startApp();
    StartSteps::instance() = saved;
    ASSERT_NE(root, nullptr);
    // notebookList names nothing and goes first, sourceList waits for it, and latestNotes waits
    // for sourceList. The database step was registered first but belongs to the later phase. Its
    // presence at the end shows that the failure of latestNotes stopped nothing.
    EXPECT_EQ(ran,
        (QList<PrepareStep> {
            PrepareStep::notebookList, PrepareStep::sourceList, PrepareStep::latestNotes, PrepareStep::database }));
}

TEST_F(StartupTest, TheRootRoutesOnTheStoredLoginId)
{
    // Plain widgets with an object name replace the real pages, so the test can tell by name which
    // one was built.
    RootPages::setHomeFactory([](QWidget* parent, bool) {
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("TestHome"));
        return page;
    });
    RootPages::setLoginFactory([](QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("TestLogin"));
        return page;
    });
    struct Case {
        std::optional<QString> loginId;
        const char* page;
    };
    // No stored id and an empty one must both lead to the login page; only the third case has an
    // id with content.
    for (const Case& c : { Case { std::nullopt, "TestLogin" }, Case { QString(), "TestLogin" },
             Case { QStringLiteral("zub.abc"), "TestHome" } }) {
        testsupport::await(WStorageUtils::init());
        if (c.loginId)
            testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), *c.loginId));
        else
            testsupport::await(WStorageUtils::remove(QStringLiteral("login_id")));
        // The view is built directly, without the rest of start-up, and reads the id stored just
        // above. It is deleted before the next case changes that id.
        auto* view = new App(&m_host);
        EXPECT_NE(view->findChild<QWidget*>(QString::fromLatin1(c.page)), nullptr) << c.page;
        delete view;
    }
    // The factories are static and would otherwise serve the test pages to later tests.
    RootPages::setHomeFactory({});
    RootPages::setLoginFactory({});
}

TEST_F(StartupTest, TheSameUncaughtErrorIsReportedOnceWithItsStackCut)
{
    testsupport::await(WStorageUtils::init());
    // Longer than the 1000 characters a report may carry, so the cut is visible in the size
    // checked below.
    const QString stack = QString(1500, QLatin1Char('s'));
    AppStart::handleError(QStringLiteral("boom"), stack);
    AppStart::handleError(QStringLiteral("boom"), stack);
    // A different error, sent last. Once two reports have arrived, a repeated "boom" would show up
    // as a third, and the event round after the wait gives it a chance to do so.
    AppStart::handleError(QStringLiteral("other"), QStringLiteral("short"));
    ASSERT_TRUE(waitUntil([&] { return m_server.count(QStringLiteral("/rest/client_error"), QStringLiteral("POST")) >= 2; }));
    QCoreApplication::processEvents();
    const auto reports = m_server.requests(QStringLiteral("/rest/client_error"), QStringLiteral("POST"));
    ASSERT_EQ(reports.size(), 2);
    const auto& body = reports.first().json;
    EXPECT_EQ(body["type"], "unhandled_exception");
    EXPECT_EQ(body["details"], "boom");
    EXPECT_EQ(body["stack"].get<std::string>().size(), 1000u);
    EXPECT_TRUE(body.contains("login_id"));
    EXPECT_TRUE(body.contains("device_code"));
}

TEST_F(StartupTest, NoiseSignaturesMatchOnlyWhenEveryFragmentIsPresent)
{
    testsupport::await(WStorageUtils::init());
    // One signature made of two fragments. The first stack below holds both and is dropped; the
    // second holds only frameA and is reported.
    AppStart::noiseSignatures().append({ QStringLiteral("frameA"), QStringLiteral("frameB") });
    AppStart::handleError(QStringLiteral("noise"), QStringLiteral("at frameA\nat frameB"));
    AppStart::handleError(QStringLiteral("partial"), QStringLiteral("at frameA only"));
    // The list is process-wide and must not filter errors in later tests. It is emptied right
    // after the calls, so the matching has to happen within handleError.
    AppStart::noiseSignatures().clear();
    ASSERT_TRUE(waitUntil([&] { return m_server.count(QStringLiteral("/rest/client_error"), QStringLiteral("POST")) >= 1; }));
    QCoreApplication::processEvents();
    const auto reports = m_server.requests(QStringLiteral("/rest/client_error"), QStringLiteral("POST"));
    // The noise error was raised first, so its report would be expected here beside the other one
    // had it not been filtered.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().json["details"], "partial");
}

TEST_F(StartupTest, ADarkThemeModeSurvivesARestart)
{
    AppRoot* root = startApp();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(WThemeModeSwitcher::find(), nullptr);
    WThemeModeSwitcher::find()->setMode(WThemeMode::dark);
    testsupport::writeSnapshot(&m_host, QStringLiteral("shell_root_dark"));
    // Saving runs on after setMode returns. Reading the file again before the value is stored
    // would bring back the old mode.
    ASSERT_TRUE(waitUntil([] { return WStorageUtils::getString(QStringLiteral("theme_mode")) == QStringLiteral("dark"); }));
    // Takes down the first root, so that the second start builds its own in an empty host.
    delete m_host.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);

    // A new process: preferences read again from disk.
    WStorageUtils::resetForTests(QDir(m_prefsDir).filePath(QStringLiteral("prefs.json")));
    root = startApp();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(WThemeModeSwitcher::find()->mode(), WThemeMode::dark);
    EXPECT_EQ(WThemeModeSwitcher::fromId(QStringLiteral("auto")), WThemeMode::system);
}

// The share panel opens over the whole window, outside the themed root: its text must still read
// in the theme in force, whichever mode the window was set up in.
TEST_F(StartupTest, TheWindowWideSharePanelReadsInEitherThemeMode)
{
    AppRoot* root = startApp();
    ASSERT_NE(root, nullptr);
    m_host.show();
    for (const WThemeMode mode : { WThemeMode::light, WThemeMode::dark }) {
        SCOPED_TRACE(mode == WThemeMode::dark ? "dark" : "light");
        WThemeModeSwitcher::find()->setMode(mode);
        WInWindowShareSheet sheet;
        // The task runs until it waits for the user, so the panel exists when the call returns. It
        // is kept and awaited at the end; awaiting it here would block, since nothing would
        // dismiss the panel.
        QCoro::Task<WShareResult> sharing = sheet.share(
            WShareRequest { .text = QStringLiteral("A notebook's text"), .subject = QStringLiteral("Notebook"), .window = root });
        // Looked up from the host, because the panel covers the window and is not inside the root.
        auto* panel = m_host.findChild<WSharePanel*>();
        ASSERT_NE(panel, nullptr);
        auto* summary = panel->findChild<QLabel*>(QStringLiteral("summary"));
        ASSERT_NE(summary, nullptr);
        const QColor text = summary->palette().color(QPalette::WindowText);
        const QColor card = panel->palette().color(QPalette::Window);
        EXPECT_EQ(text, myColorTheme().text.toQColor());
        EXPECT_EQ(card, myTheme().themeData().scaffoldBackgroundColor.toQColor());
        // Lightness runs from 0 to 255, so a gap above 128 means more than half the scale. Text at
        // 20 on a card at 250 passes with 230; text left over from the other mode would come close
        // to the card and fail.
        EXPECT_GT(std::abs(text.lightness() - card.lightness()), 128);
        const QImage shot = testsupport::writeSnapshot(&m_host,
            mode == WThemeMode::dark ? QStringLiteral("shell_share_panel_dark") : QStringLiteral("shell_share_panel_light"));
        EXPECT_FALSE(shot.isNull());
        panel->dismiss();
        EXPECT_EQ(testsupport::await(std::move(sharing)).status, WShareStatus::dismissed);
    }
}

TEST_F(StartupTest, OnlyAFailedConfigurationFetchWatchesForTheNetworksReturn)
{
    // Sources of reachability the app made, and the last one, to report with.
    struct Reachability {
        int made = 0;
        // The app owns the source through the unique_ptr the factory returns. This pointer turns
        // null when the source is destroyed, so it cannot be used after that.
        QPointer<ConnectivitySource> last;
    };
    // Shared with the factory, which keeps the record alive for as long as it is installed.
    auto reachability = std::make_shared<Reachability>();
    ConnectivitySource::setFactoryForTests([reachability] {
        auto source = std::make_unique<ConnectivitySource>();
        ++reachability->made;
        reachability->last = source.get();
        return source;
    });
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& c : { Case { "fetched", false }, Case { "failed", true } }) {
        SCOPED_TRACE(c.name);
        // Each case begins without the previous app, its holders or its requests, and the count of
        // sources starts again at zero.
        for (QWidget* child : m_host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        WKeys::instance().resetForTests();
        m_server.reset();
        reachability->made = 0;
        testsupport::await(WStorageUtils::init());
        // Without a stored record this counts as a first launch, and its reappearance serves below
        // as the sign that start-up has got past the decision.
        testsupport::await(WStorageUtils::remove(QStringLiteral("s_first_launch")));
        if (c.fails)
            m_server.script(QStringLiteral("GET"), QStringLiteral("/rest/config"), testserver::Scripted::http(500));
        startApp();
        // The first-launch record follows the watch's decision.
        ASSERT_TRUE(waitUntil([&] { return WStorageUtils::getBool(QStringLiteral("s_first_launch")).has_value(); }));
        EXPECT_EQ(reachability->made, c.fails ? 1 : 0);
        if (c.fails) {
            // The network returns: the configuration is asked for again.
            const int asked = m_server.count(QStringLiteral("/rest/config"), QStringLiteral("GET"));
            ASSERT_TRUE(reachability->last);
            // Plays the return of the network. The requests were counted just before, so any rise
            // afterwards comes from the new attempt and not from the failed one.
            emit reachability->last->changed(true);
            EXPECT_TRUE(waitUntil(
                [&] { return m_server.count(QStringLiteral("/rest/config"), QStringLiteral("GET")) > asked; }));
        }
    }
    ConnectivitySource::setFactoryForTests({});
}

namespace {

// Where the account subsystem's Firebase tracker goes: its start can be held, and it counts the
// tracker user being set.
class StartTracker : public ITracker {
public:
    TrackerProvider provider() const override { return TrackerProvider::firebase; }
    QString storageKey() const override { return QStringLiteral("fk_start"); }
    QCoro::Task<void> logEvent(QString, nlohmann::ordered_json, std::optional<double>) override { co_return; }
    QCoro::Task<void> init() override
    {
        // Counted before the wait, so the test can see that init was entered while it is still
        // held.
        ++inits;
        // Suspends here until the test completes started, which stands in for a tracker that is
        // slow to start.
        co_await started.future();
    }
    QCoro::Task<void> setUser() override
    {
        ++users;
        co_return;
    }
    Completer<void> started;
    int inits = 0;
    int users = 0;
};

class StartAccount : public testsupport::BareAccountServices {
public:
    explicit StartAccount(std::shared_ptr<StartTracker> tracker)
        : m_tracker(std::move(tracker))
    { }
    std::shared_ptr<ITracker> firebaseTracker() override { return m_tracker; }

private:
    // Shared with the test, which reads the counters and completes the start from its own copy.
    std::shared_ptr<StartTracker> m_tracker;
};

} // namespace

TEST_F(StartupTest, TrackersStartWithoutHoldingStartUpAndTheUserIsSetAfterTheNextFrame)
{
    // Frames drawn now: what earlier starts left waiting for one runs before this test's trackers.
    m_host.show();
    for (int i = 0; i < 40; ++i) {
        m_host.update();
        QApplication::processEvents();
    }
    for (const bool signedIn : { true, false }) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        for (QWidget* child : m_host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        WKeys::instance().resetForTests();
        auto tracker = std::make_shared<StartTracker>();
        // The account services have to be in place before the start, because that is when the
        // tracker is asked for.
        Services::resetForTests();
        Services::set<AccountServices>(std::make_shared<StartAccount>(tracker));
        testsupport::await(WStorageUtils::init());
        if (signedIn)
            testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.ann")));
        else
            testsupport::await(WStorageUtils::remove(QStringLiteral("login_id")));
        // The tracker user is set after a frame, so the host has to be visible for one to be
        // drawn.
        m_host.show();
        // The interface is up while the trackers' start still waits.
        ASSERT_NE(startApp(), nullptr);
        // startApp() has returned although init has not finished: entered once, and no user set
        // yet.
        EXPECT_EQ(tracker->inits, 1);
        EXPECT_EQ(tracker->users, 0);
        tracker->started.complete();
        if (signedIn) {
            ASSERT_TRUE(waitUntil([&] { return tracker->users == 1; }));
        } else {
            // There is no event to wait for when nothing should happen, so a fixed number of
            // rounds gives a wrong call the time to show itself.
            for (int i = 0; i < 40; ++i)
                QApplication::processEvents();
            EXPECT_EQ(tracker->users, 0);
        }
        m_host.hide();
    }
    Services::resetForTests();
}

TEST_F(StartupTest, OnlyTheFirstLaunchReportsTheInstallAndOnlyWhenEnabled)
{
    engine::LocalMessenger messenger;
    QList<QCborValue> reports;
    // The channel object is a temporary; the handler it installs stays with the messenger and
    // serves the calls made later.
    engine::MethodChannel(&messenger.hostSide(), QStringLiteral("wSkan"))
        .setMethodCallHandler([&reports](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == QLatin1String("updateConversionValue"))
                reports.append(call.arguments);
            // Every call is answered with success, but only the conversion update is recorded
            // above.
            result.success(QStringLiteral(R"({"type": "success", "data": null, "message": ""})"));
        });
    // The singleton keeps using this messenger, a local of the test, so it is detached again
    // before the test ends.
    WSkan::instance().setMessenger(&messenger.appSide());
    struct Case {
        const char* name;
        bool firstLaunch;
        bool enabled;
        int reported;
    };
    for (const Case& c : { Case { "first launch", true, true, 1 }, Case { "second launch", false, true, 0 },
             Case { "first launch, switched off", true, false, 0 } }) {
        SCOPED_TRACE(c.name);
        for (QWidget* child : m_host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        WKeys::instance().resetForTests();
        m_server.reset();
        reports.clear();
        // Set after the server's reset and before the start, so that the configuration fetched by
        // this case already carries the switch.
        if (!c.enabled)
            m_server.setConfig({ { "enabled_skan", false } });
        testsupport::await(WStorageUtils::init());
        if (c.firstLaunch)
            testsupport::await(WStorageUtils::remove(QStringLiteral("s_first_launch")));
        else
            testsupport::await(WStorageUtils::setFirstLaunch());
        startApp();
        // An absent record is an empty optional and does not equal false, so on a first launch
        // this waits for the record to be written. On a second launch a record is there
        // beforehand, and the rounds below give a report the time to appear.
        ASSERT_TRUE(waitUntil([&] { return WStorageUtils::getBool(QStringLiteral("s_first_launch")) == false; }));
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        ASSERT_EQ(reports.size(), c.reported);
        if (c.reported) {
            EXPECT_EQ(reports.first().toMap().value(QStringLiteral("value")).toString(), "install");
        }
    }
    WSkan::instance().setMessenger(nullptr);

    // Nobody serves the channel in the app: the call fails, and that failure goes nowhere.
    engine::LocalMessenger unserved;
    WSkan::instance().setMessenger(&unserved.appSide());
    // The failure reaches a direct caller as an exception, so awaitFailure returns something.
    EXPECT_NE(testsupport::awaitFailure(WSkan::instance().updateConversionValue()), nullptr);
    // Makes the same attempt through the app. An exception that escaped reportInstall would
    // surface in this await and fail the test.
    testsupport::await(App::reportInstall());
    WSkan::instance().setMessenger(nullptr);
}
