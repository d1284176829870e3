/*
 * Tests the sheet on which a user picks a style and options: the grid of style cards, the row of
 * option chips, and the layout that holds a scrolling body under a floating button. The tests
 * build a view, show it offscreen so that it is laid out, then compare child geometry with values
 * worked out from the same scaled units, allowing a pixel where rounding can differ. Taps are read
 * back through onChanged, while a new selection is made with setSelectedId. The last test joins
 * all the parts in one sheet, opens it through the navigator in both theme modes and writes a
 * picture of each.
 */
#include "sheets_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/config_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

namespace {

// Three cards fill one row of two and leave the last one alone. The second has by far the longest
// description, so it wraps to more lines and sets the height of its row; the height checks on the
// grid depend on that difference. It is also the only one with an iconColor.
QList<QVariantMap> threeStyles()
{
    return {
        { { "id", "brief" }, { "icon", "svgs/common/scan.svg" }, { "title", "Brief" },
            { "description", "A short overview of the key points" } },
        { { "id", "deep" }, { "icon", "svgs/common/audio.svg" }, { "iconColor", QColor(0xFFFF813B) },
            { "title", "Deep dive" },
            { "description",
                "A long conversation that explores every source in depth, with examples and "
                "counterpoints from both hosts" } },
        { { "id", "debate" }, { "icon", "svgs/common/phone.svg" }, { "title", "Debate" },
            { "description", "Two sides argue it out" } },
    };
}

// Returns the first `count` of the three rows, so `count` has to stay between 0 and 3. The id is
// the name in lower case: a tap on the "Long" chip therefore reports "long".
QList<WOptionItem> lengths(int count = 3)
{
    QList<WOptionItem> items;
    const QList<std::pair<QString, QString>> rows { { "Short", "~300 words" }, { "Medium", "~800 words" },
        { "Long", "~1500 words" } };
    for (int i = 0; i < count; ++i) {
        WOptionItem item = optionItem(rows[i].first.toLower(), rows[i].first);
        item.description = rows[i].second;
        items.append(item);
    }
    return items;
}

class ConfigSheetTest : public SheetsTest {
protected:
    // The position of `view` inside `root`.
    static QRect within(const QWidget* view, const QWidget* root)
    {
        // mapTo works only when `root` is an ancestor of `view`, so pass a card, row or viewport
        // that really contains it.
        return QRect(view->mapTo(root, QPoint(0, 0)), view->size());
    }
};

} // namespace

