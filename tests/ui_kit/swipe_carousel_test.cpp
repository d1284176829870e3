/*
 * Exercises rows that slide aside to show actions, the card carousel and its pagination control.
 * Helpers send mouse drags and wheel scrolls straight to a widget, while a hand-moved clock
 * decides when slides finish. Most tests follow the same path: make a gesture, look at the state
 * it leaves, advance the clock, then look at the settled state and at what was reported. The clock
 * has to exist before the widgets are used, and a slide's end can be checked only after enough
 * time has been advanced. Expected positions come from the widgets' own static geometry functions,
 * which are tested first.
 */
#include "sheets_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/scroll/slide_pagination.h"
#include "ui_kit/scroll/w_slidable.h"
#include "ui_kit/tiles/w_swipe_action_row.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_horizontal_drag.h"
#include "ui_kit/widgets/w_text.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The order matters: the tests reach the actions by index and expect "delete" from the second one.
const QList<WSwipeActionItem> kEditDelete {
    { .id = "edit", .icon = "pencil" },
    { .id = "delete", .icon = "trash", .isDestructive = true },
};

// A tappable row with a label, as the folder rows are.
WContainer* rowView(const QString& text, std::function<void()> onTap = {})
{
    return new WContainer({ .child = new WText(text, { .style = myTextTheme().mainbodyMedium }),
        .onTap = std::move(onTap),
        .height = 48,
        .color = myColorTheme().neutral9,
        .padding = QMarginsF(16, 0, 16, 0),
        .pressedOpacity = 1 });
}

// A card centred in its page with room around it, as the flash-card pages lay theirs out.
QWidget* cardPage(const QString& text)
{
    // The card fills what the outer padding leaves, so a drag sent to the middle of the page
    // starts over the card.
    auto* card = new WContainer(
        { .child = new WText(text, { .style = myTextTheme().titleLarge, .textAlign = WTextAlign::center }),
            .radius = 16,
            .color = myColorTheme().neutral9,
            .boxShadow = myShadow().dropShadow1,
            .center = true });
    return new WContainer({ .child = card, .padding = QMarginsF(40, 24, 40, 40) });
}

class SwipeCarouselTest : public SheetsTest {
protected:
    // A horizontal drag with the mouse from the centre of `view`, `dx` pixels, in steps.
    static void drag(QWidget* view, int dx)
    {
        // Screen positions: the view itself moves with the drag.
        const QPoint from = view->rect().center();
        // The path is fixed in global coordinates. Measured in the view's own coordinates, each
        // step would be changed by the view's movement in the step before.
        const QPoint start = view->mapToGlobal(from);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing makes the last step land exactly on dx. For dx = -150
            // the steps are -37, -75, -112 and -150.
            const QPoint global = start + QPoint(dx * step / 4, 0);
            // The local position is worked out anew for every event, as the view may have moved
            // since the last one. A move has no button of its own, but it reports the left one as
            // held.
            QMouseEvent move(QEvent::MouseMove, QPointF(view->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                Qt::LeftButton, {});
            QApplication::sendEvent(view, &move);
        }
        // If the view followed the pointer all the way, this maps back to the point where the
        // press began, which is why a drag must not be mistaken for a tap.
        QTest::mouseRelease(view, Qt::LeftButton, {}, view->mapFromGlobal(start + QPoint(dx, 0)));
        QApplication::processEvents();
    }

    // A trackpad's sideways scroll over `view`: begin, updates adding up to `dx`, end (or no
    // phases at all, as a tilting wheel sends).
    static void scroll(QWidget* view, int dx, bool phases = true)
    {
        const QPointF at = view->rect().center();
        const auto send = [&](QPoint pixels, Qt::ScrollPhase phase) {
            // The same delta is given as pixels and as angle, so the receiver reads the same
            // distance from either.
            QWheelEvent wheel(at, view->mapToGlobal(at), pixels, pixels, Qt::NoButton, {}, phase, false);
            QApplication::sendEvent(view, &wheel);
        };
        if (phases)
            send(QPoint(), Qt::ScrollBegin);
        // Four equal parts by whole-number division, so dx should be a multiple of 4 to arrive in
        // full: -160 is sent as four times -40.
        for (int step = 0; step < 4; ++step)
            send(QPoint(dx / 4, 0), phases ? Qt::ScrollUpdate : Qt::NoScrollPhase);
        if (phases)
            send(QPoint(), Qt::ScrollEnd);
        QApplication::processEvents();
    }

