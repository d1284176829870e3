/*
 * Renders the recipe and skill sheet and its permission dialogs into images, once light and once
 * dark, and checks both widget geometry and painted pixels. A single test walks a fixed path in
 * each mode: recipes tab, skills tab, refused gate, unanswered gate, then a sheet without skills.
 * Each stage takes a fresh image and passes it to the expect helpers, which use widget rectangles
 * in window coordinates directly as pixel positions. The stages must close what they open, because
 * sheets and dialogs are found as the top route of the navigator.
 */
#include "skill_sheet_fixture.h"

#include "kit/ui/w_dialog_look.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace chattest;

namespace {

// Gives the place of a view in the coordinates of an ancestor. QWidget::mapTo needs the second
// argument to be a real parent of the first, at whatever depth. With the navigator window as
// ancestor the result can index the snapshot, which relies on one image pixel per widget unit.
QRect skillSnapRect(QWidget* view, QWidget* ancestor)
{
    return QRect(view->mapTo(ancestor, QPoint(0, 0)), view->size());
}

} // namespace

class SkillSheetSnapshotTest : public SkillSheetTest {
protected:
    // The skills of the snapshots: an emoji, none (the parcel), and one behind the calendar gate
    // with a description too long for two lines.
    static std::shared_ptr<SkillLoader> snapshotSkills()
    {
        // The order here is the order of the tiles, so the test can address them as 0, 1 and 2.
        // Holidays gets no metadata block at all, while the planner's permission makes gatedSkill
        // write "enabled: false", which is why its switch starts off.
        return memoryLoader({
            { "web-research", gatedSkill("Web research", "Searches public pages and sums them up", {}, "🔎") },
            { "holidays", gatedSkill("Public holidays", "Looks up the public holidays of a country") },
            { "planner",
                gatedSkill("Week planner",
                    "Reads the events of your calendar and suggests where focus time, breaks and preparation fit best "
                    "around the meetings you already have this week and the next",
                    "calendar") },
        });
    }

    // The colour the sheet is painted in.
    static QColor sheetColour(RecipeAndSkillSheet* view)
    {
        // The colour comes from the frame's look and not from a pixel, so pixels can be checked
        // against it. Without a frame the result is an invalid colour.
        auto* frame = view->findChild<CommonSheet*>();
        return frame ? frame->look().background.toQColor() : QColor();
    }

    // The sheet's tab bar: centred in the sheet's bar and inside it, above the tab's content; the
    // thumb, the track and the sheet each told apart, in the colours of the mode.
    void expectTabBar(const QImage& image, RecipeAndSkillSheet* view, QWidget* content)
    {
        QWidget* window = ui.navigator.get();
        RecipeSkillTabBar* bar = view->tabBar();
        const QRect box = skillSnapRect(bar, window);
        const QRect sheetBox = skillSnapRect(view, window);
        auto* frame = view->findChild<CommonSheet*>();
        // An ASSERT in a helper only leaves the helper; the calling test goes on with its next
        // line.
        ASSERT_NE(frame, nullptr);
        // One pixel of slack absorbs the rounding of QRect::center. A sheet spanning 0 to 899 has
        // its centre at 449, and a bar spanning 300 to 600 has it at 450.
        EXPECT_LE(std::abs(box.center().x() - sheetBox.center().x()), 1);
        EXPECT_TRUE(skillSnapRect(frame->bar(), window).contains(box));
        EXPECT_LT(box.bottom(), skillSnapRect(content, window).top());
        const QRect back = skillSnapRect(frame->backButton(), window);
        // A centred bar could still grow over the back button, so the gap between them is checked
        // separately.
        EXPECT_LT(back.right(), box.left());
        const RecipeSkillTabBar::Look look = RecipeSkillTabBar::resolveLook();
        EXPECT_EQ(bar->look(), look);
        const QRect selected = bar->segmentRect(bar->current()).translated(box.topLeft());
        // 1 - current picks the unselected tab (0 gives 1, 1 gives 0) and holds only while the bar
        // has exactly two segments.
        const QRect other = bar->segmentRect(1 - bar->current()).translated(box.topLeft());
        // Both samples lie 8 pixels inside the left edge of their segment at mid height. They have
        // to land on plain fill, so a label reaching that far left would upset the colour checks.
        const QColor thumb = image.pixelColor(selected.left() + 8, selected.center().y());
        const QColor track = image.pixelColor(other.left() + 8, other.center().y());
        // Here and in the other colour checks a distance of up to 2 counts as the same colour, and
        // 8 or more as clearly different.
        EXPECT_LE(testsupport::channelDistance(thumb, look.thumb), 2);
        EXPECT_LE(testsupport::channelDistance(track, look.track), 2);
        EXPECT_GE(testsupport::channelDistance(thumb, track), 8);
        EXPECT_GE(testsupport::channelDistance(track, sheetColour(view)), 8);
    }

