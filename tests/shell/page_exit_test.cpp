#include "page_exit_fixture.h"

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
