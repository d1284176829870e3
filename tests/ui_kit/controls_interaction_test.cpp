/*
 * Drives switches, checkboxes, sliders, pop-up menus and context menus with synthetic input and
 * checks what their callbacks report, then how the app style treats translucent pop-ups. The
 * simpler tests show a control offscreen, click it and compare a counter or list that its callback
 * fills. The pop-up menu tests open menus inside a navigator and collect open, close and change
 * events in one shared log, so their order is checked too. Those tests run on a manual clock,
 * where a delay passes only when the test advances it. The clock and the compositor are global, so
 * they are put back once a test is done.
 */
#include "controls_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route_layer.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_device_utils.h"
#include "platform/w_platform_services.h"
#include "support/offscreen.h"
#include "support/pixels.h"
#include "support/wait.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_container.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace {

class ControlInteractionTest : public ControlsTest {
protected:
    void TearDown() override
    {
        // The clock is shared by the whole process; left in manual mode, it would stand still for
        // the tests that follow.
        WUiClock::instance().setManual(false);
        ControlsTest::TearDown();
    }
};

// A window with a text field and a menu anchor, inside a navigator for the menu to open in.
class PopupMenuTest : public ControlInteractionTest {
protected:
    // Turns animations off and the clock manual before building any widget, so opening and closing
    // a menu depends only on the time a test advances.
    void SetUp() override
    {
        ControlInteractionTest::SetUp();
        WNavigator::setAnimationsEnabled(false);
        WUiClock::instance().setManual(true);
        page = new QWidget;
        auto* column = new QVBoxLayout(page);
        field = new QLineEdit(page);
        column->addWidget(field);
        anchorHost = new QWidget(page);
        anchorLayout = new QVBoxLayout(anchorHost);
        column->addWidget(anchorHost);
        column->addStretch();
        navigator = new WNavigator(page);
        navigator->resize(600, 500);
        navigator->show();
        // Qt gives a widget the focus only while its window is the active one, so without this the
        // hasFocus() checks could not succeed.
        QApplication::setActiveWindow(navigator);
        QApplication::processEvents();
        // Activation hands the field the focus; the tests give it explicitly.
        field->clearFocus();
    }
    void TearDown() override
    {
        // Only the navigator is deleted by hand, since the page with the field and the menus was
        // handed to it. Pending events then run while the clock is still manual, before the base
        // class tears down the rest.
        delete navigator;
        QApplication::processEvents();
        ControlInteractionTest::TearDown();
    }

    // Overwrites onChanged, onClose and onOpen, so a caller's own versions of these three are
    // lost; items and getItems pass through untouched. Adding the menu to the layout makes
    // anchorHost its parent, so tests must not delete the returned pointer.
    TPopupMenu* addMenu(WPopupMenu::Params params)
    {
        params.onChanged = [this](const QString& id) { log << "changed " + id; };
        params.onClose = [this] { log << "close"; };
        params.onOpen = [this] { log << "open"; };
        auto* menu = new TPopupMenu(std::move(params));
        anchorLayout->addWidget(menu);
        QApplication::processEvents();
        return menu;
    }
    // A divider between two real entries, so one list serves both for choosing and for checking
    // that separators stay silent.
    static QList<WPopupMenuItem> items()
    {
        return { WPopupMenuItem::edit(), WPopupMenuItem::divider(), WPopupMenuItem::deleteItem() };
    }
    // Leaves the manual clock alone, unlike clickIn(), so a test can look at the state between the
    // click and a delayed opening.
    void clickAnchor(WPopupMenu* menu)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
        QApplication::processEvents();
    }
    // A failed ASSERT in a helper leaves only the helper, not the calling test: a null widget is
    // recorded as a failure and the click is skipped. Advancing by 0 lets work that is already due
    // run without using up any delay.
    void clickIn(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        WUiClock::instance().advance(0);
    }
    // Returns null while the menu has no view or no child of that name. clickIn() accepts that and
    // reports it as a failure, so the two can be chained directly.
    QWidget* row(WPopupMenu* menu, const QString& name) const
    {
        return menu->menuView() ? menu->menuView()->findChild<QWidget*>(name) : nullptr;
    }

    QWidget* page = nullptr;
    QLineEdit* field = nullptr;
    QWidget* anchorHost = nullptr;
    QVBoxLayout* anchorLayout = nullptr;
    WNavigator* navigator = nullptr;
    // Events in the order they happened, such as "open", "changed edit"; a test that opens twice
    // keeps adding to the same list.
    QStringList log;
};

} // namespace

