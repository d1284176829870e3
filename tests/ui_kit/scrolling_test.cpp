/*
 * Checks the scrolling widgets and the arithmetic beneath them. The first group feeds numbers to
 * free functions and to the scroll physics: fade state, overscroll, masonry placement and the
 * scroll target of pagination dots. The second group shows real widgets off screen and checks that
 * they follow those rules as a controller, a pull or a wheel moves them. Animated tests run on a
 * manual clock, so each phase is reached by advancing time by a known amount instead of waiting.
 * Controllers are declared before the views that use them and therefore outlive them.
 */
#include "controls_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/w_exception.h"
#include "support/manual_clock.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/pagination_indicators.h"
#include "ui_kit/scroll/scroll_rules.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"

#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using ScrollingTest = ControlsTest;

// A list of `rows` rows of 20 pixels, attached to `controller`.
QListWidget* listOf(int rows, WScrollController* controller)
{
    auto* list = new QListWidget;
    // Makes the scroll bar count pixels instead of rows, so extents follow from the row height: 60
    // rows are 1200 pixels.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < rows; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("row %1").arg(i));
        item->setSizeHint(QSize(100, 20));
        list->addItem(item);
    }
    // Without a controller the list stays unattached, which the refusal test relies on. The list
    // has no parent yet, so the caller must hand it to a view or delete it.
    if (controller)
        controller->attach(list);
    return list;
}

// A fixed-height box for masonry items.
QWidget* boxOf(int height)
{
    auto* box = new QWidget;
    // Only the height is fixed; the width is left for the grid to set from its columns.
    box->setFixedHeight(height);
    return box;
}

} // namespace

TEST(ScrollRules, FadeStateAndStopsFollowThePosition)
{
    struct Case {
        double pixels, min, max;
        WFadeScrollState state;
        bool fadeAt03;
    };
    // An empty range is not scrollable, and a position beyond the end (120 of 100) still counts as
    // at the end. The fade shows only while there is more to scroll to, at the start and in the
    // middle.
    const Case cases[] = {
        { 0, 0, 0, WFadeScrollState::notScrollable, false },
        { 0, 0, 100, WFadeScrollState::scrollableAtStart, true },
        { 50, 0, 100, WFadeScrollState::scrollableInTheMiddle, true },
        { 100, 0, 100, WFadeScrollState::scrollableAtEnd, false },
        { 120, 0, 100, WFadeScrollState::scrollableAtEnd, false },
    };
    for (const Case& c : cases) {
        const WFadeScrollState state = wFadeScrollStateOf(c.pixels, c.min, c.max);
        EXPECT_EQ(state, c.state) << c.pixels;
        const WFadeStops stops = wFadeStopsFor(0.3, state);
        EXPECT_EQ(stops.endFade, c.fadeAt03) << c.pixels;
        if (stops.endFade) {
            // With a fraction of 0.3 the fade starts at 0.85, leaving it the last 15% of the view.
            EXPECT_DOUBLE_EQ(stops.fadeStart, 0.85);
        }
        // No fraction, no fade in any state.
        EXPECT_FALSE(wFadeStopsFor(0, state).endFade);
        EXPECT_FALSE(wFadeStopsFor(-1, state).endFade);
    }
}

