/*
 * Gives sign-in tests a complete small app: a local server, recording fakes for the device, links
 * and analytics, and a window laid out like the desktop one. SetUp points the configuration at the
 * server, resets state shared by the process, installs the account code and stops kit time. A test
 * may then change preferences before it calls openRoot(), which mounts the holders, builds the
 * root page and shows the window. What the app does afterwards is read from the fakes, the
 * preferences and the overlay. TearDown removes the window first and then restores the shared
 * state.
 */
#pragma once

#include "account/account_install.h"
#include "account/firebase/firebase_utils.h"
#include "account/login/login_page.h"
#include "data/catalog/data_resources.h"
#include "kit/app_config.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_device_info_source.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "platform/w_platform_services.h"
#include "shell/navigation/mac_desktop_root.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/startup/root_pages.h"
#include "stand_in_server.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace accounttest {

// The answers are fixed so that tests can compare them exactly. The German device locale differs
// from the en-US locale that SetUp gives the app, which keeps the two distinguishable.
class FakeDevice : public WDeviceInfoSource {
public:
    std::optional<QLocale> deviceLocale() override { return QLocale(QLocale::German, QLocale::Germany); }
    QCoro::Task<WMachineInfo> machineInfo() override
    {
        co_return WMachineInfo { QStringLiteral("Mac15,3"), QStringLiteral("15.1"), QStringLiteral("DEV-Code7"),
            QStringLiteral("studio") };
    }
};

// Remembers every address the app asked to open.
class RecordingLauncher : public WUrlLauncher {
public:
    QStringList opened;
    bool canLaunch(const QUrl&) override { return true; }
    QCoro::Task<bool> launch(QUrl url, WLaunchMode) override
    {
        // Recorded fully encoded, so a space reads as %20 and a test can compare the exact string.
        // Nothing is opened.
        opened.append(url.toString(QUrl::FullyEncoded));
        co_return true;
    }
};

// The analytics the sign-in reports reach.
class RecordingSink : public WAnalyticsSink {
public:
    QStringList events;
    QStringList userIds;
    nlohmann::ordered_json lastParameters;
    void logEvent(const QString& name, const nlohmann::ordered_json& parameters) override
    {
        events.append(name);
        // Overwritten by each event, so it belongs to the last entry in `events`; earlier
        // parameters are not kept.
        lastParameters = parameters;
    }
    void setUserId(const QString& userId) override { userIds.append(userId); }
};

