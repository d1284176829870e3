#include "controls_fixture.h"

#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace {

using MasonryGridTest = ControlsTest;

constexpr int kMinHeight = 40;

// Entry heights that vary, so that placement depends on every entry above.
int heightOf(int index)
{
    return kMinHeight + (index * 37) % 120;
}

QWidget* boxOf(int height)
{
    auto* box = new QWidget;
    box->setFixedHeight(height);
    return box;
}

// Drops the entries the grid let go of, as the event loop would.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int liveChildren(const WMasonryGridView& grid)
{
    return int(grid.content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

// No two built entries overlap, and each sits in its column.
void expectNoOverlap(const WMasonryGridView& grid)
{
    const QList<int> built = grid.builtIndexes();
    for (qsizetype a = 0; a < built.size(); ++a) {
        const QRect first = grid.itemWidget(built[a])->geometry();
        for (qsizetype b = a + 1; b < built.size(); ++b)
            ASSERT_FALSE(first.intersects(grid.itemWidget(built[b])->geometry()))
                << built[a] << " and " << built[b] << " overlap";
    }
}

// A column of 1,000 entries 100 high; `builds` counts the entries built.
std::unique_ptr<WMasonryGridView> columnOfHundreds(int& builds, WMasonryGridView::Options options = { .gap = 0 })
{
    return std::make_unique<WMasonryGridView>(
        1,
        [&builds](int) {
            ++builds;
            return boxOf(100);
        },
        1000, options);
}

struct BigGrid {
    int builds = 0;
    std::unique_ptr<WMasonryGridView> view;

    explicit BigGrid(int count)
    {
        view = std::make_unique<WMasonryGridView>(
            3,
            [this](int index) {
                ++builds;
                return boxOf(heightOf(index));
            },
            count, WMasonryGridView::Options { .gap = 10, .padding = QMarginsF(8, 8, 8, 8) });
        view->resize(600, 400);
        view->setAttribute(Qt::WA_DontShowOnScreen, true);
        view->show();
        settle();
    }
};

} // namespace

TEST_F(MasonryGridTest, ATenThousandEntryGridBuildsOnlyWhatIsNearTheViewport)
{
    BigGrid grid(10000);
    WMasonryGridView& view = *grid.view;
    QScrollBar* bar = view.verticalScrollBar();
    // Built within one viewport each way, kept within two: at most five viewports of the shortest
    // entries in three columns.
    const int bound = (5 * 400 / (kMinHeight + 10) + 2) * 3;
    EXPECT_GT(view.builtCount(), 0);
    EXPECT_LE(view.builtCount(), bound);
    EXPECT_LE(grid.builds, bound);

    int most = 0;
    int steps = 0;
    // Scrolling down from the top, an entry once placed never moves.
    QHash<int, QRect> placed;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 300);
        settle();
        most = std::max({ most, view.builtCount(), liveChildren(view) });
        for (int index : view.builtIndexes()) {
            const QRect rect = view.itemWidget(index)->geometry();
            const auto first = placed.constFind(index);
            if (first == placed.cend())
                placed.insert(index, rect);
            else
                ASSERT_EQ(rect, first.value()) << "entry " << index << " moved";
        }
        ++steps;
        ASSERT_LT(steps, 100000);
        if (steps % 500 == 0)
            expectNoOverlap(view);
    }
    EXPECT_LE(most, bound);
    EXPECT_EQ(liveChildren(view), view.builtCount());
    // At the end the last entries are built and shown in the viewport.
    const QRect last = view.itemRect(9999);
    ASSERT_NE(view.itemWidget(9999), nullptr);
    EXPECT_EQ(view.itemWidget(9999)->geometry(), last);
    EXPECT_LE(last.bottom(), bar->value() + view.viewport()->height());
    expectNoOverlap(view);
    // Every entry was built once on the way down, never all at once.
    EXPECT_GE(grid.builds, 10000);
    EXPECT_LE(grid.builds, 10000 + bound);
}