TEST(ScrollRules, BouncingOnlyAtTheBottom)
{
    // `refused` is the part of the move that is not applied, so the new position is proposed -
    // refused. From 20 to -10 it is -10 and the list stops at 0; from 90 to 130 it is 30 and the
    // list stops at 100. Once at or beyond 100, nothing is refused and the list can overshoot.
    struct Case {
        double current, proposed, refused;
    };
    // Extents 0 .. 100.
    const Case cases[] = {
        { 0, -10, -10 }, // pulling past the top
        { -5, -8, -3 }, // already above the top, pulling further
        { 100, 130, 0 }, // at the bottom, moving further: bounce
        { 110, 120, 0 },
        { 20, -10, -10 }, // crossing the top edge
        { 90, 130, 30 }, // crossing the bottom edge from inside
        { 20, 60, 0 },
        { 60, 20, 0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(WCustomBouncingScrollPhysics::applyBoundaryConditions(c.current, c.proposed, 0, 100), c.refused)
            << c.current << " -> " << c.proposed;
    const WCustomBouncingScrollPhysics physics;
    EXPECT_EQ(physics.side(), WCustomBouncingScrollPhysicsSide::bottom);
    // The physics returned by applyTo() must keep the side, or bouncing could change when physics
    // are combined.
    EXPECT_EQ(physics.applyTo().side(), WCustomBouncingScrollPhysicsSide::bottom);
}

TEST(ScrollRules, MasonryPlacesEachItemUnderTheShortestColumn)
{
    const QList<WMasonrySlot> placed = wMasonryPlace({ 100, 50, 30, 40, 10 }, 2, 10);
    ASSERT_EQ(placed.size(), 5);
    EXPECT_EQ(placed[0], (WMasonrySlot { 0, 0 }));
    EXPECT_EQ(placed[1], (WMasonrySlot { 1, 0 }));
    EXPECT_EQ(placed[2], (WMasonrySlot { 1, 60 })); // column 1 ends at 50
    EXPECT_EQ(placed[3], (WMasonrySlot { 1, 100 })); // column 1 ends at 90, column 0 at 100
    EXPECT_EQ(placed[4], (WMasonrySlot { 0, 110 })); // 100 vs 140: the left column; equal heights go left too
    // Equal columns fill from left to right, and the first item of a column gets no gap above it.
    EXPECT_EQ(wMasonryPlace({ 10, 10, 10 }, 3, 5)[2], (WMasonrySlot { 2, 0 }));
    // No columns gives no slots at all, even though there is an item.
    EXPECT_TRUE(wMasonryPlace({ 10 }, 0, 5).isEmpty());
}

TEST(ScrollRules, PaginationTargetIsClamped)
{
    // Dots of 8 with 8 between them in a 100 wide viewport, 200 of extent.
    EXPECT_DOUBLE_EQ(wPaginationTarget(0, 0, 8, 8, 100, 200), 0);
    // Centres dot 10: each dot takes 16, half a dot is 4 and half the viewport is 50, so the
    // target is 160 + 4 - 50 = 114. Dot 0 would give -46 and is raised to 0; dot 40 would give 594
    // and is cut to the extent of 200. The first argument shifts the result, as the call with 12
    // shows.
    EXPECT_DOUBLE_EQ(wPaginationTarget(0, 10, 8, 8, 100, 200), 10 * 16 + 4 - 50);
    EXPECT_DOUBLE_EQ(wPaginationTarget(0, 40, 8, 8, 100, 200), 200);
    EXPECT_DOUBLE_EQ(wPaginationTarget(12, 5, 8, 8, 100, 200), 12 + 80 + 4 - 50);
}

TEST_F(ScrollingTest, AChildWithoutAControllerIsRefused)
{
    auto* bare = new QScrollArea;
    try {
        std::unique_ptr<FadingEdgeScrollView> view(FadingEdgeScrollView::fromScrollView(bare, 0.3));
        ADD_FAILURE() << "a scroll view without controller was accepted";
    } catch (const WException& error) {
        EXPECT_EQ(error.message, QStringLiteral("Child must have controller set"));
    }
    // A refused child is not taken over, so the test still owns it and deletes it; the same holds
    // for the list below.
    delete bare;

    auto* list = listOf(3, nullptr);
    try {
        WFadingScrollView view({ .child = list, .gradientFractionOnEnd = 0.3 });
        ADD_FAILURE() << "a list without controller was accepted";
    } catch (const WException& error) {
        EXPECT_EQ(error.message, QStringLiteral("Child must have controller set"));
    }
    delete list;

    // Wrapped, any view is fine: the wrapper owns a controller.
    WFadingScrollView wrapped({ .child = new QWidget, .alwaysWrap = true });
    EXPECT_TRUE(wrapped.ownsController());
    EXPECT_NE(wrapped.controller(), nullptr);
}

TEST_F(ScrollingTest, TheFadeFollowsTheScrollPosition)
{
    WScrollController controller;
    // Two rows need 40 pixels of the 200 available, so there is nothing to scroll and no fade.
    auto* shortList = listOf(2, &controller);
    WFadingScrollView shortView({ .child = shortList });
    shortView.resize(200, 200);
    showOffscreen(&shortView);
    EXPECT_EQ(shortView.fading()->scrollState(), WFadeScrollState::notScrollable);
    EXPECT_FALSE(shortView.fading()->seamVisible());
    EXPECT_FALSE(shortView.fading()->seam()->isVisible());

    WScrollController longController;
    auto* longList = listOf(60, &longController);
    WFadingScrollView longView({ .child = longList, .gradientFractionOnEnd = 0.3 });
    longView.resize(200, 200);
    showOffscreen(&longView);
    FadingEdgeScrollView* fading = longView.fading();
    EXPECT_EQ(fading->scrollState(), WFadeScrollState::scrollableAtStart);
    EXPECT_TRUE(fading->seam()->isVisible());
    EXPECT_EQ(fading->seamColor(), myColorTheme().background);

    // No event loop runs between the jump and the checks: the state must follow the controller at
    // once.
    longController.jumpTo(longController.maxExtent());
    EXPECT_EQ(fading->scrollState(), WFadeScrollState::scrollableAtEnd);
    EXPECT_FALSE(fading->seam()->isVisible());
    longController.jumpTo(10);
    EXPECT_EQ(fading->scrollState(), WFadeScrollState::scrollableInTheMiddle);
    EXPECT_TRUE(fading->seamVisible());

    // A second position on the controller: the state follows the last one.
    auto* other = listOf(1, &longController);
    other->resize(200, 200);
    other->show();
    // The new list knows its scroll range only after it has been laid out. Its single row fits in
    // 200 pixels, which makes the state not scrollable although the long list still stands at 10.
    QApplication::processEvents();
    EXPECT_EQ(longController.positionCount(), 2);
    EXPECT_EQ(fading->scrollState(), WFadeScrollState::notScrollable);
    // This list was never given to a view, so it is deleted here, while the controller it is
    // attached to still exists.
    delete other;
}

TEST_F(ScrollingTest, TheMasonryGridLaysOutColumnsWithSpacing)
{
    WScrollController controller;
    const QList<int> heights { 100, 40, 40, 40 };
    WMasonryGridView grid(2, [&](int i) { return boxOf(heights[i]); }, int(heights.size()),
        { .controller = &controller, .gap = 10, .mainAxisSpacing = 20 });
    grid.resize(210, 400);
    showOffscreen(&grid);
    // Only main-axis spacing given: the gap goes across.
    EXPECT_DOUBLE_EQ(grid.crossAxisSpacing(), 10);
    EXPECT_DOUBLE_EQ(grid.mainAxisSpacing(), 20);
    // Measured rather than assumed to be 210, since a scroll bar or frame could narrow it. At a
    // full 210 the columns are 100 wide and the second starts at 110.
    const int width = grid.viewport()->width();
    const double column = (width - 10) / 2.0;
    QList<QRect> rects;
    for (int i = 0; i < grid.itemCount(); ++i) {
        rects.append(grid.itemWidget(i)->geometry());
        EXPECT_EQ(grid.itemRect(i), rects.last());
    }
    EXPECT_EQ(rects[0].topLeft(), QPoint(0, 0));
    EXPECT_EQ(rects[1].topLeft(), QPoint(int(std::lround(column + 10)), 0));
    // The second column ends at 40, plus 20 of main-axis spacing gives 60. That item ends at 100,
    // level with the left column, so the tie sends the last item left, to 100 + 20.
    EXPECT_EQ(rects[2].topLeft(), QPoint(int(std::lround(column + 10)), 60));
    EXPECT_EQ(rects[3].topLeft(), QPoint(0, 120)); // 100 vs 100: the left column
    EXPECT_EQ(WScrollController::of(&grid), &controller);

    // The typed builder hands each item, its index and the list.
    QStringList seen;
    std::unique_ptr<WMasonryGridView> typed(WMasonryGridView::build<QString>(
        3,
        [&](const QString& item, int index, const QList<QString>& items) {
            seen.append(QStringLiteral("%1/%2/%3").arg(item).arg(index).arg(items.size()));
            return boxOf(10);
        },
        { QStringLiteral("a"), QStringLiteral("b") }, {}));
    typed->resize(300, 300);
    showOffscreen(typed.get());
    // Two entries for two items also show that resizing and showing the grid do not build an item
    // twice.
    EXPECT_EQ(seen, QStringList({ QStringLiteral("a/0/2"), QStringLiteral("b/1/2") }));
}

TEST_F(ScrollingTest, PullToRefreshRunsPastTheTriggerAndSpinsUntilEnded)
{
    // Created before the view, so that the animations started below run on this clock.
    testsupport::ManualClock clock;
    WRefreshController controller;
    int refreshes = 0;
    int loads = 0;
    auto* list = listOf(3, nullptr);
    WPullRefreshListView view({ .controller = &controller,
        .onRefresh = [&] { ++refreshes; },
        .onLoading = [&] { ++loads; },
        .child = list });
    view.resize(200, 300);
    showOffscreen(&view);
    // An onLoading callback alone does not bring up the footer.
    EXPECT_EQ(view.footer(), nullptr); // no pull-up: no footer

    // A short pull drops the list without a spinner and slides back over 300 ms.
    view.pull(WPullRefreshListView::kTriggerDistance * 0.3);
    EXPECT_FALSE(view.indicatorVisible());
    EXPECT_DOUBLE_EQ(view.headerOffset(), WPullRefreshListView::kTriggerDistance * 0.3);
    // Moving the list goes through a posted layout request; it is delivered here so that the
    // geometry below is current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(list->geometry().top(), 24);
    view.release();
    EXPECT_EQ(refreshes, 0);
    // The pull itself ends at once on release; only the header's offset is animated back.
    EXPECT_DOUBLE_EQ(view.pullDistance(), 0);
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kReturnMs - 50));
    EXPECT_GT(view.headerOffset(), 0);
    clock.advance(std::chrono::milliseconds(50));
    EXPECT_DOUBLE_EQ(view.headerOffset(), 0);

    view.pull(WPullRefreshListView::kTriggerDistance * 0.5);
    EXPECT_TRUE(view.indicatorVisible());
    EXPECT_FALSE(view.indicator()->isAnimating()); // still while dragging
    // pull() adds to what was pulled before: 0.5 + 1.5 makes 2 trigger distances. The first counts
    // in full and the second by half, so the offset is 1.5.
    view.pull(WPullRefreshListView::kTriggerDistance * 1.5); // past the trigger the list follows at half speed
    EXPECT_DOUBLE_EQ(view.headerOffset(), WPullRefreshListView::kTriggerDistance * 1.5);
    view.release();
    EXPECT_EQ(refreshes, 1);
    // onRefresh only counts here, so the refresh stays open until refreshCompleted() is called
    // further down.
    EXPECT_TRUE(controller.isRefreshing());
    EXPECT_TRUE(view.indicator()->isAnimating());
    // Released, the list settles at the refresh height over 150 ms.
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kSnapMs));
    EXPECT_DOUBLE_EQ(view.headerOffset(), WPullRefreshListView::kRefreshHeight);
    // A second pull while refreshing does nothing.
    view.pull(WPullRefreshListView::kTriggerDistance * 2);
    view.release();
    EXPECT_EQ(refreshes, 1);
    EXPECT_DOUBLE_EQ(view.headerOffset(), WPullRefreshListView::kRefreshHeight);

    // Ended: the spinner fades over 100 ms, then the list slides back over 300 ms.
    controller.refreshCompleted();
    EXPECT_TRUE(view.indicatorVisible());
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kHideMs / 2));
    EXPECT_GT(view.indicatorOpacity(), 0.05);
    EXPECT_LT(view.indicatorOpacity(), 0.95);
    // The list must hold its height while the spinner fades; the slide back starts only after the
    // fade.
    EXPECT_DOUBLE_EQ(view.headerOffset(), WPullRefreshListView::kRefreshHeight);
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kHideMs / 2));
    EXPECT_FALSE(view.indicatorVisible());
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kReturnMs));
    EXPECT_DOUBLE_EQ(view.headerOffset(), 0);
    EXPECT_EQ(list->geometry().top(), 0);
    EXPECT_EQ(loads, 0);
}

