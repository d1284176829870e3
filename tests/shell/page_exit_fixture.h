#pragma once

#include "data/catalog/app_message_keys.h"
#include "kit/app_config.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "shell/home/home_page.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/services/output_services.h"
#include "shell/services/services.h"
#include "shell/shell_install.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "shell/startup/app_view.h"
#include "shell/startup/root_pages.h"
#include "stand_in_server.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <functional>

// The full-window pages a user reaches from the home page: the ones whose subsystems have not
// landed yet and one framed like every finished page.
struct PageExitCase {
    // Goes into the assertion labels, as in "settings by Escape", so a failure inside the nested
    // loops tells which page it came from.
    const char* name;
    // Opens the page from the home page the way the app does.
    std::function<void(HomePage*)> open;
};

// The "…" control of a finished page's header.
inline QWidget* pageExitMoreButton()
{
    auto* more = new WText(QStringLiteral("…"));
    // The inset test finds the control by this name and skips its check when nothing bears it, so
    // a renamed control would go unchecked without a failure.
    more->setObjectName(QStringLiteral("PageMoreButton"));
    more->setFixedSize(32, 32);
    return more;
}

// A page framed by PageLayout, as the finished pages of the other subsystems are.
inline QWidget* pageExitFramedPage()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Without margins the line starts at the body's own left edge, which lets the inset test
    // compare its x with the title's.
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new WText(QStringLiteral("The team agreed on the release plan."));
    line->setObjectName(QStringLiteral("PageBodyText"));
    column->addWidget(line);
    column->addStretch(1);
    return new PageLayout({ .title = QStringLiteral("Weekly planning notes"),
        .suffix = pageExitMoreButton(),
        .body = body,
        .alignBodyWithTitle = true });
}

inline NoteModel pageExitNote()
{
    NoteModel note;
    note.id = 41;
    note.title = QStringLiteral("Cell biology quiz");
    return note;
}

inline const QList<PageExitCase>& pageExitCases()
{
    // Built once and returned by reference. The functions capture nothing and get the home page as
    // an argument, so the list can be used by tests that each start their own app.
    static const QList<PageExitCase> cases {
        { "timeline", [](HomePage* home) { home->handleTapTimeline(); } },
        { "settings", [](HomePage* home) { home->handleTapSetting(); } },
        { "study_output",
            [](HomePage* home) {
                testsupport::watch(WNavigatorUtils::push(
                    home, Services::get<OutputServices>().buildNotePage(OutputKind::quiz, pageExitNote())));
            } },
        { "framed_page",
            [](HomePage* home) { testsupport::watch(WNavigatorUtils::push(home, pageExitFramedPage())); } },
    };
    return cases;
}

// The whole app against the stand-in server, in a shown window.
class PageExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNavigator::setAnimationsEnabled(false);
        // The server has to run before its address is known, and the address is put in the
        // environment before the deployment settings are loaded.
        ASSERT_TRUE(m_server.start());
        qputenv("OSTREL_API_BASE", m_server.baseUrl().toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        App::setTimingsForTests({ 10, 10 });
        AppStart::resetForTests();
        const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("exits");
        // Clears what an earlier test left, such as a stored login or dark mode, which would
        // otherwise decide how the next app starts.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        shell::install();
        MacDesktopSubPageController::instance().resetForTesting();
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    void TearDown() override
    {
        // Entries go first, then the widgets, and only then the services and keys that those
        // widgets may still use.
        MacDesktopSubPageController::instance().resetForTesting();
        // The window is a member and stays, so only its children are deleted. Direct children are
        // enough because Qt deletes the nested ones with them.
        for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        QCoreApplication::processEvents();
        RootPages::setHomeFactory({});
        WKeys::instance().resetForTests();
        Services::resetForTests();
        WScreenUtil::instance().reset();
        qunsetenv("OSTREL_API_BASE");
        WStorageUtils::resetForTests();
        AppTheme::resetForTest();
    }

    // Starts the app in a window of `size`: signed in it shows the home page, else the (pending)
    // sign-in page. Answers the view that pages are opened from.
    QWidget* startApp(bool signedIn, bool dark = false, QSize size = QSize(1280, 800))
    {
        // Preferences are written before the app starts, since the start goes by them. With
        // signedIn true and dark false only login_id is stored and the theme mode is left unset.
        if (signedIn)
            testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.someone")));
        if (dark)
            testsupport::await(WStorageUtils::putString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
        window.resize(size);
        window.show();
        testsupport::await(AppStart::main(QPointer<QWidget>(&window)));
        // A start that brings up no root, or no home page when signed in, ends in nullptr, which
        // the callers assert on before going further.
        if (!window.findChild<AppRoot*>())
            return nullptr;
        if (signedIn && !testsupport::waitUntil([&] { return window.findChild<HomePage*>() != nullptr; }))
            return nullptr;
        settle();
        if (signedIn)
            return window.findChild<HomePage*>();
        return window.findChild<App*>();
    }

    // The cast passes a nullptr on, so a failed start shows up here as nullptr too.
    HomePage* startHome() { return qobject_cast<HomePage*>(startApp(true)); }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The host that shows the open page, or nullptr.
    MacDesktopSubPageHost* shownHost() const
    {
        // A host can exist without showing a page, so the first one whose view is really visible
        // is taken.
        for (MacDesktopSubPageHost* host : window.findChildren<MacDesktopSubPageHost*>()) {
            if (host->shownView() && host->shownView()->isVisible())
                return host;
        }
        return nullptr;
    }

    // The frame of the open page.
    PageLayout* shownPage() const
    {
        const MacDesktopSubPageEntry* top = MacDesktopSubPageController::instance().current();
        if (!top || !top->view)
            return nullptr;
        // The pushed view may be the PageLayout itself, as with the framed page, or a widget that
        // holds one, so the view is tried first and its descendants after it.
        if (auto* page = qobject_cast<PageLayout*>(top->view.data()))
            return page;
        return top->view->findChild<PageLayout*>();
    }

    // Declared before the window, so it is destroyed after it and outlives any widget still in the
    // window.
    testserver::StandInServer m_server;
    QWidget window;
};
