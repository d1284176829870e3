/*
 * Checks the order in which Tab reaches controls, how an open dialog confines it, and the ring
 * that marks a control focused from the keyboard. The first test builds a widget tree and reads
 * the computed chain directly. The others send real key events to a two-column window and then
 * read Qt's focus widget and the current ring. Controls are told apart by object name, and queued
 * events are drained after each Tab before the focus is read.
 */
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_focus_order.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route.h"

#include "kit_test_util.h"
#include "support/pixels.h"
#include "support/theme_in_force.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A named control a Tab reaches.
QWidget* focusTestControl(const QString& name, QWidget* parent = nullptr)
{
    // A line edit accepts focus by Tab on its own, while a plain QWidget has no focus policy and
    // would not be reached.
    auto* control = new QLineEdit(parent);
    control->setObjectName(name);
    return control;
}

// Keeps the order and any repeats, so a failed comparison prints the whole chain by name.
QStringList focusTestNames(const QList<QWidget*>& widgets)
{
    QStringList names;
    for (const QWidget* widget : widgets)
        names << widget->objectName();
    return names;
}

// Keeps the theme mode in memory, so switching it in a test touches no stored settings. An unknown
// key gives nullopt, which stays distinct from a text saved as empty.
class FocusModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString& key) override
    {
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    void saveText(const QString& key, const QString& text) override { values.insert(key, text); }
    QMap<QString, QString> values;
};

// A window as the app has it: a navigator over a page of two columns (a side column and the
// content), with the keyboard's focus handling in force.
class KeyboardFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNavigator::setAnimationsEnabled(false);
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        // Made content first, side second, as a page built again for another theme has them.
        auto* content = new QWidget;
        auto* contentColumn = new QVBoxLayout(content);
        contentColumn->addWidget(focusTestControl(QStringLiteral("contentTop")));
        contentColumn->addWidget(focusTestControl(QStringLiteral("contentBottom")));
        auto* side = new QWidget;
        auto* sideColumn = new QVBoxLayout(side);
        sideColumn->addWidget(focusTestControl(QStringLiteral("search")));
        sideColumn->addWidget(focusTestControl(QStringLiteral("chat")));
        // The side column is placed first although it was made second. A chain that followed the
        // order of creation would start at contentTop instead of search.
        row->addWidget(side);
        row->addWidget(content, 1);
        navigator = new WNavigator(page);
        outer->addWidget(navigator);
        window->resize(600, 400);
        // Qt then treats the window as shown and lays it out, without putting it on the screen.
        window->setAttribute(Qt::WA_DontShowOnScreen, true);
        window->show();
        // QApplication::focusWidget() reports a widget only for the active window, so without this
        // the tests would see no focus.
        QApplication::setActiveWindow(window.get());
        kittest::drainEvents();
        // Activation hands Qt's first control the focus; each test starts without one.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }
    void TearDown() override
    {
        // The window owns the navigator and the page through Qt's parent links, so page and
        // navigator dangle from here on. The keyboard handler is a member and still exists while
        // the widgets go.
        window.reset();
        kittest::drainEvents();
    }

    // An empty string means that nothing has the focus, or that the focused widget has no name.
    QString focusedName() const
    {
        const QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    // A Tab where the keyboard is now: at the focused control, else at the window.
    void tab(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Tab, modifiers);
        kittest::drainEvents();
    }

    testsupport::ThemeInForce theme;
    WKeyboardFocus keyboard;
    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
    WNavigator* navigator = nullptr;
};

} // namespace