TEST_F(ControlInteractionTest, DisabledSwitchSwallowsTapsAndEnabledOneAsksToFlip)
{
    // Counts taps that reach the container around the switch. It must stay 0, because a disabled
    // switch takes the tap itself instead of letting it through to the parent.
    int beneath = 0;
    QList<bool> asked;
    auto* disabled = new WSwitch({ .value = false, .onChanged = [&](bool v) { asked << v; }, .enabled = false });
    WContainer under({ .child = disabled, .onTap = [&] { ++beneath; }, .padding = QMarginsF(20, 20, 20, 20) });
    showOffscreen(&under);
    QTest::mouseClick(disabled, Qt::LeftButton, {}, disabled->rect().center());
    EXPECT_EQ(beneath, 0);
    EXPECT_TRUE(asked.isEmpty());

    // With `enabled` unset it is enabled.
    WSwitch enabled({ .value = false, .onChanged = [&](bool v) { asked << v; } });
    showOffscreen(&enabled);
    QTest::mouseClick(&enabled, Qt::LeftButton, {}, enabled.rect().center());
    // The click asks for true, the opposite of the current false, but the switch does not change
    // itself; it shows a new value only once its owner passes one.
    EXPECT_EQ(asked, QList<bool>({ true }));
    EXPECT_FALSE(enabled.value()); // the owner holds the value
}

TEST_F(ControlInteractionTest, TapInTheCheckboxPaddingAsksToFlip)
{
    int changes = 0;
    WCheckbox box({ .value = false, .onChanged = [&] { ++changes; }, .padding = QMarginsF(12, 12, 12, 12) });
    showOffscreen(&box);
    // With 12 pixels of padding on each side, (3, 3) lies outside the drawn box but inside the
    // widget, so the padding must count as part of the tap area.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(changes, 2);

    int beneath = 0;
    // No onChanged here, in contrast to the disabled switch above: the tap passes through to the
    // container.
    auto* inert = new WCheckbox({ .value = true });
    WContainer under({ .child = inert, .onTap = [&] { ++beneath; } });
    showOffscreen(&under);
    QTest::mouseClick(inert, Qt::LeftButton, {}, inert->rect().center());
    EXPECT_EQ(beneath, 1); // without a handler the box takes no taps
}

TEST_F(ControlInteractionTest, SliderReportsTheTrackEndAsItsMaximum)
{
    QList<double> values;
    TSlider slider(
        200, [&](double v) { values << v; }, WColor(0xFF007AFF));
    // A width of 300 makes x = 0 and x = 299 the first and last pixel columns, so the two clicks
    // below land on the very ends of the track.
    slider.resize(300, slider.sizeHint().height());
    showOffscreen(&slider);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(299, slider.height() / 2));
    // Stops here if the click reported nothing, because last() must not be called on an empty
    // list.
    ASSERT_FALSE(values.isEmpty());
    // The last pixel must give exactly 1000, not a value just short of it, although x = 299 is one
    // less than the width.
    EXPECT_EQ(values.last(), 1000);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(0, slider.height() / 2));
    EXPECT_EQ(values.last(), 0);
}

