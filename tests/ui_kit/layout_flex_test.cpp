/*
 * Checks how the flex widgets insert gaps, pick their defaults and place their children. Some
 * tests build a WRow, WColumn or WShrinkContainer and read its child list or options straight
 * away, as these are settled in the constructor. Tests of positions first run the view through
 * layOut, because geometry is only final after a layout pass. Gaps are real WSizedBox children, so
 * child counts and indexes below include them.
 */
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_shrink_container.h"

#include "kit/w_exception.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace {

// A child with a fixed preferred size.
QWidget* box(int width, int height)
{
    // Fixed in both directions, so a layout can move the box but neither stretch nor squeeze it,
    // which keeps the expected rectangles exact.
    auto* w = new QWidget;
    w->setFixedSize(width, height);
    return w;
}

// Gives the view its size and forces a layout without opening a window. The attribute has to be
// set before show() to have that effect, and the size comes first so that the layout uses it.
void layOut(QWidget* view, QSize size)
{
    view->resize(size);
    view->setAttribute(Qt::WA_DontShowOnScreen, true);
    view->show();
}

} // namespace

TEST(LayoutFlexTest, GapInsertionTable)
{
    auto gap = [] { return QStringLiteral("gap"); };
    // Gaps go between neighbours only: n children give n - 1 gaps, so an empty list or a single
    // child gets none. Any gap above 0 counts, even 0.5, while 0 and -4 add nothing.
    const struct {
        QStringList children;
        double gap;
        QStringList expected;
    } cases[] = {
        { {}, 8, {} },
        { { "a" }, 8, { "a" } },
        { { "a", "b" }, 8, { "a", "gap", "b" } },
        { { "a", "b", "c" }, 8, { "a", "gap", "b", "gap", "c" } },
        { { "a", "b", "c" }, 0.5, { "a", "gap", "b", "gap", "c" } },
        { { "a", "b", "c" }, 0, { "a", "b", "c" } },
        { { "a", "b", "c" }, -4, { "a", "b", "c" } },
    };
    for (const auto& c : cases) {
        const QStringList out = wInsertGaps(c.children, c.gap, gap);
        EXPECT_EQ(out, c.expected) << c.children.join(',').toStdString() << " gap " << c.gap;
        if (c.gap <= 0) {
            // Equal contents would not prove this: isSharedWith checks that both lists still use
            // the same data, so nothing was copied or rebuilt.
            EXPECT_TRUE(out.isSharedWith(c.children)) << "a gap of 0 or less hands back the same list";
        }
    }
}

TEST(LayoutFlexTest, GapBoxesSitBetweenChildrenAlongTheMainAxis)
{
    QWidget* a = box(10, 10);
    QWidget* b = box(10, 10);
    QWidget* c = box(10, 10);
    WColumn column({ a, b, c }, { .gap = 8 });
    const QList<QWidget*>& children = column.flexChildren();
    // Three children and two gaps make five. This stops the test on a mismatch, since the indexes
    // below would otherwise run past the end.
    ASSERT_EQ(children.size(), 5);
    EXPECT_EQ(children[0], a);
    EXPECT_EQ(children[2], b);
    EXPECT_EQ(children[4], c);
    for (int i : { 1, 3 }) {
        auto* gap = qobject_cast<WSizedBox*>(children[i]);
        ASSERT_NE(gap, nullptr) << i;
        // The gap has size along the main axis only. With a width of 0 it can't widen the column.
        EXPECT_EQ(gap->boxWidth(), 0);
        EXPECT_EQ(gap->boxHeight(), 8);
    }

    WRow row({ box(10, 10), box(10, 10) }, { .gap = 6 });
    ASSERT_EQ(row.flexChildren().size(), 3);
    auto* rowGap = qobject_cast<WSizedBox*>(row.flexChildren()[1]);
    ASSERT_NE(rowGap, nullptr);
    EXPECT_EQ(rowGap->boxWidth(), 6);
    EXPECT_EQ(rowGap->boxHeight(), 0);

    WColumn single({ box(10, 10) }, { .gap = 8 });
    EXPECT_EQ(single.flexChildren().size(), 1) << "one child, no gap box";
    WColumn negative({ box(10, 10), box(10, 10) }, { .gap = -3 });
    EXPECT_EQ(negative.flexChildren().size(), 2);
}

