#include "account_fixture.h"

#include "account/settings/mac_sub_page_dialog.h"
#include "account/settings/settings_mixin.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_route.h"
#include "shell/services/services.h"

namespace {

using accounttest::AccountTest;

class SettingsRowsTest : public AccountTest {
protected:
    void TearDown() override
    {
        while (navigator && navigator->canPop())
            navigator->pop();
        drain();
        Services::resetForTests();
        AccountTest::TearDown();
    }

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
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> tap;
        const char* pageClass;
    };
    const Case cases[] = {
        { "folders", [&] { return mixin.handleTapFolder(); }, "FolderPage" },
        { "hashtags", [&] { return mixin.handleTapHashTag(); }, "HashtagsPage" },
        { "binding", [&] { return mixin.handleBindAccount(); }, "BindAccountPage" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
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

} // namespace