TEST_F(PopupMenuTest, FromAFocusedFieldItWaitsThenGivesTheFocusBack)
{
    TPopupMenu* menu = addMenu({ .items = items() });
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    clickAnchor(menu);
    EXPECT_FALSE(field->hasFocus()); // the keyboard closes first
    // Checks the delay from both sides: after 319 the menu is still closed, and one more step, 320
    // in total, opens it.
    WUiClock::instance().advance(319);
    EXPECT_FALSE(menu->isOpen());
    WUiClock::instance().advance(1);
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(log, QStringList({ "open" }));
    clickIn(row(menu, "popupRow:edit"));
    EXPECT_FALSE(menu->isOpen());
    // Choosing an entry closes the menu without a "close" event; that one is logged for a
    // dismissal, as the second half shows.
    EXPECT_EQ(log, QStringList({ "open", "changed edit" }));
    EXPECT_TRUE(field->hasFocus());

    // A dismissal gives it back too.
    clickAnchor(menu);
    WUiClock::instance().advance(320);
    ASSERT_TRUE(menu->isOpen());
    auto* layer = navigator->currentRoute()->layer();
    // Near the bottom right corner of the 600 by 500 navigator, far from the menu under its anchor
    // at the top, so the click hits the route's layer and counts as a dismissal.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(590, 490));
    WUiClock::instance().advance(0);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(log.last(), "close");
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(PopupMenuTest, WithoutFocusItOpensAtOnceAndSeparatorsAreNeverReported)
{
    // Out of the tab chain, so only the menu could hand it the focus.
    field->setFocusPolicy(Qt::ClickFocus);
    TPopupMenu* menu = addMenu({ .items = items() });
    clickAnchor(menu);
    // No clock advance is needed here: the wait applies only when a field has to give up the focus
    // first.
    ASSERT_TRUE(menu->isOpen());
    QWidget* panel = menu->menuView();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), int(std::lround(180_w)));
    // Below the anchor.
    EXPECT_GT(panel->mapTo(navigator, QPoint()).y(), menu->mapTo(navigator, QPoint()).y());
    // The divider takes the click without closing the menu, and the log compared below has no
    // entry for it.
    clickIn(row(menu, "popupDivider"));
    EXPECT_TRUE(menu->isOpen());
    clickIn(row(menu, "popupRow:delete"));
    EXPECT_EQ(log, QStringList({ "open", "changed delete" }));
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(PopupMenuTest, AnEmptyListNeverOpensAndDoesNotFallBackToGetItems)
{
    int asked = 0;
    // An empty list that was set is not the same as a list left unset: getItems is consulted only
    // in the second case, as the lazy menu below shows.
    TPopupMenu* menu = addMenu({ .items = QList<WPopupMenuItem>(), .getItems = [&](QWidget*) {
                                    ++asked;
                                    return items();
                                } });
    clickAnchor(menu);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(asked, 0);
    // onOpen fires even though there is nothing to show, but no route is pushed, so the navigator
    // has nothing to pop.
    EXPECT_EQ(log, QStringList({ "open" }));
    EXPECT_FALSE(navigator->canPop());

    TPopupMenu* lazy = addMenu({ .getItems = [&](QWidget*) {
        ++asked;
        return items();
    } });
    clickAnchor(lazy);
    EXPECT_TRUE(lazy->isOpen());
    // Still 1 in total: the first menu never asked, and one opening of the second asks exactly
    // once.
    EXPECT_EQ(asked, 1);
}

