/*
 * Checks how WListView builds, places and scrolls its items. Each test passes an item builder and
 * a list of values, and most show the view offscreen so that it lays out and builds what is near
 * the visible part. Shrink-wrapped and never-scrollable lists are the exception: they build every
 * item in the constructor, which their tests check before any show. The builders count or record
 * their calls where the test is about what gets built and when.
 */
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_list_view.h"
#include "support/offscreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>

namespace {

using testsupport::showOffscreen;

// Only the height is fixed; the width is left to the list.
QWidget* fixedItem(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

} // namespace

TEST(LayoutListTest, SeparatorsSitBetweenItems)
{
    WListView<int> empty([](const int&, int, const QList<int>&) { return fixedItem(10); }, {});
    showOffscreen(&empty, { 100, 100 });
    EXPECT_TRUE(empty.builtItems().isEmpty());
    EXPECT_TRUE(empty.builtSeparators().isEmpty());

    // Records what the builder is handed: the item, its index and the whole list. One call per
    // item, in order, is expected.
    QList<std::tuple<QString, int, qsizetype>> calls;
    WListView<QString> plain(
        [&](const QString& item, int index, const QList<QString>& items) {
            calls.append({ item, index, items.size() });
            return fixedItem(20);
        },
        { "a", "b", "c" });
    showOffscreen(&plain, { 100, 200 });
    EXPECT_EQ(calls, (QList<std::tuple<QString, int, qsizetype>> { { "a", 0, 3 }, { "b", 1, 3 }, { "c", 2, 3 } }));
    ASSERT_EQ(plain.builtSeparators().size(), 2);
    for (QWidget* separator : plain.builtSeparators()) {
        auto* box = qobject_cast<WSizedBox*>(separator);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->boxHeight(), 0) << "no gap: zero-height separators";
        EXPECT_EQ(box->boxWidth(), 0);
    }
    // The first item is 20 high and the separator adds nothing.
    EXPECT_EQ(plain.builtItems()[1]->y(), 20);

    WListView<int> gapped([](const int&, int, const QList<int>&) { return fixedItem(20); }, { 1, 2, 3 },
        { .padding = QMarginsF(0, 5, 0, 0), .gap = 8 });
    showOffscreen(&gapped, { 100, 200 });
    // The top padding moves the first item to 5. Each later one adds an item and a gap: 5 + 20 + 8
    // = 33, then 33 + 20 + 8 = 61.
    EXPECT_EQ(gapped.builtItems()[0]->y(), 5);
    EXPECT_EQ(gapped.builtItems()[1]->y(), 33);
    EXPECT_EQ(gapped.builtItems()[2]->y(), 61);

    WListView<int> horizontal([](const int&, int, const QList<int>&) { return new WSizedBox(30, 10); }, { 1, 2 },
        { .scrollDirection = Qt::Horizontal, .gap = 6 });
    showOffscreen(&horizontal, { 200, 40 });
    auto* across = qobject_cast<WSizedBox*>(horizontal.builtSeparators().value(0));
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->boxWidth(), 6);
    EXPECT_EQ(across->boxHeight(), 0);
    // An item of 30 and a gap of 6. In a horizontal list the separator has width and no height.
    EXPECT_EQ(horizontal.builtItems()[1]->x(), 36);

    QList<int> separatorIndexes;
    WListView<int> custom([](const int&, int, const QList<int>&) { return fixedItem(10); }, { 1, 2, 3 },
        { .gap = 50, .separatorBuilder = [&](int index) {
             separatorIndexes.append(index);
             return fixedItem(2);
         } });
    showOffscreen(&custom, { 100, 200 });
    // A separator carries the index of the item before it, so three items ask for 0 and 1 and
    // there is none after the last.
    EXPECT_EQ(separatorIndexes, (QList<int> { 0, 1 })) << "the builder wins over the gap";
    // Two items of 10 and two separators of 2 come before it. Had the gap of 50 been used, it
    // would sit at 120.
    EXPECT_EQ(custom.builtItems()[2]->y(), 24);
}

