/*
 * Pins down how a page frame places its title, actions, body, floating button and sheet, and which
 * colours it paints. A frame inside a sub-page scope gets a compact header whose back control pops
 * the scope; elsewhere it gets a standard title bar whose back control runs the page's own action
 * and then leaves the navigator. Most checks show a frame at a fixed size and compare mapped
 * positions, so they depend on the shared screen scale being at its default. Theme mode, screen
 * scale and the sub-page controller are shared state, and tests that change them do so for a
 * limited stretch.
 */
#include "page_layout_fixture.h"

#include "shell/layout/empty_layout.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/page_layout.h"
#include "shell/layout/page_layout_builder.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "ui_kit/app/w_system_ui_container.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

namespace {

// A fixed size sets both the minimum and the maximum, so a layout cannot stretch the widget. Tests
// that need it to fill its area loosen those limits again afterwards.
QWidget* sized(int w, int h)
{
    auto* widget = new QWidget;
    widget->setFixedSize(w, h);
    return widget;
}

} // namespace

TEST_F(PageLayoutTest, NarrowWindowInsetsAndColumns)
{
    struct Case {
        double width;
        double extraW; // in w units
        bool narrow;
    };
    // From 960 up to 1280 the extra inset grows from 40 towards 64: at 1120 it is 40 + 24 * 160 /
    // 320 = 52. At 1280 it drops straight to 0. A width that is not a number counts as not narrow
    // and adds nothing.
    const Case cases[] = {
        { 800, 40, true },
        { 959, 40, true },
        { 960, 40, true },
        { 1120, 52, true },
        { 1279, 40 + 24 * 319.0 / 320.0, true },
        { 1280, 0, false },
        { 1600, 0, false },
        { std::numeric_limits<double>::quiet_NaN(), 0, false },
    };
    // A reference to the shared instance, so the expected values below follow the design size set
    // in the second round and one table serves both scales.
    const WScreenUtil& screen = WScreenUtil::instance();
    for (const bool attached : { false, true }) {
        // Attached to a window one design unit is 0.9 points.
        if (attached)
            WScreenUtil::instance().setDesignSize(QSizeF(1280 / 0.9, 800 / 0.9));
        for (const Case& c : cases) {
            EXPECT_EQ(MacDesktopContent::isNarrowWindowWidth(c.width), c.narrow) << c.width;
            EXPECT_NEAR(MacDesktopContent::narrowExtraInsetForWindowWidth(c.width), screen.w(c.extraW), 1e-9)
                << c.width;
        }
    }
    // One point below the limit gives 40 + 24 * 319 / 320 = 63.925, so 64 is approached but not
    // reached.
    EXPECT_LT(MacDesktopContent::narrowExtraInsetForWindowWidth(1279), screen.w(64));
    // Brings back the default scale; the literal pixel values in the rest of this test and in
    // later ones depend on it.
    WScreenUtil::instance().reset();

    // From a view, its window's width counts.
    QWidget window;
    // The window is never shown. Resizing it is enough, because the answers come from its current
    // width and not from the size of the inner widget.
    window.resize(1279, 800);
    auto* inner = new QWidget(&window);
    EXPECT_TRUE(MacDesktopContent::isNarrowWidth(inner));
    EXPECT_EQ(MacDesktopContent::notesCrossAxisCount(inner), 1);
    // Both sides get the base 24 plus the same extra inset, while the 4 above and 6 below do not
    // depend on the width.
    EXPECT_EQ(MacDesktopNavHeader::titlePaddingFor(inner),
        QMarginsF(24 + MacDesktopContent::narrowExtraInsetForWindowWidth(1279), 4,
            24 + MacDesktopContent::narrowExtraInsetForWindowWidth(1279), 6));
    window.resize(1280, 800);
    EXPECT_FALSE(MacDesktopContent::isNarrowWidth(inner));
    // Once the window is no longer narrow, the column count is the general responsive one instead
    // of the fixed single column.
    EXPECT_EQ(MacDesktopContent::notesCrossAxisCount(inner), WStyleUtils::getResponsiveCrossAxisCount(inner));
    EXPECT_EQ(MacDesktopNavHeader::titlePaddingFor(inner), QMarginsF(24, 4, 24, 6));
    window.resize(1600, 800);
    EXPECT_EQ(MacDesktopContent::notesCrossAxisCount(inner), 3);

    MacDesktopContent content(new QWidget);
    show(&content, QSize(600, 400));
    EXPECT_EQ(content.child()->geometry().topLeft(), QPoint(48, 20));
    // QRect::right() is the last column inside the rectangle, one less than the edge, so a right
    // inset of 48 in 600 points gives 551.
    EXPECT_EQ(content.child()->geometry().right(), 600 - 48 - 1);
}