    // A rounded card in one colour that stands out from the sheet, which shows around it.
    static void expectCard(const QImage& image, const QRect& card, const QColor& sheet)
    {
        // The sample points keep clear of the rounded corners. For a card spanning x 100 to 299
        // they are at x 120 near the top and x 279 near the bottom, and the sheet is sampled
        // outside at x 97.
        const QColor fill = image.pixelColor(card.left() + 20, card.top() + 4);
        EXPECT_LE(testsupport::channelDistance(image.pixelColor(card.right() - 20, card.bottom() - 4), fill), 2);
        EXPECT_GE(testsupport::channelDistance(fill, sheet), 8);
        EXPECT_LE(testsupport::channelDistance(image.pixelColor(card.left() - 3, card.center().y()), sheet), 2);
    }

    // The tab's scroll area: the kit's thin bar, never a horizontal one.
    static void expectThinScrollBar(QWidget* view, const char* name)
    {
        auto* area = view->findChild<QScrollArea*>(QString::fromLatin1(name));
        ASSERT_NE(area, nullptr) << name;
        EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The kit's bar is recognised by its style sheet text, so a restyled bar without a
        // border-radius fails here even if it is still thin.
        EXPECT_TRUE(area->verticalScrollBar()->styleSheet().contains("border-radius")) << name;
    }

    // A dialog centred over the window, texts whole, buttons inside it, its card in the mode's
    // surface colour.
    void expectDialog(const QImage& image, QWidget* dialog, int buttonCount)
    {
        QWidget* window = ui.navigator.get();
        const QRect box = skillSnapRect(dialog, window);
        // The box centre is rounded down from an inclusive right edge while width / 2 is not: a
        // 300 wide dialog centred in 900 spans 300 to 599, so its centre is 449 against 450.
        EXPECT_LE(std::abs(box.center().x() - window->width() / 2), 1);
        EXPECT_LE(std::abs(box.center().y() - window->height() / 2), 1);
        auto* title = dialog->findChild<QLabel*>("title");
        auto* message = dialog->findChild<QLabel*>("message");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_LT(title->geometry().bottom(), message->geometry().top());
        // A label lower than heightForWidth at its actual width would cut off a wrapped line.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
        // The exact count also keeps the loop below from passing on an empty list.
        ASSERT_EQ(buttons.size(), buttonCount);
        for (QAbstractButton* button : buttons) {
            const QRect area = skillSnapRect(button, dialog);
            // The button is mapped into the dialog, while the message's geometry is relative to
            // its own parent, so the comparison expects that parent to share the dialog's origin.
            EXPECT_GT(area.top(), message->geometry().bottom());
            EXPECT_TRUE(dialog->rect().contains(area)) << button->text().toStdString();
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
        }
        const WDialogLook look = WDialogLook::current();
        // The surface may be translucent, so the expected colour is the surface blended over what
        // lies behind the dialog, sampled 4 pixels to its left. For an opaque surface the blend is
        // simply the surface.
        const QColor card = testsupport::blendOver(look.surface, image.pixelColor(box.left() - 4, box.top() + 12));
        EXPECT_LE(testsupport::channelDistance(image.pixelColor(box.left() + 24, box.top() + 6), card), 2);
    }
};