TEST(LayoutListTest, ItemsAreBuiltAsTheyComeNear)
{
    // Parentheses make a list of 1000 zeros; braces would make a list holding the single value
    // 1000.
    QList<int> items(1000);
    int built = 0;
    WListView<int> list(
        [&](const int&, int, const QList<int>&) {
            ++built;
            return fixedItem(20);
        },
        items, { .cacheExtent = 100 });
    showOffscreen(&list, { 100, 200 });
    // 200 visible plus 100 ahead: 15 items, give or take the one that crosses.
    EXPECT_GE(built, 15);
    EXPECT_LE(built, 17);
    const int before = built;
    // The maximum covers only what the list has reached so far, which is why jumping to it builds
    // more items but still not all 1000. Pending events are processed before the count is read.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(built, before) << "scrolling to the end builds the next items";
    EXPECT_LT(built, 1000);

    WListView<int> wrapped([](const int&, int, const QList<int>&) { return fixedItem(20); }, QList<int>(30),
        { .shrinkWrap = true, .gap = 2 });
    EXPECT_EQ(wrapped.builtItems().size(), 30) << "shrink-wrapped: every item at once";
    // 600 for the items and 58 for the 29 gaps between them, 658 in all.
    EXPECT_EQ(wrapped.sizeHint().height(), 30 * 20 + 29 * 2);
}

TEST(LayoutListTest, ReversedListStartsAtTheBottom)
{
    WListView<int> list(
        [](const int&, int, const QList<int>&) { return fixedItem(20); }, { 1, 2, 3 }, { .reverse = true });
    showOffscreen(&list, { 100, 200 });
    // QRect::bottom() is the last row inside the rectangle, so an item that touches the bottom of
    // a 200 high view ends at 199.
    EXPECT_EQ(list.builtItems()[0]->geometry().bottom(), 199);
    EXPECT_LT(list.builtItems()[1]->y(), list.builtItems()[0]->y());

    WListView<int> longList(
        [](const int&, int, const QList<int>&) { return fixedItem(50); }, QList<int>(20), { .reverse = true });
    showOffscreen(&longList, { 100, 200 });
    QScrollBar* bar = longList.verticalScrollBar();
    // Reversed, the first item lies at the bottom, so the start of the list is the far end of the
    // scroll bar. Twenty items of 50 are well over the view's 200, so there is a range to scroll.
    EXPECT_EQ(bar->value(), bar->maximum()) << "the view starts at the first item";
}

TEST(LayoutListTest, NeverScrollableListLeavesWheelTurnsToTheViewsAround)
{
    // Sends one wheel notch downwards to the viewport and tells whether the list accepted it. Qt
    // passes an ignored wheel event on to the parent widget.
    auto turn = [](WListViewBase* list) {
        QWheelEvent wheel(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        return wheel.isAccepted();
    };
    WListView<int> fixed([](const int&, int, const QList<int>&) { return fixedItem(50); }, QList<int>(10),
        { .physics = WScrollPhysics::neverScrollable });
    EXPECT_EQ(fixed.builtItems().size(), 10) << "built at once";
    showOffscreen(&fixed, { 100, 100 });
    EXPECT_EQ(fixed.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(turn(&fixed)) << "ignored, so it goes on to the parent";
    // The content is 500 high in a view of 100, so the list stays at 0 because of its physics and
    // not for lack of room.
    EXPECT_EQ(fixed.verticalScrollBar()->value(), 0);

    WListView<int> scrolling([](const int&, int, const QList<int>&) { return fixedItem(50); }, QList<int>(10));
    showOffscreen(&scrolling, { 100, 100 });
    EXPECT_TRUE(turn(&scrolling));
    EXPECT_GT(scrolling.verticalScrollBar()->value(), 0);
}

TEST(LayoutListTest, DragDismissesTheKeyboard)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* list = new WListView<int>([](const int&, int, const QList<int>&) { return fixedItem(50); }, QList<int>(10),
        { .keyboardDismissBehavior = WKeyboardDismissBehavior::onDrag });
    list->setParent(&window);
    list->setGeometry(0, 30, 100, 100);
    showOffscreen(&window, { 100, 130 });
    // A widget gets keyboard focus only in the active window, and the activation may need an event
    // round to arrive.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();
    // Without focus here, the final check would pass without proving anything.
    ASSERT_TRUE(field->hasFocus());
    QWheelEvent wheel(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    // A wheel turn counts as a drag for this behaviour.
    EXPECT_FALSE(field->hasFocus());
}

TEST(LayoutListTest, FailingItemEndsTheListWithoutThrowingFromEvents)
{
    // The view has room for twenty items of 20, so all ten would be asked for. Item 3 throws
    // during the build: items 0 to 2 stay, and the count drops from 10 to 3 so that the failed
    // item isn't tried as part of the list again. Qt doesn't support exceptions leaving an event
    // handler, so the error must end inside the list.
    WListView<int> list(
        [](const int&, int index, const QList<int>&) -> QWidget* {
            if (index == 3)
                throw std::runtime_error("bad item");
            return fixedItem(20);
        },
        QList<int>(10));
    showOffscreen(&list, { 100, 400 });
    EXPECT_EQ(list.builtItems().size(), 3);
    EXPECT_EQ(list.itemCount(), 3);
}