TEST_F(PageLayoutTest, StandardTitleBarAreasAndBackAction)
{
    // The callback records how many routes exist at the moment it runs. That turns the order of
    // events into text: a count of 2 means the page's route had not been removed yet.
    auto* pushed = new PageLayout({
        .title = QStringLiteral("Settings"),
        .onBack = [this] { calls.append(QStringLiteral("onBack over %1 routes").arg(navigator->routes().size())); },
        .toolbarHeight = 48,
        .body = sized(100, 100),
    });
    // Becomes null when the page is destroyed, which lets the end of the test look at it without
    // touching a dead object.
    QPointer<PageLayout> watchPage(pushed);
    showOnNavigator(pushed, QSize(800, 600));
    PageLayout& page = *pushed;
    ASSERT_EQ(page.size(), QSize(800, 600));
    ASSERT_FALSE(page.isEmbedded());
    ASSERT_NE(page.titleBar(), nullptr);
    EXPECT_EQ(page.header(), nullptr);
    EXPECT_EQ(page.titleBar()->height(), 48);
    EXPECT_EQ(page.leadingArea()->width(), 44);
    // There is no suffix here, yet the trailing side still reserves 44, matching the leading side
    // so that the title stays centred.
    EXPECT_EQ(page.trailingArea()->width(), 44);
    EXPECT_EQ(page.titleText()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(page.titleText()->options().style, myTextTheme().headingSmallHighlight());
    // Centred: the same room on both sides.
    const QRect title = page.titleArea()->geometry();
    EXPECT_EQ(title.left(), 44);
    // The title area is 800 - 44 - 44 = 712 wide, so its last column is 755 and 800 - 755 - 1
    // leaves 44.
    EXPECT_EQ(800 - title.right() - 1, 44);
    EXPECT_EQ(page.body()->mapTo(&page, QPoint(0, 0)).y(), 48);
    EXPECT_EQ(page.overlayStyle(), themeSystemUiOverlayStyle());

    // The whole leading area takes the tap, also its far edge where nothing is drawn.
    QWidget* back = page.backControl();
    ASSERT_EQ(back, page.leadingArea());
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(back->width() - 1, back->height() - 2));
    // The page's own action first, then its route leaves the navigator.
    EXPECT_EQ(calls, QStringList { "onBack over 2 routes" });
    EXPECT_EQ(navigator->routes().size(), 1);
    // The page is removed through a deferred delete, which needs this flush to take effect. From
    // here on the references and pointers into the page must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchPage.isNull());
}

TEST_F(PageLayoutTest, PrefixSuffixAndWidthsOfTheStandardBar)
{
    auto* prefix = sized(30, 30);
    auto* suffix = sized(70, 30);
    // A prefix takes the place of the back control, and prefixWidth sets the width of the leading
    // area rather than that of the 30-point view inside it.
    PageLayout withViews({ .prefixWidth = 80, .suffix = suffix, .prefix = prefix, .body = sized(10, 10) });
    show(&withViews, QSize(600, 400));
    EXPECT_EQ(withViews.backControl(), nullptr);
    EXPECT_EQ(withViews.leadingArea()->width(), 80);
    EXPECT_TRUE(withViews.leadingArea()->isAncestorOf(prefix));
    EXPECT_TRUE(withViews.trailingArea()->isAncestorOf(suffix));
    EXPECT_EQ(suffix->mapTo(&withViews, QPoint(0, 0)).x() + 70, 600); // aligned right
    EXPECT_EQ(withViews.titleText(), nullptr);

    // The suffix width is reserved even when there is no suffix to put in it.
    PageLayout empty({ .suffixWidth = 80, .body = sized(10, 10) });
    show(&empty, QSize(600, 400));
    EXPECT_EQ(empty.trailingArea()->width(), 80);
    EXPECT_EQ(empty.titleText(), nullptr);

    // Only the width is freed; the height stays fixed at 20. The view can then show how much room
    // the title area offers, here 600 - 88 = 512.
    auto* titleView = sized(10, 20);
    titleView->setMinimumWidth(0);
    titleView->setMaximumWidth(QWIDGETSIZE_MAX);
    // With both given, titleView wins and no text widget is made from the title.
    PageLayout custom({ .title = QStringLiteral("ignored"), .titleView = titleView, .body = sized(10, 10) });
    show(&custom, QSize(600, 400));
    EXPECT_EQ(custom.titleText(), nullptr);
    EXPECT_EQ(titleView->width(), 600 - 44 - 44); // the whole title area
}

