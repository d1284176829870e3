/*
 * Follows a to-do item from its stored text to its widgets: the array codec, the cancel tokens
 * kept per key, the list's click reports, the title's strike-through and fade, and snapshots in
 * both themes. The list widget doesn't change its own data on a click. It reports the item and its
 * index through the callback, and the test hands the changed items back through setItems. Fades
 * run on the shared kit clock, so the fade test makes it manual, steps it by hand and switches it
 * back before going on.
 */
#include "data/extensions/note_item_forms.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_ui_clock.h"
#include "notes/todo/todo_list.h"
#include "notes/todo/todo_model_cancel_token_utils.h"
#include "notes_view_fixture.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/w_style_utils.h"

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>

using namespace notestest;

namespace {

// Without a second argument the mark stays unset, which the codec keeps apart from false: unset is
// written as null.
TodoModel todoItem(const char* title, std::optional<bool> done = std::nullopt)
{
    TodoModel item;
    item.title = QString::fromUtf8(title);
    item.is_complete = done;
    return item;
}

} // namespace

TEST(TodoCodec, ItemsPackAsTitleAndMark)
{
    // The order in the array is fixed, title and then mark. An unset value still takes its place
    // as null, so a default item gives two nulls and not an empty array.
    EXPECT_EQ(TodoModelExtension::toContent(todoItem("Buy milk")), QStringLiteral(R"(["Buy milk",null])"));
    EXPECT_EQ(TodoModelExtension::toContent(todoItem("Done", true)), QStringLiteral(R"(["Done",true])"));
    EXPECT_EQ(TodoModelExtension::toContent(TodoModel {}), QStringLiteral("[null,null]"));
    // Reading accepts shorter arrays than writing produces: a missing place reads as unset, so one
    // element gives a title with no mark, and an empty array equals a default item.
    EXPECT_EQ(TodoModelExtension::fromContent(QStringLiteral(R"(["Only title"])")), todoItem("Only title"));
    EXPECT_EQ(TodoModelExtension::fromContent(QStringLiteral("[]")), TodoModel {});
    EXPECT_EQ(TodoModelExtension::fromContent(QStringLiteral(R"(["x",false])")), todoItem("x", false));
    // Each of these has to throw instead of giving a half-filled item: an object, a bare string, a
    // number as title, a string as mark, and text that is no JSON.
    for (const char* bad : { "{}", "\"x\"", R"([1,true])", R"(["x","yes"])", "not json" })
        EXPECT_THROW(TodoModelExtension::fromContent(QString::fromUtf8(bad)), WException) << bad;
}

TEST(TodoCancelTokens, KeyedByTheGivenText)
{
    TodoModelCancelTokenUtils tokens;
    const QString key = QStringLiteral("1700000000000_2");
    // The test keeps its own pointer to the token, so it can still ask it after cancel has removed
    // the key.
    const WCancelTokenPtr token = tokens.add(key);
    EXPECT_EQ(tokens.get(key), token);
    EXPECT_EQ(tokens.get(QStringLiteral("1700000000000_3")), nullptr);
    // Cancelling does two things: it marks the token for whoever holds it and drops the entry, so
    // a later get returns null just as for a key that was never added.
    tokens.cancel(key);
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(tokens.get(key), nullptr);
}

using TodoViewTest = NotesViewTest;

TEST_F(TodoViewTest, ATapOnABoxReportsTheItemAndItsIndex)
{
    QList<std::pair<TodoModel, int>> taps;
    const QList<TodoModel> items = { todoItem("First"), todoItem("Second", true), todoItem("Third") };
    // The callback writes to taps by reference, so taps is declared before the list and outlives
    // it.
    TodoList list({ .items = items, .onToggle = [&taps](const TodoModel& item, int index) {
                       taps.append({ item, index });
                   } });
    list.resize(360, 200);
    // The attribute lets the list be shown, laid out and clicked without a window appearing.
    // Showing it and processing events comes before the clicks, which need the rows' final
    // geometry.
    list.setAttribute(Qt::WA_DontShowOnScreen, true);
    list.show();
    QApplication::processEvents();

    ASSERT_EQ(list.count(), 3);
    QTest::mouseClick(list.row(1)->checkbox(), Qt::LeftButton);
    QTest::mouseClick(list.row(2)->checkbox(), Qt::LeftButton);
    ASSERT_EQ(taps.size(), 2);
    // The report carries the item as it was before the click: the second one still has its mark
    // set to true. Flipping the mark is left to the receiver.
    EXPECT_EQ(taps[0], std::make_pair(items[1], 1));
    EXPECT_EQ(taps[1], std::make_pair(items[2], 2));

    // The owner answers with the new items; rows are kept, the box shows the new mark.
    QList<TodoModel> updated = items;
    updated[2].is_complete = true;
    list.setItems(updated);
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.row(2)->checkbox()->look().checked);
    // Going from three items to one has to remove the surplus rows. The click below then raises
    // the count from 2 to 3, so the kept row reports once, and still with index 0.
    list.setItems({ updated[0] });
    EXPECT_EQ(list.count(), 1);
    QTest::mouseClick(list.row(0)->checkbox(), Qt::LeftButton);
    EXPECT_EQ(taps.size(), 3);
    EXPECT_EQ(taps.last().second, 0);
}

