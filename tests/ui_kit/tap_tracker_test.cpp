/*
 * Drives WTapTracker with synthetic mouse and key events on small widgets, and checks when a tap
 * runs, which events the parent widget still receives and when the pressed look turns on and off.
 * Most tests walk a table: each row builds a fresh child of the fixture's parent, attaches a
 * tracker, sends events and compares counters. Qt hands a mouse event that a widget does not
 * accept to its parent, so the parent's counters show what the tracker let through. The parent
 * outlives the rows of a table, so its counters and the tap count are set back before a row relies
 * on them.
 */
#include "support/offscreen.h"
#include "support/stderr_capture.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Take = WTapTracker::Take;
using testsupport::showOffscreen;

// A parent that counts the presses and releases its child leaves to it.
class TapTrackerParent : public QWidget {
public:
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    // Mouse events reach a handler already accepted, and these handlers do not ignore them, so an
    // event is counted once and goes no further. QWidget's double click handler calls
    // mousePressEvent, so a double click that gets this far also counts as a press.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

// A child that keeps presses and passes releases on, as a text view does.
class TapTrackerPressTaker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The release is not overridden: QWidget's own handler ignores it, which sends it up to the
    // parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// A 40 by 40 box at (10, 10) in a 100 by 100 parent; the box's own (0, 0) is the parent's (10, 10).
class TapTrackerTest : public ::testing::Test {
protected:
    // The box is made before the parent is shown, so it becomes visible together with it. A child
    // added after this point stays hidden until its own show(), which is why the table tests call
    // it.
    void SetUp() override
    {
        box = new QWidget(&parent);
        box->setGeometry(10, 10, 40, 40);
        showOffscreen(&parent, { 100, 100 });
    }

    // Takes the options by value and replaces whatever onTap they held, so a test names just the
    // settings it is about. The handler captures the fixture and must not run after the fixture is
    // gone.
    WTapTracker::Options counting(WTapTracker::Options options = {})
    {
        options.onTap = [this] { ++taps; };
        return options;
    }

    // Sends both events straight to box, in box coordinates, whatever lies under the point. Thus a
    // release at kOutside still arrives at box, as it does in a window, where the widget that took
    // the press also gets the release.
    void click(Qt::MouseButton button, QPoint pressAt, QPoint releaseAt)
    {
        QTest::mousePress(box, button, {}, pressAt);
        QTest::mouseRelease(box, button, {}, releaseAt);
    }