TEST_F(PageLayoutTest, InsideASubPageTheCompactHeaderPopsTheScope)
{
    auto* pushed = new CountingSubPageScope;
    CountingSubPageScope& scope = *pushed;
    auto* suffix = sized(40, 32);
    auto* body = sized(50, 50);
    body->setMinimumSize(0, 0);
    body->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Passing the scope as parent makes the page embedded from the start, so no rebuild is
    // involved here.
    auto* page = new PageLayout({ .title = QStringLiteral("A long sub-page title"),
                                    .suffix = suffix,
                                    .onBack = [this] { calls.append("onBack"); },
                                    .body = body },
        &scope);
    scope.setLayout(new QVBoxLayout);
    scope.layout()->setContentsMargins(0, 0, 0, 0);
    scope.layout()->addWidget(page);
    showOnNavigator(pushed, QSize(1000, 700));

    ASSERT_TRUE(page->isEmbedded());
    EXPECT_EQ(page->titleBar(), nullptr);
    MacDesktopNavHeader* header = page->header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->navRow()->height(), 48);
    EXPECT_EQ(header->actions(), suffix);
    // Over the whole window, not in the content area: the page keeps the content area's insets.
    EXPECT_FALSE(page->isInContentArea());
    // The insets are fractional values while widgets sit on whole points, so the expected
    // positions are rounded before comparing.
    const int side = int(std::lround(MacDesktopContent::horizontalInset()));
    const int top = int(std::lround(MacDesktopContent::topInset()));
    EXPECT_EQ(header->mapTo(page, QPoint(0, 0)), QPoint(side, top));
    EXPECT_EQ(suffix->mapTo(page, QPoint(0, 0)).x() + 40, 1000 - side);
    ASSERT_NE(page->titleText(), nullptr);
    const WTextOptions& title = page->titleText()->options();
    EXPECT_EQ(title.style->fontSize, 18);
    EXPECT_EQ(title.style->height, 1.2);
    EXPECT_EQ(title.maxLines, 1);
    EXPECT_EQ(title.overflow, WTextOverflow::ellipsis);
    // The window is 1000 wide and therefore narrow, so the title margins include the extra inset:
    // 40 + 24 * 40 / 320 = 43 design units on top of the base 24.
    EXPECT_EQ(header->titleBox()->layout()->contentsMargins(),
        QMargins(24 + std::lround(MacDesktopContent::narrowExtraInsetForWindowWidth(1000)), 4,
            24 + std::lround(MacDesktopContent::narrowExtraInsetForWindowWidth(1000)), 6));
    // The body starts directly under the header, with no gap, and shares its left edge rather than
    // the title's, since alignBodyWithTitle is not set.
    EXPECT_EQ(body->mapTo(page, QPoint(0, 0)).y(), top + header->height());
    EXPECT_EQ(body->mapTo(page, QPoint(0, 0)).x(), side);

    QWidget* back = page->backControl();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(32, 32));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    // Embedded, the back control asks the enclosing scope to pop. The page's own callback and its
    // route are left alone, so the navigator still holds both routes.
    EXPECT_EQ(scope.pops, 1);
    // Neither onBack nor the navigator.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(navigator->routes().size(), 2);
}