TEST_F(ScrollingTest, AWheelPullWithoutAnEndPhaseEndsWhenTheWheelRests)
{
    testsupport::ManualClock clock;
    WRefreshController controller;
    int refreshes = 0;
    auto* list = listOf(3, nullptr);
    WPullRefreshListView view({ .controller = &controller, .onRefresh = [&] { ++refreshes; }, .child = list });
    view.resize(200, 300);
    showOffscreen(&view);
    auto wheel = [&](int pixels) {
        // A pixel delta in the ScrollUpdate phase, with no ScrollEnd ever sent, so only the idle
        // timeout can end the pull. The three rows fit in the view, so the wheel has nothing to
        // scroll and pulls instead.
        QWheelEvent event(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(0, pixels),
            QPoint(0, pixels * 4), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(list->viewport(), &event);
    };

    // Short of the trigger: the list slides back once the wheel rests.
    wheel(30);
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kWheelIdleMs - 10));
    wheel(20);
    // Almost two idle periods have passed since the first event, but less than one since the
    // second, so the pull of 30 + 20 is still held.
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kWheelIdleMs - 10));
    EXPECT_DOUBLE_EQ(view.pullDistance(), 50); // still pulling: the rest restarts with every event
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_DOUBLE_EQ(view.pullDistance(), 0);
    EXPECT_EQ(refreshes, 0);

    // Past it: the rest releases into a refresh.
    wheel(60);
    wheel(40);
    // 100 pixels are past the trigger, yet nothing starts until the wheel rests: the release
    // decides, not the distance alone.
    EXPECT_FALSE(controller.isRefreshing());
    clock.advance(std::chrono::milliseconds(WPullRefreshListView::kWheelIdleMs));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(controller.isRefreshing());
}

