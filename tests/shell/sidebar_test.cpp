/*
 * Checks the resizable sidebar layout, the title bar toggle and the tooltip it uses. SidebarHost
 * stands where the home page would: the layout reports a new width through the callback, the host
 * records it and hands it back with setSidebarWidth. The tests drive the divider with synthetic
 * mouse events and move the slide animation by setting its time, so no test waits for real motion.
 * Expected geometry follows from a 240 point sidebar plus a 2 point divider, 242 in total.
 */
#include "page_layout_fixture.h"

#include "kit/store/w_storage_utils.h"
#include "shell/layout/mac_resizable_sidebar_layout.h"
#include "shell/layout/mac_titlebar_sidebar_toggle.h"
#include "shell/layout/mac_tooltip.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The home page's part: keeps the width and the visibility, stores the width, hands both back.
struct SidebarHost {
    double width = 240;
    bool visible = true;
    // Widths in the order the layout reported them, so a repeated report shows up as an extra
    // entry.
    QList<double> reports;
    // Filled in by build() once the constructor has returned. The width callback goes through this
    // pointer, so the layout must not report while it is being constructed.
    MacResizableSidebarLayout* layout = nullptr;
    QWidget* sidebar = nullptr;
    QWidget* content = nullptr;

    // The callback captures this host, so the host has to outlive the layout. The tests declare
    // the host first, which makes it the last of the two to be destroyed.
    std::unique_ptr<MacResizableSidebarLayout> build(bool store = false)
    {
        sidebar = new QWidget;
        content = new QWidget;
        auto made = std::make_unique<MacResizableSidebarLayout>(MacResizableSidebarLayout::Params {
            .sidebarVisible = visible,
            .sidebarWidth = width,
            .onSidebarWidthChanged =
                [this, store](double next) {
                    reports.append(next);
                    width = next;
                    if (store)
                        testsupport::await(WStorageUtils::putDouble(QStringLiteral("mac_sidebar_width"), next));
                    // Closes the loop: the layout learns the accepted width from its host, as it
                    // would in the app.
                    layout->setSidebarWidth(next);
                },
            .contentBackground = WColor(0xFFFAFAFA),
            .sidebar = sidebar,
            .content = content,
        });
        layout = made.get();
        return made;
    }
};

class SidebarTest : public PageLayoutTest {
protected:
    static void finishSlide(MacResizableSidebarLayout* layout)
    {
        QVariantAnimation* slide = layout->visibilityController();
        // Jumps to the final value instead of waiting out the duration; the event round afterwards
        // delivers whatever that last value posted.
        slide->setCurrentTime(slide->duration());
        QCoreApplication::processEvents();
    }

    // A drag on the divider by these steps, in points.
    static void drag(MacResizableSidebarLayout* layout, const QList<int>& steps)
    {
        QWidget* divider = layout->divider();
        QPoint at = divider->rect().center();
        QTest::mousePress(divider, Qt::LeftButton, {}, at);
        // Steps add up from the centre of the divider: { 200, 100, 50 } moves the pointer to
        // offsets 200, 300 and 350.
        for (const int step : steps) {
            at.rx() += step;
            QTest::mouseMove(divider, at);
        }
        QTest::mouseRelease(divider, Qt::LeftButton, {}, at);
    }
};

} // namespace

// The lower bound is 180, the upper one the smaller of 500 and half the available width. So 1000
// in 1600 gives 500, since half would be 800, while 450 in 800 gives 400. In 300 the half is only
// 150, below the minimum, and 180 is used.
TEST_F(SidebarTest, ClampTable)
{
    struct Case {
        double width;
        double available;
        double shown;
    };
    const Case cases[] = {
        { 1000, 1600, 500 },
        { 450, 1600, 450 },
        { 450, 800, 400 },
        { 240, 800, 240 },
        { 120, 1600, 180 },
        { 179.5, 960, 180 },
        { -5, 960, 180 },
        // Narrower than the window ever gets: the lower bound wins over half the width.
        { 300, 300, 180 },
        { 100, 300, 180 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacResizableSidebarLayout::clampWidth(c.width, c.available), c.shown)
            << c.width << " in " << c.available;
}

TEST_F(SidebarTest, AStoredWidthOutsideTheBoundsIsShownClampedAndReportedOnceAfterTheFrame)
{
    SidebarHost host;
    host.width = 120;
    host.reports.clear();
    auto layout = host.build();
    layout->resize(1280, 800);
    // The widget is shown and laid out without appearing on the screen. No event loop runs between
    // show() and the next two checks, so a report put off until after the frame cannot have
    // arrived yet.
    layout->setAttribute(Qt::WA_DontShowOnScreen);
    layout->show();
    EXPECT_EQ(layout->shownWidth(), 180);
    EXPECT_TRUE(host.reports.isEmpty()); // not within the frame
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host.reports.isEmpty(); }));
    // The reported 180 has been handed back through setSidebarWidth by now. These rounds give a
    // second, unwanted report time to appear.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(host.reports, QList<double> { 180 });
    EXPECT_EQ(host.sidebar->width(), 180);
    EXPECT_EQ(layout->divider()->geometry(), QRect(180, 0, 2, 800));

    // Too wide for a smaller window: the bound follows the window.
    host.reports.clear();
    // At 1280 points 480 is within bounds, as half is 640 and the cap 500. Shrinking the window to
    // 800 lowers the bound to 400, and that is the one report expected.
    layout->setSidebarWidth(480);
    layout->resize(800, 800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host.reports.isEmpty(); }));
    EXPECT_EQ(host.reports, QList<double> { 400 });
}