// A sub page in the content area takes its insets from there and adds none; over the whole window
// it keeps the same insets itself. An aligned body follows the title as the window narrows.
TEST_F(PageLayoutTest, SubPageInsetsOnceAndAnAlignedBodyStartsAtTheTitle)
{
    for (const bool inContentArea : { true, false }) {
        auto* scope = new CountingSubPageScope;
        auto* body = new QWidget;
        auto* page = new PageLayout(
            { .title = QStringLiteral("Aligned"), .suffix = sized(32, 32), .body = body, .alignBodyWithTitle = true },
            scope);
        scope->setLayout(new QVBoxLayout);
        scope->layout()->setContentsMargins(0, 0, 0, 0);
        scope->layout()->addWidget(page);
        QWidget window;
        auto* windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        // Wrapping the scope in MacDesktopContent supplies the insets from outside; without it the
        // page has to add them itself. Adding them in both places would put the back control at
        // twice the side inset.
        windowLayout->addWidget(inContentArea ? static_cast<QWidget*>(new MacDesktopContent(scope)) : scope);
        show(&window, QSize(1280, 800));

        const std::string label = inContentArea ? "in the content area" : "over the whole window";
        ASSERT_TRUE(page->isEmbedded()) << label;
        EXPECT_EQ(page->isInContentArea(), inContentArea) << label;
        const int side = int(std::lround(MacDesktopContent::horizontalInset()));
        const int top = int(std::lround(MacDesktopContent::topInset()));
        // Mapped to the window rather than the page, so both arrangements can be held to the same
        // numbers.
        const QRect back(page->backControl()->mapTo(&window, QPoint()), page->backControl()->size());
        EXPECT_EQ(back.left(), side) << label;
        EXPECT_GE(back.top(), top) << label;
        EXPECT_LT(back.top(), top + int(std::lround(MacDesktopContent::navHeight()))) << label;
        for (const int width : { 1280, 1000 }) {
            // The same page is resized instead of rebuilt, so this covers the alignment being
            // updated. Events are processed first, because the new geometry reaches the nested
            // layouts through them.
            window.resize(width, 800);
            QCoreApplication::processEvents();
            EXPECT_EQ(body->mapTo(&window, QPoint()).x(), page->titleText()->mapTo(&window, QPoint()).x())
                << label << " at " << width;
            // At 1280 the body sits 24 past the side inset; at 1000 the extra narrow inset is
            // added. This also catches title and body drifting together, which the comparison
            // above would miss.
            EXPECT_EQ(body->mapTo(&window, QPoint()).x(),
                side + int(std::lround(MacDesktopNavHeader::titlePaddingFor(page).left())))
                << label << " at " << width;
        }
    }
}

TEST_F(PageLayoutTest, EmptyTitleInsideASubPageLeavesOnlyTheHeaderRow)
{
    CountingSubPageScope scope;
    // An empty title makes no title box at all, so the header's height is just the 48 of its
    // navigation row.
    auto* page = new PageLayout({ .title = QString(), .body = sized(10, 10) }, &scope);
    page->resize(800, 600);
    show(&scope, QSize(800, 600));
    ASSERT_TRUE(page->isEmbedded());
    EXPECT_EQ(page->header()->titleBox(), nullptr);
    EXPECT_EQ(page->header()->sizeHint().height(), 48);
}

TEST_F(PageLayoutTest, MovingIntoASubPageRebuildsTheFrameAroundTheSameViews)
{
    auto* body = sized(10, 10);
    auto* prefix = sized(20, 20);
    auto* fab = sized(56, 56);
    QPointer<QWidget> watchPrefix(prefix);
    auto page = std::make_unique<PageLayout>(
        PageLayout::Params { .title = QStringLiteral("Moves"), .prefix = prefix, .body = body, .floatingButton = fab });
    show(page.get(), QSize(640, 480));
    ASSERT_FALSE(page->isEmbedded());
    EXPECT_TRUE(page->leadingArea()->isAncestorOf(prefix));

    CountingSubPageScope scope;
    show(&scope, QSize(640, 480));
    // setParent hides a widget, so it has to be shown again. The change of parent is also what
    // makes the frame switch from the title bar to the compact header.
    page->setParent(&scope);
    page->resize(640, 480);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->isEmbedded());
    // The rebuild must carry the caller's widgets over: the same body object is expected, visible
    // and inside the new scaffold.
    EXPECT_EQ(page->body(), body);
    EXPECT_TRUE(page->scaffold()->isAncestorOf(body));
    EXPECT_TRUE(body->isVisible());
    EXPECT_TRUE(fab->isVisible());
    // The prefix has no place in the compact header but stays owned and out of sight.
    ASSERT_TRUE(watchPrefix);
    EXPECT_FALSE(prefix->isVisible());
    EXPECT_TRUE(page->isAncestorOf(prefix));
    // The scope is declared after the page and so is destroyed before it. Detaching and deleting
    // the page here keeps the scope from deleting a child that the unique_ptr also owns.
    page->setParent(nullptr);
    page.reset();
    // The unused prefix goes down with the page, which shows that hiding it did not cost the page
    // its ownership.
    EXPECT_FALSE(watchPrefix);
}

