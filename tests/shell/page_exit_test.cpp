#include "page_exit_fixture.h"

#include "kit/ui/w_leave_guard.h"
#include "kit/ui/w_loading_utils.h"

#include <QTest>
#include <QWindow>

namespace {

enum class PageExit { backControl, escape, mouseBack };

const char* pageExitName(PageExit exit)
{
    switch (exit) {
    case PageExit::backControl:
        return "back control";
    case PageExit::escape:
        return "Escape";
    case PageExit::mouseBack:
        return "mouse Back button";
    }
    return "";
}

} // namespace

// Every full-window page, placeholder or finished, can be left by its back control, by Escape and
// by the mouse's Back button, and the home page shows again.
TEST_F(PageExitTest, EveryFullWindowPageLeavesByItsBackControlEscapeAndTheMouseBackButton)
{
    HomePage* home = startHome();
    ASSERT_NE(home, nullptr);
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    MacDesktopSubPageController& controller = MacDesktopSubPageController::instance();

    for (const PageExitCase& page : pageExitCases()) {
        for (const PageExit exit : { PageExit::backControl, PageExit::escape, PageExit::mouseBack }) {
            const std::string label = std::string(page.name) + " by " + pageExitName(exit);
            page.open(home);
            settle();
            ASSERT_TRUE(controller.hasSubPage()) << label;
            const QPointer<QWidget> view = controller.current()->view;
            ASSERT_TRUE(view && view->isVisible()) << label;
            ASSERT_NE(shownHost(), nullptr) << label;

            // Each page has the page frame's back control.
            PageLayout* frame = shownPage();
            QWidget* back = frame ? frame->backControl() : nullptr;
            EXPECT_TRUE(back && back->isVisible()) << label << ": no back control";

            switch (exit) {
            case PageExit::backControl:
                if (back)
                    QTest::mouseClick(handle, Qt::LeftButton, {}, back->mapTo(&window, back->rect().center()));
                break;
            case PageExit::escape:
                QTest::keyClick(handle, Qt::Key_Escape);
                break;
            case PageExit::mouseBack: {
                // Over the page's body, away from any control.
                const QPoint inBody = view->mapTo(&window, QPoint(view->width() / 2, view->height() * 3 / 4));
                QTest::mouseClick(handle, Qt::BackButton, {}, inBody);
                break;
            }
            }
            settle();
            EXPECT_FALSE(controller.hasSubPage()) << label;
            EXPECT_TRUE(!view || !view->isVisible()) << label;
            EXPECT_TRUE(home->isVisible()) << label;
            // Whatever stayed open must not leak into the next case.
            controller.resetForTesting();
            settle();
        }
    }
}

// Escape and the mouse's Back button close what is on top first: a dialog over a page goes, the
// page stays; a dialog that only a choice closes keeps both, and so does a loading overlay that
// blocks the window.
TEST_F(PageExitTest, EscapeAndMouseBackLeaveThePageOnlyWhenNothingCoversIt)
{
    HomePage* home = startHome();
    ASSERT_NE(home, nullptr);
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    MacDesktopSubPageController& controller = MacDesktopSubPageController::instance();
    home->handleTapTimeline();
    settle();
    ASSERT_TRUE(controller.hasSubPage());
    WNavigator* navigator = WNavigator::rootNavigator();
    ASSERT_NE(navigator, nullptr);

    auto dialog = testsupport::watch(WNavigatorUtils::showDialog(home, new WText(QStringLiteral("Rename"))));
    settle();
    QTest::keyClick(handle, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(dialog->done);
    EXPECT_TRUE(controller.hasSubPage());

    auto locked = testsupport::watch(
        WNavigatorUtils::showDialog(home, new WText(QStringLiteral("Choose")), { .barrierDismissible = false }));
    settle();
    QTest::keyClick(handle, Qt::Key_Escape);
    QTest::mouseClick(handle, Qt::BackButton, {}, QPoint(640, 400));
    settle();
    EXPECT_FALSE(locked->done);
    EXPECT_TRUE(controller.hasSubPage());
    navigator->pop();
    settle();
    EXPECT_TRUE(locked->done);

    WLoadingUtils::showLoading();
    settle();
    QTest::keyClick(handle, Qt::Key_Escape);
    QTest::mouseClick(handle, Qt::BackButton, {}, QPoint(640, 400));
    settle();
    EXPECT_TRUE(controller.hasSubPage());
    WLoadingUtils::dismiss();
    // A toast lets input through: it does not hold the page.
    WLoadingUtils::showToast(QStringLiteral("Saved"));
    settle();
    QTest::keyClick(handle, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(controller.hasSubPage());
    WLoadingUtils::dismiss();
}

namespace {

// A framed page holding unsaved work: it answers each "may I go?" as the test scripts it.
class GuardedPage : public QWidget, public WLeaveGuard {
public:
    GuardedPage()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(pageExitFramedPage());
    }
    QCoro::Task<bool> canLeave() override
    {
        ++asked;
        co_return allow;
    }
    PageLayout* frame() const { return findChild<PageLayout*>(); }
    int asked = 0;
    bool allow = false;
};

} // namespace

// What a user met: Escape and the mouse's Back button closed the Markdown editor without its
// question. A page that may hold unsaved work is asked on every way out, and stays when it says no.
TEST_F(PageExitTest, EveryWayOutAsksAGuardedPageAndAPageThatSaysNoStays)
{
    HomePage* home = startHome();
    ASSERT_NE(home, nullptr);
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    MacDesktopSubPageController& controller = MacDesktopSubPageController::instance();
    const struct {
        const char* name;
        std::function<void(GuardedPage*)> leave;
    } ways[] = {
        { "back control",
            [&](GuardedPage* page) {
                QWidget* back = page->frame()->backControl();
                QTest::mouseClick(handle, Qt::LeftButton, {}, back->mapTo(&window, back->rect().center()));
            } },
        { "Escape", [&](GuardedPage*) { QTest::keyClick(handle, Qt::Key_Escape); } },
        { "mouse Back button",
            [&](GuardedPage* page) {
                QTest::mouseClick(handle, Qt::BackButton, {}, page->mapTo(&window, page->rect().center()));
            } },
        { "a back action", [&](GuardedPage* page) { WNavigator::of(page)->maybePop(); } },
        { "the sidebar's All notebooks", [&](GuardedPage*) { home->handleTapAllNotebooks(); } },
        { "the sidebar's assistant", [&](GuardedPage*) { home->handleRag(); } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto* page = new GuardedPage;
        testsupport::watch(WNavigatorUtils::push(home, page));
        settle();
        ASSERT_TRUE(page->isVisible());

        way.leave(page);
        settle();
        EXPECT_EQ(page->asked, 1);
        ASSERT_TRUE(controller.hasSubPage()) << "a page that says no stays";
        EXPECT_EQ(controller.current()->view, page);

        page->allow = true;
        const QPointer<GuardedPage> watched(page);
        way.leave(page);
        settle();
        EXPECT_FALSE(controller.hasSubPage());
        EXPECT_TRUE(!watched || watched->asked == 2);
        controller.resetForTesting();
        settle();
    }
    // A page without a guard still leaves at once.
    testsupport::watch(WNavigatorUtils::push(home, pageExitFramedPage()));
    settle();
    QTest::keyClick(handle, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(controller.hasSubPage());
}
