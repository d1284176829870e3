/*
 * Checks the draggable menu sheet in two ways: its sizing is computed directly from lists of rows,
 * and real sheets are opened over the fixture's page and driven with synthetic mouse events. A
 * shown sheet hands back a task, which the tests watch; popping the route or dismissing the sheet
 * completes it, with the popped value or with nothing. The tests then compare that answer with
 * what the callbacks recorded. The sheet is looked up as the navigator's top route, so it has to
 * be fetched again after each new one is shown.
 */
#include "sheets_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route_layer.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <QScrollArea>

namespace {

// Without a description the optional stays empty, which gives a row of one line.
WOptionItem menuRow(const QString& id, std::optional<QString> description = std::nullopt)
{
    WOptionItem item = optionItem(id, "Row " + id);
    item.icon = QStringLiteral("svgs/common/audio.svg");
    item.description = description;
    return item;
}

// The ids are the positions as text, "0", "1" and so on, so a test can name a row by its place and
// predict the id it answers with.
QList<WOptionItem> menuRows(int count)
{
    QList<WOptionItem> rows;
    for (int i = 0; i < count; ++i)
        rows.append(menuRow(QString::number(i)));
    return rows;
}

TDraggableMenuSheet::Sizing sizingFor(QList<WOptionItem> items, double initialHeight = 432, double windowHeight = 800)
{
    // Fields not named here keep the defaults of the parameter struct. The list is moved in, since
    // it was taken by value.
    return TDraggableMenuSheet::computeSizing(
        { .windowHeight = windowHeight, .initialHeight = initialHeight, .items = std::move(items) });
}

class MenuSheetTest : public SheetsTest { };

} // namespace

TEST_F(MenuSheetTest, SizingAddsExtraHeightOnlyToShortListsAndCapsLongOnes)
{
    // Design units equal pixels here (window 1280 x 800 against the 1280 x 800 design).
    const double four = sizingFor(menuRows(4)).contentHeight;
    // Four and five rows get no extra height, so their difference is the height of exactly one
    // row.
    const double row = sizingFor(menuRows(5)).contentHeight - four;
    // Taking four rows away leaves the part of the height that doesn't depend on the row count,
    // from which the short lists are predicted below.
    const double base = four - 4 * row;
    EXPECT_GT(row, 0);
    // One row gets 3.8 extra and three rows get 3 x 3.8 = 11.4: the supplement is counted per row
    // and is gone by the fourth.
    EXPECT_NEAR(sizingFor(menuRows(1)).contentHeight, base + row + 3.8, 1e-9);
    EXPECT_NEAR(sizingFor(menuRows(3)).contentHeight, base + 3 * row + 3 * 3.8, 1e-9);
    // A description adds one line of the description style (line height 1.4).
    QList<WOptionItem> described = menuRows(4);
    described[2].description = QStringLiteral("Second line");
    // A description of blanks only adds no line, so the expected height grows by one line although
    // two rows have a description set.
    described[3].description = QStringLiteral("   ");
    const double descriptionLine = myTextTheme().mainbodySmall.fontSize.value_or(13) * 1.4;
    EXPECT_NEAR(sizingFor(described).contentHeight, four + descriptionLine, 1e-9);

    const TDraggableMenuSheet::Sizing shortList = sizingFor(menuRows(2));
    // The fractions are shares of the window's height. A list that fits may be dragged no higher
    // than its own content.
    EXPECT_NEAR(shortList.maxFraction, shortList.contentHeight / 800, 1e-12);
    EXPECT_DOUBLE_EQ(shortList.initialFraction, shortList.maxFraction) << "every row shows";
    // Seven described rows (the feature menu) are taller than 432 yet fit the window: all show.
    QList<WOptionItem> seven = menuRows(7);
    for (WOptionItem& item : seven)
        item.description = QStringLiteral("A second line");
    const TDraggableMenuSheet::Sizing features = sizingFor(seven);
    EXPECT_GT(features.contentHeight, 432);
    EXPECT_DOUBLE_EQ(features.initialFraction, features.maxFraction);

    const TDraggableMenuSheet::Sizing longList = sizingFor(menuRows(40));
    // Forty rows would run past the window, so the sheet may grow to 0.9 x 800 = 720 pixels and
    // opens at the requested 432, a fraction of 0.54; the remaining rows are reached by scrolling.
    EXPECT_DOUBLE_EQ(longList.maxFraction, 0.9);
    EXPECT_DOUBLE_EQ(longList.initialFraction, 432.0 / 800);

    // An opening height past the content opens at the content's height.
    const TDraggableMenuSheet::Sizing tall = sizingFor(menuRows(3), 2000);
    EXPECT_DOUBLE_EQ(tall.initialFraction, tall.maxFraction);

    // Off macOS 26 the bottom padding is the window's (none on a desktop window).
    EXPECT_FALSE(TDraggableMenuSheet::usesMacOs26Look());
    EXPECT_EQ(sizingFor(menuRows(1)).bottomPadding, 0);
    const auto v26 = TDraggableMenuSheet::computeSizing(
        { .windowHeight = 800, .initialHeight = 432, .items = menuRows(1), .macOs26 = true });
    EXPECT_DOUBLE_EQ(v26.bottomPadding, 8);
    // The macOS 26 look adds 24 in all: the bottom padding of 8 and another 16.
    EXPECT_NEAR(v26.contentHeight, sizingFor(menuRows(1)).contentHeight + 8 + 16, 1e-9);
}

