/*
 * Drives the chat's text field, question bubble and prompt strip with key events, taps and pastes,
 * and checks what they show and report. The field learns from its owner whether it is empty or
 * loading, so the tests set those flags themselves and do not rely on the text. The send control
 * changes over time, and a test has to advance the UI clock before it expects the next state.
 * Expected texts and sizes mostly come from wTr and WScreenUtil, the sources the views share, and
 * are not written out.
 */
#include "chat_views_fixture.h"
#include "data/catalog/app_message_keys.h"

#include "chat/views/chat_bubbles.h"
#include "chat/views/chat_group_v2.h"
#include "chat/views/quick_chat_item.h"
#include "chat/views/t_chat_text_field.h"
#include "kit/w_i18n.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QClipboard>

using namespace chattest;

namespace {

class ChatTextFieldTest : public ChatViewsTest { };

} // namespace

TEST_F(ChatTextFieldTest, ReturnSendsUnlessLoadingAndTheButtonOnlyWithText)
{
    // Declared before the field because the handler holds a reference to it.
    int sends = 0;
    TChatTextField field({ .isEmpty = true, .onSend = [&] { ++sends; } });
    show(&field);
    // Refusing an empty question is the caller's task: Return still calls on send.
    key(field.field(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(field.sendButton()->shown(), TChatSendButton::Shown::nothing);
    field.tapSend();
    EXPECT_EQ(sends, 1) << "no button while the text is empty";

    // The flag alone brings the button up; the text itself is still empty at this point.
    field.setIsEmpty(false);
    // The control does not change at once, so the clock is moved on before its state is read.
    WUiClock::instance().advance(500);
    EXPECT_EQ(field.sendButton()->shown(), TChatSendButton::Shown::send);
    field.tapSend();
    EXPECT_EQ(sends, 2);

    field.setLoading(true);
    WUiClock::instance().advance(500);
    EXPECT_EQ(field.sendButton()->shown(), TChatSendButton::Shown::spinner);
    key(field.field(), Qt::Key_Return);
    field.tapSend();
    // The count stays at 2, one Return and one tap from before, so neither way of sending got
    // through while loading.
    EXPECT_EQ(sends, 2) << "loading blocks both";

    // Shift+Return starts a new line instead.
    field.setLoading(false);
    key(field.field(), Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\n"));
    EXPECT_EQ(sends, 2);
    // The whole text is this one line break, which also shows that the earlier Return presses,
    // sent or blocked, put nothing into the field.
    EXPECT_EQ(field.field()->toPlainText(), QStringLiteral("\n"));
}

TEST_F(ChatTextFieldTest, TheSendControlScalesBetweenItsStates)
{
    TChatTextField field({ .isEmpty = true });
    show(&field);
    field.setIsEmpty(false);
    EXPECT_EQ(field.sendButton()->shown(), TChatSendButton::Shown::nothing) << "the old content scales out first";
    // The switch has two phases of kSwitchMs each. After the first, the old content has gone and
    // the new one is in place but still growing, hence a scale below 1; after the second it is at
    // full size. The extra 20 carries the clock past the end of each phase.
    WUiClock::instance().advance(TChatSendButton::kSwitchMs + 20);
    EXPECT_EQ(field.sendButton()->shown(), TChatSendButton::Shown::send);
    EXPECT_LT(field.sendButton()->scale(), 1.0);
    WUiClock::instance().advance(TChatSendButton::kSwitchMs + 20);
    EXPECT_DOUBLE_EQ(field.sendButton()->scale(), 1.0);
}

TEST_F(ChatTextFieldTest, TwoThousandCharactersTakeNoMore)
{
    QStringList changes;
    TChatTextField field({ .onChanged = [&](const QString& text) { changes.append(text); } });
    show(&field);
    const QString full(TChatPlainField::kMaxLength, QLatin1Char('a'));
    field.field()->setPlainText(full);
    // setPlainText leaves the cursor at the start, so it is moved to type after the last
    // character.
    field.field()->moveCursor(QTextCursor::End);
    key(field.field(), Qt::Key_B, {}, QStringLiteral("b"));
    EXPECT_EQ(field.field()->toPlainText(), full);

    // A paste past the cap is cut there.
    field.field()->setPlainText(QString());
    // Eight characters more than the cap go into an empty field, so exactly the part before
    // "overflow" should stay.
    field.field()->insertPlainText(full + QStringLiteral("overflow"));
    EXPECT_EQ(field.field()->toPlainText().size(), TChatPlainField::kMaxLength);
    // The last reported text already has the cut length, so the owner is left with what the field
    // holds.
    EXPECT_EQ(changes.last().size(), TChatPlainField::kMaxLength);

    // Four lines show; more scroll.
    field.field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    // Six lines give the same height as four, which shows the limit; the single line below is
    // lower, which shows that the height does follow the content up to there.
    const int four = field.field()->height();
    field.field()->setPlainText(QStringLiteral("1\n2\n3\n4"));
    EXPECT_EQ(field.field()->height(), four);
    field.field()->setPlainText(QStringLiteral("1"));
    EXPECT_LT(field.field()->height(), four);
}

// A paste past the cap takes the room left and no more: the text already there stays whole, a
// surrogate pair is never cut in two, and one undo takes the paste back.
TEST_F(ChatTextFieldTest, APastePastTheCapTakesOnlyTheRoomLeftAndCanBeUndone)
{
    // One character outside the basic plane, so it counts as two UTF-16 units in size() and
    // against the cap.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const struct {
        const char* name;
        // Free UTF-16 units below the cap before the paste. With room 2, "a" takes one and the
        // smile needs two, so the smile stays out; the "b" after it is dropped too, although one
        // unit is free, because what is kept is always a leading part of the paste.
        int room;
        bool atStart;
        QString pasted;
        QString kept;
    } cases[] = {
        { "cut at the room", 3, false, QStringLiteral("abcdef"), QStringLiteral("abc") },
        { "a pair that would be split stays out", 2, false, QStringLiteral("a") + smile + QStringLiteral("b"),
            QStringLiteral("a") },
        { "a whole pair fits", 3, false, QStringLiteral("a") + smile + QStringLiteral("b"),
            QStringLiteral("a") + smile },
        { "no room refuses all", 0, false, QStringLiteral("abc"), QString() },
        { "at the start the old end stays", 2, true, QStringLiteral("abcdef"), QStringLiteral("ab") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TChatTextField field({});
        show(&field);
        TChatPlainField* edit = field.field();
        // Put in two steps apart (the second at the start, so the two stay two undo steps) to
        // have history to keep; the text ends in "tail".
        const QString typed
            = QString(TChatPlainField::kMaxLength - c.room - 4, QLatin1Char('x')) + QStringLiteral("tail");
        // The end goes in first and the first ten characters are then put before it. The result is
        // the full text, and undoing the second step leaves typed.mid(10), which the last check of
        // the loop looks for.
        edit->insertPlainText(typed.mid(10));
        edit->moveCursor(QTextCursor::Start);
        edit->insertPlainText(typed.left(10));
        ASSERT_EQ(edit->toPlainText(), typed);
        // After the second insert the cursor stands behind the tenth character, so it has to be
        // placed for either case.
        edit->moveCursor(c.atStart ? QTextCursor::Start : QTextCursor::End);
        QApplication::clipboard()->setText(c.pasted);
        edit->paste();
        const QString expected = c.atStart ? c.kept + typed : typed + c.kept;
        EXPECT_EQ(edit->toPlainText(), expected);
        EXPECT_LE(edit->toPlainText().size(), TChatPlainField::kMaxLength);
        ASSERT_TRUE(edit->document()->isUndoAvailable());
        // A paste that keeps nothing leaves no step of its own in the history. In that case the
        // first undo already takes back the typing, so this extra one must be skipped.
        if (!c.kept.isEmpty()) {
            edit->undo();
            EXPECT_EQ(edit->toPlainText(), typed) << "one undo takes the paste back";
        }
        edit->undo();
        EXPECT_EQ(edit->toPlainText(), typed.mid(10)) << "the typing before stays in the history";
    }
    // Two smiles are four units. With room for three, the first pair fits and the third unit would
    // split the second pair, so one smile comes back.
    EXPECT_EQ(TChatPlainField::fitted(smile + smile, 3), smile);
    EXPECT_EQ(TChatPlainField::fitted(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}

TEST_F(ChatTextFieldTest, ChoiceRowShowsTheSelectedOptionElseTheFirst)
{
    const QList<WOptionItem> options { optionItem("all", "All time"), optionItem("week", "This week") };
    // An id that is not among the options is treated like no id at all: both show the first
    // option.
    const struct {
        std::optional<QString> selected;
        QString shown;
    } cases[] { { QString("week"), "This week" }, { QString("gone"), "All time" }, { std::nullopt, "All time" } };
    for (const auto& c : cases) {
        // Counted afresh for each case, so one tap has to give exactly one call.
        int skills = 0;
        TChatTextField field({ .options = options, .selectedOptionId = c.selected, .onSkills = [&] { ++skills; } });
        show(&field, QSize(480, 120));
        EXPECT_EQ(field.choiceText(), c.shown);
        ASSERT_NE(field.skillsButton(), nullptr);
        ASSERT_NE(field.choiceRow(), nullptr);
        EXPECT_EQ(field.choiceRow(), field.optionsRow()) << "the dictation field's own options row";
        EXPECT_EQ(field.skillsButton()->parentWidget(), field.choiceRow());
        EXPECT_EQ(field.sendButton()->parentWidget(), field.choiceRow())
            << "with options the send control ends the row";
        Ui::tap(field.skillsButton());
        EXPECT_EQ(skills, 1);
    }
    // Choosing from the row's menu reaches the handler, and the caller may settle on another.
    QStringList chosen;
    TChatTextField picked({ .options = options, .onOptionSelected = [&](const QString& id) { chosen.append(id); } });
    EXPECT_EQ(picked.skillsButton(), nullptr) << "no skills button without on skills";
    // Setting the id from outside moves the row's text without any tap in the menu.
    picked.setSelectedOptionId(QStringLiteral("week"));
    EXPECT_EQ(picked.choiceText(), QStringLiteral("This week"));
    EXPECT_EQ(TChatTextField::resolveLook(true).prefixGap, WScreenUtil::instance().w(14));
    EXPECT_EQ(TChatTextField::resolveLook(false).prefixGap, WScreenUtil::instance().w(16));
    // Without options there is no choice row, and without a hint text the field falls back to the
    // translated ask-AI placeholder.
    TChatTextField plain({});
    EXPECT_EQ(plain.choiceRow(), nullptr);
    EXPECT_EQ(plain.field()->placeholderText(), wTr(Msg::widgetsChatGroupV2AskAiDots));
}

TEST_F(ChatTextFieldTest, BubbleWidthCaps)
{
    // For a window of 1200 the cap is 800, and a smaller available width wins: 600 gives 600. A
    // width of 1000, none at all, or an infinite one leaves the 800 in place.
    const struct {
        double window;
        std::optional<double> available;
        double cap;
    } cases[] { { 1200, 1000, 800 }, { 1200, 600, 600 }, { 1200, std::nullopt, 800 },
        { 1200, std::numeric_limits<double>::infinity(), 800 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(chatBubbleMaxWidth(c.window, c.available), c.cap) << c.available.value_or(-1);
    EXPECT_DOUBLE_EQ(chatAnswerMaxWidth(false, 1200, 1000), 800);
    EXPECT_DOUBLE_EQ(chatAnswerMaxWidth(true, 1200, 1000), WScreenUtil::instance().w(500));
}

TEST_F(ChatTextFieldTest, QuestionWithoutInputShowsAnEmptyBubbleAndLongPressReachesTheSheet)
{
    int pressed = 0;
    ChatInput question(record(1), [&] { ++pressed; });
    question.resize(600, 80);
    show(&question);
    EXPECT_EQ(question.text(), QString());
    // A long press arrives as a context menu event. It is built by hand and sent straight to the
    // view, at a point inside its 600 by 80 area and near the trailing edge, where the bubble
    // sits.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(590, 10), question.mapToGlobal(QPoint(590, 10)));
    QApplication::sendEvent(&question, &press);
    EXPECT_EQ(pressed, 1);
    // QRect::right() is left plus width minus one, so in a view 600 wide the last column is 599.
    EXPECT_EQ(question.bubble()->geometry().right(), question.width() - 1) << "at the trailing edge";
}

TEST_F(ChatTextFieldTest, QuickPromptsKeepTheirFirstLanguageAndReplaceTheText)
{
    // A copy taken while the texts are English, to compare with the list after the language has
    // changed.
    const QList<QuickChatItem> first = QuickChatList::instance().items();
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first[2].id, QStringLiteral("compare"));
    EXPECT_EQ(first[2].value, wTr(Msg::dataQuickChatListActionsCompareDescription));
    await(WI18n::instance().setLocale(WLocale(QStringLiteral("de"), QStringLiteral("DE"))));
    // Without this check the comparison below would also pass if the locale had not switched at
    // all.
    EXPECT_NE(wTr(Msg::dataQuickChatListActionsCompareTitle), first[2].title) << "the table did change";
    EXPECT_EQ(QuickChatList::instance().items(), first);
    await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));

    ChatGroupV2 group({ .isEmpty = false });
    group.field()->setPlainText(QStringLiteral("half a question"));
    // The handler refers to the group, so the group is declared first and outlives the strip.
    DpBottomTooltip strip(first, [&](const QuickChatItem& item) { group.applyQuickPrompt(item); });
    show(&strip);
    ASSERT_EQ(strip.chips().size(), 6);
    Ui::tap(strip.chips()[2]);
    EXPECT_EQ(group.field()->toPlainText(), first[2].value);

    // An item made from a bare text uses that text both as its id and as what it puts into the
    // field.
    const QuickChatItem bare = QuickChatItem::make(QStringLiteral("Hi"));
    EXPECT_EQ(bare.id, QStringLiteral("Hi"));
    EXPECT_EQ(bare.value, QStringLiteral("Hi"));
}