TEST(LayoutFlexTest, NamedConstructorsFixTheirDefaults)
{
    using M = WMainAxisAlignment;
    using X = WCrossAxisAlignment;
    // The named constructors return raw pointers that the caller owns, so each row of the table
    // holds its flex in a unique_ptr.
    const struct {
        const char* name;
        std::unique_ptr<WFlex> flex;
        Qt::Orientation direction;
        X cross;
        M main;
    } cases[] = {
        { "WColumn", std::make_unique<WColumn>(QList<QWidget*> {}), Qt::Vertical, X::center, M::start },
        { "WColumn.start", std::unique_ptr<WFlex>(WColumn::start({})), Qt::Vertical, X::start, M::start },
        { "WColumn.center", std::unique_ptr<WFlex>(WColumn::center({})), Qt::Vertical, X::center, M::center },
        { "WColumn.end", std::unique_ptr<WFlex>(WColumn::end({})), Qt::Vertical, X::end, M::end },
        { "WRow", std::make_unique<WRow>(QList<QWidget*> {}), Qt::Horizontal, X::center, M::start },
        { "WRow.center", std::unique_ptr<WFlex>(WRow::center({})), Qt::Horizontal, X::center, M::center },
        { "WRow.start", std::unique_ptr<WFlex>(WRow::start({})), Qt::Horizontal, X::start, M::start },
        { "WRow.end", std::unique_ptr<WFlex>(WRow::end({})), Qt::Horizontal, X::end, M::end },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.flex->direction(), c.direction) << c.name;
        EXPECT_EQ(c.flex->options().crossAxisAlignment, c.cross) << c.name;
        EXPECT_EQ(c.flex->options().mainAxisAlignment, c.main) << c.name;
        EXPECT_EQ(c.flex->options().mainAxisSize, WMainAxisSize::max) << c.name;
        EXPECT_EQ(c.flex->options().gap, 0) << c.name;
    }
    // Options passed to a named constructor replace its cross alignment and gap, but not the main
    // alignment that the name stands for.
    std::unique_ptr<WColumn> endWithGap(WColumn::end({}, { .crossAxisAlignment = X::start, .gap = 4 }));
    EXPECT_EQ(endWithGap->options().mainAxisAlignment, M::end) << "always end";
    EXPECT_EQ(endWithGap->options().crossAxisAlignment, X::start);
    EXPECT_EQ(endWithGap->options().gap, 4);
    // This one takes the gap as a bare number instead of an options struct.
    std::unique_ptr<WRow> startWithGap(WRow::start({}, 12));
    EXPECT_EQ(startWithGap->options().gap, 12);
    WColumn keyed({}, { .key = "list-column" });
    EXPECT_EQ(keyed.objectName(), "list-column");
}

TEST(LayoutFlexTest, ChildrenArePlacedByAlignmentWithGaps)
{
    QWidget* a = box(20, 10);
    QWidget* b = box(40, 10);
    QWidget* c = box(30, 10);
    WColumn column({ a, b, c }, { .gap = 8 });
    layOut(&column, { 100, 200 });
    // Across: (100 - 20) / 2 = 40.
    EXPECT_EQ(a->geometry(), QRect(40, 0, 20, 10)) << "start of the main axis, centred across";
    // Down: 10 for the first box plus the gap of 8 gives 18. Across: (100 - 40) / 2 = 30.
    EXPECT_EQ(b->geometry(), QRect(30, 18, 40, 10));
    EXPECT_EQ(c->geometry(), QRect(35, 36, 30, 10));

    QWidget* d = box(20, 10);
    QWidget* e = box(20, 30);
    std::unique_ptr<WRow> row(WRow::end({ d, e }));
    layOut(row.get(), { 100, 50 });
    // The two boxes take 40 of the 100 across, so the first starts at 60 and the second at 80.
    // Each rests on the bottom edge by its own height: 50 - 10 = 40 and 50 - 30 = 20.
    EXPECT_EQ(d->geometry(), QRect(60, 40, 20, 10)) << "end on both axes, no gap";
    EXPECT_EQ(e->geometry(), QRect(80, 20, 20, 30));

    QWidget* f = box(10, 10);
    QWidget* g = box(10, 10);
    std::unique_ptr<WColumn> centred(WColumn::center({ f, g }, { .gap = 10 }));
    layOut(centred.get(), { 50, 100 });
    // The content is 10 + 10 + 10 = 30 high, so (100 - 30) / 2 = 35 is left above it. The second
    // box follows at 35 + 10 + 10 = 55.
    EXPECT_EQ(f->y(), 35);
    EXPECT_EQ(g->y(), 55);

    QWidget* h = box(10, 10);
    QWidget* i = box(10, 10);
    WRow between({ h, i }, { .mainAxisAlignment = WMainAxisAlignment::spaceBetween });
    layOut(&between, { 100, 10 });
    EXPECT_EQ(h->x(), 0);
    // All the free room goes between the two, which puts the last box against the far edge: 100 -
    // 10 = 90.
    EXPECT_EQ(i->x(), 90);
}

TEST(LayoutFlexTest, ExpandedChildTakesTheFreeRoom)
{
    QWidget* fixed = box(30, 10);
    auto* grow = new QWidget;
    WRow row({ fixed, wExpanded(grow) }, { .gap = 10 });
    layOut(&row, { 200, 20 });
    EXPECT_EQ(fixed->geometry().x(), 0);
    // The fixed child and the gap use 30 + 10 = 40, and the remaining 200 - 40 = 160 go to the
    // expanded child.
    EXPECT_EQ(grow->geometry().x(), 40);
    EXPECT_EQ(grow->geometry().width(), 160);
}

TEST(LayoutFlexTest, ShrinkContainerWrapsItsContent)
{
    QWidget* only = box(10, 10);
    WShrinkContainer single({ .child = only });
    EXPECT_EQ(single.flexChildren(), QList<QWidget*> { only });
    EXPECT_EQ(single.options().mainAxisSize, WMainAxisSize::min);
    EXPECT_EQ(single.options().mainAxisAlignment, WMainAxisAlignment::center);
    EXPECT_EQ(single.options().crossAxisAlignment, WCrossAxisAlignment::center);
    EXPECT_EQ(single.sizePolicy().verticalPolicy(), QSizePolicy::Maximum) << "only as tall as the children";

    QWidget* ignored = box(10, 10);
    WShrinkContainer list({ .child = ignored, .children = QList<QWidget*> { box(10, 10), box(10, 10) }, .gap = 4 });
    EXPECT_EQ(list.flexChildren().size(), 3) << "children win over child";
    // Two boxes of 10 and one gap of 4.
    EXPECT_EQ(list.sizeHint().height(), 24);
    // The container never took this widget over, so the test has to free it.
    delete ignored;

    EXPECT_THROW(WShrinkContainer({}), WException) << "neither child nor children";
}