TEST_F(MenuSheetTest, OpensAtItsInitialHeightAndRowsAnswerWithTheirIds)
{
    QList<QString> tapped;
    QWidget* context = page;
    // The callback pops the route with the row's id, and that value completes the watched task. It
    // captures locals by reference, so the test waits for the task before they go out of scope.
    auto shown = testsupport::watch(TDraggableMenuSheet::show(
        page, menuRows(3),
        [&](const WOptionItem& item) {
            tapped.append(item.id);
            WNavigatorUtils::safePop(context, item.id);
        },
        432));
    auto* sheet = top<TDraggableMenuSheet>();
    ASSERT_NE(sheet, nullptr);
    // Three rows are shorter than 432: the sheet opens at their full height.
    EXPECT_DOUBLE_EQ(sheet->sizing().initialFraction, sheet->sizing().maxFraction);
    // The fraction is turned back into pixels and rounded, because widget geometry holds whole
    // numbers.
    EXPECT_EQ(sheet->geometry().height(), std::lround(sheet->sizing().initialFraction * 800));
    EXPECT_EQ(sheet->geometry().bottom(), navigator->rect().bottom());
    ASSERT_EQ(sheet->rows().size(), 3);
    tap(sheet->rows().at(1), QPoint(60, sheet->rows().at(1)->height() / 2));
    ASSERT_TRUE(settled(shown));
    EXPECT_EQ(tapped, QList<QString> { "1" });
    // The outcome's value is filled once the task is done; what it holds is the route's answer,
    // here the id given to the pop.
    EXPECT_EQ(*shown->value, QVariant("1"));
}