TEST_F(TodoViewTest, ADoneTitleIsStruckThroughAndFadesOverItsDuration)
{
    TodoItem open({ .item = todoItem("Call Sam") });
    EXPECT_FALSE(open.titleLabel()->font().strikeOut());
    EXPECT_DOUBLE_EQ(open.titleOpacity(), 1);
    EXPECT_EQ(open.titleLabel()->text(), QStringLiteral("Call Sam"));

    // An item built as done starts at 0.4 with no clock step. Only a later change through setItem
    // is animated.
    TodoItem done({ .item = todoItem("Call Sam", true), .selectable = true });
    EXPECT_TRUE(done.titleLabel()->font().strikeOut());
    EXPECT_DOUBLE_EQ(done.titleOpacity(), 0.4);
    EXPECT_TRUE(done.titleLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(open.titleLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Ticking fades the title over 300 ms on the kit clock.
    WUiClock::instance().setManual(true);
    open.setItem(todoItem("Call Sam", true));
    // The strike-through changes at once; only the opacity waits for the clock.
    EXPECT_TRUE(open.titleLabel()->font().strikeOut());
    WUiClock::instance().advance(150);
    // At 150 of 300 ms the value only has to lie between both ends, which leaves the easing curve
    // free. The next step brings the total to 350 ms, past the end, so the opacity must rest at
    // exactly 0.4.
    EXPECT_GT(open.titleOpacity(), 0.4);
    EXPECT_LT(open.titleOpacity(), 1);
    WUiClock::instance().advance(200);
    EXPECT_DOUBLE_EQ(open.titleOpacity(), 0.4);
    open.setItem(todoItem("Call Sam", false));
    WUiClock::instance().advance(400);
    EXPECT_DOUBLE_EQ(open.titleOpacity(), 1);
    WUiClock::instance().setManual(false);

    // An unset title shows as empty text and an unset mark as an unticked box.
    TodoItem untitled({ .item = TodoModel {} });
    EXPECT_EQ(untitled.titleLabel()->text(), QString());
    EXPECT_FALSE(untitled.checkbox()->look().checked);

    // The box lines up with the first line: font size times line height.
    WTextStyle style;
    style.fontSize = 20;
    style.height = 1.2;
    TodoItem styled({ .item = todoItem("x"), .textStyle = style });
    // 20 x 1.2 = 24, the same height as the unset style gives, so the 30 x 1.2 = 36 case below is
    // the one that shows the style is really used.
    EXPECT_EQ(styled.checkbox()->parentWidget()->minimumHeight(), 24);
    style.fontSize = 30;
    TodoItem large({ .item = todoItem("x"), .textStyle = style });
    EXPECT_EQ(large.checkbox()->parentWidget()->minimumHeight(), 36);
    EXPECT_EQ(untitled.checkbox()->parentWidget()->minimumHeight(), 24); // 16 x 1.5 when unset
}

TEST_F(TodoViewTest, Snapshots)
{
    const QList<TodoModel> items = {
        todoItem("Send the meeting notes to the team", true),
        todoItem("Book the room for Thursday"),
        todoItem("Review the budget draft and mark every line that changed since the last quarter, then "
                 "write a short summary of the differences for the finance lead before Friday's review"),
        todoItem("Order a < b comparison cards", false),
    };
    for (const bool dark : { false, true }) {
        // Light comes first because the switch to dark isn't undone inside the loop. The page
        // colour below is read after the switch, so it belongs to the theme being shot.
        if (dark)
            useDark();
        // Kept here rather than in snapshotInFrame, so the rows can be measured after the shot.
        QWidget page;
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, AppTheme::instance().getColorTheme().background.toQColor());
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto* frame = new QVBoxLayout(&page);
        frame->setContentsMargins(16, 16, 16, 16);
        auto* list = new TodoList({ .items = items, .selectable = true });
        // The layout hands the list to the page, which deletes it at the end of each pass, so it
        // is measured before then.
        frame->addWidget(list);
        frame->addStretch();
        const QImage image = testsupport::writeSnapshot(
            &page, dark ? QStringLiteral("todo_list_dark") : QStringLiteral("todo_list_light"), QSize(420, 260));
        EXPECT_FALSE(image.isNull());
        // The boxes start where list item text starts for the items' text size, the titles after them.
        const double fontSize = *AppTheme::instance().getTextTheme().mainbodyMedium.fontSize;
        EXPECT_DOUBLE_EQ(list->inset(), WStyleUtils::listTextInset(fontSize));
        for (int i = 0; i < list->count(); ++i) {
            const QWidget* box = list->row(i)->checkbox();
            const int boxLeft = box->mapTo(list, QPoint(0, 0)).x();
            // Widget positions are whole pixels while the inset may be a fraction: an inset of
            // 20.5 accepts a box at 20.
            EXPECT_GE(boxLeft, std::floor(WStyleUtils::listTextInset(fontSize))) << i;
            EXPECT_GE(list->row(i)->titleLabel()->mapTo(list, QPoint(0, 0)).x(), boxLeft + box->width()) << i;
        }
    }
}

TEST(TodoAsset, TheIconDecodes)
{
    // The path points into the resources built into the program, and decoding needs Qt's WebP
    // support. If either is absent the image is null, and the assertion stops the test before the
    // size is compared.
    const QImage icon(QStringLiteral(":/assets/images/todo.webp"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(128, 128));
}