TEST_F(MasonryGridTest, EntriesMeasuredAboveTheViewportDoNotMoveWhatIsShown)
{
    BigGrid grid(2000);
    WMasonryGridView& view = *grid.view;
    QScrollBar* bar = view.verticalScrollBar();
    // A jump into entries never built: those above it are still estimates.
    bar->setValue(bar->maximum() / 2);
    settle();
    expectNoOverlap(view);
    for (int step = 0; step < 40 && bar->value() > 100; ++step) {
        // The entry the view holds still: the first built one that shows after the scroll.
        const int target = std::max(0, bar->value() - 100);
        int anchor = -1;
        for (int index : view.builtIndexes()) {
            const QRect rect = view.itemWidget(index)->geometry();
            if (rect.bottom() >= target && rect.top() < target + view.viewport()->height()) {
                anchor = index;
                break;
            }
        }
        ASSERT_GE(anchor, 0);
        const int shownAt = view.itemWidget(anchor)->geometry().top() - target;
        bar->setValue(target);
        settle();
        // Whatever was measured above it, it shows where the scroll alone put it.
        ASSERT_NE(view.itemWidget(anchor), nullptr);
        EXPECT_EQ(view.itemWidget(anchor)->geometry().top() - bar->value(), shownAt) << "step " << step;
    }
    expectNoOverlap(view);
}

TEST_F(MasonryGridTest, KeyedEntriesKeepTheirWidgetsAndAGrowingEntryPushesTheOnesBelow)
{
    QStringList keys { "a", "b", "c", "d" };
    QHash<QString, int> heights { { "a", 50 }, { "b", 60 }, { "c", 70 }, { "d", 80 }, { "e", 90 } };
    int builds = 0;
    auto builder = [&](int index) {
        ++builds;
        return boxOf(heights.value(keys[index]));
    };
    auto keyOf = [&](int index) { return keys[index]; };
    WMasonryGridView view(1, builder, int(keys.size()), { .gap = 10 });
    view.setItems(int(keys.size()), builder, keyOf);
    view.resize(300, 600);
    showOffscreen(&view);
    settle();
    builds = 0;
    QPointer<QWidget> a = view.itemWidget(0);
    QPointer<QWidget> c = view.itemWidget(2);
    QPointer<QWidget> d = view.itemWidget(3);

    // "b" goes, "e" comes first, "c" and "a" swap: only "e" is built.
    keys = QStringList { "e", "c", "a", "d" };
    view.setItems(int(keys.size()), builder, keyOf);
    settle();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(view.itemWidget(1), c.data());
    EXPECT_EQ(view.itemWidget(2), a.data());
    EXPECT_EQ(view.itemWidget(3), d.data());
    const QList<int> tops { 0, 100, 180, 240 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view.itemWidget(i)->y(), tops[i]) << keys[i].toStdString();

    // An entry that grows moves the ones under it once the event loop turns.
    c->setFixedHeight(120);
    settle();
    EXPECT_EQ(view.itemWidget(2)->y(), 230);
    EXPECT_EQ(view.itemWidget(3)->y(), 290);
    EXPECT_EQ(view.content()->height(), 370);
}

TEST_F(MasonryGridTest, AShrinkWrappedGridIsAsTallAsAllItsEntries)
{
    const QList<int> heights { 30, 50, 20 };
    WMasonryGridView view(2, [&](int index) { return boxOf(heights[index]); }, 3,
        { .gap = 10, .padding = QMarginsF(0, 5, 0, 5), .shrinkWrap = true });
    view.resize(200, 40);
    showOffscreen(&view);
    settle();
    EXPECT_EQ(view.builtCount(), 3);
    // 30 + 10 + 20 in the left column, 50 in the right, and the padding.
    EXPECT_EQ(view.sizeHint().height(), 70);
}