TEST_F(MenuSheetTest, ATapBesideThePanelOrADragToTheBottomDismisses)
{
    // A padding of 200 on each side leaves room within the sheet but outside its panel, so the tap
    // at x = 20 lands beside the panel.
    auto beside = testsupport::watch(TDraggableMenuSheet::show(page, menuRows(2), [](const WOptionItem&) { }, 432,
        { .horizontalPadding = 200 }));
    auto* sheet = top<TDraggableMenuSheet>();
    tap(sheet, QPoint(20, sheet->height() / 2));
    ASSERT_TRUE(settled(beside));
    // The task has finished, but its answer is empty: a dismissal is told apart from a chosen row
    // in this way.
    EXPECT_EQ(*beside->value, std::nullopt);

    auto dragged = testsupport::watch(TDraggableMenuSheet::show(page, menuRows(2), [](const WOptionItem&) { }, 432));
    auto* layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
    const double shown = layer->sheetExtent();
    EXPECT_GT(shown, 0.1);
    // A press on the panel itself goes on to the sheet's drag.
    sheet = top<TDraggableMenuSheet>();
    // The grip is 3 pixels below the panel's top edge, expressed in the layer's coordinates
    // because the mouse events go to the layer.
    const QPoint grip = sheet->panel()->mapTo(layer, QPoint(sheet->panel()->width() / 2, 3));
    QTest::mousePress(layer, Qt::LeftButton, {}, grip);
    // The move is built by hand so that it reports the left button as held, which makes it part of
    // a drag. Going down 790 pixels carries the pointer beyond the foot of the 800-high window.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() + 790), QPointF(grip.x(), grip.y() + 790),
        Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(layer, &move);
    QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(grip.x(), 799));
    ASSERT_TRUE(settled(dragged));
    EXPECT_EQ(*dragged->value, std::nullopt);
}

TEST_F(MenuSheetTest, MoreButtonsCallBackOrOpenOneRowAtATime)
{
    QList<WOptionItem> rows = menuRows(3);
    const WOptionSubAction edit { "edit", "pencil", Qt::white, Qt::blue };
    // With no sub-actions there is nothing to reveal, so a tap on this button is reported through
    // onSubActionIconTap and the row stays shut.
    rows[0].hasSubAction = true; // a more button without side buttons
    rows[1].hasSubAction = true;
    rows[1].subActions = { edit };
    rows[2].hasSubAction = true;
    rows[2].subActions = { edit, { "delete", "trash", Qt::white, Qt::red } };
    QList<QString> moreTaps;
    QList<QString> sideTaps;
    testsupport::watch(TDraggableMenuSheet::show(page, rows, [](const WOptionItem&) { }, 432,
        {
            .onSubActionTap = [&](const WOptionItem& item,
                                  const WOptionSubAction& action) { sideTaps.append(item.id + "/" + action.id); },
            .onSubActionIconTap = [&](const WOptionItem& item) { moreTaps.append(item.id); },
        }));
    auto* sheet = top<TDraggableMenuSheet>();
    TDraggableMenuRow* plain = sheet->row("0");
    TDraggableMenuRow* first = sheet->row("1");
    TDraggableMenuRow* second = sheet->row("2");
    ASSERT_NE(plain->moreButton(), nullptr);
    EXPECT_FALSE(plain->swipes());
    tap(plain->moreButton());
    EXPECT_EQ(moreTaps, QList<QString> { "0" });
    EXPECT_FALSE(plain->isOpen());

    tap(first->moreButton());
    EXPECT_TRUE(first->isOpen());
    // Opening the second row has to close the first: at most one row stands open.
    tap(second->moreButton());
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(second->isOpen());
    // Still only the tap on row "0": rows that reveal side buttons don't report their more button.
    EXPECT_TRUE(moreTaps.size() == 1);
    // The revealed buttons report and close their row.
    ASSERT_EQ(second->subActionButtons().size(), 2);
    tap(second->subActionButtons().at(1));
    EXPECT_EQ(sideTaps, QList<QString> { "2/delete" });
    EXPECT_FALSE(second->isOpen());
    // The same button toggles its row, so the second tap shuts what the first one opened.
    tap(first->moreButton());
    tap(first->moreButton());
    EXPECT_FALSE(first->isOpen());
}