TEST_F(ScrollingTest, TheFooterShowsTheLoadState)
{
    using Load = WRefreshController::LoadState;
    EXPECT_EQ(WPullRefreshFooter::contentKind(Load::idle), QStringLiteral("idle"));
    EXPECT_EQ(WPullRefreshFooter::contentKind(Load::canLoading), QStringLiteral("idle"));
    EXPECT_EQ(WPullRefreshFooter::contentKind(Load::loading), QStringLiteral("loading"));
    EXPECT_EQ(WPullRefreshFooter::contentKind(Load::failed), QStringLiteral("failed"));
    // With nothing more to load the footer shows no content, unlike idle, which has a kind of its
    // own.
    EXPECT_EQ(WPullRefreshFooter::contentKind(Load::noMore), QString());

    WRefreshController controller;
    WPullRefreshFooter footer(&controller);
    EXPECT_EQ(footer.shownKind(), QStringLiteral("idle"));
    // The footer follows the controller's state directly, with no event loop run in between.
    controller.loadFailed();
    EXPECT_EQ(footer.shownKind(), QStringLiteral("failed"));
    controller.loadNoData();
    EXPECT_EQ(footer.shownKind(), QString());
}

TEST_F(ScrollingTest, PaginationDotsChangeColourOverOneHundredMilliseconds)
{
    testsupport::ManualClock clock;
    PaginationIndicators dots({ .count = 3, .color = WColors::black, .activeColor = WColors::white, .size = 8, .spacing = 8 });
    dots.resize(100, 8);
    showOffscreen(&dots);
    EXPECT_EQ(dots.dotColor(0), QColor(Qt::white));
    EXPECT_EQ(dots.dotColor(1), QColor(Qt::black));

    dots.setCurrentIndex(1);
    clock.advance(std::chrono::milliseconds(50));
    const QColor midway = dots.dotColor(1);
    // Between black and white the red channel reads as the progress from 0 to 1. The wide bounds
    // only require that the change is under way, whatever its easing.
    EXPECT_GT(midway.redF(), 0.05);
    EXPECT_LT(midway.redF(), 0.95);
    EXPECT_NEAR(dots.dotColor(0).redF(), 1 - midway.redF(), 0.01); // the old dot darkens as the new one lights
    clock.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(dots.dotColor(1), QColor(Qt::white));
    EXPECT_EQ(dots.dotColor(0), QColor(Qt::black));
    // An index past the last dot yields an invalid colour.
    EXPECT_EQ(dots.dotColor(3), QColor());
}