TEST_F(PopupMenuTest, NamedEntriesCarryTheirIdsIconsAndFlags)
{
    const WPopupMenuItem del = WPopupMenuItem::deleteItem();
    EXPECT_EQ(del.id, "delete");
    EXPECT_TRUE(del.isDestructive);
    // The icon is a variant holding either a symbol name or a function that builds a widget.
    // std::get throws if the other alternative is held, so this also checks the kind.
    EXPECT_EQ(std::get<QString>(del.icon), "trash");
    EXPECT_FALSE(del.iconSize);
    const WPopupMenuItem copy = WPopupMenuItem::copy();
    EXPECT_TRUE(std::holds_alternative<std::function<QWidget*()>>(copy.icon));
    EXPECT_FALSE(copy.iconSize);
    EXPECT_EQ(std::get<QString>(WPopupMenuItem::toggle(true).icon), "star.slash");
    EXPECT_EQ(std::get<QString>(WPopupMenuItem::toggle(false).icon), "star");
    EXPECT_EQ(WPopupMenuItem::folder(14).iconSize, 14);
    // make() fills in 18_w when no size is given, while deleteItem() and copy() leave the size
    // unset.
    EXPECT_EQ(WPopupMenuItem::make("x", "X", QString("mic")).iconSize, 18_w);
    // The id is the second argument; nullopt in the first place keeps that parameter's default.
    EXPECT_EQ(WPopupMenuItem::edit(std::nullopt, QString("rename")).id, "rename");
    EXPECT_TRUE(WPopupMenuItem::divider().isDivider());

    const WPopupMenuStyle light = TPopupMenu::themedStyle();
    EXPECT_EQ(light.backgroundColor, myColorTheme().neutral9);
    EXPECT_EQ(light.dividerColor, wWithOpacity(myColorTheme().neutral1, 0.2));
    EXPECT_EQ(light.destructiveColor, WColor(0xFFFF3B30));
    // Dark mode lasts as long as this object lives, so it has to be kept in a variable. The theme
    // is read again afterwards, as the colours above belong to light mode.
    const auto dark = darkMode();
    EXPECT_EQ(TPopupMenu::themedStyle().backgroundColor, myColorTheme().neutral7);
    EXPECT_EQ(TPopupMenu::themedStyle().destructiveColor, WColor(0xFFFF453A));
}

TEST_F(ControlInteractionTest, ContextMenuReportsChoicesOnlyWithAHandler)
{
    const QList<WContextMenuItemV2> entries { WContextMenuItemV2::edit(), WContextMenuItemV2::deleteItem() };
    QStringList chosen;
    WContextMenu handled(
        entries, [&](const QString& id) { chosen << id; }, new QWidget);
    // Builds the menu without showing it; triggering an action stands in for a click on the entry.
    QMenu* menu = handled.buildMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
    EXPECT_TRUE(menu->actions()[1]->property("destructive").toBool());
    menu->actions()[1]->trigger();
    EXPECT_EQ(chosen, QStringList({ "delete" }));

    WContextMenu silent(entries, {}, new QWidget);
    QMenu* plain = silent.buildMenu();
    plain->actions()[0]->trigger();
    // Still the single "delete" from the first menu: with an empty handler the trigger has no
    // effect on the list.
    EXPECT_EQ(chosen, QStringList({ "delete" }));

    EXPECT_EQ(WContextMenuItemV2::share().sfSymbol, "square.and.arrow.up");
    EXPECT_EQ(WContextMenuItemV2::share(QString("send")).id, "send");
    EXPECT_EQ(WContextMenuItemV2::toggle(true).sfSymbol, "star.slash");
    EXPECT_EQ(WContextMenuItemV2::refresh().sfSymbol, "arrow.clockwise");
    EXPECT_EQ(WContextMenuItemV2::select().sfSymbol, "checkmark.circle");
}