TEST_F(PageLayoutTest, TransparentBackgroundOnlyCountsOutsideASubPage)
{
    const WColor transparent = WColors::transparent;
    PageLayout outside({ .backgroundColor = transparent, .body = sized(10, 10) });
    show(&outside, QSize(300, 300));
    EXPECT_EQ(outside.scaffold()->background(), transparent);

    CountingSubPageScope scope;
    auto* inside = new PageLayout({ .backgroundColor = transparent, .body = sized(10, 10) }, &scope);
    inside->resize(300, 300);
    show(&scope, QSize(300, 300));
    ASSERT_TRUE(inside->isEmbedded());
    // Inside a sub page the requested transparency is replaced by the theme's background.
    EXPECT_EQ(inside->scaffold()->background(), myColorTheme().background);

    // An opaque colour is passed through unchanged outside a sub page, so transparency is not the
    // one value that is honoured there.
    PageLayout coloured({ .backgroundColor = WColor(0xFF112233), .body = sized(10, 10) });
    show(&coloured, QSize(300, 300));
    EXPECT_EQ(coloured.scaffold()->background(), WColor(0xFF112233));
}

TEST_F(PageLayoutTest, DarkPageUnderAModalSheetFadesToNearBlackAndBack)
{
    useDark();
    ASSERT_FALSE(isLightMode());
    PageLayout page({ .title = QStringLiteral("Under"), .body = sized(10, 10) });
    show(&page, QSize(400, 300));
    PageLayoutBuilder* builder = page.builder();
    EXPECT_EQ(builder->boxColor(), myColorTheme().background);
    // In dark mode the builder's box paints the background and the scaffold stays transparent
    // above it. An opaque scaffold would hide the fade.
    EXPECT_EQ(page.scaffold()->background(), WColors::transparent);

    builder->setCoveredBySheet(true);
    QVariantAnimation* fade = builder->colorAnimation();
    EXPECT_EQ(fade->duration(), 600);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    // Setting the time by hand moves the animation without waiting. Halfway through its 600 ms the
    // colour must have left the start and not yet reached the end.
    fade->setCurrentTime(300);
    EXPECT_NE(builder->boxColor(), myColorTheme().background);
    EXPECT_NE(builder->boxColor(), WColor(0xFF181818));
    fade->setCurrentTime(600);
    EXPECT_EQ(builder->boxColor(), WColor(0xFF181818));
    // Renders the page, so this checks the colour that comes through the transparent scaffold and
    // not just the builder's stored value.
    EXPECT_EQ(page.grab().toImage().pixel(200, 200), 0xFF181818u);

    builder->setCoveredBySheet(false);
    // The pointer taken earlier is used again for the way back, which relies on the builder
    // keeping one animation object for both directions.
    fade->setCurrentTime(600);
    EXPECT_EQ(builder->boxColor(), myColorTheme().background);
}

