/*
 * Prepares a signed-in session and opens the settings window for the tests that derive from it.
 * SetUp stores the user and puts links and apps in force, but does not open the settings window; a
 * test calls openWindow(), or reopen() to change the mode, and only then is dialog set. Storage
 * and theme are written before the window is built, since later changes need a new one.
 */
#pragma once

#include "account_fixture.h"
#include "support/uncaught_errors.h"

#include "account/settings/mac_settings_dialog.h"
#include "account/settings/settings_page.h"
#include "data/config/config_provider_extension.h"
#include "data/config/deployment_settings.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_route.h"
#include "platform/w_url_launcher.h"
#include "shell/services/account_services.h"
#include "shell/services/services.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

#include <QDesktopServices>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace accounttest {

// A signed-in user on the stand-in, the desktop URL launcher (addresses reach QDesktopServices),
// the deployment's links and recommended apps in force, a theme-mode switcher mounted and the
// settings window opened the way the home page opens it.
class SettingsWindowTest : public AccountTest {
protected:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kUser = "zub.settings-1";
    static constexpr const char* kDiscord = "https://chat.example.org/invite/ostrel";
    static constexpr const char* kX = "https://social.example.org/ostrel";
    static constexpr const char* kSupport = "support@example.org";
    static constexpr const char* kTerms = "https://example.org/terms";

    void SetUp() override
    {
        AccountTest::SetUp();
        ASSERT_TRUE(iconDir.isValid());
        user
            = server.addUser({ { "login_id", kUser }, { "device_code", "DEV-Code7" }, { "email", "ann@example.org" } });
        // Written before openRoot() runs, so that the window starts with the user signed in.
        testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QString::fromLatin1(kUser)));
        testsupport::await(WStorageUtils::putMap(QStringLiteral("user"), user));
        WPlatformServices::setUrlLauncher(std::make_shared<WDesktopUrlLauncher>());
        // Changes two fields of the loaded identity and puts the whole back, so the others keep
        // their deployment values.
        AppConfig::Identity identity = AppConfig::identityFrom(WDeploymentSettings::load());
        identity.supportEmail = QString::fromLatin1(kSupport);
        identity.termsUrl = QString::fromLatin1(kTerms);
        AppConfig::setIdentity(identity);
        useDeployment(apps(3));
    }

    void TearDown() override
    {
        // The navigator may be null when a test opened no window. Popping stops at the route that
        // canPop() refuses.
        while (navigator && navigator->canPop())
            navigator->pop();
        drain();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        testsupport::onUncaughtErrors({});
        switcher.reset();
        // The global holds a plain pointer to a member of this fixture, which must not outlast it.
        ConfigEnvironment::global().deployment = nullptr;
        Services::resetForTests();
        AccountTest::TearDown();
        if (styled)
            WAppStyle::uninstall();
    }

    // Snapshots: the app's style, as the app installs it (thin scroll bars), until TearDown.
    void useAppStyle() { styled = WAppStyle::install(); }

    // The window built again with the switcher in the mode (views read the theme when built).
    void reopen(bool dark)
    {
        // On the first call there is no window to take down, and the helper only opens one.
        if (dialog) {
            while (navigator->canPop())
                navigator->pop();
            drain();
            window.reset();
            WKeys::instance().resetForTests();
            delete users;
            delete config;
            users = nullptr;
            config = nullptr;
            // Emptied here because openWindow() assigns a new switcher, and an assignment alone
            // would build the new one while the old still lives.
            switcher.reset();
            dialog = nullptr;
        }
        openWindow(QSize(1280, 800), dark ? WThemeMode::dark : WThemeMode::light);
        drain();
    }

    // `count` apps with icons on disk.
    Json apps(int count)
    {
        Json list = Json::array();
        const QList<QColor> colors { QColor(0xFF5B8DEF), QColor(0xFFF2994A), QColor(0xFF27AE60), QColor(0xFF9B51E0) };
        for (int i = 0; i < count; ++i) {
            const QString icon = iconDir.filePath(QStringLiteral("app%1.png").arg(i));
            QImage image(88, 88, QImage::Format_ARGB32);
            image.fill(colors[i % colors.size()]);
            image.save(icon);
            // Titles and addresses count from 1, icon files from 0: "Helper 1" has app0.png.
            list.push_back({ { "title", QStringLiteral("Helper %1").arg(i + 1).toStdString() },
                { "description", "Another app of the maker" },
                { "url", QStringLiteral("https://apps.example.org/%1").arg(i + 1).toStdString() },
                { "icon", icon.toStdString() } });
        }
        return list;
    }

    void useDeployment(Json recommended)
    {
        // A second call replaces the deployment in place; the global pointer stays the same.
        deployment = DeploymentSettings::fromJson({ { "web_host", server.baseUrl().toStdString() },
            { "remote_config_defaults", { { "discord_url", kDiscord }, { "x_url", kX } } },
            { "recommended_apps", std::move(recommended) } });
        ConfigEnvironment::global().deployment = &deployment;
    }

    // The window with the mode switcher in `mode`; `config` stored as the last remote configuration.
    void openWindow(QSize size = QSize(1280, 800), WThemeMode mode = WThemeMode::light, Json config = Json::object())
    {
        // Written on each call, so without an argument an empty map replaces what an earlier
        // window left.
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
        switcher = std::make_unique<WThemeModeSwitcher>(mode, std::make_shared<NoThemeStore>());
        openRoot(size);
        spawn(Services::get<AccountServices>().showMacSettingsDialog(window.get()), "test.settings");
        drain();
        dialog = currentDialog();
        ASSERT_NE(dialog, nullptr);
    }

    MacSettingsDialog* currentDialog() const
    {
        // Searches all routes and not just the top one, so the dialog is found under a sub-page
        // too.
        for (WRoute* route : navigator->routes()) {
            if (auto* found = qobject_cast<MacSettingsDialog*>(route->view()))
                return found;
        }
        return nullptr;
    }

    // Lets the first frames come and go, so the page's anchor reports.
    void frames()
    {
        // At most five rounds. It returns without an error if the anchor has still not reported,
        // so a test that needs the anchor must check for it.
        for (int i = 0; i < 5 && !dialog->settingsPage()->anchorReported(); ++i) {
            window->update();
            drain();
        }
    }

    QScrollBar* bar() const { return dialog->scrollArea()->verticalScrollBar(); }
    int topInWindow(QWidget* view) const { return view->mapTo(window.get(), QPoint()).y(); }
    // Logging in posts to the same path, so compare with a count taken before.
    int profileRefreshes() const { return server.count(QStringLiteral("/rest/user"), QStringLiteral("POST")); }

    static void tap(QWidget* view) { QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center()); }

    Json user;
    QTemporaryDir iconDir;
    DeploymentSettings deployment;
    std::unique_ptr<WThemeModeSwitcher> switcher;
    // Not owned: valid only while the window that shows it is open.
    MacSettingsDialog* dialog = nullptr;
    bool styled = false;
};

} // namespace accounttest