TEST_F(ScrollingTest, PaginationDotsCentreOrScroll)
{
    PaginationIndicators none({ .count = 0, .color = WColors::black, .activeColor = WColors::white, .size = 8, .spacing = 8 });
    none.resize(100, 8);
    showOffscreen(&none);
    // Having no dots counts as not fitting, and the strip must then stay at 0 instead of scrolling
    // to a current dot that does not exist.
    EXPECT_FALSE(none.fits(100));
    EXPECT_EQ(none.strip()->horizontalScrollBar()->value(), 0);

    PaginationIndicators few({ .count = 3, .color = WColors::black, .activeColor = WColors::white, .size = 8, .spacing = 8 });
    // Three dots of 8 with gaps of 8 need less than 100, while 30 need well over 400. fits()
    // answers from these numbers, before the widget is shown.
    EXPECT_TRUE(few.fits(100));
    testsupport::ManualClock clock;
    PaginationIndicators many({ .count = 30, .currentIndex = 20, .color = WColors::black, .activeColor = WColors::white,
        .size = 8, .spacing = 8 });
    many.resize(100, 8);
    showOffscreen(&many);
    EXPECT_FALSE(many.fits(100));
    // After the frame the current dot glides to the middle over 220 ms.
    clock.advance(std::chrono::milliseconds(0));
    clock.advance(std::chrono::milliseconds(110));
    const int midway = many.strip()->horizontalScrollBar()->value();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, int(many.targetOffset()));
    // Brings the glide to 230 ms, just past its 220, so the strip has come to rest.
    clock.advance(std::chrono::milliseconds(120));
    EXPECT_EQ(many.strip()->horizontalScrollBar()->value(), int(std::lround(many.targetOffset())));
    // With a viewport of 100 this is 320 + 4 - 50 = 274, short of the end of the strip, so no
    // clamping takes part.
    EXPECT_DOUBLE_EQ(many.targetOffset(), 20 * 16 + 4 - many.strip()->viewport()->width() / 2.0);
}