// The account subsystem installed against the stand-in server: private preferences, the holders
// mounted, a root like the app's (sub pages, navigator, loading overlay) whose page is the
// sign-in page, manual kit time.
// A theme-mode store that remembers nothing: a test's mode never reaches the next test.
class NoThemeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests' accounts need no slow password hashes.
        server.identity().passwordRounds = 1000;
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(deploymentDir.isValid());
        // Written only once the server runs, because the file holds the server's addresses.
        writeDeployment(true);
        qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
        // Both environment variables are set by now; loading the settings any earlier would miss
        // them.
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        WNavigator::setAnimationsEnabled(false);
        initKitResources();
        initDataResources();
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        const QString dir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("account");
        // The directory has the same path in each test, so it is emptied first; preferences left
        // by an earlier test would otherwise be read by init() below.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        WDeviceUtils::resetForTests(std::make_unique<FakeDevice>());
        testsupport::await(WDeviceUtils::init());
        AppTheme::instance().init(true);
        launcher = std::make_shared<RecordingLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
        sink = std::make_shared<RecordingSink>();
        FirebaseUtils::instance().resetForTests();
        WPlatformServices::setAnalyticsSink(sink);
        account::install();
        // From here on, delays on the kit clock pass only when a test advances it.
        WUiClock::instance().setManual(true);
    }

    void TearDown() override
    {
        // The window goes first, while the holders, keys and services that its pages may use still
        // exist.
        window.reset();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        WUiClock::instance().setManual(false);
        MacDesktopSubPageController::instance().resetForTesting();
        // The keys are reset before the holders are deleted, so that they do not go on pointing to
        // freed objects. If openRoot() never ran, both pointers are null and deleting them does
        // nothing.
        WKeys::instance().resetForTests();
        delete users;
        delete config;
        users = nullptr;
        config = nullptr;
        RootPages::setHomeFactory({});
        RootPages::setLoginFactory({});
        LoginPage::setAppleSignIn({});
        LoginPage::setGoogleSignIn({});
        FirebaseUtils::instance().resetForTests();
        WPlatformServices::reset();
        WDeviceUtils::resetForTests();
        WStorageUtils::resetForTests();
        qunsetenv("OSTREL_API_BASE");
        qunsetenv("OSTREL_DEPLOYMENT");
        WScreenUtil::instance().reset();
        AppTheme::resetForTest();
    }

    // With `withIdentity` false the file has no "identity_base_url" entry at all. A test that
    // rewrites the file after SetUp has to load the settings and set the identity again, as SetUp
    // does.
    void writeDeployment(bool withIdentity)
    {
        nlohmann::ordered_json deployment { { "web_host", server.baseUrl().toStdString() } };
        if (withIdentity)
            deployment["identity_base_url"] = server.identityBaseUrl().toStdString();
        const QString path = deploymentDir.filePath(QStringLiteral("deployment.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(deployment.dump()));
        // Closed before the variable names the file, so that the buffered text is on disk when the
        // settings are read.
        file.close();
        qputenv("OSTREL_DEPLOYMENT", path.toUtf8());
    }

    // The holders, then a window whose root page is what the preferences call for. A home page
    // names itself after the new-user flag it was given.
    void openRoot(QSize size = QSize(1280, 800))
    {
        RootPages::setHomeFactory([](QWidget* parent, bool isNewUser) {
            auto* page = new QWidget(parent);
            page->setObjectName(isNewUser ? QStringLiteral("TestHomeNewUser") : QStringLiteral("TestHome"));
            return page;
        });
        // The fixture owns both holders and TearDown deletes them, so call openRoot() once per
        // test. They are mounted before the root page is built, so that the page can find them.
        users = new WUserProvider;
        config = new WConfigProvider;
        WKeys::instance().mount(users);
        WKeys::instance().mount(config);
        window = std::make_unique<QWidget>();
        window->resize(size);
        WScreenUtil::instance().attachWindow(window.get());
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(RootPages::build(content));
        const MacDesktopRoot desktop = buildMacDesktopRoot(content);
        WKeys::instance().navigatorKey.mount(desktop.navigator);
        navigator = desktop.navigator;
        // The desktop root goes into the window, not `content`, which was handed to
        // buildMacDesktopRoot() above.
        outer->addWidget(desktop.root);
        // Set before show(): Qt then treats the window as visible and lays it out, but nothing
        // appears on the screen.
        window->setAttribute(Qt::WA_DontShowOnScreen, true);
        window->show();
        QApplication::processEvents();
    }

    // Null when the current root page is something else, such as the test home page, so it also
    // tells whether the app has left the sign-in page.
    LoginPage* loginPage() const { return qobject_cast<LoginPage*>(RootPages::current()); }

    // Lets replies and posted work run until `done`.
    static bool settle(const std::function<bool()>& done) { return testsupport::waitUntil(done, 20000); }
    // Twenty passes, so that events posted by other events get their turn too. It waits for no
    // condition and leaves kit time alone; use settle() for server replies.
    static void drain()
    {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }

    static std::optional<QString> pref(const char* key) { return WStorageUtils::getString(QString::fromLatin1(key)); }

    std::optional<WOverlayRequest> overlay() const { return WLoadingOverlay::instance().currentRequest(); }
    // Empty both without an overlay and for an overlay without text; overlay() tells the two
    // apart.
    QString overlayText() const
    {
        const std::optional<WOverlayRequest> request = overlay();
        return request && request->text ? *request->text : QString();
    }

    testserver::StandInServer server;
    QTemporaryDir deploymentDir;
    std::shared_ptr<RecordingLauncher> launcher;
    std::shared_ptr<RecordingSink> sink;
    WUserProvider* users = nullptr;
    WConfigProvider* config = nullptr;
    std::unique_ptr<QWidget> window;
    QWidget* content = nullptr;
    WNavigator* navigator = nullptr;
};

} // namespace accounttest