TEST_F(ConfigSheetTest, StyleCardsGoTwoToARow)
{
    using Rows = QList<std::pair<int, int>>;
    // Each pair holds the card indexes of one row, and -1 stands for an empty second half. An odd
    // count leaves that half in the last row, as 3 does with { 0, 1 }, { 2, -1 }.
    EXPECT_EQ(ConfigSheetStyle::rowsOf(0), Rows {});
    EXPECT_EQ(ConfigSheetStyle::rowsOf(1), (Rows { { 0, -1 } }));
    EXPECT_EQ(ConfigSheetStyle::rowsOf(2), (Rows { { 0, 1 } }));
    EXPECT_EQ(ConfigSheetStyle::rowsOf(3), (Rows { { 0, 1 }, { 2, -1 } }));
    EXPECT_EQ(ConfigSheetStyle::rowsOf(4), (Rows { { 0, 1 }, { 2, 3 } }));
    EXPECT_DOUBLE_EQ(ConfigSheetStyle::columnGap(), WScreenUtil::instance().w(12_w));

    // Three styles: two rows, the second card taller, the third alone beside an empty half.
    ConfigSheetStyle grid({ .styles = threeStyles(), .selectedId = QString("deep") });
    // The height depends on how the descriptions wrap, so it is asked for at the same width the
    // grid is then given.
    grid.resize(400, grid.heightForWidth(400));
    showOffscreen(&grid);
    const QList<QWidget*> cards = grid.cards();
    ASSERT_EQ(cards.size(), 3);
    // The two columns share what the gap leaves. With a gap of 12 pixels each card is (400 - 12) /
    // 2 = 194 wide, and the second starts at 194 + 12 = 206.
    const int half = int(std::lround((400 - ConfigSheetStyle::columnGap()) / 2));
    EXPECT_EQ(cards[0]->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(cards[0]->width(), half);
    EXPECT_EQ(cards[1]->y(), 0);
    EXPECT_EQ(cards[1]->x(), int(std::lround(half + ConfigSheetStyle::columnGap())));
    EXPECT_EQ(cards[0]->height(), cards[1]->height()) << "a row takes the height of its taller card";
    EXPECT_EQ(cards[2]->x(), 0);
    EXPECT_EQ(cards[2]->width(), half);
    // The second row starts one vertical gap under the first. Either card of the first row would
    // do for the sum, since both have the row's height.
    EXPECT_EQ(cards[2]->y(), int(std::lround(cards[0]->height() + 12_h)));
    // The lone card is measured by its own short text and is not stretched to the height of the
    // row above.
    EXPECT_LT(cards[2]->height(), cards[1]->height());
    // QRect::bottom() is the last pixel row inside the rectangle, so adding 1 gives the height.
    // Equality means that no gap follows the last row.
    EXPECT_EQ(grid.height(), cards[2]->geometry().bottom() + 1);
}

TEST_F(ConfigSheetTest, SelectingAStyleMovesNoContent)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Declared ahead of the grid so that it is destroyed after it: the grid lives its whole
        // life in one mode.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        const ConfigSheetStyle::CardLook on = ConfigSheetStyle::resolveCardLook(true);
        const ConfigSheetStyle::CardLook off = ConfigSheetStyle::resolveCardLook(false);
        EXPECT_EQ(on.borderColor, myColorTheme().neutral1);
        EXPECT_DOUBLE_EQ(on.borderWidth, 1.5_w);
        // An unselected card has an invisible border in light mode but a faint visible one in dark
        // mode, where it is also thinner.
        EXPECT_EQ(off.borderColor, dark ? myColorTheme().neutral1.withOpacity(0.1) : WColors::transparent);
        EXPECT_DOUBLE_EQ(off.borderWidth, dark ? 1_w : 1.5_w);
        // Border plus padding is the distance from the card's edge to its content. In dark mode
        // the border goes from 1.5_w to 1_w when a card is deselected, so the padding has to grow
        // by 0.5_w; otherwise the text would jump with each selection.
        EXPECT_DOUBLE_EQ(on.borderWidth + on.padding, off.borderWidth + off.padding);

        QStringList taps;
        ConfigSheetStyle grid({ .styles = threeStyles(),
            .selectedId = QString("brief"),
            .onChanged = [&](const QString& id) { taps.append(id); } });
        grid.resize(400, grid.heightForWidth(400));
        showOffscreen(&grid);
        // Looks the card and its title up afresh on each call and measures inside the card, so the
        // results before and after a selection can be compared directly.
        const auto titleAt = [&](int index) {
            QWidget* card = grid.cards()[index];
            return within(card->findChild<WText*>(QStringLiteral("title")), card);
        };
        const QRect selectedTitle = titleAt(0);
        const QRect otherTitle = titleAt(1);
        // The tap lands 4 pixels in from the corner, so the card has to react there too and not
        // just on its text.
        tap(grid.cards()[1], QPoint(4, 4));
        EXPECT_EQ(taps, QStringList { "deep" });
        // The test applies the reported id itself, in the role of the sheet's owner. Events are
        // then processed so that a pending layout pass would show up in the positions measured
        // next.
        grid.setSelectedId(QString("deep"));
        QApplication::processEvents();
        EXPECT_EQ(titleAt(0), selectedTitle);
        EXPECT_EQ(titleAt(1), otherTitle);
        EXPECT_EQ(titleAt(0).topLeft(), titleAt(1).topLeft()) << "same inset in both states";
        // The arrow takes the border colour.
        EXPECT_EQ(grid.cards()[1]->findChild<WIcon*>(QStringLiteral("arrow"))->effectiveColor(), on.borderColor);
        EXPECT_EQ(grid.cards()[0]->findChild<WIcon*>(QStringLiteral("arrow"))->effectiveColor(), off.borderColor);
    }
}

