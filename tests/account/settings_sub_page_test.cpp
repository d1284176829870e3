#include "account_fixture.h"

#include "account/settings/settings_mixin.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "shell/layout/page_layout.h"
#include "shell/services/services.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

#include <QTest>

namespace {

using accounttest::AccountTest;

// A plain page in the standard frame, as the settings' pages are.
PageLayout* framedPage(const QString& title)
{
    auto* page = new PageLayout({ .title = title, .body = new QWidget });
    page->setObjectName(title);
    return page;
}

class SettingsSubPageTest : public AccountTest {
protected:
    void TearDown() override
    {
        while (navigator && navigator->canPop())
            navigator->pop();
        drain();
        Services::resetForTests();
        AccountTest::TearDown();
    }

    // The sub-page windows open now, bottom first.
    QList<MacSubPageDialog*> subPageWindows() const
    {
        QList<MacSubPageDialog*> windows;
        for (WRoute* route : navigator->routes()) {
            if (auto* dialog = qobject_cast<MacSubPageDialog*>(route->view()))
                windows.append(dialog);
        }
        return windows;
    }

    static QRect inWindow(QWidget* view, QWidget* window) { return QRect(view->mapTo(window, QPoint()), view->size()); }
};

TEST_F(SettingsSubPageTest, TakesEightyFivePercentOfTheWindowHeightWithinItsBounds)
{
    struct Case {
        int windowHeight;
        int panelHeight;
    };
    // 85 % of 400 is 340, raised to 400; of 1000 it is 850, lowered to 760.
    for (const Case& c : { Case { 400, 400 }, Case { 600, 510 }, Case { 1000, 760 } }) {
        SCOPED_TRACE(c.windowHeight);
        window.reset();
        WKeys::instance().resetForTests();
        delete users;
        delete config;
        openRoot(QSize(1280, c.windowHeight));
        auto* page = framedPage(QStringLiteral("Plain"));
        spawn(showMacSubPageDialog(window.get(), page), "test.subPage");
        drain();
        const QList<MacSubPageDialog*> windows = subPageWindows();
        ASSERT_EQ(windows.size(), 1);
        MacSubPageDialog* panel = windows.first();
        const QRect rect = inWindow(panel, window.get());
        EXPECT_EQ(rect.height(), c.panelHeight);
        EXPECT_GE(rect.width(), MacSubPageDialog::kMinWidth);
        EXPECT_LE(rect.width(), MacSubPageDialog::kMaxWidth);
        // 720 units at the window's scale (a unit is 0.9 points), centred.
        EXPECT_EQ(rect.width(), 648);
        EXPECT_NEAR(rect.center().x(), 640, 1);
        EXPECT_NEAR(rect.center().y(), c.windowHeight / 2, 1);
        // The page fills the panel inside its border.
        EXPECT_EQ(inWindow(page, window.get()), rect.adjusted(1, 1, -1, -1));
        EXPECT_TRUE(page->isVisible());
        // Over a barrier of black at 35 %.
        EXPECT_EQ(navigator->currentRoute()->options().barrierColor, QColor::fromRgbF(0, 0, 0, 0.35f));
        navigator->pop();
        drain();
    }
}

TEST_F(SettingsSubPageTest, WidthStaysWithinItsBoundsAtAnyScale)
{
    // Before a window sets the scale a unit is one pixel: 720; a window scaled far up or down
    // still gets no more than 720 nor less than 480.
    WScreenUtil& screen = WScreenUtil::instance();
    EXPECT_EQ(MacSubPageDialog::sizeFor(QSize(1280, 800)).width(), 720);
    screen.setScreenSize(QSizeF(2560, 800));
    EXPECT_EQ(MacSubPageDialog::sizeFor(QSize(2560, 800)).width(), 720);
    screen.setScreenSize(QSizeF(640, 800));
    EXPECT_EQ(MacSubPageDialog::sizeFor(QSize(640, 800)).width(), 480);
    screen.reset();
}

TEST_F(SettingsSubPageTest, PagesPushedInsideOpenAnotherWindowAndBackClosesOnlyTheTopOne)
{
    openRoot();
    auto* first = framedPage(QStringLiteral("First"));
    bool firstClosed = false;
    spawn(
        [](QWidget* context, PageLayout* page, bool* closed) -> QCoro::Task<void> {
            co_await showMacSubPageDialog(context, page);
            *closed = true;
        }(window.get(), first, &firstClosed),
        "test.first");
    drain();
    ASSERT_EQ(subPageWindows().size(), 1);

    // A row of the page opens the next page through the mixin, a page inside it through the kit.
    SettingsMixin mixin(first);
    std::optional<std::optional<bool>> secondResult;
    auto* second = framedPage(QStringLiteral("Second"));
    spawn(
        [](SettingsMixin* mixin, QWidget* page, std::optional<std::optional<bool>>* result) -> QCoro::Task<void> {
            *result = co_await mixin->pushSettingsSubPage<bool>(page);
        }(&mixin, second, &secondResult),
        "test.second");
    drain();
    auto* third = framedPage(QStringLiteral("Third"));
    bool thirdClosed = false;
    spawn(
        [](QWidget* context, QWidget* page, bool* closed) -> QCoro::Task<void> {
            co_await WNavigatorUtils::push(context, page);
            *closed = true;
        }(second->body(), third, &thirdClosed),
        "test.third");
    drain();
    // Each lands in a window of its own above the one it came from; the main window's sub pages stay empty.
    const QList<MacSubPageDialog*> windows = subPageWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0]->page(), first);
    EXPECT_EQ(windows[1]->page(), second);
    EXPECT_EQ(windows[2]->page(), third);
    EXPECT_EQ(navigator->currentRoute()->view(), windows[2]);
    EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
    // The pages take the standard frame, whose back control closes their own window only.
    ASSERT_NE(third->backControl(), nullptr);
    EXPECT_FALSE(third->isEmbedded());
    QTest::mouseClick(third->backControl(), Qt::LeftButton, {}, third->backControl()->rect().center());
    drain();
    EXPECT_TRUE(thirdClosed);
    ASSERT_EQ(subPageWindows().size(), 2);
    EXPECT_FALSE(secondResult.has_value());

    // The page's own close value reaches the row that opened it.
    WRoute::close(second, QVariant(true));
    drain();
    ASSERT_TRUE(secondResult.has_value());
    EXPECT_EQ(*secondResult, std::optional<bool>(true));
    ASSERT_EQ(subPageWindows().size(), 1);

    // A click beside the panel closes the window with no result.
    QWidget* layer = navigator->currentRoute()->layer();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(8, 8));
    drain();
    EXPECT_TRUE(firstClosed);
    EXPECT_TRUE(subPageWindows().isEmpty());

    // Outside the settings windows a push still opens a sub page of the main window.
    auto* outside = new QWidget;
    spawn(WNavigatorUtils::push(content, outside), "test.outside");
    drain();
    EXPECT_TRUE(subPageWindows().isEmpty());
    EXPECT_TRUE(MacDesktopSubPageController::instance().hasSubPage());
}

} // namespace