TEST_F(MenuSheetTest, PinStarsFollowShowPinAndTheToggleReplacesTheList)
{
    testsupport::watch(TDraggableMenuSheet::show(page, menuRows(2), [](const WOptionItem&) { }, 432, { .showPin = false }));
    auto* plain = top<TDraggableMenuSheet>();
    EXPECT_EQ(plain->rows().at(0)->star(), nullptr);
    // The first sheet is popped so that the next lookup of the top route finds the new one.
    WNavigatorUtils::safePop(page);
    QApplication::processEvents();

    QList<QString> toggled;
    testsupport::watch(TDraggableMenuSheet::show(page, menuRows(2), [](const WOptionItem&) { }, 432,
        { .onTogglePin = [&](const WOptionItem& item) -> QCoro::Task<QList<WOptionItem>> {
             toggled.append(item.id);
             QList<WOptionItem> rows = menuRows(2);
             rows[1].isActive = true;
             std::swap(rows[0], rows[1]);
             co_return rows;
         } }));
    auto* sheet = top<TDraggableMenuSheet>();
    ASSERT_NE(sheet->rows().at(1)->star(), nullptr);
    tap(sheet->rows().at(1)->star());
    // The list is replaced when the task answers, which may be after the tap has returned, so the
    // test polls for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->shownItems().at(0).id == "1"; }));
    EXPECT_EQ(toggled, QList<QString> { "1" });
    EXPECT_TRUE(sheet->shownItems().at(0).isActive);
    EXPECT_EQ(sheet->rows().size(), 2);
}

TEST_F(MenuSheetTest, ClosingTheSheetWhileAPinToggleRunsIsSafe)
{
    // The completer keeps the toggle pending until the test answers it, which puts the closing of
    // the sheet between the request and the reply.
    Completer<QList<WOptionItem>> answer;
    testsupport::watch(TDraggableMenuSheet::show(page, menuRows(2), [](const WOptionItem&) { }, 432,
        { .onTogglePin = [&](const WOptionItem&) { return answer.future(); } }));
    auto* sheet = top<TDraggableMenuSheet>();
    sheet->togglePin(sheet->shownItems().at(0));
    WNavigatorUtils::safePop(page);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The reply arrives after the sheet was popped. From here on the sheet pointer must not be
    // used; only the page's route is expected to remain.
    answer.complete(menuRows(1));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(routeCount(), 1);
}

// The feature menu's seven described rows in an 800-high window, light and dark: every row lies
// inside the sheet as it opens, the last one above the window's bottom edge.
TEST_F(MenuSheetTest, SnapshotsTheLastRowIsVisibleAsTheSheetOpens)
{
    for (const bool dark : { false, true }) {
        // The mode is switched before the navigator is rebuilt, since views read the theme while
        // they are built, and the switcher is held until the end of the pass.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        openNavigator();
        QList<WOptionItem> rows = menuRows(7);
        for (WOptionItem& item : rows)
            item.description = QStringLiteral("A second line");
        auto shown = testsupport::watch(TDraggableMenuSheet::show(
            page, rows, [](const WOptionItem&) {}, 432));
        auto* sheet = top<TDraggableMenuSheet>();
        ASSERT_NE(sheet, nullptr);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The viewport is mapped into the sheet's coordinates and clipped to the sheet, because a
        // viewport reaching below the sheet's edge would otherwise count hidden rows as visible.
        const QRect visible
            = QRect(scroll->viewport()->mapTo(sheet, QPoint()), scroll->viewport()->size()).intersected(sheet->rect());
        TDraggableMenuRow* last = sheet->rows().last();
        const QRect lastRow(last->mapTo(sheet, QPoint()), last->size());
        EXPECT_TRUE(visible.contains(lastRow))
            << (dark ? "dark " : "light ") << lastRow.bottom() << " > " << visible.bottom();
        EXPECT_LE(sheet->mapTo(navigator.get(), QPoint(0, sheet->height())).y(), navigator->height());
        EXPECT_FALSE(testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("menu_sheet_seven_rows_%1").arg(dark ? "dark" : "light"))
                         .isNull());
        WNavigatorUtils::safePop(sheet);
        // The sheet has to be finished before the next pass replaces the navigator it belongs to.
        ASSERT_TRUE(settled(shown));
    }
}