TEST_F(ConfigSheetTest, OptionChipsShareTheTrackEqually)
{
    const double track = 400;
    // The track keeps 2_w free at each end and 4_w between neighbours, and n chips share the rest
    // after n - 1 gaps. If 1_w were one pixel, the inner width would be 396, two chips would get
    // (396 - 4) / 2 = 196 each and three (396 - 8) / 3, about 129.3.
    const double inner = track - 2 * 2_w;
    EXPECT_DOUBLE_EQ(ConfigSheetHorizontalOptions::chipWidth(track, 1), inner);
    EXPECT_DOUBLE_EQ(ConfigSheetHorizontalOptions::chipWidth(track, 2), (inner - 4_w) / 2);
    EXPECT_DOUBLE_EQ(ConfigSheetHorizontalOptions::chipWidth(track, 3), (inner - 2 * 4_w) / 3);
    // An empty row yields 0 instead of dividing by the number of chips.
    EXPECT_DOUBLE_EQ(ConfigSheetHorizontalOptions::chipWidth(track, 0), 0);

    ConfigSheetHorizontalOptions one({ .selectedId = QString("short"), .options = lengths(1) });
    // The row is given a height of 10 and still comes out at 42_h: its height is its own and does
    // not follow the resize.
    one.resize(400, 10);
    showOffscreen(&one);
    EXPECT_EQ(one.height(), int(std::lround(42_h)));
    ASSERT_EQ(one.chips().size(), 1);
    // A single chip fills the track up to the inset on all four sides. Inset and width are rounded
    // separately here, because widget geometry is in whole pixels.
    EXPECT_EQ(one.chips()[0]->geometry(),
        QRect(int(std::lround(2_w)), int(std::lround(2_w)), int(std::lround(inner)),
            one.height() - 2 * int(std::lround(2_w))));

    QStringList taps;
    ConfigSheetHorizontalOptions three({ .selectedId = QString("medium"),
        .options = lengths(),
        .onChanged = [&](const QString& id) { taps.append(id); } });
    three.resize(400, 42);
    showOffscreen(&three);
    const QList<QWidget*> chips = three.chips();
    ASSERT_EQ(chips.size(), 3);
    // right() is the last pixel inside the chip, hence the extra - 1 to get the free pixels
    // between the two. Rounding chip edges can shift the result by a pixel, which the tolerance
    // allows.
    EXPECT_NEAR(chips[1]->x() - chips[0]->geometry().right() - 1, 4_w, 1.0);
    EXPECT_NEAR(chips[0]->width(), chips[2]->width(), 1.0);
    tap(chips[2]);
    EXPECT_EQ(taps, QStringList { "long" });
}

TEST_F(ConfigSheetTest, TheSelectedChipFillsOverFourHundredMilliseconds)
{
    // In place before the row is built, so the fill runs on this clock and moves on only with
    // advance().
    testsupport::ManualClock clock;
    ConfigSheetHorizontalOptions row({ .selectedId = QString("short"), .options = lengths() });
    row.resize(400, 42);
    showOffscreen(&row);
    const WColor fill = myColorTheme().neutral9;
    EXPECT_EQ(row.chipFill(0), fill);
    EXPECT_EQ(row.chipFill(1), WColors::transparent);
    const QRect nameBefore = within(row.chips()[1]->findChild<WText*>(QStringLiteral("name")), &row);

    row.setSelectedId(QString("medium"));
    // The new chip starts from its old, transparent fill: the change of selection must not jump
    // ahead of the animation.
    EXPECT_EQ(row.chipFill(1).alpha(), 0);
    clock.advance(std::chrono::milliseconds(200));
    // At 200 of 400 ms both chips are part way, one filling while the other empties. The bounds
    // are wide because the exact alpha depends on the easing curve; they still rule out a fill
    // that has not begun or has already ended.
    EXPECT_GT(row.chipFill(1).alpha(), 40);
    EXPECT_LT(row.chipFill(1).alpha(), 215);
    EXPECT_GT(row.chipFill(0).alpha(), 40);
    // This brings the total to 450 ms, past the end of the fill, so the final colours can be
    // compared exactly.
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(row.chipFill(1), fill);
    EXPECT_EQ(row.chipFill(0).alpha(), 0);
    QApplication::processEvents();
    // The name keeps its place in the row after the chip is selected, so the selected look may not
    // change the text's size or inset.
    EXPECT_EQ(within(row.chips()[1]->findChild<WText*>(QStringLiteral("name")), &row), nameBefore);

    // Dark mode: a white chip with dark text; the others keep their styles.
    auto dark = darkMode();
    EXPECT_EQ(ConfigSheetHorizontalOptions::resolveChipLook(true),
        (ConfigSheetHorizontalOptions::ChipLook {
            .fill = myColorTheme().neutral1, .textColor = myColorTheme().neutral9 }));
    EXPECT_EQ(ConfigSheetHorizontalOptions::resolveChipLook(false), ConfigSheetHorizontalOptions::ChipLook {});
    EXPECT_EQ(ConfigSheetHorizontalOptions::resolveTrackLook().fill, myColorTheme().neutral1.withOpacity(0.1));
}