    // A row `width` wide shown alone.
    std::unique_ptr<WSwipeActionRow> swipeRow(int width, QStringList* taps, int* rowTaps = nullptr)
    {
        // The row keeps the pointers to the caller's counters, so these must outlive it. Passing
        // no rowTaps simply leaves the taps uncounted.
        auto row = std::make_unique<WSwipeActionRow>(rowView("Lectures",
                                                         [rowTaps] {
                                                             if (rowTaps)
                                                                 ++*rowTaps;
                                                         }),
            kEditDelete, [taps](const QString& id) { taps->append(id); });
        row->resize(width, 48);
        showOffscreen(row.get());
        return row;
    }
};

} // namespace

TEST_F(SwipeCarouselTest, TwoActionsTakeFortyEightPercentAndShareItLessTheGaps)
{
    struct Case {
        int count;
        double width;
    };
    // The width of 333 gives sizes that aren't whole: two actions take 159.84, so rounding inside
    // the functions would show.
    for (const Case c : { Case { 1, 400 }, Case { 2, 400 }, Case { 2, 333 }, Case { 3, 500 } }) {
        SCOPED_TRACE(c.count);
        // Each action claims 24 percent of the row, so two on a width of 400 take 192.
        const double pane = c.width * 0.24 * c.count;
        EXPECT_DOUBLE_EQ(WSwipeActionRow::paneWidth(c.width, c.count), pane);
        const QList<QRectF> rects = WSwipeActionRow::actionRects(c.width, 48, c.count);
        ASSERT_EQ(rects.size(), c.count);
        // One gap per action is taken off before sharing. With 8_w at 8 this gives (192 - 16) / 2
        // = 88 for each of two actions.
        const double each = (pane - c.count * 8_w) / c.count;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_DOUBLE_EQ(rects[i].width(), each);
            // The gap comes before each action, so the two start at 8 and 104, and the second ends
            // at 192, the pane's edge.
            EXPECT_DOUBLE_EQ(rects[i].left(), 8_w + i * (each + 8_w));
            EXPECT_DOUBLE_EQ(rects[i].height(), 48);
        }
        EXPECT_DOUBLE_EQ(rects.last().right(), pane) << "no gap after the last action";
    }
    EXPECT_DOUBLE_EQ(WSwipeActionRow::paneWidth(400, 2), 0.48 * 400);

    EXPECT_EQ(WSwipeActionRow::resolveActionLook(true),
        (WSwipeActionRow::ActionLook { .radius = 16, .fill = 0xFFFF3B30, .glyph = WColors::white }));
    EXPECT_EQ(WSwipeActionRow::resolveActionLook(false),
        (WSwipeActionRow::ActionLook {
            .radius = 16, .fill = myColorTheme().neutral1.withOpacity(0.1), .glyph = myColorTheme().icon }));
}