TEST_F(MasonryGridTest, AWiderCacheExtentBuildsWhatItTakesInAndNoMore)
{
    int builds = 0;
    const std::unique_ptr<WMasonryGridView> grid = columnOfHundreds(builds, { .gap = 0, .cacheExtent = 0 });
    WMasonryGridView& view = *grid;
    view.resize(300, 350);
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.show();
    settle();
    // The viewport alone: four entries of 100 meet its 350.
    EXPECT_EQ(view.builtIndexes(), (QList<int> { 0, 1, 2, 3 }));
    view.setCacheExtent(200);
    settle();
    EXPECT_EQ(view.builtIndexes(), (QList<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(builds, 6);
    // Unset: one viewport each way.
    view.setCacheExtent(std::nullopt);
    settle();
    EXPECT_EQ(view.builtCount(), 8);
    EXPECT_EQ(builds, 8);
    EXPECT_EQ(liveChildren(view), 8);
}

TEST_F(MasonryGridTest, BuildingWhatIsVisibleFirstWidensToAViewportOneStepPerTurnAfterTheFrame)
{
    int builds = 0;
    const std::unique_ptr<WMasonryGridView> grid = columnOfHundreds(builds);
    WMasonryGridView& view = *grid;
    view.buildVisibleFirst();
    view.resize(300, 350);
    view.show();
    // Each pass of the event loop delivers what was posted before it: one step at a time.
    QList<int> seen { builds };
    for (int pass = 0; pass < 1000 && (view.widening() || seen.size() < 2); ++pass) {
        QCoreApplication::processEvents();
        if (seen.last() != builds)
            seen.append(builds);
    }
    EXPECT_FALSE(view.widening());
    // The frame shows four entries; a quarter viewport more at a time, up to one viewport.
    EXPECT_EQ(seen, (QList<int> { 4, 5, 6, 7, 8 }));
    EXPECT_EQ(view.builtCount(), 8);
}

TEST_F(MasonryGridTest, DraggingTheScrollBarBuildsOnlyWhatShowsAndTheReachWidensAfterLettingGo)
{
    int builds = 0;
    const std::unique_ptr<WMasonryGridView> grid = columnOfHundreds(builds);
    WMasonryGridView& view = *grid;
    view.resize(300, 350);
    showOffscreen(&view);
    settle();
    ASSERT_EQ(view.builtCount(), 8);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setSliderDown(true);
    builds = 0;
    // A drag step far down: the entries the viewport shows (edges included), none around them;
    // those left behind go.
    bar->setSliderPosition(50050);
    settle();
    EXPECT_EQ(bar->value(), 50050);
    EXPECT_EQ(view.builtIndexes(), (QList<int> { 500, 501, 502, 503, 504 }));
    EXPECT_EQ(builds, 5);
    EXPECT_EQ(liveChildren(view), 5);
    // A step within what is built builds nothing.
    bar->setSliderPosition(50130);
    settle();
    EXPECT_EQ(builds, 5);
    // Let go: a viewport each way again, a step per turn.
    bar->setSliderDown(false);
    for (int pass = 0; pass < 1000 && view.widening(); ++pass)
        QCoreApplication::processEvents();
    settle();
    EXPECT_FALSE(view.widening());
    EXPECT_EQ(view.builtIndexes().first(), 497);
    EXPECT_EQ(view.builtIndexes().last(), 508);
    EXPECT_EQ(view.builtCount(), 12);
}

TEST_F(MasonryGridTest, AGridAnchoredAtItsEndSitsAtTheBottomAndFollowsWhatGrowsThere)
{
    QList<int> heights { 50, 60 };
    QList<QPointer<QWidget>> boxes;
    auto builder = [&](int index) {
        QWidget* box = boxOf(heights[index]);
        boxes.append(box);
        return box;
    };
    WMasonryGridView view(
        1, builder, int(heights.size()), { .gap = 10, .padding = QMarginsF(0, 8, 0, 4), .anchorEnd = true });
    view.resize(300, 400);
    showOffscreen(&view);
    settle();
    // Short of the viewport, the entries end at its bottom (above the bottom padding).
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.itemWidget(1)->geometry().bottom() + 1, 400 - 4);
    EXPECT_EQ(view.itemWidget(0)->y(), 400 - 4 - 60 - 10 - 50);
    EXPECT_EQ(view.itemRect(0).top(), view.itemWidget(0)->y());

    // Long enough to scroll, it opens at its end and builds only the entries there.
    heights.clear();
    for (int i = 0; i < 500; ++i)
        heights.append(heightOf(i));
    view.setItems(int(heights.size()), builder);
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_NE(view.itemWidget(499), nullptr);
    EXPECT_EQ(view.itemWidget(499)->geometry().bottom() + 1 - bar->value(), 400 - 4);
    EXPECT_EQ(view.itemWidget(0), nullptr);
    EXPECT_LT(view.builtCount(), 40);

    // Where the estimate of the entries not built is fractional, the last entry still ends the
    // content to the pixel.
    for (const int every : { 3, 4, 7 }) {
        heights.clear();
        for (int i = 0; i < 500; ++i)
            heights.append(i % every == 0 ? 51 : 50);
        view.setItems(int(heights.size()), builder);
        settle();
        ASSERT_NE(view.itemWidget(499), nullptr);
        EXPECT_EQ(view.itemWidget(499)->geometry().bottom() + 1 - bar->value(), 400 - 4) << every;
        EXPECT_EQ(view.content()->height() - 4, view.itemWidget(499)->geometry().bottom() + 1) << every;
    }
    heights.clear();
    for (int i = 0; i < 500; ++i)
        heights.append(heightOf(i));
    view.setItems(int(heights.size()), builder);
    settle();

    // At its end, a last entry that grows stays in view whole.
    view.itemWidget(499)->setFixedHeight(300);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view.itemWidget(499)->geometry().bottom() + 1 - bar->value(), 400 - 4);
    // A shorter viewport keeps the end in view too.
    view.resize(300, 300);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view.itemWidget(499)->geometry().bottom() + 1 - bar->value(), 300 - 4);

    // Scrolled up, what shows stays still while the last entry grows below it.
    bar->setValue(bar->maximum() - 500);
    settle();
    QPointer<QWidget> shown = view.itemWidget(495);
    ASSERT_TRUE(shown);
    const int shownAt = shown->y() - bar->value();
    view.itemWidget(499)->setFixedHeight(400);
    settle();
    EXPECT_EQ(shown->y() - bar->value(), shownAt);
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST_F(MasonryGridTest, ScrollingUpFromAJumpToTheEndBuildsOnlyWhatComesIntoView)
{
    int builds = 0;
    WMasonryGridView view(1,
        [&](int index) {
            ++builds;
            return boxOf(heightOf(index));
        },
        2000, { .gap = 10 });
    view.resize(300, 400);
    showOffscreen(&view);
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    // Each step up builds at most what fits in the viewport and its margins, even where the first
    // entries, never measured, are near.
    const int most = (view.viewport()->height() * 3) / kMinHeight + 2;
    int step = 0;
    while (bar->value() > 0 && step < 5000) {
        const int before = builds;
        bar->setValue(bar->value() - 150);
        settle();
        ASSERT_LE(builds - before, most) << "step " << step << " at " << bar->value();
        ++step;
    }
    EXPECT_EQ(bar->value(), 0);
    ASSERT_NE(view.itemWidget(0), nullptr);
    EXPECT_EQ(view.itemWidget(0)->y(), 0);
    expectNoOverlap(view);
}