TEST_F(ControlInteractionTest, ContextMenuDrawsDestructiveEntriesInTheSystemRed)
{
    const QList<WContextMenuItemV2> entries { WContextMenuItemV2::edit(), WContextMenuItemV2::deleteItem() };
    auto* child = new QWidget;
    WContextMenu holder(entries, [](const QString&) { }, child);
    testsupport::showOffscreen(&holder, QSize(200, 100));
    EXPECT_EQ(WContextMenu::destructiveColor(true), QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(WContextMenu::destructiveColor(false), QColor(0xFF, 0x45, 0x3A));
    // The expected red follows the brightness the holder is shown with, so the pixel check works
    // in either mode.
    const QColor red = WContextMenu::destructiveColor(WDeviceUtils::isLightBrightness(&holder));
    holder.showMenuAt(holder.mapToGlobal(QPoint(10, 10)));
    QMenu* menu = holder.openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
    const QImage shot = menu->grab().toImage();
    // Counts the pixels in a row that come within 24 of the red, which leaves room for slightly
    // blended edges. QRect's bottom() and right() are inclusive, hence the <= in both loops.
    const auto reds = [&](const QRect& row) {
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                count += testsupport::channelDistance(shot.pixelColor(x, y), red) <= 24 ? 1 : 0;
        return count;
    };
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(reds(menu->actionGeometry(actions[0])), 0) << "an ordinary entry keeps the text colour";
    EXPECT_GT(reds(menu->actionGeometry(actions[1])), 20) << "its text and trash symbol in red";
    menu->close();
}

TEST_F(ControlInteractionTest, TranslucentPopUpsTurnOpaqueOnlyWhenTheScreenHasNoCompositor)
{
    // Lets the test decide whether the screen is composited. The test keeps its own shared
    // pointer, so it can flip the flag after handing the object over.
    class StubCompositor : public WCompositor {
    public:
        bool active = true;
        bool isActive() const override { return active; }
    };
    auto compositor = std::make_shared<StubCompositor>();
    WPlatformServices::setCompositor(compositor);
    WAppStyle style;
    // Makes a window see-through in three independent ways: the translucent attribute, an opacity
    // of 0.9 and a background alpha of 200. The style has to undo all three.
    const auto seeThrough = [](Qt::WindowType type) {
        auto* window = new QWidget(nullptr, type);
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->setWindowOpacity(0.9);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor(40, 40, 40, 200));
        window->setPalette(palette);
        return std::unique_ptr<QWidget>(window);
    };
    // Requires the background to be filled as well; a window that merely lost the attribute does
    // not pass.
    const auto opaque = [](const QWidget* window) {
        return !window->testAttribute(Qt::WA_TranslucentBackground) && window->windowOpacity() == 1.0
            && window->autoFillBackground() && window->palette().color(QPalette::Window).alpha() == 255;
    };
    // Composited, a pop-up keeps its translucency.
    std::unique_ptr<QWidget> composited = seeThrough(Qt::Popup);
    style.polish(composited.get());
    EXPECT_FALSE(opaque(composited.get()));

    compositor->active = false;
    for (const Qt::WindowType type : { Qt::Popup, Qt::ToolTip, Qt::Sheet, Qt::Dialog, Qt::Tool }) {
        std::unique_ptr<QWidget> window = seeThrough(type);
        style.polish(window.get());
        EXPECT_TRUE(opaque(window.get())) << int(type);
        // rgb() ignores the alpha, so this compares the colour alone: 40, 40, 40 must survive
        // while the alpha goes from 200 to 255.
        EXPECT_EQ(window->palette().color(QPalette::Window).rgb(), QColor(40, 40, 40).rgb()) << "the same colour";
    }
    // A view inside a window, and the main window, are not pop-ups.
    QWidget host;
    // Has a parent and is therefore no window; the attribute must stay even though the compositor
    // is still inactive.
    auto* inner = new QWidget(&host);
    inner->setAttribute(Qt::WA_TranslucentBackground);
    style.polish(inner);
    EXPECT_TRUE(inner->testAttribute(Qt::WA_TranslucentBackground));

    // In force as the app's style, a menu made translucent is opaque by the time it shows.
    const bool installed = WAppStyle::install();
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    menu.setAttribute(Qt::WA_TranslucentBackground);
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu.isVisible(); }));
    EXPECT_FALSE(menu.testAttribute(Qt::WA_TranslucentBackground));
    const QImage shot = menu.grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1).alpha(), 255);
    menu.close();
    // Removes the style only if this test installed it, so that one already in force stays. The
    // reset then takes the stub away from later tests.
    if (installed)
        WAppStyle::uninstall();
    WPlatformServices::reset();
}