TEST_F(SidebarTest, HidingSlidesTheSidebarOutAndCentresTheContent)
{
    SidebarHost host;
    auto layout = host.build();
    show(layout.get(), QSize(1280, 800));
    EXPECT_EQ(host.content->geometry(), QRect(0, 0, 1280 - 242, 800));
    EXPECT_EQ(layout->contentBox()->geometry(), QRect(242, 0, 1280 - 242, 800));
    EXPECT_TRUE(layout->isDividerInteractive());

    layout->setSidebarVisible(false);
    QVariantAnimation* slide = layout->visibilityController();
    EXPECT_EQ(slide->duration(), 260);
    // Half of the 260 ms. The exact visibility depends on the easing, so the checks only ask for a
    // value between 0 and 1 and derive the width from it.
    slide->setCurrentTime(130);
    const double v = layout->visibility();
    EXPECT_GT(v, 0);
    EXPECT_LT(v, 1);
    EXPECT_EQ(layout->sidebarSide()->width(), std::lround(v * 242));
    EXPECT_EQ(host.content->width(), 1280 - 242); // the content keeps its width
    // While sliding neither the sidebar nor the divider takes the pointer.
    EXPECT_FALSE(layout->isDividerInteractive());
    EXPECT_TRUE(layout->sidebarSide()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layout->divider()->cursor().shape(), Qt::ArrowCursor);

    finishSlide(layout.get());
    EXPECT_EQ(layout->visibility(), 0);
    EXPECT_EQ(layout->sidebarSide()->width(), 0);
    EXPECT_EQ(layout->contentBox()->geometry(), QRect(0, 0, 1280, 800));
    // The content stays 1038 wide in a 1280 box; the spare 242 is split evenly, which puts its
    // left edge at 121.
    EXPECT_EQ(host.content->geometry(), QRect(121, 0, 1280 - 242, 800)); // 121 on each side

    // The same value again changes nothing; showing slides back in.
    layout->setSidebarVisible(false);
    EXPECT_NE(slide->state(), QAbstractAnimation::Running);
    layout->setSidebarVisible(true);
    finishSlide(layout.get());
    EXPECT_EQ(layout->visibility(), 1);
    EXPECT_TRUE(layout->isDividerInteractive());
    EXPECT_FALSE(layout->sidebarSide()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layout->divider()->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(host.content->geometry(), QRect(0, 0, 1280 - 242, 800));
}

TEST_F(SidebarTest, DraggingTheDividerResizesWithinTheBoundsAndStoresTheWidth)
{
    QTemporaryDir dir;
    // The preferences are moved to a temporary file and initialised before the layout is built,
    // because the callback writes to them on every reported width.
    WStorageUtils::resetForTests(QDir(dir.path()).filePath(QStringLiteral("prefs.json")));
    testsupport::await(WStorageUtils::init());

    SidebarHost host;
    auto layout = host.build(true);
    show(layout.get(), QSize(1000, 800));
    const WThemeData& theme = myTheme().themeData();
    EXPECT_EQ(layout->divider()->color(), theme.dividerColor);

    QWidget* divider = layout->divider();
    // Grabbed at x 1 and moved to x 31, the divider travels 30 points: 240 becomes 270. The
    // release at the same spot must not add a second report.
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(1, 400));
    QTest::mouseMove(divider, QPoint(31, 400));
    EXPECT_TRUE(layout->isDragging());
    EXPECT_EQ(layout->divider()->color(), wWithOpacity(theme.primaryColor, 0.35));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(31, 400));
    EXPECT_FALSE(layout->isDragging());
    EXPECT_EQ(host.reports, QList<double> { 270 });
    EXPECT_EQ(host.sidebar->width(), 270);
    EXPECT_EQ(WStorageUtils::getDouble(QStringLiteral("mac_sidebar_width")), 270.0);

    // Past the upper bound (half of 1000): it stops there and then reports nothing more.
    host.reports.clear();
    // From 270 the first step gives 470. The second would pass 500 and is held there; the third
    // changes nothing, so it goes unreported.
    drag(layout.get(), { 200, 100, 50 });
    EXPECT_EQ(host.reports, (QList<double> { 470, 500 }));
    EXPECT_EQ(layout->shownWidth(), 500);
    host.reports.clear();
    // 500 less 400 would be 100, which the lower bound lifts to 180. The stored value must be the
    // clamped one too.
    drag(layout.get(), { -400 });
    EXPECT_EQ(host.reports, QList<double> { 180 });
    EXPECT_EQ(WStorageUtils::getDouble(QStringLiteral("mac_sidebar_width")), 180.0);
    // Lets go of the store that points into the temporary directory before that directory is
    // deleted at the end of the scope.
    WStorageUtils::resetForTests();
}

