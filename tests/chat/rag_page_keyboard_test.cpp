/*
 * Drives the assistant page with key presses and checks where the focus lands, how far the list
 * scrolls and what each key sets off. Each test first calls openThread, which seeds a thread, puts
 * the page in the navigator's active window and leaves the focus in the text field. From there
 * press sends single keys to the focused widget, and tabRound records a whole cycle of Tab stops.
 * The UI clock moves only where a test advances it, so animated changes need an explicit step
 * before they are checked. The focus ring is read from the fixture's own WKeyboardFocus.
 */
#include "rag_page_fixture.h"

#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_navigator.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/tiles/t_expansion_tile.h"

#include <QTest>

using namespace ragpagetest;

namespace {

// The assistant as the app hosts it: the root of a navigator in an active window, with the
// keyboard's focus handling, walked by keys alone.
class RagPageKeyboardTest : public RagPageFixture {
protected:
    // The root is swapped back before the base class runs, because that call clears `pages` and
    // destroys the page. The navigator would otherwise still have it as its child at that moment.
    void TearDown() override
    {
        // The page goes with the test; the navigator keeps its own root.
        if (navigatorView)
            navigatorView->setChild(host);
        RagPageFixture::TearDown();
    }

    // An embedded page with a back control over a thread of `answers` questions and answers, a
    // tool call with its result, and a final answer.
    RagPage* openThread(int answers = 3)
    {
        // Records are seeded oldest first, while the controller lists them newest first. With the
        // default of 3 the thread has six rows: rowOf 0 is "And tomorrow?", 1 the weather result,
        // 2 the weather call, and 3 to 5 the plain questions.
        const qint64 workspace = seedWorkspace(QStringLiteral("Thread"));
        for (int i = 0; i < answers; ++i)
            seedRecord(answered(workspace, QStringLiteral("Question %1?").arg(i),
                QStringLiteral("Answer %1, with a few words in it.").arg(i)));
        // A call record (type 1) carries its JSON in the output, so its cards are found under the
        // row's output. The result record (type 2) carries JSON in the input and the spoken answer
        // in the output, so there the cards stand above the answer.
        RagChatRecordModel call = answered(workspace, QStringLiteral("What is the weather?"),
            QStringLiteral(R"([{"id":"c1","name":"weather","args":{"city":"Oslo"}}])"));
        call.type = 1;
        seedRecord(call);
        RagChatRecordModel result = answered(workspace,
            QStringLiteral(R"([{"id":"c1","name":"weather","result":"Sunny"}])"), QStringLiteral("It is sunny."));
        result.type = 2;
        seedRecord(result);
        RagChatRecordModel last = answered(workspace, QStringLiteral("And tomorrow?"), QStringLiteral("Rain."));
        seedRecord(last);

        RagWorkspaceModel chosen = *await(db.getById(workspace, dbRagWorkspaceTable()));
        RagPage::Params params;
        params.embedded = true;
        params.onBack = [] {};
        // The sheet returns this workspace at once, without showing anything. handleTapHistory
        // below is what makes the page switch to it.
        params.controller.workspaceSheet = choose(chosen);
        RagPage* page = openPage(std::move(params), QSize(900, 700));
        navigatorView->setChild(page);
        // Qt gives a widget the keyboard focus only in an active window, so this comes before the
        // first setFocus.
        QApplication::setActiveWindow(navigatorView.get());
        drain();
        await(page->controller()->handleTapHistory());
        drain();
        // Runs the clock through the page's scroll time, so that positions are settled before a
        // test reads the scroll bar.
        WUiClock::instance().advance(RagPage::kScrollMs);
        drain();
        page->field()->field()->setFocus(Qt::OtherFocusReason);
        drain();
        return page;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With no focus widget the key goes to the navigator, so a test that lost the focus fails
        // on its own check and not on a null target. The drain afterwards lets the key's effects
        // happen before the caller looks.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : navigatorView.get();
        QTest::keyClick(target, key, modifiers);
        drain();
    }

    // The controls a Tab reaches from the focus now until it comes back, at most `limit`.
    QList<QWidget*> tabRound(int limit = 60)
    {
        // The starting control is not part of the result. A complete round ends with the focus
        // back on it, so the last entry is the stop just before it. A round that never closes
        // returns exactly `limit` entries, which callers can test for.
        QWidget* start = QApplication::focusWidget();
        QList<QWidget*> visited;
        for (int i = 0; i < limit; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || now == start)
                break;
            visited.append(now);
        }
        return visited;
    }

    // Gives nullptr when the row has no such control, which the tests also use to show that a
    // button is absent.
    static QWidget* named(RagExchangeRow* row, const char* name) { return row->findChild<QWidget*>(QLatin1String(name)); }

    WKeyboardFocus keyboard;
};

} // namespace