TEST_F(SwipeCarouselTest, AMouseDragOpensThePaneAndAShortOneSlidesBack)
{
    testsupport::ManualClock clock;
    QStringList taps;
    int rowTaps = 0;
    auto row = swipeRow(400, &taps, &rowTaps);
    EXPECT_TRUE(row->isClosed());

    // Less than half the pane: back closed.
    drag(row->child(), -60);
    // Read before the clock moves: the row is still where the drag left it, and the slide back is
    // yet to run.
    EXPECT_NEAR(row->offset(), 60, 1.0);
    clock.advance(300ms);
    EXPECT_TRUE(row->isClosed());
    EXPECT_EQ(rowTaps, 0) << "a drag is no tap";

    // 150 is beyond the half, so the slide carries on to the full 192 after the release.
    drag(row->child(), -150);
    clock.advance(300ms);
    ASSERT_TRUE(row->isOpen());
    EXPECT_EQ(row->child()->x(), -192);
    // The actions stay in place behind the row: the pane ends at the row's end.
    const QList<QWidget*> actions = row->actions();
    const QList<QRectF> rects = WSwipeActionRow::actionRects(400, 48, 2);
    for (int i = 0; i < 2; ++i) {
        const QRect at(actions[i]->mapTo(row.get(), QPoint(0, 0)), actions[i]->size());
        // The pane's left edge is at 400 - 192 = 208, so the actions are expected at 216 and 312.
        // Widgets sit on whole pixels, hence the tolerance of one.
        EXPECT_NEAR(at.left(), 400 - 192 + rects[i].left(), 1.0);
        EXPECT_NEAR(at.width(), rects[i].width(), 1.0);
    }
    // Dragged past the pane it stops there; back toward the end it closes.
    drag(row->child(), -300);
    // Another 300 on an open pane changes nothing, because the offset is limited to the pane's
    // width.
    EXPECT_NEAR(row->offset(), 192, 0.5);
    // Dragging back 150 leaves 42 of 192 open, less than half, so the pane closes.
    drag(row->child(), 150);
    clock.advance(300ms);
    EXPECT_TRUE(row->isClosed());

    // A plain tap still reaches the row.
    tap(row->child());
    // The count is exactly one, so none of the four drags before was taken for a tap.
    EXPECT_EQ(rowTaps, 1);
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(SwipeCarouselTest, ATrackpadScrollOpensThePaneAndAPhaselessOneSettlesOnTheClock)
{
    testsupport::ManualClock clock;
    QStringList taps;
    auto row = swipeRow(400, &taps);
    // The updates add up to 160, more than half the pane, and the end phase tells the row that it
    // can settle.
    scroll(row->child(), -160);
    clock.advance(300ms);
    EXPECT_TRUE(row->isOpen());
    scroll(row->child(), 160);
    clock.advance(300ms);
    EXPECT_TRUE(row->isClosed());

    // No phases: it settles once no event came for a while.
    scroll(row->child(), -160, false);
    EXPECT_NEAR(row->offset(), 160, 1.0);
    // Ten milliseconds short of the settling delay the row must still hold its place, since more
    // events could follow.
    clock.advance(std::chrono::milliseconds(WHorizontalDrag::kWheelSettleMs - 10));
    EXPECT_NEAR(row->offset(), 160, 1.0);
    // Covers the last 10 ms of the delay and the slide that starts after it.
    clock.advance(400ms);
    EXPECT_TRUE(row->isOpen());

    // Up and down stays with the list.
    const QPointF at = row->child()->rect().center();
    // A purely vertical scroll sent to the open row must leave the pane as it is.
    QWheelEvent vertical(
        at, row->child()->mapToGlobal(at), QPoint(0, -40), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    vertical.setAccepted(false);
    QApplication::sendEvent(row->child(), &vertical);
    EXPECT_TRUE(row->isOpen());
}

TEST_F(SwipeCarouselTest, DeleteIsReportedBeforeThePaneCloses)
{
    testsupport::ManualClock clock;
    QStringList taps;
    // Stays empty until the callback has run, so a missing report can be told apart from one made
    // when the pane was already closed.
    std::optional<bool> openWhenReported;
    // The callback is handed to the row's constructor, before the row can be named in it. It goes
    // through this pointer, which must be set before an action is triggered.
    WSwipeActionRow* target = nullptr;
    WSwipeActionRow reporting(rowView("Work"), kEditDelete, [&](const QString& id) {
        taps.append(id);
        openWhenReported = target->isOpen();
    });
    target = &reporting;
    reporting.resize(400, 48);
    showOffscreen(&reporting);
    reporting.open();
    clock.advance(300ms);
    ASSERT_TRUE(reporting.isOpen());

    tapInside(reporting.actions()[1]);
    EXPECT_EQ(taps, QStringList { "delete" });
    EXPECT_EQ(openWhenReported, true);
    clock.advance(300ms);
    EXPECT_TRUE(reporting.isClosed());
}

TEST_F(SwipeCarouselTest, TheKeyboardOpensRunsAndClosesTheActions)
{
    testsupport::ManualClock clock;
    QStringList taps;
    auto row = swipeRow(400, &taps);
    // A widget has keyboard focus only while its window is the active one, so the window is
    // activated before the focus is set.
    QApplication::setActiveWindow(row.get());
    row->setFocus();
    ASSERT_TRUE(row->hasFocus());
    EXPECT_EQ(row->actions()[0]->focusPolicy(), Qt::NoFocus) << "hidden actions are out of the tab chain";

    // The left arrow opens the pane and moves the focus to the first action, from where Tab goes
    // on to the second.
    QTest::keyClick(row.get(), Qt::Key_Left);
    clock.advance(300ms);
    EXPECT_TRUE(row->isOpen());
    EXPECT_TRUE(row->actions()[0]->hasFocus());
    QTest::keyClick(row->actions()[0], Qt::Key_Tab);
    EXPECT_TRUE(row->actions()[1]->hasFocus());
    QTest::keyClick(row->actions()[1], Qt::Key_Return);
    EXPECT_EQ(taps, QStringList { "delete" });
    clock.advance(300ms);
    EXPECT_TRUE(row->isClosed());

    // The key is sent straight to the row, so this works wherever the focus was left by the action
    // just run.
    QTest::keyClick(row.get(), Qt::Key_Left);
    clock.advance(300ms);
    QTest::keyClick(row->actions()[0], Qt::Key_Escape);
    clock.advance(300ms);
    EXPECT_TRUE(row->isClosed());
    // The focus comes back to the row, and does not stay on an action that is hidden again.
    EXPECT_TRUE(row->hasFocus());
}

TEST_F(SwipeCarouselTest, ThePaneClosesWhenTheListScrolls)
{
    testsupport::ManualClock clock;
    QStringList taps;
    QScrollArea area;
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    auto* row = new WSwipeActionRow(rowView("Lectures"), kEditDelete, [&](const QString& id) { taps.append(id); });
    layout->addWidget(row);
    // With 21 rows of 48 pixels in an area 200 high there is something to scroll. Without a range
    // the scroll bar would hold its value at 0 and the pane would have no reason to close.
    for (int i = 0; i < 20; ++i)
        layout->addWidget(rowView(QString("Row %1").arg(i)));
    area.setWidget(list);
    area.setWidgetResizable(true);
    area.resize(400, 200);
    showOffscreen(&area);
    row->open();
    clock.advance(300ms);
    ASSERT_TRUE(row->isOpen());
    // Moving the scroll bar stands in for scrolling the list; 30 pixels are enough to close the
    // pane.
    area.verticalScrollBar()->setValue(30);
    clock.advance(300ms);
    EXPECT_TRUE(row->isClosed());
}

TEST_F(SwipeCarouselTest, PaginationButtonsFollowThePage)
{
    struct Case {
        int index, count;
        bool previous, next;
        const char* label;
    };
    const Case cases[] = {
        { 0, 1, false, false, "1 of 1" },
        { 0, 0, false, false, "1 of 0" },
        { 0, 3, false, true, "1 of 3" },
        { 1, 3, true, true, "2 of 3" },
        { 2, 3, true, false, "3 of 3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SlidePagination::previousEnabled(c.index, c.count), c.previous);
        EXPECT_EQ(SlidePagination::nextEnabled(c.index, c.count), c.next);
        EXPECT_EQ(SlidePagination::label(c.index, c.count), c.label);
    }
    EXPECT_TRUE(SlidePagination::menuItems(0).isEmpty());
    const QList<WPopupMenuItem> items = SlidePagination::menuItems(4);
    ASSERT_EQ(items.size(), 4);
    // The id is the index counted from 0 and the title counts from 1, so index 2 is "Card 3".
    EXPECT_EQ(items[2].id, "2");
    EXPECT_EQ(items[2].title, "Card 3");

    QList<int> wanted;
    SlidePagination control(1, 3, [&](int index) { wanted.append(index); });
    control.resize(600, 60);
    showOffscreen(&control);
    tapInside(control.previousButton());
    tapInside(control.nextButton());
    control.choose(QStringLiteral("2"));
    control.choose(QStringLiteral("1"));
    // The control only reports the page wanted and stays at index 1 until its owner moves it:
    // previous gives 0, and next then still gives 2. Choosing the current page "1" is reported
    // too.
    EXPECT_EQ(wanted, (QList<int> { 0, 2, 2, 1 }));

    QList<int> none;
    SlidePagination last(2, 3, [&](int index) { none.append(index); });
    last.resize(600, 60);
    showOffscreen(&last);
    // Index 2 of 3 is the last page, so the tap on the next button must report nothing.
    tapInside(last.nextButton());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(SlidePagination::resolveCircleLook(false).opacity, 0.4);
    EXPECT_FALSE(SlidePagination::resolveCircleLook(false).shadow);
}

TEST_F(SwipeCarouselTest, ThePillOpensAMenuOfEveryCardCentredOnIt)
{
    testsupport::ManualClock clock;
    QList<int> wanted;
    // The page is the parent, so the menu can open as a route of the fixture's navigator; that is
    // what lets the barrier be tapped further down.
    auto* control = new SlidePagination(
        0, 5, [&](int index) { wanted.append(index); }, page);
    control->setGeometry(300, 500, 600, 60);
    control->show();
    QApplication::processEvents();
    TPopupMenu* menu = control->menu();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(control->isMenuOpen());
    clock.advance(250ms);
    EXPECT_EQ(control->chevron()->turns(), 0.5) << "the chevron turns while the menu is open";
    QWidget* panel = menu->menuView();
    ASSERT_NE(panel, nullptr);
    // As wide as the pill and starting where it starts: centred on it.
    const QRect pill(menu->mapTo(navigator.get(), QPoint(0, 0)), menu->size());
    EXPECT_EQ(panel->mapTo(navigator.get(), QPoint(0, 0)).x(), pill.x());
    EXPECT_EQ(panel->width(), pill.width());
    // The rows are found by object name, "popupRow:" followed by the item's id, so this is the
    // third card.
    QWidget* third = panel->findChild<QWidget*>(QStringLiteral("popupRow:2"));
    ASSERT_NE(third, nullptr);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    // Advancing by zero means the choice has to be reported, and the menu closed, without waiting
    // for any animation.
    clock.advance(0ms);
    EXPECT_EQ(wanted, QList<int> { 2 });
    EXPECT_FALSE(control->isMenuOpen());

    // Closed without a choice: nothing reported, the chevron turns back.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(menu->isOpen());
    tapBarrier();
    clock.advance(250ms);
    EXPECT_FALSE(control->isMenuOpen());
    EXPECT_EQ(control->chevron()->turns(), 0);
    EXPECT_EQ(wanted, QList<int> { 2 });
}

TEST_F(SwipeCarouselTest, AOnePageCarouselNeverReportsAChange)
{
    testsupport::ManualClock clock;
    QList<int> changes;
    WSlidable slidable(
        { cardPage("Only card") }, [&](int index) { changes.append(index); }, 500);
    slidable.resize(600, 500);
    showOffscreen(&slidable);
    EXPECT_EQ(slidable.pagination()->labelView()->text(), "1 of 1");
    EXPECT_FALSE(slidable.pagination()->previousButton()->isEnabled());
    EXPECT_FALSE(slidable.pagination()->nextButton()->isEnabled());

    // Both directions, a scroll and a tap on the disabled button are tried in turn. Each gets 500
    // ms to settle, so that a late report would be caught as well.
    drag(slidable.carousel(), -300);
    clock.advance(500ms);
    drag(slidable.carousel(), 300);
    clock.advance(500ms);
    scroll(slidable.carousel(), -300);
    clock.advance(500ms);
    tapInside(slidable.pagination()->nextButton());
    clock.advance(500ms);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(slidable.carousel()->offset(), 0);
}

TEST_F(SwipeCarouselTest, SwipesAndPaginationTapsMoveTheCarousel)
{
    testsupport::ManualClock clock;
    QList<int> changes;
    WSlidable slidable(
        { cardPage("One"), cardPage("Two"), cardPage("Three") }, [&](int index) { changes.append(index); }, 500);
    slidable.resize(600, 500);
    showOffscreen(&slidable);
    WCarouselView* carousel = slidable.carousel();
    EXPECT_EQ(carousel->height(), int(std::lround(WSlidable::carouselHeight(500, 8_w, 8_w, 20_w))));
    // With 4_h at 4 this is 500 - 8 - 20 - 4 = 468. The third argument, 6, has no term in the sum.
    EXPECT_DOUBLE_EQ(WSlidable::carouselHeight(500, 8, 6, 20), 500 - 8 - 20 - 4_h);

    // A short drag springs back; a longer one turns the page, reported once it settles.
    drag(carousel, -60);
    clock.advance(500ms);
    EXPECT_TRUE(changes.isEmpty());
    drag(carousel, -200);
    // The release alone reports nothing; the new index is announced when the slide has come to
    // rest.
    EXPECT_TRUE(changes.isEmpty());
    clock.advance(500ms);
    EXPECT_EQ(changes, QList<int> { 1 });
    // The offset counts in page widths of 600, so the second page is at 600 and the third at 1200.
    EXPECT_EQ(carousel->offset(), 600);
    EXPECT_EQ(slidable.currentIndex(), 1);
    EXPECT_EQ(slidable.pagination()->labelView()->text(), "2 of 3");

    // A tap on the next button jumps at once, without a slide.
    tapInside(slidable.pagination()->nextButton());
    // The clock isn't advanced between the tap and this check, so both the report and the new
    // offset must be in place by the time the tap returns.
    EXPECT_EQ(changes, (QList<int> { 1, 2 }));
    EXPECT_EQ(carousel->offset(), 1200);
    EXPECT_FALSE(carousel->isAnimating());
    EXPECT_FALSE(slidable.pagination()->nextButton()->isEnabled());

    // The menu jumps too; a swipe past the last page stays there.
    slidable.pagination()->choose(QStringLiteral("0"));
    EXPECT_EQ(carousel->offset(), 0);
    EXPECT_EQ(slidable.currentIndex(), 0);
    drag(carousel, 250);
    clock.advance(500ms);
    // The 0 at the end comes from the menu choice. The drag to the right on the first page has
    // nowhere to go and adds nothing.
    EXPECT_EQ(changes, (QList<int> { 1, 2, 0 }));

    // A trackpad swipe turns the page as well.
    scroll(carousel, -200);
    clock.advance(500ms);
    EXPECT_EQ(changes, (QList<int> { 1, 2, 0, 1 }));

    struct Case {
        int from;
        double dx;
        int expected;
    };
    // On a page width of 600 a drag of 100 stays and one of 130 turns the page. Longer drags count
    // whole pages first: -700 is one page and 100 over, which stays at 1, while -800 has 200 over
    // and goes on to 2. Results are kept between the first and the last page.
    for (const Case c : { Case { 0, -100, 0 }, Case { 0, -130, 1 }, Case { 1, 130, 0 }, Case { 0, -700, 1 },
             Case { 0, -800, 2 }, Case { 2, -600, 2 }, Case { 0, 600, 0 } })
        EXPECT_EQ(WCarouselView::settlePage(c.from, c.dx, 600, 3), c.expected) << c.from << " " << c.dx;
}

TEST_F(SwipeCarouselTest, SnapshotsOfTheCarouselAndAnOpenSwipeRowInLightAndDark)
{
    testsupport::ManualClock clock;
    for (const bool dark : { false, true }) {
        // Set before any widget is made, because the colours are read from the theme during
        // construction.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        const QString suffix = dark ? "dark" : "light";

        WSlidable slidable(
            { cardPage("What is the capital of Australia?"), cardPage("Two"), cardPage("Three") }, {}, 420);
        testsupport::fillThemeBackground(slidable);
        slidable.resize(640, 420);
        showOffscreen(&slidable);
        tapInside(slidable.pagination()->nextButton());
        // The look the picture shows: page two of three, both buttons live, the control on the
        // bottom edge, centred.
        SlidePagination* control = slidable.pagination();
        EXPECT_EQ(control->labelView()->text(), "2 of 3");
        EXPECT_TRUE(control->previousButton()->isEnabled());
        EXPECT_TRUE(control->nextButton()->isEnabled());
        // QRect's bottom is the last row inside the rectangle, so a control resting on the edge of
        // a 420-high widget has its bottom at 419.
        EXPECT_EQ(control->geometry().bottom(), slidable.height() - 1);
        EXPECT_NEAR(control->geometry().center().x(), slidable.width() / 2, 1);
        EXPECT_EQ(control->previousButton()->size(), QSize(40, 40));
        const QWidget* pill = control->menu()->findChild<QWidget*>(QStringLiteral("pill"));
        ASSERT_NE(pill, nullptr);
        EXPECT_GE(pill->width(), 134);
        // The right edge is the last column inside the button, so one more is taken off to get the
        // true gap of 24.
        EXPECT_NEAR(control->menu()->x() - control->previousButton()->geometry().right() - 1, 24, 1);
        // The current page lies at the left edge of the view after the jump, so the picture shows
        // page two in full.
        EXPECT_EQ(slidable.carousel()->pages()[1]->geometry().x(), 0);
        const QImage carousel = testsupport::writeSnapshot(&slidable, "ui_kit_carousel_" + suffix);
        EXPECT_FALSE(carousel.isNull());

        QWidget list;
        testsupport::fillThemeBackground(list);
        auto* layout = new QVBoxLayout(&list);
        // Margins of 16 on both sides turn the width of 432 into rows of 400, the width the other
        // tests use.
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(8);
        auto* open = new WSwipeActionRow(rowView("Lectures, seminars and the spring reading list"), kEditDelete, {});
        layout->addWidget(open);
        layout->addWidget(new WSwipeActionRow(rowView("Work"), kEditDelete, {}));
        // Takes up the spare height so the layout doesn't stretch the rows.
        layout->addStretch(1);
        list.resize(432, 140);
        showOffscreen(&list);
        open->open();
        clock.advance(300ms);
        ASSERT_TRUE(open->isOpen());
        // 48 percent of 400 is 192, so the row has moved 192 pixels to the left.
        EXPECT_EQ(open->child()->x(), -int(std::lround(0.48 * 400)));
        const QColor fill = WSwipeActionRow::resolveActionLook(true).fill.toQColor();
        const QImage row = testsupport::writeSnapshot(&list, "ui_kit_swipe_row_open_" + suffix);
        ASSERT_FALSE(row.isNull());
        // The delete action shows in red at its place.
        const QWidget* remove = open->actions()[1];
        // Six pixels in at half height is inside the action's fill: the corners, with a radius of
        // 16, have ended by then, and the icon in the middle is not yet reached.
        const QPoint inside = remove->mapTo(&list, QPoint(6, remove->height() / 2));
        EXPECT_EQ(row.pixelColor(inside), fill);
    }
}