TEST_F(SidebarTest, HiddenSidebarTakesNoDrag)
{
    SidebarHost host;
    host.visible = false;
    auto layout = host.build();
    show(layout.get(), QSize(1280, 800));
    // A layout built hidden starts at 0 directly; there is no slide to finish first, and the
    // content is already centred.
    EXPECT_EQ(layout->visibility(), 0);
    EXPECT_EQ(host.content->geometry(), QRect(121, 0, 1280 - 242, 800));
    // The events are addressed to the divider itself, so it is the hidden state that has to refuse
    // them.
    drag(layout.get(), { 40 });
    EXPECT_TRUE(host.reports.isEmpty());
    EXPECT_FALSE(layout->isDragging());
}

TEST_F(SidebarTest, ToggleSitsInTheTitleBarAndFollowsTheVisibility)
{
    useEnglishTexts();
    QWidget window;
    int toggles = 0;
    // Built for a hidden sidebar, hence the right-hand icon and the text that offers to show the
    // menu.
    auto* toggle = new MacTitlebarSidebarToggle(
        false, [&] { ++toggles; }, &window);
    show(&window, QSize(1280, 800));
    const WScreenUtil& screen = WScreenUtil::instance();
    EXPECT_EQ(toggle->geometry(),
        QRect(std::lround(screen.w(99)), std::lround(screen.h(15.5)), std::lround(screen.w(28)),
            std::lround(screen.w(28))));
    EXPECT_EQ(toggle->button()->icon(), MacNavIcon::sidebarRight);
    EXPECT_EQ(toggle->tooltip()->tooltip(), QStringLiteral("Show menu"));
    EXPECT_EQ(toggle->tooltip()->waitMs(), 600);
    const MacHoverIconButtonLook look = toggle->button()->look();
    EXPECT_EQ(look.iconColor, wWithOpacity(myColorTheme().neutral1, 0.55));
    EXPECT_EQ(look.hoverFill, WColor(0xFFF0F0F2));
    EXPECT_EQ(look.highlightMs, 200);

    QTest::mouseClick(toggle->button(), Qt::LeftButton, {}, toggle->button()->rect().center());
    // The click runs the callback. The new icon and text are checked after the test has passed the
    // new visibility in, the way an owner would.
    EXPECT_EQ(toggles, 1);
    toggle->setSidebarVisible(true);
    EXPECT_EQ(toggle->button()->icon(), MacNavIcon::sidebarLeft);
    EXPECT_EQ(toggle->tooltip()->tooltip(), QStringLiteral("Hide menu"));

    // Attached to a window, one design unit is 0.9 points and the toggle moves with it.
    WScreenUtil::instance().attachWindow(&window);
    // 99 * 0.9 is 89.1 and 15.5 * 0.9 is 13.95, so the corner is expected at (89, 14).
    EXPECT_EQ(toggle->geometry().topLeft(), QPoint(std::lround(99 * 0.9), std::lround(15.5 * 0.9)));
}

TEST_F(SidebarTest, TooltipAppearsAfterThePointerRestsAndNotWithoutText)
{
    QWidget window;
    auto* child = new QWidget;
    child->setFixedSize(40, 40);
    // A wait of 0 replaces the default. The tip still goes through a waiting state first, so the
    // test has to let events run before the text is visible.
    auto* tip = new MacTooltip(QStringLiteral("Show menu"), child, &window, 0);
    auto* silent = new MacTooltip(QString(), new QWidget, &window, 0);
    silent->move(100, 0);
    show(&window, QSize(300, 100));

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(tip, &enter);
    EXPECT_TRUE(tip->isWaiting());
    ASSERT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Show menu"));
    EXPECT_TRUE(tip->isShowing());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tip, &leave);
    EXPECT_FALSE(tip->isShowing());

    QCoreApplication::sendEvent(silent, &enter);
    // With an empty text the pointer's arrival must not even start the wait.
    EXPECT_FALSE(silent->isWaiting());
    EXPECT_EQ(MacTooltip(QString(), nullptr).waitMs(), MacTooltip::kWaitMs);
}