// Both tabs (the skills one with and without skills) and both gate dialogs, light and dark.
TEST_F(SkillSheetSnapshotTest, TheSheetAndTheGateDialogsInLightAndDark)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Null in the light pass. It is created before the navigator is opened and held until the
        // iteration ends, so every stage of the pass is built under the same mode.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
        const QString suffix = dark ? QStringLiteral(".dark") : QStringLiteral(".light");
        const auto loader = snapshotSkills();
        // Switches off a skill whose file does not ask for it, so the rows show both ways of being
        // off: the user's choice here and the planner's own default.
        skills->setEnabled("holidays", false);

        // Recipes: three columns of cards under the bar, titles whole.
        ui.openNavigator(QSize(900, 700));
        auto recipes = openSheet({ .loaderFactory = [loader] { return loader; } });
        RecipeAndSkillSheet* view = sheet();
        ASSERT_NE(view, nullptr);
        QImage image = testsupport::writeSnapshot(ui.navigator.get(), "after_recipe_sheet_recipes" + suffix);
        ASSERT_FALSE(image.isNull());
        const QList<QWidget*> cards = view->recipeCards();
        ASSERT_EQ(cards.size(), 10);
        expectTabBar(image, view, cards.first()->parentWidget());
        // Columns are counted as distinct x positions, so cards of one column must line up to the
        // pixel.
        QSet<int> columns;
        for (int i = 0; i < cards.size(); ++i) {
            columns.insert(cards[i]->x());
            EXPECT_EQ(cards[i]->width(), cards[0]->width());
            // Comparing only with earlier cards visits each pair once, 45 pairs for ten cards.
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(cards[i]->geometry().intersects(cards[j]->geometry())) << i << " " << j;
            const QList<WText*> texts = cards[i]->findChildren<WText*>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(texts.size(), 3);
            // Index 1 is the title, which must fit without being shortened. The other two texts
            // only have to meet the height and bounds checks below.
            EXPECT_FALSE(texts[1]->linesAt(texts[1]->width()).truncated) << texts[1]->text().toStdString();
            for (WText* text : texts) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
                EXPECT_TRUE(cards[i]->rect().contains(text->geometry())) << text->text().toStdString();
            }
        }
        EXPECT_EQ(columns.size(), 3);
        expectCard(image, skillSnapRect(cards[0], ui.navigator.get()), sheetColour(view));
        // The sheet shows between the cards and under the last one.
        const QRect first = skillSnapRect(cards[0], ui.navigator.get());
        const QRect second = skillSnapRect(cards[1], ui.navigator.get());
        EXPECT_LE(testsupport::channelDistance(
                      image.pixelColor((first.right() + second.left()) / 2, first.center().y()), sheetColour(view)),
            2);
        // Ten cards in three columns leave one card in the fourth row, so the point 40 pixels to
        // its right is bare sheet.
        const QRect last = skillSnapRect(cards.constLast(), ui.navigator.get());
        EXPECT_LE(
            testsupport::channelDistance(image.pixelColor(last.right() + 40, last.bottom() - 4), sheetColour(view)), 2);
        expectThinScrollBar(view, "recipes");

        // Skills: the rows in their card, switches at its end, the note under it.
        ui.tap(view->tabBar(), view->tabBar()->segmentRect(1).center());
        // Asserted without waiting, so the load from memory has to finish within the tap.
        ASSERT_TRUE(view->skillsLoaded());
        QApplication::processEvents();
        image = testsupport::writeSnapshot(ui.navigator.get(), "after_recipe_sheet_skills" + suffix);
        QWidget* card = view->skillsCard();
        ASSERT_NE(card, nullptr);
        expectTabBar(image, view, card);
        const QList<SkillTile*> tiles = view->skillTiles();
        ASSERT_EQ(tiles.size(), 3);
        EXPECT_TRUE(tiles[0]->toggle()->value());
        EXPECT_FALSE(tiles[1]->toggle()->value());
        EXPECT_FALSE(tiles[2]->toggle()->value());
        for (int i = 0; i < tiles.size(); ++i) {
            const QRect row = tiles[i]->geometry();
            EXPECT_EQ(row.width(), card->width());
            if (i > 0) {
                EXPECT_GT(row.top(), tiles[i - 1]->geometry().bottom());
            }
            const QRect toggle = tiles[i]->toggle()->geometry();
            // row.width() - 1 is the row's last pixel, since QRect::right is inclusive. In a row
            // 600 wide that is 599, and the switch should end at 583 to leave 16.
            EXPECT_LE(std::abs(row.width() - 1 - toggle.right() - 16), 1);
            QWidget* square = tiles[i]->findChild<QWidget*>("emojiSquare");
            ASSERT_NE(square, nullptr);
            EXPECT_LE(std::abs(square->x() - 16), 1);
            for (WText* text : tiles[i]->findChildren<WText*>()) {
                const QRect drawn = skillSnapRect(text, tiles[i]);
                EXPECT_TRUE(tiles[i]->rect().contains(drawn)) << text->text().toStdString();
                // The emoji's text lives inside the square and is exempt; the other texts must fit
                // between the square and the switch.
                if (text->parentWidget() != square) {
                    EXPECT_GT(drawn.left(), square->geometry().right());
                    EXPECT_LT(drawn.right(), toggle.left());
                }
            }
        }
        // The long description takes two lines and ends in an ellipsis.
        const QList<WText*> plannerTexts = tiles[2]->findChildren<WText*>();
        // Takes the last text of the tile to be the description, which depends on the order in
        // which the tile creates its children.
        const QStringList lines = plannerTexts.constLast()->drawnLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.constLast().endsWith(QChar(0x2026))) << lines.constLast().toStdString();
        expectCard(image, skillSnapRect(card, ui.navigator.get()), sheetColour(view));
        QWidget* note = view->skillsNote();
        EXPECT_GT(note->geometry().top(), card->geometry().bottom());
        EXPECT_LE(std::abs(note->geometry().center().x() - card->geometry().center().x()), 1);
        expectThinScrollBar(view, "skills");

        // The Calendar gate refused: the denied dialog over the sheet.
        serve(QStringLiteral("calendar_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(false)); });
        // The channel must be served before this tap, because switching the planner on is what
        // asks for the permission.
        ui.tap(tiles[2]->toggle());
        auto* denied = dialog<WMacAlertView>();
        ASSERT_NE(denied, nullptr);
        QApplication::processEvents();
        image = testsupport::writeSnapshot(ui.navigator.get(), "after_skill_gate_denied" + suffix);
        expectDialog(image, denied, 2);
        denied->buttons().at(0)->click();
        // Two routes are left once the dialog is gone, the page and the sheet over it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return ui.routeCount() == 2; }));

        // A key nobody serves: the information dialog.
        auto informed = testsupport::watch(SkillPermissionHelper::ensureForEnablingSkill(
            view, loadedSkill("contacts", gatedSkill("Address Book", "Finds people", "contacts"))));
        // The gate was called directly, since none of the listed skills names this permission.
        auto* info = dialog<WIosAlertView>();
        ASSERT_NE(info, nullptr);
        QApplication::processEvents();
        image = testsupport::writeSnapshot(ui.navigator.get(), "after_skill_gate_no_handler" + suffix);
        expectDialog(image, info, 1);
        info->buttons().at(0)->click();
        // Waits for the gate's task as well as the click, so no dialog is left on top when the
        // back button is tapped.
        ASSERT_TRUE(testsupport::waitUntil([&] { return informed->done; }));
        ui.tap(view->backButton());
        ASSERT_TRUE(testsupport::waitUntil([&] { return recipes->done; }));

        // No skills at all: only the note, centred under the bar.
        auto empty
            = openSheet({ .selected = QStringLiteral("skills"), .loaderFactory = [] { return memoryLoader({}); } });
        // The previous sheet has been closed, so its pointer must not be used any more.
        view = sheet();
        ASSERT_NE(view, nullptr);
        image = testsupport::writeSnapshot(ui.navigator.get(), "after_recipe_sheet_no_skills" + suffix);
        note = view->skillsNote();
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(view->skillsCard(), nullptr);
        // With no card either, a hidden loading indicator is what tells an empty list from one
        // still being loaded.
        EXPECT_FALSE(view->skillsLoading()->isVisible());
        expectTabBar(image, view, note);
        const QRect noteBox = skillSnapRect(note, view);
        EXPECT_LE(std::abs(noteBox.center().x() - view->width() / 2), 1);
        const QRect sheetBox = skillSnapRect(view, ui.navigator.get());
        EXPECT_LE(testsupport::channelDistance(
                      image.pixelColor(sheetBox.center().x(), sheetBox.bottom() - 20), sheetColour(view)),
            2);
        auto* noteText = qobject_cast<WText*>(note);
        ASSERT_NE(noteText, nullptr);
        EXPECT_EQ(noteText->drawnLines().size(), 1);
        ui.tap(view->backButton());
        ASSERT_TRUE(testsupport::waitUntil([&] { return empty->done; }));
        // The provider belongs to the fixture and outlives the pass, so the choice made at its
        // start is turned back.
        skills->setEnabled("holidays", true);
    }
}