TEST_F(MasonryGridTest, AGridWithNothingToShowHasNoPaddingToScrollThrough)
{
    // Padding taller than the view, as under a page's bottom bar.
    WMasonryGridView view(2, {}, 0, { .gap = 10, .padding = QMarginsF(0, 0, 0, 200) });
    view.resize(300, 90);
    showOffscreen(&view);
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());

    // One card: the padding is back, and the card scrolls above it.
    view.setItems(1, [](int) { return boxOf(50); });
    settle();
    EXPECT_EQ(bar->maximum(), 50 + 200 - 90);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(MasonryGridTest, WheelSizedStepsDownAndBackBuildNoEntryTwiceWhileItStaysWithinReach)
{
    QHash<int, int> builds;
    WMasonryGridView view(
        3,
        [&](int index) {
            ++builds[index];
            auto* box = boxOf(heightOf(index));
            box->setFocusPolicy(Qt::StrongFocus);
            return box;
        },
        5000, WMasonryGridView::Options { .gap = 10, .padding = QMarginsF(8, 8, 8, 8) });
    view.resize(600, 400);
    showOffscreen(&view);
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    // Down 60 steps of 48 (about seven viewports), then back 8 steps: what was passed on the way
    // back lies within the two viewports kept.
    QList<QPointer<QWidget>> placed;
    for (int step = 0; step < 60; ++step) {
        bar->setValue(bar->value() + 48);
        settle();
    }
    for (int index : view.builtIndexes())
        placed.append(view.itemWidget(index));
    for (int step = 0; step < 8; ++step) {
        bar->setValue(bar->value() - 48);
        settle();
    }
    for (auto it = builds.cbegin(); it != builds.cend(); ++it)
        ASSERT_EQ(it.value(), 1) << "entry " << it.key() << " built again";
    for (const QPointer<QWidget>& widget : std::as_const(placed))
        EXPECT_TRUE(widget) << "a built entry within reach was let go";

    // The keyboard goes through the built entries in their order, the new ones among the kept.
    const QList<int> built = view.builtIndexes();
    ASSERT_GT(built.size(), 10);
    QWidget* at = view.itemWidget(built.first());
    for (qsizetype i = 1; i < built.size(); ++i) {
        at = at->nextInFocusChain();
        ASSERT_EQ(at, view.itemWidget(built[i])) << "after entry " << built[i - 1];
    }
}