TEST_F(ConfigSheetTest, TheLayoutLabelsItsButtonGenerateAndLeavesRoomUnderAScrollingBody)
{
    // The 120_h at the bottom is added only for a scrolling body, where the button floats over the
    // content. Padding passed by the caller replaces the default as a whole, so no room is added
    // to it even when the body scrolls.
    EXPECT_EQ(ConfigSheetLayout::resolvePadding(std::nullopt, true), QMarginsF(16_w, 0, 16_w, 120_h));
    EXPECT_EQ(ConfigSheetLayout::resolvePadding(std::nullopt, false), QMarginsF(16_w, 0, 16_w, 0));
    EXPECT_EQ(ConfigSheetLayout::resolvePadding(QMarginsF(1, 2, 3, 4), true), QMarginsF(1, 2, 3, 4));

    int generated = 0;
    auto* body = new QWidget;
    // Taller than the window, so that the body has to scroll and the position at the end of the
    // range can be measured.
    body->setMinimumHeight(2000);
    auto* sheet
        = new ConfigSheetLayout({ .title = QString("Podcast"), .child = body, .onGenerate = [&] { ++generated; } });
    testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet));
    QApplication::processEvents();
    EXPECT_EQ(sheet->sheet()->buttonText(), "Generate");
    tap(sheet->sheet()->button());
    EXPECT_EQ(generated, 1);

    // Scrolled to the end, 120h stay free under the content.
    ASSERT_NE(sheet->scrollView(), nullptr);
    // The scroll area sits inside the fading view, so it is reached through that view's child.
    auto* area = qobject_cast<QScrollArea*>(sheet->scrollView()->fading()->child());
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QRect content = within(body, area->viewport());
    EXPECT_NEAR(area->viewport()->height() - (content.bottom() + 1), 120_h, 1.0);
    EXPECT_NEAR(content.left(), 16_w, 1.0);

    auto* labelled
        = new ConfigSheetLayout({ .child = new QWidget, .scrollable = false, .btnText = QString("Continue") });
    EXPECT_EQ(labelled->sheet()->buttonText(), "Continue");
    EXPECT_EQ(labelled->scrollView(), nullptr);
    // This layout was not handed to the navigator and has no parent, so the test has to delete it.
    delete labelled;
}

TEST_F(ConfigSheetTest, SnapshotOfAConfigSheetInLightAndDark)
{
    testsupport::ManualClock clock;
    // The field keeps a pointer to this document, so it is declared outside the loop and outlives
    // the sheets of both rounds.
    QTextDocument instruction;
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        openNavigator();
        auto* styles = new ConfigSheetStyle({ .styles = threeStyles(), .selectedId = QString("deep") });
        auto* chips = new ConfigSheetHorizontalOptions({ .selectedId = QString("medium"), .options = lengths() });
        // One field is left collapsed over an empty document and the other is built with its
        // instruction visible, so the picture shows both states.
        auto* field = new CollapsedTextField({
            .controller = &instruction,
            .placeholderBuilder
            = [] { return new CollapsedTextFieldPlaceholder(QString("Example"), { QString("Keep it short") }); },
        });
        auto* open = new CollapsedTextField({
            .instructionVisible = true,
            .placeholderBuilder =
                [] {
                    return new CollapsedTextFieldPlaceholder(
                        std::nullopt, { QString("Focus on the numbers"), QString("Skip the introductions") });
                },
        });
        auto* column = new WColumn({ new ConfigSheetSection("Style", styles), new ConfigSheetSection("Length", chips),
                                       new ConfigSheetSection("Instruction", field), open },
            { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = 16_h });
        auto* sheet = new ConfigSheetLayout({ .title = QString("Podcast"), .child = column });
        // The modal form takes the window's height.
        testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet, { .withModal = true }));
        QApplication::processEvents();

        // The layout the picture shows: the cards, the track and the fields inside the 16w insets,
        // the floating button over the body.
        auto* area = qobject_cast<QScrollArea*>(sheet->scrollView()->fading()->child());
        ASSERT_NE(area, nullptr);
        const QRect body = within(column, area->viewport());
        EXPECT_NEAR(body.left(), 16_w, 1.0);
        EXPECT_NEAR(area->viewport()->width() - (body.right() + 1), 16_w, 1.0);
        // The lone card of the second row starts at the grid's left edge, so it has to line up
        // with the column itself.
        EXPECT_EQ(within(styles->cards()[2], area->viewport()).x(), body.x());
        EXPECT_EQ(chips->height(), int(std::lround(42_h)));
        // The selected chip is filled with neutral9 in light mode and neutral1 in dark mode;
        // `theming` takes the light value first.
        EXPECT_EQ(chips->chipFill(1), theming(myColorTheme().neutral9, myColorTheme().neutral1));
        EXPECT_FALSE(field->isExpanded());
        EXPECT_TRUE(open->placeholder()->isVisible());
        EXPECT_GT(within(sheet->sheet()->button(), sheet).bottom(), within(column, sheet).top());

        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("ui_kit_config_sheet_%1").arg(dark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull());
        // The sheet is closed while this round's mode switcher is still alive, and events are run
        // before the next round opens its own navigator.
        WNavigatorUtils::safePop(page);
        QApplication::processEvents();
    }
}
