// The chip wrap the user reorders by dragging: rows that wrap, drops reported as old and new
// index, taps that still reach the chips, fixed chips that never move.
#include "controls_fixture.h"

#include "ui_kit/tiles/t_reorderable_wrap.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A fixed-size chip that counts its taps (press and release inside).
class WrapTestChip : public QWidget {
public:
    explicit WrapTestChip(QString name, QSize size = QSize(80, 30))
        : m_size(size)
    {
        setObjectName(std::move(name));
    }
    QSize sizeHint() const override { return m_size; }
    int taps = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { m_pressed = true; }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_pressed && rect().contains(event->position().toPoint()))
            ++taps;
        m_pressed = false;
    }

private:
    QSize m_size;
    bool m_pressed = false;
};

class ReorderableWrapTest : public ControlsTest {
protected:
    // Four movable chips a, b, c, d and a fixed "+" chip, 200 px wide: two chips a row.
    void build()
    {
        wrap = std::make_unique<TReorderableWrap>(TReorderableWrap::Params {
            .spacing = 10,
            .runSpacing = 10,
            .onReorder =
                [this](int from, int to) {
                    drops.append({ from, to });
                },
        });
        for (const char* name : { "a", "b", "c", "d" })
            wrap->addItem(new WrapTestChip(QString::fromLatin1(name)));
        wrap->addItem(new WrapTestChip(QStringLiteral("plus")), false);
        wrap->resize(200, wrap->heightForWidth(200));
        showOffscreen(wrap.get());
    }

    QWidget* chip(const char* name) const { return wrap->findChild<QWidget*>(QString::fromLatin1(name)); }
    QStringList order() const
    {
        QStringList names;
        for (QWidget* item : wrap->items())
            names.append(item->objectName());
        return names;
    }
    // Press on `from`'s centre, move in steps to `to` and release there (wrap coordinates): what
    // the window system sends to the pressed chip while it holds the mouse, each point taken
    // against where the chip is at that moment.
    void drag(QWidget* from, QPoint to)
    {
        const QPoint start = from->geometry().center();
        QTest::mousePress(from, Qt::LeftButton, {}, from->mapFrom(wrap.get(), start));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(from, from->mapFrom(wrap.get(), start + (to - start) * step / 4));
        QTest::mouseRelease(from, Qt::LeftButton, {}, from->mapFrom(wrap.get(), to));
        QApplication::processEvents();
    }
    QPoint centreOf(const char* name) const { return chip(name)->geometry().center(); }

    std::unique_ptr<TReorderableWrap> wrap;
    QList<QPair<int, int>> drops;
};

} // namespace

TEST_F(ReorderableWrapTest, ChipsWrapIntoRowsWithTheFixedChipLast)
{
    build();
    const QList<QRect> rects = wrap->layoutFor(200);
    ASSERT_EQ(rects.size(), 5);
    EXPECT_EQ(rects.at(0), QRect(0, 0, 80, 30));
    EXPECT_EQ(rects.at(1), QRect(90, 0, 80, 30));
    EXPECT_EQ(rects.at(2), QRect(0, 40, 80, 30));
    EXPECT_EQ(rects.at(4), QRect(0, 80, 80, 30));
    EXPECT_EQ(wrap->heightForWidth(200), 110);
    // A movable chip added later still goes before the fixed one.
    wrap->addItem(new WrapTestChip(QStringLiteral("e")));
    EXPECT_EQ(order(), QStringList({ "a", "b", "c", "d", "e", "plus" }));
}

TEST_F(ReorderableWrapTest, DraggingReportsOldAndNewIndexAndReorders)
{
    struct Case {
        const char* dragged;
        const char* onto; // null: below every chip
        QStringList order;
        QPair<int, int> drop;
    };
    const QList<Case> cases {
        { "a", "c", { "b", "c", "a", "d", "plus" }, { 0, 2 } },
        { "d", "a", { "d", "a", "b", "c", "plus" }, { 3, 0 } },
        { "b", nullptr, { "a", "c", "d", "b", "plus" }, { 1, 3 } },
        { "a", "plus", { "b", "c", "d", "a", "plus" }, { 0, 3 } },
    };
    for (const Case& c : cases) {
        build();
        drops.clear();
        const QPoint target = c.onto ? centreOf(c.onto) : QPoint(100, 150);
        drag(chip(c.dragged), target);
        EXPECT_EQ(order(), c.order) << c.dragged;
        ASSERT_EQ(drops.size(), 1) << c.dragged;
        EXPECT_EQ(drops.first(), c.drop) << c.dragged;
        EXPECT_FALSE(wrap->isDragging());
        // Every chip is back in its place of the new order.
        const QList<QRect> rects = wrap->layoutFor(wrap->width());
        for (int i = 0; i < wrap->items().size(); ++i)
            EXPECT_EQ(wrap->items().at(i)->geometry(), rects.at(i)) << c.dragged;
        EXPECT_EQ(static_cast<WrapTestChip*>(chip(c.dragged))->taps, 0) << "a drop is no tap";
    }
}

TEST_F(ReorderableWrapTest, TapsReachTheChipAndFixedOrUnmovedChipsReportNothing)
{
    build();
    QTest::mouseClick(chip("b"), Qt::LeftButton);
    EXPECT_EQ(static_cast<WrapTestChip*>(chip("b"))->taps, 1);
    // A small wobble stays a tap.
    QTest::mousePress(chip("c"), Qt::LeftButton, {}, QPoint(40, 15));
    QTest::mouseMove(chip("c"), QPoint(41, 15));
    QTest::mouseRelease(chip("c"), Qt::LeftButton, {}, QPoint(41, 15));
    EXPECT_EQ(static_cast<WrapTestChip*>(chip("c"))->taps, 1);
    // The fixed chip does not move, and a chip dropped back by its own place reports nothing.
    drag(chip("plus"), centreOf("a"));
    drag(chip("a"), QPoint(40, 33));
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_EQ(order(), QStringList({ "a", "b", "c", "d", "plus" }));
}