// An entry built again while it holds the keyboard's focus hands the focus to the entry built in
// its place, whether one entry is rebuilt or the whole list is given anew under other keys; an
// entry kept under its key keeps the focus where it is.
TEST_F(MasonryGridTest, TheEntryBuiltInPlaceOfTheFocusedOneTakesTheFocus)
{
    QStringList keys { "a", "b", "c", "d" };
    auto builder = [](int) {
        QWidget* box = boxOf(60);
        box->setFocusPolicy(Qt::TabFocus);
        return box;
    };
    auto keyOf = [&](int index) { return keys[index]; };
    WMasonryGridView view(1, builder, int(keys.size()), { .gap = 10 });
    view.setItems(int(keys.size()), builder, keyOf);
    view.resize(300, 600);
    showOffscreen(&view);
    QApplication::setActiveWindow(&view);
    settle();

    view.itemWidget(2)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view.itemWidget(2));
    QPointer<QWidget> old = view.itemWidget(2);
    view.rebuildItem(2);
    settle();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(QApplication::focusWidget(), view.itemWidget(2));

    // Kept under its key at another place: still the focus.
    QPointer<QWidget> c = view.itemWidget(2);
    keys = QStringList { "c", "a", "b", "d" };
    view.setItems(int(keys.size()), builder, keyOf);
    settle();
    EXPECT_EQ(view.itemWidget(0), c.data());
    EXPECT_EQ(QApplication::focusWidget(), c.data());

    // Every key new: the entry at the focused one's place takes it.
    keys = QStringList { "c2", "a2", "b2" };
    view.setItems(int(keys.size()), builder, keyOf);
    settle();
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(QApplication::focusWidget(), view.itemWidget(0));
}
