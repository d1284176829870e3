/*
 * Checks how a layout is emptied or given a single new child, and what becomes of the widgets it
 * held. Widgets are watched through QPointer, which turns null on deletion, so a test can tell one
 * deleted at once from one deleted later or kept. Deferred deletions are delivered by hand, which
 * lets a test look both before and after them.
 */
#include "kit/ui/w_layout_items.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Widgets = WLayoutItems::Widgets;

// Qt holds deferred deletions back until control returns to an event loop, and these tests run
// none. They have to be requested by their event type.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A holder whose column has a widget, a spacing, a stretch and a nested row of two widgets.
struct LayoutItemsFixture {
    // Declared first because the column is built on its address. As the holder is also destroyed
    // last, the widgets still parented to it go with it.
    QWidget holder;
    QVBoxLayout* column = new QVBoxLayout(&holder);
    QPointer<QWidget> top = new QWidget;
    QPointer<QWidget> left = new QWidget;
    QPointer<QWidget> right = new QWidget;
    QPointer<QHBoxLayout> row = new QHBoxLayout;

    // The column ends up with four items: the widget, the spacing, the row and the stretch. Only
    // the row's own layout holds left and right, so emptying the column has to go down into it.
    LayoutItemsFixture()
    {
        top->setObjectName("top");
        left->setObjectName("left");
        column->addWidget(top);
        column->addSpacing(8);
        column->addLayout(row);
        column->addStretch(1);
        row->addWidget(left);
        row->addWidget(right);
    }

    QList<QWidget*> widgets() const { return { top, left, right }; }
};

// A box that empties its holder while it handles its own release, then reads itself.
class LayoutItemsSelfClearing : public QWidget {
public:
    std::function<void()> onRelease;
    QString seenAfterClear;

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // The callback may replace this very box. Reading objectName() afterwards is valid only
        // because the deletion waits until the event is over.
        onRelease();
        seenAfterClear = objectName();
    }
};

} // namespace

// Each way of treating the widgets is looked at twice. With deleteLater they are alive at first
// and gone after the deferred deletions, with deleteNow they are gone both times, and with keep
// they are alive both times.
TEST(LayoutItemsTest, EmptiesNestedLayoutsAndSpacersWhateverBecomesOfTheWidgets)
{
    const struct {
        Widgets widgets;
        bool aliveAtOnce;
        bool aliveAfterTheLoop;
    } cases[] = {
        { Widgets::deleteLater, true, false },
        { Widgets::deleteNow, false, false },
        { Widgets::keep, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.widgets));
        LayoutItemsFixture f;
        WLayoutItems::clear(f.column, { .widgets = c.widgets });
        EXPECT_EQ(f.column->count(), 0) << "the widget, the spacer, the stretch and the row all leave";
        EXPECT_TRUE(f.row.isNull()) << "the nested row is deleted";
        for (QWidget* widget : { f.top.data(), f.left.data(), f.right.data() })
            EXPECT_EQ(widget != nullptr, c.aliveAtOnce);
        runDeferredDeletes();
        for (const QPointer<QWidget>& widget : { f.top, f.left, f.right }) {
            EXPECT_EQ(!widget.isNull(), c.aliveAfterTheLoop) << "the nested row's widgets are treated alike";
            if (widget) {
                EXPECT_EQ(widget->parentWidget(), &f.holder) << "a kept widget stays with its parent";
            }
        }
    }
}

TEST(LayoutItemsTest, RetiresWidgetsAsAskedAndLeavesTheKeptOneAlone)
{
    LayoutItemsFixture f;
    f.holder.show();
    // No treatment is named, and left is still there until the deferred deletions run, so deleting
    // later is the default.
    WLayoutItems::clear(f.column, { .hide = true, .unparent = true, .unname = true, .keep = f.top });
    ASSERT_FALSE(f.left.isNull()) << "deleted later, still there now";
    EXPECT_TRUE(f.left->isHidden());
    EXPECT_EQ(f.left->parentWidget(), nullptr);
    EXPECT_EQ(f.left->objectName(), "");
    // With the old widget out of reach by name, a new one named "left" could be found at once,
    // although the old one still exists.
    EXPECT_EQ(f.holder.findChild<QWidget*>("left"), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(f.left.isNull());
    EXPECT_TRUE(f.right.isNull());
    ASSERT_FALSE(f.top.isNull()) << "the kept widget is not deleted";
    EXPECT_FALSE(f.top->isHidden());
    EXPECT_EQ(f.top->parentWidget(), &f.holder);
    EXPECT_EQ(f.top->objectName(), "top");
    EXPECT_EQ(f.column->indexOf(f.top), -1) << "but it is out of the layout, for the caller to put back";

    LayoutItemsFixture plain;
    plain.holder.show();
    WLayoutItems::clear(plain.column);
    ASSERT_FALSE(plain.left.isNull());
    EXPECT_FALSE(plain.left->isHidden()) << "nothing else happens unless asked";
    EXPECT_EQ(plain.left->parentWidget(), &plain.holder);
    EXPECT_EQ(plain.left->objectName(), "left");
}

// The layout is found through the holder. The stretch goes along with the old widget, so one item
// is left and not two.
TEST(LayoutItemsTest, ReplaceSwapsTheSingleChild)
{
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    QPointer<QWidget> first = new QWidget;
    column->addWidget(first);
    column->addStretch(1);
    auto* second = new QWidget;
    WLayoutItems::replace(&holder, second);
    EXPECT_EQ(column->count(), 1);
    EXPECT_EQ(column->itemAt(0)->widget(), second);
    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    WLayoutItems::replace(&holder, nullptr);
    EXPECT_EQ(column->count(), 0) << "no child leaves the holder empty";
}

// The click's release reaches the box, whose callback replaces it in its own holder while the
// handler is still on the stack.
TEST(LayoutItemsTest, AWidgetThatRebuildsItsHolderWhileHandlingAnEventOutlivesTheEvent)
{
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* box = new LayoutItemsSelfClearing;
    box->setObjectName("box");
    QPointer<LayoutItemsSelfClearing> watched = box;
    // Until it is deleted the old box remains a child of the holder, so it is hidden to keep it
    // from showing along with its successor.
    box->onRelease = [&] { WLayoutItems::replace(&holder, new QWidget, { .hide = true }); };
    column->addWidget(box);
    holder.resize(100, 100);
    holder.show();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(watched.isNull()) << "deleted only once the event is over";
    EXPECT_EQ(watched->seenAfterClear, "box");
    EXPECT_TRUE(watched->isHidden());
    runDeferredDeletes();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(column->count(), 1);
}