// The chain follows places, not the order of creation: the leading view, then the column from top
// to bottom with the nested row read left to right, then the floating views. The hidden, the
// disabled and the unfocusable widget are missing from it, and so is the holder itself.
TEST(FocusOrder, ReadingOrderOfLayoutsThenFreeViewsLeavingOutWhatATabCannotReach)
{
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    // Made in the reverse of their places.
    QWidget* last = focusTestControl(QStringLiteral("last"));
    QWidget* first = focusTestControl(QStringLiteral("first"));
    auto* nested = new QHBoxLayout;
    nested->addWidget(focusTestControl(QStringLiteral("nestedLeft")));
    nested->addWidget(focusTestControl(QStringLiteral("nestedRight")));
    column->addWidget(first);
    column->addLayout(nested);
    column->addWidget(last);
    // A scroll area frames its content: the content's control counts, the area does not.
    auto* area = new QScrollArea;
    area->setWidget(focusTestControl(QStringLiteral("scrolled")));
    column->addWidget(area);
    QWidget* hidden = focusTestControl(QStringLiteral("hidden"));
    column->addWidget(hidden);
    // The root is never shown, so isVisible() is false for every control here. Those expected in
    // the chain show that only an explicit hide takes a control out.
    hidden->hide();
    QWidget* disabled = focusTestControl(QStringLiteral("disabled"));
    column->addWidget(disabled);
    disabled->setEnabled(false);
    auto* plain = new QWidget;
    plain->setObjectName(QStringLiteral("plain"));
    column->addWidget(plain);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("holder"));
    // With this policy the holder would count as a stop of its own. Marking it as a holder leaves
    // it out, while the control inside it keeps its place in the chain.
    holder->setFocusPolicy(Qt::StrongFocus);
    WFocusOrder::setHolder(holder);
    new QVBoxLayout(holder);
    holder->layout()->addWidget(focusTestControl(QStringLiteral("held")));
    column->addWidget(holder);
    // Views floating over the page: by place after the laid-out ones, a leading one first.
    QWidget* floatingLow = focusTestControl(QStringLiteral("floatingLow"), &root);
    // Made in the reverse of their order too. The view at y 5 comes before the one at y 300, and
    // the title bar goes ahead of even the laid-out controls because it is marked as leading.
    floatingLow->setGeometry(10, 300, 50, 20);
    QWidget* floatingHigh = focusTestControl(QStringLiteral("floatingHigh"), &root);
    floatingHigh->setGeometry(200, 5, 50, 20);
    QWidget* titleBar = focusTestControl(QStringLiteral("titleBar"), &root);
    titleBar->setGeometry(300, 0, 50, 20);
    WFocusOrder::setLeading(titleBar);

    EXPECT_EQ(focusTestNames(WFocusOrder::chain(&root)),
        QStringList({ "titleBar", "first", "nestedLeft", "nestedRight", "last", "scrolled", "held", "floatingHigh",
            "floatingLow" }));
    // A null root is allowed and gives an empty chain.
    EXPECT_TRUE(WFocusOrder::chain(nullptr).isEmpty());
}

// Five Tabs over four controls: the fifth wraps from contentBottom to search. Shift+Tab from there
// wraps the other way, back to contentBottom.
TEST_F(KeyboardFocusTest, TabFollowsThePageInReadingOrderAndWrapsFromAWindowWithoutFocus)
{
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        tab();
        visited << focusedName();
    }
    EXPECT_EQ(visited, QStringList({ "search", "chat", "contentTop", "contentBottom", "search" }));
    tab(Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), QStringLiteral("contentBottom"));
}

TEST_F(KeyboardFocusTest, TabStaysInsideTheTopRouteUntilItCloses)
{
    tab();
    ASSERT_EQ(focusedName(), QStringLiteral("search"));
    auto* dialog = new QWidget;
    auto* dialogColumn = new QVBoxLayout(dialog);
    dialogColumn->addWidget(focusTestControl(QStringLiteral("name")));
    dialogColumn->addWidget(focusTestControl(QStringLiteral("confirm")));
    // The push is spawned rather than awaited, because the dialog has to stay open during the Tabs
    // that follow.
    spawn(navigator->push(new WRoute(dialog, { .kind = WRouteKind::dialog, .barrierDismissible = true })), "dialog");
    kittest::drainEvents();
    QStringList visited;
    // Three Tabs over the dialog's two controls, so the last one has to wrap inside the dialog and
    // not go on to the page.
    for (int i = 0; i < 3; ++i) {
        tab();
        visited << focusedName();
    }
    EXPECT_EQ(visited, QStringList({ "name", "confirm", "name" })) << "the page beneath is out of reach";
    navigator->pop();
    kittest::drainEvents();
    tab();
    // Either is accepted. If search got its focus back, the Tab moves on to chat; if nothing had
    // the focus, the Tab starts again at search.
    EXPECT_TRUE(focusedName() == QStringLiteral("chat") || focusedName() == QStringLiteral("search"))
        << focusedName().toStdString();
}