TEST_F(RagPageKeyboardTest, TabWalksTheHeaderTheConversationTheChipsAndTheFieldInReadingOrder)
{
    RagPage* page = openThread();
    QWidget* field = page->field()->field();
    ASSERT_EQ(QApplication::focusWidget(), field);
    const QList<QWidget*> visited = tabRound();
    ASSERT_LT(visited.size(), 60) << "the round comes back to the field";
    // A control that was not visited has index -1. The chains of comparisons below rely on this:
    // once the first index is known to be at least 0, a missing later control fails its own
    // comparison.
    const auto at = [&](const QWidget* widget) { return visited.indexOf(const_cast<QWidget*>(widget)); };

    // No stop on a control that does not show: the send arrow waits for a text.
    for (QWidget* widget : visited)
        EXPECT_TRUE(widget->isVisible()) << widget->metaObject()->className() << " " << widget->objectName().toStdString();

    // The header, then the conversation itself, then what it holds.
    const qsizetype back = at(page->backControl());
    const qsizetype fresh = at(page->newWorkspaceButton());
    const qsizetype history = at(page->historyButton());
    const qsizetype list = at(page->list());
    ASSERT_GE(back, 0);
    EXPECT_LT(back, fresh);
    EXPECT_LT(fresh, history);
    EXPECT_LT(history, list);

    // In the conversation: each answer's buttons in turn, the tool cards where they stand, and
    // regenerate on the newest answer only.
    RagExchangeRow* newest = rowOf(page, 0);
    RagExchangeRow* withResult = rowOf(page, 1);
    RagExchangeRow* withCall = rowOf(page, 2);
    ASSERT_TRUE(newest && withResult && withCall);
    const QList<QWidget*> answerButtons { named(withResult, "copy"), named(withResult, "tts"),
        named(withResult, "share"), named(newest, "copy"), named(newest, "tts"), named(newest, "share"),
        named(newest, "regenerate") };
    // Starting from the list's index also proves that the first button lies behind the list, and
    // that none is missing.
    qsizetype previous = list;
    for (QWidget* button : answerButtons) {
        ASSERT_NE(button, nullptr);
        EXPECT_GT(at(button), previous) << button->objectName().toStdString();
        previous = at(button);
    }
    EXPECT_EQ(named(withResult, "regenerate"), nullptr);
    const QList<RagToolCallInputCard*> callCards = withCall->output()->toolCards()->cards();
    const QList<RagToolCallInputCard*> resultCards
        = qobject_cast<RagToolCallsInput*>(withResult->input())->cards();
    ASSERT_EQ(callCards.size(), 1);
    ASSERT_EQ(resultCards.size(), 1);
    // The stop is a widget within the card, so the search is for the first visited one that the
    // card contains; -1 means that the card was skipped.
    const auto cardStop = [&](RagToolCallInputCard* card) {
        for (qsizetype i = 0; i < visited.size(); ++i)
            if (card->isAncestorOf(visited[i]))
                return i;
        return qsizetype(-1);
    };
    EXPECT_GT(cardStop(callCards.first()), list);
    EXPECT_GT(cardStop(resultCards.first()), cardStop(callCards.first()));
    EXPECT_LT(cardStop(resultCards.first()), at(named(withResult, "copy"))) << "the result's card above its answer";

    // Then the quick prompts, and the field's own controls after the wrap.
    const QList<QWidget*> chips = page->quickPrompts()->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_GT(at(chips[0]), at(named(newest, "regenerate")));
    EXPECT_LT(at(chips[0]), at(chips[1]));
    EXPECT_LT(at(chips[1]), at(chips[2]));
    EXPECT_EQ(at(chips[2]), visited.size() - 1) << "the field is next";
    EXPECT_LT(at(page->field()->sendButton()), 0);
    // The field's range and skills chips come right after it.
    ASSERT_GE(visited.size(), 2);
    // The round starts at the field, so its own chips take indexes 0 and 1 and the header follows
    // them, although the header stands at the top of the page.
    EXPECT_TRUE(page->field()->choiceRow()->isAncestorOf(visited[0]));
    EXPECT_EQ(visited[1], page->field()->skillsButton());
}