// A theme change reaches a shown frame when the navigator's routes or the sub pages move next.
TEST_F(PageLayoutTest, FramesLookAgainWhenTheRoutesOrTheSubPagesMove)
{
    for (const bool subPages : { false, true }) {
        auto* page = new PageLayout({ .title = QStringLiteral("Looks"), .body = sized(10, 10) });
        showOnNavigator(page, QSize(400, 300));
        ASSERT_EQ(page->builder()->colors().scaffoldBackground, myColorTheme().background);
        // Lives for one round. The next round begins by asserting the light colours, so dark mode
        // must have ended by then.
        auto dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        // The mode is already dark, but the frame still holds its light colours: the switch by
        // itself does not make it look again.
        EXPECT_NE(page->builder()->colors().scaffoldBackground, WColors::transparent) << "nothing moved yet";
        if (subPages) {
            // Pushing and then clearing a sub page moves the controller, while the navigator's
            // routes stay untouched; the other branch does the reverse.
            testsupport::watch(MacDesktopSubPageController::instance().push(new QWidget));
            MacDesktopSubPageController::instance().resetForTesting();
        } else {
            testsupport::watch(navigator->push(new WRoute(new QWidget, {})));
        }
        EXPECT_EQ(page->builder()->colors().scaffoldBackground, WColors::transparent) << subPages;
        EXPECT_EQ(page->builder()->boxColor(), myColorTheme().background) << subPages;
        // Drops this round's navigator while dark mode is still held, so the next round starts
        // with a fresh one.
        navigator.reset();
    }
}

TEST_F(PageLayoutTest, LightPagesIgnoreSheetsAndPaintTheirOwnColour)
{
    PageLayout page({ .body = sized(10, 10) });
    // Covered before it is first shown, the light page must still come up in its normal colours,
    // with no fade towards dark.
    page.builder()->setCoveredBySheet(true);
    show(&page, QSize(200, 200));
    EXPECT_EQ(page.builder()->colors().background, myColorTheme().background);
    EXPECT_EQ(page.scaffold()->background(), myColorTheme().background);
    // The reverse of dark mode: here the scaffold paints the background and the builder's box
    // stays transparent.
    EXPECT_EQ(page.builder()->boxColor(), WColors::transparent);
}

TEST_F(PageLayoutTest, FloatingButtonAndBottomSheetPlacement)
{
    auto* fab = sized(56, 56);
    auto* sheet = sized(10, 80);
    sheet->setMinimumWidth(0);
    sheet->setMaximumWidth(QWIDGETSIZE_MAX);
    PageLayout page({ .bottomSheet = sheet,
        .body = sized(10, 10),
        .floatingButton = fab,
        .floatingButtonLocation = PageFloatingButtonLocation::centerFloat });
    show(&page, QSize(400, 600));
    EXPECT_EQ(sheet->mapTo(&page, QPoint(0, 0)), QPoint(0, 600 - 80));
    EXPECT_EQ(sheet->width(), 400);
    const QPoint fabAt = fab->mapTo(&page, QPoint(0, 0));
    EXPECT_EQ(fabAt.x(), (400 - 56) / 2);
    // The button's top is at 492 and half its height is 28, so its centre lies on 520, the top
    // edge of the 80-point sheet.
    EXPECT_EQ(fabAt.y(), 600 - 80 - 28); // straddles the sheet's top edge

    auto* endFab = sized(40, 40);
    PageLayout plain({ .body = sized(10, 10), .floatingButton = endFab });
    show(&plain, QSize(400, 600));
    // Without a location the button goes to the bottom right corner, 16 from both edges: x = 344
    // and y = 544.
    EXPECT_EQ(endFab->mapTo(&plain, QPoint(0, 0)), QPoint(400 - 16 - 40, 600 - 16 - 40));
}

TEST_F(PageLayoutTest, EmptyLayoutFramesItsChildOnTheBackground)
{
    auto* child = sized(10, 10);
    child->setMinimumSize(0, 0);
    child->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    EmptyLayout plain(child);
    show(&plain, QSize(300, 200));
    EXPECT_EQ(plain.scaffold()->background(), myTheme().themeData().scaffoldBackgroundColor);
    EXPECT_EQ(plain.container()->style(), themeSystemUiOverlayStyle());
    // With its size limits lifted the child fills the whole frame, so the empty layout adds no bar
    // and no margins.
    EXPECT_EQ(child->size(), QSize(300, 200));

    // A given colour and overlay style replace the theme's. Both are readable without showing the
    // layout.
    EmptyLayout black(sized(5, 5), WColors::black, WSystemUiOverlayStyle::light);
    EXPECT_EQ(black.scaffold()->background(), WColors::black);
    EXPECT_EQ(black.container()->style(), WSystemUiOverlayStyle::light);
}