// Follows the ring through its life: none after a click, present after a Tab, moved by the next
// Tab, and gone on a mouse press.
TEST_F(KeyboardFocusTest, TheKeyboardsFocusIsMarkedInTheThemesBlueAndAPointerPressTakesTheMarkAway)
{
    QWidget* search = page->findChild<QWidget*>(QStringLiteral("search"));
    // A click's focus is not marked: the pointer shows where it is.
    QTest::mouseClick(search, Qt::LeftButton);
    // Search keeps the focus, given by the pointer, so the next Tab goes on to chat.
    search->setFocus(Qt::MouseFocusReason);
    kittest::drainEvents();
    EXPECT_EQ(keyboard.ring(), nullptr);

    tab();
    ASSERT_EQ(focusedName(), QStringLiteral("chat"));
    WFocusRing* ring = keyboard.ring();
    ASSERT_NE(ring, nullptr);
    QWidget* chat = QApplication::focusWidget();
    const WFocusMarkLook look = WKeyboardFocus::resolveLook();
    EXPECT_EQ(look.color, WColor(0xFF007AFF));
    // The ring lies outside the control by the gap plus the thickness of its line, on each of the
    // four sides.
    const int outset = int(look.offset + look.width);
    // With a shared parent both geometries use the same coordinates and can be compared directly.
    EXPECT_EQ(ring->parentWidget(), chat->parentWidget());
    EXPECT_EQ(ring->geometry(), chat->geometry().adjusted(-outset, -outset, outset, outset));
    // The ring's line shows in the window's picture beside the control.
    const QImage shot = window->grab().toImage();
    // Takes the middle of the top edge, one pixel down, where the line is drawn and the control
    // does not cover it.
    const QPoint edge = ring->mapTo(window.get(), QPoint(ring->width() / 2, 1));
    // The colour may differ by up to 40, so a pixel blended with the background still passes.
    EXPECT_LE(testsupport::channelDistance(shot.pixelColor(edge), look.color.toQColor()), 40);

    tab();
    ASSERT_NE(keyboard.ring(), nullptr) << "the mark moves with the focus";
    // The ring is asked for again instead of using the earlier pointer, since moving the mark may
    // replace the ring object.
    EXPECT_EQ(keyboard.ring()->control(), QApplication::focusWidget());
    EXPECT_EQ(focusedName(), QStringLiteral("contentTop"));

    // The check sits between press and release, so the press alone has to remove the mark.
    QTest::mousePress(QApplication::focusWidget(), Qt::LeftButton);
    EXPECT_EQ(keyboard.ring(), nullptr);
    QTest::mouseRelease(QApplication::focusWidget(), Qt::LeftButton);
}

TEST_F(KeyboardFocusTest, TheMarkTakesTheDarkThemesBlueAndGoesWithItsControl)
{
    // Dark mode holds while the switcher is in scope. Its store starts empty, so no saved mode
    // competes with the one given here.
    WThemeModeSwitcher switcher(WThemeMode::dark, std::make_shared<FocusModeStore>());
    ASSERT_FALSE(isLightMode());
    EXPECT_EQ(WKeyboardFocus::resolveLook().color, WColor(0xFF0A84FF));
    tab();
    ASSERT_NE(keyboard.ring(), nullptr);
    QWidget* marked = QApplication::focusWidget();
    // Deleted directly while it has both the focus and the ring, so the ring has to let go of the
    // control without touching it afterwards.
    delete marked;
    kittest::drainEvents();
    // Gone with its control, or on the control the focus went to: never around a deleted one.
    EXPECT_TRUE(!keyboard.ring() || keyboard.ring()->control() == QApplication::focusWidget());
}