TEST_F(RagPageKeyboardTest, TheConversationScrollsByKeysAndATabBringsAnAnswerIntoView)
{
    // Twelve answers plus the three closing records make fifteen rows, enough to overflow the 700
    // pixel window. The page must open at the newest end, which the two checks below confirm
    // before any key is pressed.
    RagPage* page = openThread(12);
    QScrollBar* bar = page->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), bar->maximum());
    // Back from the field to the conversation: the chips, then the list's controls, then the list.
    for (int i = 0; i < 150 && QApplication::focusWidget() != page->list(); ++i)
        press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), page->list());
    ASSERT_NE(keyboard.ring(), nullptr) << "the conversation shows that it has the keyboard";
    EXPECT_EQ(keyboard.ring()->control(), page->list());

    press(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    press(Qt::Key_PageDown);
    const int paged = bar->value();
    EXPECT_GT(paged, 0);
    press(Qt::Key_Down);
    EXPECT_GT(bar->value(), paged);
    press(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(QApplication::focusWidget(), page->list()) << "the keys scroll, the focus stays";

    // From the top, a Tab goes to the oldest answer's copy button, and each Tab on shows what it
    // reaches.
    press(Qt::Key_Home);
    press(Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("copy"));
    RagExchangeRow* row = nullptr;
    // Climbs from the button to the row around it, stopping at the first RagExchangeRow.
    for (QWidget* up = focused; up && !row; up = up->parentWidget())
        row = qobject_cast<RagExchangeRow*>(up);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->record(), page->controller()->records().last()) << "the oldest exchange";
    QWidget* viewport = page->list()->viewport();
    // With copy, tts and share as stops on every answer, fifteen Tabs from the first copy button
    // end in the sixth answer, well within the twelve. The whole button must be inside the
    // viewport, not just a part of it.
    for (int i = 0; i < 15; ++i) {
        press(Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && page->list()->isAncestorOf(focused)) << "still in the conversation at " << i;
        const QRect shown(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << focused->objectName().toStdString() << " at " << i;
    }
    EXPECT_GT(bar->value(), 0);
}

TEST_F(RagPageKeyboardTest, TheSendArrowIsAStopOnlyWithATextAndSendingGivesTheFieldBack)
{
    ragScript(WsScript().data(QStringLiteral("Noted.")).done({ { "output", "Noted." } }));
    RagPage* page = openThread(1);
    QWidget* field = page->field()->field();
    QWidget* send = page->field()->sendButton();
    ASSERT_NE(send, nullptr);
    // Puts the focus back in the field after the round, so that both calls start from the same
    // place.
    const auto stopsOnSend = [&] {
        const QList<QWidget*> visited = tabRound();
        field->setFocus(Qt::OtherFocusReason);
        drain();
        return visited.contains(send);
    };
    EXPECT_FALSE(stopsOnSend()) << "nothing to send";
    QTest::keyClicks(field, QStringLiteral("Anything new?"));
    // The arrow appears over time on the UI clock, so without this step it might not yet be a
    // stop.
    WUiClock::instance().advance(1000);
    drain();
    EXPECT_TRUE(stopsOnSend());

    // Space on the arrow sends, and the keyboard goes on in the field.
    for (int i = 0; i < 5 && QApplication::focusWidget() != send; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), send);
    press(Qt::Key_Space);
    ASSERT_TRUE(idle(page->controller()));
    drain();
    EXPECT_EQ(page->controller()->records().first()->input, QStringLiteral("Anything new?"));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(RagPageKeyboardTest, ATabbedToolCardOpensByKeyAndKeepsTheFocus)
{
    RagPage* page = openThread(1);
    RagToolCallInputCard* card = rowOf(page, 2)->output()->toolCards()->cards().first();
    // Asks whether the focus is anywhere in the card and does not keep a pointer to the focused
    // widget, since the header is rebuilt while the card opens and that widget may be replaced.
    const auto onCard = [&] { return QApplication::focusWidget() && card->isAncestorOf(QApplication::focusWidget()); };
    for (int i = 0; i < 40 && !onCard(); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(onCard());
    press(Qt::Key_Space);
    // Every step of the opening builds the header again.
    for (int step = 0; step < 10; ++step) {
        WUiClock::instance().advance(50);
        drain();
        EXPECT_TRUE(onCard()) << "at step " << step;
    }
    EXPECT_TRUE(card->isExpanded());
    // The ring must have moved along to whichever widget holds the focus now.
    ASSERT_NE(keyboard.ring(), nullptr);
    EXPECT_EQ(keyboard.ring()->control(), QApplication::focusWidget());
    press(Qt::Key_Space);
    WUiClock::instance().advance(1000);
    drain();
    EXPECT_FALSE(card->isExpanded());
    EXPECT_TRUE(onCard());
}

TEST_F(RagPageKeyboardTest, ANewThreadStartedByKeyLeavesTheKeyboardInTheField)
{
    RagPage* page = openThread(1);
    QWidget* fresh = page->newWorkspaceButton();
    for (int i = 0; i < 20 && QApplication::focusWidget() != fresh; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), fresh);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        drain();
        return page->controller()->records().isEmpty();
    }));
    // The button that had the focus is hidden by its own action, so the focus has to be handed on.
    // Typing into the current focus widget, not into the field by name, shows that it really
    // arrived there.
    EXPECT_FALSE(fresh->isVisible()) << "an empty thread offers no new one";
    EXPECT_EQ(QApplication::focusWidget(), page->field()->field());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Next?"));
    EXPECT_EQ(page->inputText(), QStringLiteral("Next?"));
}
