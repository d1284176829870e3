/*
 * Runs the settings row handlers of SettingsMixin and checks which page each one opens and when
 * its task ends. A plain host widget is shown in a sub page dialog first, so a handler's page
 * appears as a second dialog above it. Handlers stay suspended while their page is open; popping
 * the route, with or without a result, resumes them, and a flag set after the await records that
 * they finished.
 */
#include "account_fixture.h"

#include "account/settings/settings_mixin.h"
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_route.h"
#include "shell/services/services.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

namespace {

using accounttest::AccountTest;

class SettingsRowsTest : public AccountTest {
protected:
    void TearDown() override
    {
        // Closes what a test left open, so suspended handlers can resume and finish in the drain
        // before the services are reset. The navigator may be null if no root was opened.
        while (navigator && navigator->canPop())
            navigator->pop();
        drain();
        Services::resetForTests();
        AccountTest::TearDown();
    }

    // Keeps the order of the routes, with the host's dialog first and the newest last; other kinds
    // of route are skipped.
    QList<MacSubPageDialog*> subPageWindows() const
    {
        QList<MacSubPageDialog*> windows;
        for (WRoute* route : navigator->routes()) {
            if (auto* dialog = qobject_cast<MacSubPageDialog*>(route->view()))
                windows.append(dialog);
        }
        return windows;
    }
};

TEST_F(SettingsRowsTest, SettingsRowsOpenTheirPagesInSubPageWindows)
{
    openRoot();
    auto* host = new QWidget;
    spawn(showMacSubPageDialog(window.get(), host), "test.host");
    drain();
    SettingsMixin mixin(host);
    // The page class is given by name because inherits() compares names through Qt's meta-object,
    // which spares the test the pages' headers.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> tap;
        const char* pageClass;
    };
    const Case cases[] = {
        { "folders", [&] { return mixin.handleTapFolder(); }, "FolderPage" },
        { "hashtags", [&] { return mixin.handleTapHashTag(); }, "HashtagsPage" },
        { "binding", [&] { return mixin.handleBindAccount(); }, "BindAccountPage" },
        { "preferences", [&] { return mixin.handleTapPreference(); }, "AppPreferencePage" },
        { "account", [&] { return mixin.handleTapAccount(); }, "MyAccountPage" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        // The callable and the flag are passed as parameters, not captured: a coroutine copies its
        // parameters into its frame, whereas captures would die with the temporary lambda while
        // the task is still suspended.
        spawn(
            [](std::function<QCoro::Task<void>()> tap, bool* closed) -> QCoro::Task<void> {
                co_await tap();
                *closed = true;
            }(c.tap, &closed),
            "test.row");
        drain();
        const QList<MacSubPageDialog*> windows = subPageWindows();
        ASSERT_EQ(windows.size(), 2);
        EXPECT_TRUE(windows[1]->page()->inherits(c.pageClass));
        EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
        navigator->pop();
        drain();
        EXPECT_TRUE(closed);
    }
}

TEST_F(SettingsRowsTest, PublishingSpaceClaimsAProfileFirstAndOpensTheDetailsPageAfterIt)
{
    openRoot();
    QTemporaryDir dir;
    WDb db;
    testsupport::await(db.init(dir.filePath(QStringLiteral("w.db")), dbTables(), onDbUpgrade()));
    WDb::setInstance(&db);
    auto* profiles = new PublishProfileProvider(window.get());
    WKeys::instance().mount(profiles);
    auto* host = new QWidget;
    spawn(showMacSubPageDialog(window.get(), host), "test.host");
    drain();
    SettingsMixin mixin(host);
    // Null when just the host's dialog is open, which is how the test sees that a handler opened
    // nothing further.
    const auto topPage = [&]() -> QWidget* {
        const QList<MacSubPageDialog*> windows = subPageWindows();
        return windows.size() > 1 ? windows.last()->page() : nullptr;
    };
    const auto tapPublishSpace = [&](bool* done) {
        spawn(
            [](SettingsMixin* mixin, bool* done) -> QCoro::Task<void> {
                co_await mixin->handleTapPublishSpace();
                *done = true;
            }(&mixin, done),
            "test.publishSpace");
        drain();
    };

    // No profile: the claim page; leaving it without a claim opens nothing more.
    bool done = false;
    tapPublishSpace(&done);
    ASSERT_TRUE(qobject_cast<PublishNamespacePage*>(topPage()));
    navigator->pop();
    drain();
    EXPECT_TRUE(done);
    EXPECT_EQ(topPage(), nullptr);

    // A claim closes the page with true: the details page follows.
    done = false;
    tapPublishSpace(&done);
    ASSERT_TRUE(qobject_cast<PublishNamespacePage*>(topPage()));
    // The result true is what tells the waiting handler that a claim was made. One task spans both
    // pages, so done is expected only after the details page has closed too.
    navigator->pop(QVariant(true));
    drain();
    EXPECT_TRUE(qobject_cast<PublishDetailsPage*>(topPage()));
    navigator->pop();
    drain();
    EXPECT_TRUE(done);

    // A held profile goes straight to the details page.
    testsupport::await(profiles->setProfile(PublishProfileModel::fromJson({ { "id", 3 }, { "uid", 1 }, { "slug", "ann" } })));
    done = false;
    tapPublishSpace(&done);
    EXPECT_TRUE(qobject_cast<PublishDetailsPage*>(topPage()));
    navigator->pop();
    drain();
    EXPECT_TRUE(done);
    // Cleared before the local database goes out of scope, so the global pointer doesn't outlive
    // it.
    WDb::setInstance(nullptr);
}

} // namespace