    TapTrackerParent parent;
    // Owned by parent. Some table tests point it at a row's local widget so that click() reaches
    // that one; it is then valid only until the row ends.
    QWidget* box = nullptr;
    int taps = 0;
};

const QPoint kInside(20, 20);
// The box is 40 wide, so its x runs from 0 to 39 and 60 lies past the right edge. In the parent
// this is (70, 30), still within its 100 by 100.
const QPoint kOutside(60, 20);

// A move with the left button held, as the window sends it to the widget that took the press.
void moveTo(QWidget* widget, QPoint at)
{
    // The held buttons must include the left one: Qt drops a move without buttons for a widget
    // that has no mouse tracking, and neither the widget nor its parent would see it. The changed
    // button is NoButton, as for any move.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST_F(TapTrackerTest, ATapIsAPressAndAReleaseOfATappingButtonBothInside)
{
    // The last pixel of a 40 by 40 box is (39, 39), so that row pins the far edge as inside. The
    // last two rows send the same right click and differ only in the buttons allowed to tap.
    const struct {
        const char* name;
        Qt::MouseButtons buttons;
        Qt::MouseButton button;
        QPoint pressAt;
        QPoint releaseAt;
        int taps;
    } cases[] = {
        { "left, both inside", Qt::LeftButton, Qt::LeftButton, kInside, kInside, 1 },
        { "released outside", Qt::LeftButton, Qt::LeftButton, kInside, kOutside, 0 },
        { "pressed outside, released inside", Qt::LeftButton, Qt::LeftButton, kOutside, kInside, 0 },
        { "released on the last pixel", Qt::LeftButton, Qt::LeftButton, kInside, QPoint(39, 39), 1 },
        { "right button, left taps", Qt::LeftButton, Qt::RightButton, kInside, kInside, 0 },
        { "right button, every button taps", Qt::AllButtons, Qt::RightButton, kInside, kInside, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taps = 0;
        // A new widget for each row keeps the trackers apart. It lives on the stack and is
        // destroyed before parent, which it leaves on destruction, so parent does not delete it
        // again.
        QWidget target(&parent);
        box = &target;
        box->setGeometry(10, 10, 40, 40);
        box->show();
        WTapTracker::attach(box, counting({ .buttons = c.buttons }));
        click(c.button, c.pressAt, c.releaseAt);
        EXPECT_EQ(taps, c.taps);
    }
}

TEST_F(TapTrackerTest, TakesFromTheParentsWhatItIsTold)
{
    // In these rows Take::taps keeps the events of a tapping button and passes on the others,
    // Take::all keeps both kinds, and Take::none passes them on without stopping the tap. Keeping
    // an event and counting a tap are therefore separate decisions.
    const struct {
        const char* name;
        Take press;
        Take release;
        Qt::MouseButton button;
        QPoint releaseAt;
        int parentPresses;
        int parentReleases;
        int taps;
    } cases[] = {
        { "a tap keeps both", Take::taps, Take::taps, Qt::LeftButton, kInside, 0, 0, 1 },
        { "a tap released outside still ends here", Take::taps, Take::taps, Qt::LeftButton, kOutside, 0, 0, 0 },
        { "no tap: both go on", Take::taps, Take::taps, Qt::RightButton, kInside, 1, 1, 0 },
        { "all: both kept, no tap", Take::all, Take::all, Qt::RightButton, kInside, 0, 0, 0 },
        { "none: both go on, the tap still counts", Take::none, Take::none, Qt::LeftButton, kInside, 1, 1, 1 },
        { "the press goes on, the release stays", Take::none, Take::all, Qt::LeftButton, kInside, 1, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taps = 0;
        parent.presses = parent.releases = 0;
        QWidget target(&parent);
        box = &target;
        box->setGeometry(10, 10, 40, 40);
        box->show();
        // The tapping buttons stay at their default, under which the right button does not tap;
        // the two right button rows rest on that.
        WTapTracker::attach(box, counting({ .press = c.press, .release = c.release }));
        click(c.button, kInside, c.releaseAt);
        EXPECT_EQ(parent.presses, c.parentPresses);
        EXPECT_EQ(parent.releases, c.parentReleases);
        EXPECT_EQ(taps, c.taps);
    }
}

TEST_F(TapTrackerTest, AButtonKeepsEveryClickAndAReleaseTapLeavesThePressToTheParent)
{
    const struct {
        const char* name;
        // True attaches with attachButton, false with attachOnRelease. In the last row the right
        // release is kept from the parent although it makes no tap.
        bool button;
        Qt::MouseButton click;
        int parentPresses;
        int parentReleases;
        int taps;
    } cases[] = {
        { "a button taps with any mouse button", true, Qt::RightButton, 0, 0, 1 },
        { "a release tap leaves the press", false, Qt::LeftButton, 1, 0, 1 },
        { "a release tap is of the left button only", false, Qt::RightButton, 1, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taps = 0;
        parent.presses = parent.releases = 0;
        QWidget target(&parent);
        target.setGeometry(10, 10, 40, 40);
        target.show();
        box = &target;
        const auto count = [this] { ++taps; };
        if (c.button)
            WTapTracker::attachButton(box, count);
        else
            WTapTracker::attachOnRelease(box, count);
        click(c.click, kInside, kInside);
        EXPECT_EQ(parent.presses, c.parentPresses);
        EXPECT_EQ(parent.releases, c.parentReleases);
        EXPECT_EQ(taps, c.taps);
    }
}

TEST_F(TapTrackerTest, PressAndReleaseAreasAreCheckedApart)
{
    // Presses start on the left half only; releases count on the top half only.
    WTapTracker::attach(box,
        counting({ .pressArea = [](const QPointF& at) { return at.x() < 20; },
            .releaseArea = [](const QPointF& at) { return at.y() < 20; } }));
    click(Qt::LeftButton, QPoint(5, 30), QPoint(30, 5));
    EXPECT_EQ(taps, 1) << "pressed bottom left, released top right";
    click(Qt::LeftButton, QPoint(30, 5), QPoint(5, 5));
    EXPECT_EQ(taps, 1) << "pressed outside the press area";
    click(Qt::LeftButton, QPoint(5, 5), QPoint(5, 30));
    EXPECT_EQ(taps, 1) << "released outside the release area";
    // Sums over all three clicks. Only the second adds to them: its press at x 30 is refused, so
    // the press and the release that follows both go on. The third click's press was taken, so its
    // release at y 30 stays here although it makes no tap.
    EXPECT_EQ(parent.presses, 1) << "a press outside the press area is not a tap's: it goes on";
    EXPECT_EQ(parent.releases, 1);
}

TEST_F(TapTrackerTest, AReleaseWithoutItsPressTapsOnlyWhenToldTo)
{
    for (const bool alone : { false, true }) {
        SCOPED_TRACE(alone);
        taps = 0;
        QWidget target(&parent);
        target.setGeometry(10, 10, 40, 40);
        // Covers the target's top left quarter and is owned by it. The press ends in the child, so
        // the target sees a release with no press before it.
        auto* child = new TapTrackerPressTaker(&target);
        child->setGeometry(0, 0, 20, 20);
        target.show();
        WTapTracker::attach(&target, counting({ .release = Take::all, .releaseAlone = alone }));
        QTest::mousePress(child, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(taps, alone ? 1 : 0) << "the child took the press and passed the release up";
        // Take::all would keep this release, but keeping is not tapping: the count must stay where
        // the left release put it.
        QTest::mouseRelease(&target, Qt::RightButton, {}, kInside);
        EXPECT_EQ(taps, alone ? 1 : 0) << "a release of a button that does not tap";
    }
    taps = 0;
    // Here box is still the widget from SetUp. The first release uses up the held press, so the
    // second one finds none and the total stays 1.
    WTapTracker::attach(box, counting());
    QTest::mousePress(box, Qt::LeftButton, {}, kInside);
    QTest::mouseRelease(box, Qt::LeftButton, {}, kInside);
    QTest::mouseRelease(box, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(taps, 1) << "a second release of the same press";
}

TEST_F(TapTrackerTest, TheSecondClickOfADoubleClickTapsAgain)
{
    WTapTracker::attach(box, counting());
    click(Qt::LeftButton, kInside, kInside);
    // The second press arrives as a double click, as a window delivers it.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(kInside), box->mapToGlobal(QPointF(kInside)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &doubleClick);
    QTest::mouseRelease(box, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(taps, 2);
    // Covers the double click too, since an unkept one would reach the parent's mousePressEvent
    // through QWidget's default handler.
    EXPECT_EQ(parent.presses, 0);
}

TEST_F(TapTrackerTest, ADisabledWidgetDoesNotTap)
{
    // Take::all would keep the press of an enabled box, so the one press counted by the parent
    // below can come only from the box being disabled.
    WTapTracker::attach(box, counting({ .press = Take::all, .release = Take::all }));
    box->setEnabled(false);
    click(Qt::LeftButton, kInside, kInside);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(parent.presses, 1) << "a disabled widget's clicks go to its parents";
    box->setEnabled(true);
    click(Qt::LeftButton, kInside, kInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(TapTrackerTest, AHandlerMayDeleteTheWidget)
{
    // Released events stop at the deleted widget, even when the widget would pass them on.
    for (const Take release : { Take::taps, Take::none }) {
        SCOPED_TRACE(int(release));
        parent.releases = 0;
        // On the heap because the handler deletes it. The QPointer turns null when that happens,
        // which is how the test knows the handler ran.
        QPointer<QWidget> target = new QWidget(&parent);
        target->setGeometry(10, 10, 40, 40);
        target->show();
        // The widget goes away in the middle of handling its own release. With Take::none that
        // release would otherwise be passed on, so the parent's zero count shows that nothing is
        // forwarded after the deletion.
        WTapTracker::attach(target, { .onTap = [target] { delete target.data(); }, .release = release });
        QTest::mousePress(target, Qt::LeftButton, {}, kInside);
        QTest::mouseRelease(target, Qt::LeftButton, {}, kInside);
        EXPECT_TRUE(target.isNull());
        EXPECT_EQ(parent.releases, 0);
    }
}

TEST_F(TapTrackerTest, AFailingHandlerIsLoggedAndTheNextTapStillRuns)
{
    bool fail = true;
    // The handler holds fail by reference, so clearing it later changes the handler already
    // attached. It counts before it throws, which makes the final total 2: one failed tap and one
    // good one.
    WTapTracker::attach(box,
        { .onTap =
                [&] {
                    ++taps;
                    if (fail)
                        throw std::runtime_error("boom");
                },
            .tag = QStringLiteral("TrackedBox") });
    // Must exist before the failing click, or the message would be written before the capture
    // starts.
    testsupport::StderrCapture capture;
    click(Qt::LeftButton, kInside, kInside);
    const QString log = capture.text();
    EXPECT_TRUE(log.contains("TrackedBox")) << log.toStdString();
    EXPECT_TRUE(log.contains("tap handler failed: boom")) << log.toStdString();
    fail = false;
    click(Qt::LeftButton, kInside, kInside);
    EXPECT_EQ(taps, 2);
}

TEST_F(TapTrackerTest, AViewThatLetThePointerThroughIsFoundOnceItTaps)
{
    // Texts and pictures let clicks through to their parents; given taps, the pointer finds them.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // childAt skips widgets that are transparent for mouse events. The parent's (30, 30) is the
    // box's (20, 20), since the box starts at (10, 10).
    EXPECT_NE(parent.childAt(QPoint(30, 30)), box);
    WTapTracker::attach(box, counting());
    // An assertion that ends the test, because the next line sends a click to whatever childAt
    // returns.
    ASSERT_EQ(parent.childAt(QPoint(30, 30)), box);
    QTest::mouseClick(parent.childAt(QPoint(30, 30)), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}

TEST_F(TapTrackerTest, TheKeyboardReachesAndTapsAControlButNotASurfaceThatOnlyDismisses)
{
    WTapTracker::attach(box, counting());
    EXPECT_EQ(box->focusPolicy(), Qt::TabFocus) << "a Tab reaches it, a click leaves the focus where it is";
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool taps;
    };
    // Enter on the number pad arrives with KeypadModifier, so that modifier must not block a tap,
    // while Control must.
    const Press presses[] = {
        { Qt::Key_Return, Qt::NoModifier, true },
        { Qt::Key_Enter, Qt::KeypadModifier, true },
        { Qt::Key_Space, Qt::NoModifier, true },
        { Qt::Key_Return, Qt::ControlModifier, false },
        { Qt::Key_A, Qt::NoModifier, false },
        { Qt::Key_Escape, Qt::NoModifier, false },
    };
    for (const Press& press : presses) {
        // Each key is judged by the change in taps, so one wrong key does not upset the rows after
        // it. keyClick sends a press and a release, and the pair may tap once at most.
        const int before = taps;
        QTest::keyClick(box, press.key, press.modifiers);
        EXPECT_EQ(taps - before, press.taps ? 1 : 0)
            << QKeySequence(press.key | press.modifiers).toString().toStdString();
    }
    // A held key taps once.
    const int before = taps;
    // The last argument marks the event as an auto-repeat, which is what a held key produces after
    // its first press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(box, &repeat);
    EXPECT_EQ(taps, before);

    // A veil whose tap closes a sheet is no control; a box without a handler neither.
    auto* veil = new QWidget(&parent);
    WTapTracker::attach(veil, { .onTap = [this] { ++taps; }, .keyboard = false });
    EXPECT_EQ(veil->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(veil, Qt::Key_Return);
    auto* plain = new QWidget(&parent);
    WTapTracker::attach(plain, {});
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    // Compares with the count taken before the repeated key, so it also covers the Return sent to
    // the veil.
    EXPECT_EQ(taps, before);
    // A widget that already takes the focus keeps its policy.
    auto* field = new QWidget(&parent);
    field->setFocusPolicy(Qt::StrongFocus);
    WTapTracker::attachButton(field, [] {});
    EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus);
}

TEST_F(TapTrackerTest, ThePressedLookFollowsTheHeldTapUntilItEndsOrIsCancelled)
{
    enum class Do { press, rightPress, doubleClick, move, release, hide, disable };
    struct Step {
        Do what;
        // Left at (0, 0) for hide and disable, which do not read it.
        QPoint at {};
    };
    const struct {
        const char* name;
        QList<Step> steps;
        // What the callbacks saw, in order: "down" and "up" for the pressed look, "tap" for a tap.
        QString calls;
        // A release area of the box's top half instead of all of it.
        bool topHalf = false;
    } cases[] = {
        { "a tap", { { Do::press, kInside }, { Do::release, kInside } }, "down up tap" },
        { "a move inside changes nothing",
            { { Do::press, kInside }, { Do::move, QPoint(30, 30) }, { Do::release, QPoint(30, 30) } }, "down up tap" },
        { "slid off, back and let go",
            { { Do::press, kInside }, { Do::move, kOutside }, { Do::move, kInside }, { Do::release, kInside } },
            "down up down up tap" },
        { "slid off and let go there", { { Do::press, kInside }, { Do::move, kOutside }, { Do::release, kOutside } },
            "down up" },
        { "pressed outside", { { Do::press, kOutside }, { Do::move, kInside }, { Do::release, kInside } }, "" },
        { "a button that does not tap", { { Do::rightPress, kInside } }, "" },
        { "a move with no tap held", { { Do::move, kInside } }, "" },
        { "hidden while held", { { Do::press, kInside }, { Do::hide }, { Do::release, kInside } }, "down up" },
        { "disabled while held", { { Do::press, kInside }, { Do::disable }, { Do::release, kInside } }, "down up" },
        { "a double click",
            { { Do::press, kInside }, { Do::release, kInside }, { Do::doubleClick, kInside },
                { Do::release, kInside } },
            "down up tap down up tap" },
        { "held where a release would not tap",
            { { Do::press, QPoint(5, 30) }, { Do::move, QPoint(5, 5) }, { Do::move, QPoint(5, 30) },
                { Do::move, QPoint(5, 5) }, { Do::release, QPoint(5, 5) } },
            "down up down up tap", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before target, so it is destroyed after it and stays valid for callbacks as
        // long as the widget lives.
        QStringList calls;
        QWidget target(&parent);
        target.setGeometry(10, 10, 40, 40);
        target.show();
        // The callback reads tracker, so it may run only after attach has returned and the pointer
        // is set. The check inside it demands that isPressed() already gives the new state when
        // the callback is called.
        WTapTracker* tracker = WTapTracker::attach(&target,
            { .onTap = [&] { calls.append(QStringLiteral("tap")); },
                .onPressedChanged =
                    [&](bool pressed) {
                        EXPECT_EQ(tracker->isPressed(), pressed);
                        calls.append(pressed ? QStringLiteral("down") : QStringLiteral("up"));
                    },
                .releaseArea = c.topHalf
                    ? std::function<bool(const QPointF&)>([](const QPointF& at) { return at.y() < 20; })
                    : nullptr });
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Do::press:
                QTest::mousePress(&target, Qt::LeftButton, {}, step.at);
                break;
            case Do::rightPress:
                QTest::mousePress(&target, Qt::RightButton, {}, step.at);
                break;
            case Do::doubleClick: {
                QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(step.at),
                    target.mapToGlobal(QPointF(step.at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&target, &doubleClick);
                break;
            }
            case Do::move:
                moveTo(&target, step.at);
                break;
            case Do::release:
                QTest::mouseRelease(&target, Qt::LeftButton, {}, step.at);
                break;
            case Do::hide:
                // Hiding must end the held tap for good. Showing the widget again before the
                // release makes sure the missing tap comes from the cancelled press and not from a
                // widget that is still hidden.
                target.hide();
                target.show();
                break;
            case Do::disable:
                // Enabled again at once for the same reason: the release then meets a working
                // widget with no press held.
                target.setEnabled(false);
                target.setEnabled(true);
                break;
            }
        }
        // The joined text checks order as well as number, so "up" must come before "tap". With no
        // callbacks it is empty, as the rows without a held tap expect.
        EXPECT_EQ(calls.join(QLatin1Char(' ')), c.calls);
        EXPECT_FALSE(tracker->isPressed());
    }
}

TEST_F(TapTrackerTest, AWidgetShowingItsPressKeepsTheMovesOfAPressItTook)
{
    // Moves are kept only when both hold: the widget shows its press and the press was not left to
    // the parents. The second and third rows drop one condition each, and the move reaches the
    // parent.
    const struct {
        const char* name;
        bool showsPress;
        Take press;
        int parentMoves;
    } cases[] = {
        { "shows its press and took it", true, Take::taps, 0 },
        { "shows its press, left it to the parents", true, Take::none, 1 },
        { "shows no press", false, Take::taps, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent.moves = 0;
        QWidget target(&parent);
        target.setGeometry(10, 10, 40, 40);
        target.show();
        WTapTracker::attach(&target,
            counting({ .onPressedChanged = c.showsPress ? std::function<void(bool)>([](bool) {}) : nullptr,
                .press = c.press }));
        QTest::mousePress(&target, Qt::LeftButton, {}, kInside);
        moveTo(&target, kOutside);
        EXPECT_EQ(parent.moves, c.parentMoves);
        QTest::mouseRelease(&target, Qt::LeftButton, {}, kOutside);
        // This move still reports the left button as held, so what lets it through is that the
        // release ended the press, not the buttons in the event.
        moveTo(&target, kInside);
        EXPECT_EQ(parent.moves, c.parentMoves + 1) << "a move with no press held goes on";
    }
}
