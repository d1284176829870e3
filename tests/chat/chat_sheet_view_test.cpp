/*
 * Runs the chat sheet and the citation dialog against the fixture's stores, server, speech engine
 * and clock, and checks what the user would see, hear or find on the clipboard. A test usually
 * puts records into the notebook's store, opens a sheet, drives it by calls, taps or keys, then
 * waits for events to settle before it looks. Network answers are scripted before the question
 * that uses them is sent, since the reply follows the script in force. The snapshot tests at the
 * end build on the same helpers, render both themes and measure the layout next to each picture.
 */
#include "chat_sheet_fixture.h"
#include "data/catalog/app_message_keys.h"
#include "platform/fake/w_fake_speech_recognition.h"

#include "chat/chat_services_impl.h"
#include "chat/sheet/citation_dialog.h"
#include "chat/views/chat_bubbles.h"
#include "chat/views/chat_group_v2.h"
#include "chat/views/chat_output.h"
#include "chat/views/dp_bottom_v2.h"
#include "chat/views/quick_chat_item.h"
#include "chat/views/t_chat_text_field.h"
#include "data/extensions/chat_record_model_extension.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "sources/card/source_card.h"
#include "support/code_fence_cases.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "ui_kit/dialogs/dialog_frames.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/sheets/common_sheets.h"

#include "kit/ui/w_navigator_utils.h"
#include "shell/services/recording_services.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QStackedWidget>

using namespace chatsheettest;
namespace CRX = ChatRecordModelExtension;

namespace {

// Adds record builders and lookups to the fixture. The fixture supplies the long-lived objects
// used throughout, such as `chats`, `sources`, `server`, `engine`, `navigatorView` and the
// `sheets` container, whose clearing ends the sheets opened so far.
class ChatSheetViewTest : public ChatSheetFixture {
protected:
    // Builds one exchange without storing it. Only "loading", "streaming" and "failed" are
    // compared; other text, "answered" included, falls through to the finished answer, so a
    // misspelt state gives an answered record instead of an error.
    static ChatRecordModel exchange(qint64 key, const QString& state,
        const QString& input = QStringLiteral("What did "
                                              "we decide "
                                              "about the "
                                              "launch?"))
    {
        ChatRecordModel record;
        record.key = key;
        record.nid = 100;
        record.input = input;
        if (state == QLatin1String("loading")) {
            record.ws = true;
            record.ws_status = QStringLiteral("loading");
        } else if (state == QLatin1String("streaming")) {
            // A streaming record has `ws_output` but no `output`, the opposite of an answered one.
            // Copying and saving are tested on both shapes, so the two must not be filled together
            // here.
            record.ws = true;
            record.ws_status = QStringLiteral("creating");
            record.ws_output
                = QStringLiteral("The team agreed to **move the launch** to the second week of May, because");
        } else if (state == QLatin1String("failed")) {
            record.error_message = QStringLiteral("The connection was lost. Please try again.");
        } else {
            Output output;
            output.answer = QStringLiteral("The team agreed to **move the launch** to the second week of May.\n\n"
                                           "- QA needs two more weeks\n- Marketing assets are ready");
            // One citation is enough to give the answer a citations pill but no chips in the
            // dialog. Id 200 is a source that resolves to "Kick-off minutes" in the dialog test.
            Citation citation;
            citation.source_id = 200;
            citation.start = 0;
            citation.end = 12;
            output.citations = { citation };
            record.output = output;
        }
        return record;
    }

    // Writes straight to the notebook's store, not through `chats`, so it belongs before
    // openSheet(). Records for a sheet that is already open go through `chats->add` or
    // `chats->update` instead.
    static void seed(const QList<ChatRecordModel>& records)
    {
        ChatStore store = ChatProvider::getStoreByNotebook(openNotebook());
        for (const ChatRecordModel& record : records)
            await(store.setItem(record));
    }

    template <typename T> T* topView() const
    {
        // A matching descendant of the route's view wins over the view itself, so a dialog wrapped
        // in a page is found as well as a bare one. The result is null without a current route or
        // a match, which lets waitUntil() poll this while a route is still opening.
        WRoute* route = navigatorView->currentRoute();
        return route ? route->view()->findChild<T*>() ? route->view()->findChild<T*>() : qobject_cast<T*>(route->view())
                     : nullptr;
    }

    // Picks the option at `index` of the action sheet on top.
    bool chooseAction(int index)
    {
        // The action sheet opens some time after the call that asks for it, hence the wait. False
        // means that it did not come; an `index` beyond the options is not handled and would break
        // `at()`.
        if (!waitUntil([&] { return topView<WActionSheetView>() != nullptr; }))
            return false;
        topView<WActionSheetView>()->optionButtons().at(index)->click();
        drain();
        return true;
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static QString clipboardHtml()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->html() : QString();
    }

    // The room the list leaves below its newest exchange, with or without an answer running.
    static int sheetTail(bool loading) { return int(std::lround(WScreenUtil::instance().h(loading ? 120 : 40))); }

    // A source 201 of notebook 100 in the source store.
    void addSource(qint64 id, const QString& type, const QString& content)
    {
        // The notebook id 100 is the one that exchange() gives its records. The source goes into
        // the local store first and the current notebook is set afterwards, so a sheet opened next
        // starts with both in place.
        SourceModel source;
        source.id = id;
        source.nid = 100;
        source.stat = 1;
        source.type = type;
        source.title = QStringLiteral("Source ") + QString::number(id);
        source.content = content;
        await(sources->addToLocal(source));
        sources->setCurrentNotebook(openNotebook(), false);
    }
};

} // namespace

TEST_F(ChatSheetViewTest, CopyTakesTheQuestionOrTheAnswerWithoutFences)
{
    // The table covers what copyText() falls back on: the question when `copyInput` is set, else
    // the error message, the partial stream, or an empty string while there is nothing yet. The
    // fenced answer is left for handleCopy() below, because its clipboard text differs from its
    // markdown.
    ChatRecordModel streamed = exchange(1, "streaming");
    ChatRecordModel answered = exchange(2, "answered");
    answered.output->answer = QStringLiteral("Run this:\n\n```sh\nmake run\n```\n\nThen **look**.");
    const struct {
        ChatRecordModel record;
        bool copyInput;
        QString expected;
    } cases[] {
        { answered, true, QStringLiteral("What did we decide about the launch?") },
        { exchange(3, "failed"), false, QStringLiteral("The connection was lost. Please try again.") },
        { streamed, false, *streamed.ws_output },
        { exchange(4, "loading"), false, QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatSheet::copyText(c.record, c.copyInput), c.expected) << c.expected.toStdString();

    ChatSheet* sheet = openSheet();
    await(sheet->handleCopy(answered, false));
    EXPECT_FALSE(clipboardText().contains(QStringLiteral("```")));
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("make run")));
    // The bold word proves that formatted text travels beside the plain text. Either tag is
    // accepted, as the HTML writer may express bold in more than one way.
    EXPECT_TRUE(clipboardHtml().contains(QStringLiteral("<strong")) || clipboardHtml().contains(QStringLiteral("<b")))
        << clipboardHtml().toStdString();
    await(sheet->handleCopy(answered, true));
    EXPECT_EQ(clipboardText(), QStringLiteral("What did we decide about the launch?"));

    // Only the plain text loses the fences: the HTML shows code as code.
    testsupport::expectCodeFencesKept("chat copy", [&](const QString& markdown) {
        // `answered` is captured by reference and given a new answer for each sample. The HTML
        // goes back to the helper, which judges the code blocks, while the plain text is checked
        // here.
        answered.output->answer = markdown;
        await(sheet->handleCopy(answered, false));
        EXPECT_FALSE(clipboardText().contains(QStringLiteral("```")));
        return clipboardHtml();
    });
}

TEST_F(ChatSheetViewTest, LongPressCopiesOrDeletesAndDeleteAllKeepsBoxAndPreferences)
{
    seed({ exchange(10, "answered", QStringLiteral("first")), exchange(20, "answered", QStringLiteral("second")) });
    PreferenceModel preference;
    preference.length = QStringLiteral("short");
    ChatSheet* sheet = openSheet();
    // The preference is set once the sheet is open, and the last line of the test expects it to
    // outlive the deletion of the whole chat.
    chats->updateCurrentPreference(preference);
    ASSERT_EQ(sheet->rows().size(), 2);
    EXPECT_EQ(sheet->rows().last()->record().input, QStringLiteral("second")) << "newest at the bottom";

    // The question bubble copies the question.
    ASSERT_TRUE(sheet->rows().first()->input());
    // handleLongPress() finishes only after an option is chosen, so awaiting it here would block
    // before the test could click. It is watched instead: start it, choose, then wait for it to
    // settle. Option 0 copies and option 1 deletes.
    auto copying = testsupport::watch(sheet->handleLongPress(sheet->rows().first()->record(), true));
    ASSERT_TRUE(chooseAction(0));
    ASSERT_TRUE(settled(copying));
    EXPECT_EQ(clipboardText(), QStringLiteral("first"));
    // The answer bubble copies the answer.
    ASSERT_TRUE(sheet->rows().first()->output()->longPress());
    ASSERT_TRUE(chooseAction(0));
    // The press on the answer bubble gives the test no future to wait for, so the clipboard is
    // polled. It still holds "first" from the step before, which is why the new text must be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return clipboardText().startsWith(QStringLiteral("The team agreed")); }));

    auto deleting = testsupport::watch(sheet->handleLongPress(sheet->rows().first()->record(), false));
    ASSERT_TRUE(chooseAction(1));
    ASSERT_TRUE(settled(deleting));
    drain();
    ASSERT_EQ(sheet->rows().size(), 1);
    // The keys tell the two apart: the row with key 10 was deleted, so its stored entry goes too,
    // while key 20 stays. Checking the rows alone would miss a record that comes back when the
    // sheet is next opened.
    EXPECT_FALSE(boxed(10));
    EXPECT_TRUE(boxed(20));

    auto clearing = testsupport::watch(sheet->handleDeleteAll());
    // The alert comes in a Mac or an iOS form, so both are looked for. In either one the last
    // button is the one that confirms the deletion.
    ASSERT_TRUE(waitUntil([&] { return topView<WMacAlertView>() || topView<WIosAlertView>(); }));
    if (auto* alert = topView<WMacAlertView>())
        alert->buttons().last()->click();
    else
        topView<WIosAlertView>()->buttons().last()->click();
    ASSERT_TRUE(settled(clearing));
    drain();
    EXPECT_TRUE(chats->list().isEmpty());
    EXPECT_FALSE(boxed(20));
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_EQ(chats->currentPreference().length, QStringLiteral("short"));
}

TEST_F(ChatSheetViewTest, SaveAsNoteTitlesLocalAndRemoteNotes)
{
    // The limit lies at 200 characters: a question of 199 is used as it is, while one of exactly
    // 200 already gets the three dots and makes a title of 203.
    const QString q200(200, QLatin1Char('q'));
    const QString q199(199, QLatin1Char('q'));
    EXPECT_EQ(ChatSheet::noteTitle(q200), q200 + QStringLiteral("..."));
    EXPECT_EQ(ChatSheet::noteTitle(q199), q199);

    ChatSheet* sheet = openSheet();
    // A loading exchange has neither output nor streamed text, so the pin shows a message and
    // saves nothing. The count of added notes below stays at one for the same reason.
    await(sheet->handleTapPin(exchange(1, "loading")));
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->text, wTr(Msg::sheetChatNoContentToSave));

    // The server's count is a running total, so it is read first and the test compares the
    // difference. A remote save is one POST, and the saved note carries a positive id.
    const int posts = server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST"));
    await(sheet->handleTapPin(exchange(2, "answered", q200)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), posts + 1);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().title, q200 + QStringLiteral("..."));
    EXPECT_TRUE(added.first().id && *added.first().id > 0);
    EXPECT_EQ(NME::lazyData(added.first()).answer, exchange(2, "answered").output->answer);
    EXPECT_FALSE(sheet->saving());

    // A streamed record without output saves its text; a local notebook keeps its note local.
    sheets.clear();
    // This sheet belongs to the local notebook. The POST count must stay at `posts + 1`, the value
    // left by the remote save, while the list of added notes still grows to two.
    ChatSheet* local = openSheet({}, QSize(720, 640), localNotebook());
    ChatRecordModel streamed = exchange(3, "streaming", q199);
    await(local->handleTapPin(streamed));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), posts + 1);
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added.last().title, q199);
    EXPECT_EQ(added.last().is_local, true);
    EXPECT_TRUE(added.last().created_time);
    // The record has no `output`, so the partial text in `ws_output` becomes the note's answer.
    // This is the same fallback that copying uses.
    EXPECT_EQ(NME::lazyData(added.last()).answer, streamed.ws_output);
}

TEST_F(ChatSheetViewTest, SpeakTogglesPerAnswer)
{
    ChatSheet* sheet = openSheet();
    // The future stays open while the engine speaks, so it is watched and settled only after
    // finishSpeaking(). Awaiting it here would leave no chance to press again.
    auto first = testsupport::watch(sheet->handleTts(exchange(1, "answered")));
    ASSERT_TRUE(waitUntil([&] {
        return engine->calls.contains(QStringLiteral("speak:The team agreed to move the launch to the second week of "
                                                     "May.\n\nQA needs two more weeks\nMarketing assets are ready"))
            || engine->calls.filter(QStringLiteral("speak:")).size() == 1;
    }));
    // The same answer again silences it.
    auto again = testsupport::watch(sheet->handleTts(exchange(1, "answered")));
    // The second call gets a newly built record with the same key and text, so the toggle cannot
    // depend on the object being the same. It must stop the speech and start none: one "speak:"
    // call in total, and one "stop" among the calls.
    ASSERT_TRUE(settled(again));
    engine->finishSpeaking();
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(engine->calls.filter(QStringLiteral("speak:")).size(), 1);
    EXPECT_TRUE(engine->calls.contains(QStringLiteral("stop")));
    EXPECT_FALSE(sheet->controller()->tts().speakingText().value_or(QString()).size());
}

TEST_F(ChatSheetViewTest, CitationsHintOnlyForAnAudioOrVideoFirstSource)
{
    // With the fixture's own sources there is no hint widget at all, so the pointer is null and
    // not merely hidden. The audio source has to be added before the second sheet opens.
    ChatSheet* text = openSheet();
    EXPECT_TRUE(text->emptyState()->isVisible());
    EXPECT_EQ(text->citationsHint(), nullptr);
    sheets.clear();

    addSource(900, QStringLiteral("audio"), QString());
    ChatSheet* audio = openSheet();
    ASSERT_NE(audio->citationsHint(), nullptr);
    EXPECT_TRUE(audio->citationsHint()->isVisible());
    EXPECT_TRUE(audio->bar()->group()->textField() != nullptr);
}

TEST_F(ChatSheetViewTest, APromptChipFillsTheFieldAndHidesTheStrip)
{
    ChatSheet* sheet = openSheet();
    ASSERT_TRUE(sheet->quickPrompts()->isVisible());
    ASSERT_FALSE(QuickChatList::instance().items().isEmpty());
    const QuickChatItem item = QuickChatList::instance().items().first();
    // The strip is reached through a general widget pointer, and the cast is unchecked. It holds
    // only as long as the sheet uses DpBottomTooltip for its quick prompts.
    auto* strip = static_cast<DpBottomTooltip*>(sheet->quickPrompts());
    ui.tap(strip->chips().first());
    EXPECT_EQ(sheet->inputText(), item.value);
    EXPECT_FALSE(sheet->isEmptyFlag());
    EXPECT_FALSE(sheet->quickPrompts()->isVisible());
    EXPECT_EQ(chats->list().size(), 0) << "filled, not sent";
}

TEST_F(ChatSheetViewTest, SubmitThroughTheBarShowsTheStreamAndTheStopControl)
{
    ChatSheet* sheet = openSheet();
    // `hold()` keeps the scripted reply back until resumeWebSockets(). Without it the answer could
    // arrive before the loading state and the stop control have been looked at.
    chatScript(
        WsScript().hold().data(QStringLiteral("Late answer")).done({ { "output", { { "answer", "Late answer" } } } }));
    sheet->setInputText(QStringLiteral("Anything new?"));
    await(sheet->handleSubmit());
    EXPECT_EQ(sheet->inputText(), QString());
    EXPECT_TRUE(sheet->isEmptyFlag());
    ASSERT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->rows().first()->output()->content(), ChatOutput::Content::loading);
    EXPECT_FALSE(sheet->stopControl()->isVisible());
    // The stop control does not appear with the question: it is hidden right after the submit and
    // visible once the test clock has moved on by 1000. The clock is advanced by hand, so no real
    // time passes.
    WUiClock::instance().advance(1000);
    EXPECT_TRUE(sheet->stopControl()->isVisible());
    ASSERT_TRUE(chatRequestArrived());
    server.resumeWebSockets();
    ASSERT_TRUE(answerEnded());
    drain();
    EXPECT_FALSE(sheet->stopControl()->isVisible());
    EXPECT_EQ(sheet->rows().first()->output()->content(), ChatOutput::Content::answer);
}

TEST_F(ChatSheetViewTest, TheFieldKeepsTheFocusThroughQuestionsAndAnswers)
{
    // The script must be in place before the sheet opens, because `submitWhenInit` sends the first
    // question as part of opening.
    chatScript(WsScript().data(QStringLiteral("First answer")).done({ { "output", { { "answer", "First answer" } } } }));
    // Opened to send the notebook page's question at once.
    ChatSheet* sheet = openSheet({ .initialMessage = QStringLiteral("What changed?"), .submitWhenInit = true });
    QWidget* field = sheet->group()->field();
    // The window's focus child: an offscreen window is never the active one.
    const auto fieldFocused = [&] { return sheet->focusWidget() == field; };
    ASSERT_TRUE(chatRequestArrived());
    ASSERT_TRUE(answerEnded());
    drain();
    EXPECT_TRUE(fieldFocused()) << "the question sent at once leaves the keyboard in the field";

    chatScript(WsScript().data(QStringLiteral("Second answer")).done({ { "output", { { "answer", "Second answer" } } } }));
    // Keys go to whichever widget has the focus, not to `field` directly. If the focus had moved,
    // the text would land elsewhere and the second request would not arrive.
    QTest::keyClicks(sheet->focusWidget(), QStringLiteral("And the dates?"));
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    // The argument 2 waits for the second request, as the first one has already been counted by
    // the earlier call.
    ASSERT_TRUE(chatRequestArrived(2));
    EXPECT_TRUE(fieldFocused()) << "through the question";
    ASSERT_TRUE(answerEnded());
    drain();
    EXPECT_TRUE(fieldFocused()) << "and its answer";
    EXPECT_EQ(sheet->rows().size(), 2);
}

TEST_F(ChatSheetViewTest, ALongChatOpensAtItsNewestExchangeAndScrollsWithRowsOnlyNearTheView)
{
    constexpr int kExchanges = 1000;
    std::vector<ChatRecordModel> records;
    for (int i = 1; i <= kExchanges; ++i) {
        // Each third answer gets between one and five extra paragraphs, following `1 + i % 5`:
        // number 3 gets four, number 9 gets five and number 15 gets one. Keys run from 1, so the
        // exchange with key n sits at row index n - 1.
        ChatRecordModel record = exchange(i, "answered", QStringLiteral("question %1").arg(i));
        // Answers of different lengths, so rows differ in height from their estimate.
        if (i % 3 == 0)
            *record.output->answer += QStringLiteral("\n\nThe budget stays as planned. ").repeated(1 + i % 5);
        records.push_back(record);
    }
    // The list is stored in one write instead of a thousand calls to setItem(), and before the
    // sheet opens, so that opening has to place the full chat at once.
    await(ChatProvider::getStoreByNotebook(openNotebook()).setList(records));
    ChatSheet* sheet = openSheet();
    drain();
    WMasonryGridView* list = sheet->list();
    QScrollBar* bar = list->verticalScrollBar();
    QWidget* viewport = list->viewport();
    // Positions are in viewport coordinates: zero is the top edge, and a negative value means that
    // the row starts above it.
    const auto top = [&](QWidget* row) { return row->mapTo(viewport, QPoint(0, 0)).y(); };
    // A row that is only partly in view counts as shown. The null test comes first, since rowAt()
    // gives null for rows that are not built.
    const auto shows = [&](QWidget* row) {
        return row && !row->isHidden() && top(row) < viewport->height() && top(row) + row->height() > 0;
    };
    // Rows released with deleteLater() still exist until their deferred delete event runs. Sending
    // those events first keeps dead rows out of the count, while hidden rows that are still alive
    // are counted.
    const auto liveRows = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(sheet->findChildren<ChatExchangeRow*>().size());
    };

    // The open is a jump to the newest exchange: it sits at the bottom, and only rows near it are built.
    ASSERT_EQ(list->itemCount(), kExchanges + 1) << "the exchanges and the room below them";
    EXPECT_EQ(bar->value(), bar->maximum());
    ChatExchangeRow* newest = sheet->rowAt(kExchanges - 1);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->record().key, kExchanges);
    EXPECT_TRUE(shows(newest));
    // The gap between the row's lower edge and the viewport's. With a viewport of 600 and a row
    // ending at 560 it is 40, which is what sheetTail(false) gives at a scale of one.
    const int room = viewport->height() - (top(newest) + newest->height());
    EXPECT_EQ(room, sheetTail(false)) << "the newest exchange ends the list, above the room for the stop control";
    EXPECT_FALSE(sheet->rowAt(0)) << "the oldest exchange is not built";
    EXPECT_LT(liveRows(), 30);
    EXPECT_EQ(sheet->rows().last(), newest);

    // Up to the oldest exchange and back: the rows alive stay bounded by the viewport, and a row
    // in view moves exactly as far as the list scrolls while the rows above it are measured.
    const int step = viewport->height() * 3 / 4;
    int mostLive = 0;
    int shortest = viewport->height();
    int steps = 0;
    // Scrolls one step and reports whether the bar moved, which ends the loops below. It follows
    // the first row that starts inside the view: with a delta of -450, a row at 100 must end at
    // 550.
    const auto scrollBy = [&](int delta) {
        // The scroll may carry the row out of range and destroy it. The guarded pointer then turns
        // null and the position check is skipped.
        QPointer<ChatExchangeRow> held;
        for (ChatExchangeRow* row : sheet->rows()) {
            if (shows(row) && top(row) >= 0) {
                held = row;
                break;
            }
        }
        const int heldTop = held ? top(held) : 0;
        const int before = bar->value();
        // Near either end the bar cannot travel the full delta, so the row moves less than asked.
        // Such a step is left out of the position check but still counts for the number of live
        // rows.
        const bool clamped = before + delta < 0 || before + delta > bar->maximum();
        bar->setValue(before + delta);
        drain();
        const int moved = before - bar->value();
        if (held && !held->isHidden() && !clamped) {
            EXPECT_EQ(top(held), heldTop - delta) << "step " << steps;
        }
        // The lowest height seen on the way feeds the limit on live rows after the loops, so it is
        // gathered from the rows present after each scroll.
        for (ChatExchangeRow* row : sheet->rows())
            shortest = std::min(shortest, row->height());
        mostLive = std::max(mostLive, liveRows());
        ++steps;
        return moved != 0;
    };
    // The step limit only stops a list that keeps moving without reaching its end. `steps` is not
    // reset between the loops, which is why the way down allows 8000 in total and not another
    // 4000.
    while (scrollBy(-step) && steps < 4 * kExchanges) { }
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(shows(sheet->rowAt(0))) << "the oldest exchange was reached";
    EXPECT_EQ(sheet->rowAt(0)->record().key, 1);
    EXPECT_EQ(top(sheet->rowAt(0)), int(list->padding().top())) << "the oldest exchange starts the list";
    while (scrollBy(step) && steps < 8 * kExchanges) { }
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(shows(sheet->rowAt(kExchanges - 1)));
    // Rows are built within a viewport of the view and let go beyond two.
    EXPECT_LE(mostLive, 5 * viewport->height() / shortest + 2) << "shortest row " << shortest;
    // The limit above allows five viewports filled with the shortest rows, plus two: 600 and 100
    // give 32. It loosens when rows get shorter, so this fixed cap holds the count down
    // independently of their height.
    EXPECT_LT(mostLive, 60);
    // Rows let go on the way up have to be built again on the way down, so the total exceeds the
    // number of exchanges even though few are alive at a time.
    EXPECT_GT(list->buildsTotal(), kExchanges) << "every exchange was shown once on the way";
}

TEST_F(ChatSheetViewTest, TheListFollowsAGrowingAnswerOnlyWhileItShowsItsEnd)
{
    std::vector<ChatRecordModel> records;
    for (int i = 1; i <= 30; ++i)
        records.push_back(exchange(i, "answered", QStringLiteral("question %1").arg(i)));
    ChatRecordModel streaming = exchange(31, "streaming", QStringLiteral("Why the delay?"));
    records.push_back(streaming);
    await(ChatProvider::getStoreByNotebook(openNotebook()).setList(records));
    // Set before the sheet opens, so the list starts with the larger room for a running answer,
    // 120 before scaling instead of 40.
    chats->setLoading(true);
    ChatSheet* sheet = openSheet();
    drain();
    QScrollBar* bar = sheet->list()->verticalScrollBar();
    QWidget* viewport = sheet->list()->viewport();
    // Index 30 is the streaming exchange with key 31, the last one before the room at the end. The
    // guarded pointer shows whether the row survives the updates, as a rebuilt row would leave it
    // null.
    QPointer<ChatExchangeRow> row = sheet->rowAt(30);
    ASSERT_TRUE(row);
    const auto bottomRoom
        = [&] { return viewport->height() - (row->mapTo(viewport, QPoint(0, 0)).y() + row->height()); };
    EXPECT_EQ(bottomRoom(), sheetTail(true));

    // At the end: each piece that makes the answer taller keeps its last line in view.
    const int tall = row->height();
    for (int piece = 0; piece < 6; ++piece) {
        *streaming.ws_output += QStringLiteral("\n\nAnother paragraph of the answer, long enough to wrap in the row.");
        // The record keeps its key, so this changes the existing row in place. The new height and
        // the scroll that follows may take several event passes, hence the wait for both together.
        await(chats->update(streaming, sheet->controller()->store()));
        ASSERT_TRUE(waitUntil(
            [&] {
                QApplication::processEvents();
                return row->height() > tall && bar->value() == bar->maximum() && bottomRoom() == sheetTail(true);
            },
            5000))
            << "piece " << piece << ": height " << row->height() << " from " << tall << ", at " << bar->value()
            << " of " << bar->maximum() << ", room " << bottomRoom();
    }

    // Scrolled up, the view stays where the user left it while the answer grows below.
    bar->setValue(bar->maximum() - viewport->height());
    drain();
    QPointer<ChatExchangeRow> shown;
    // Takes the first row that starts inside the view as a fixed mark. Its position must be the
    // same after the answer has grown, whatever happens to the scroll range.
    for (ChatExchangeRow* candidate : sheet->rows()) {
        if (candidate->mapTo(viewport, QPoint(0, 0)).y() >= 0) {
            shown = candidate;
            break;
        }
    }
    ASSERT_TRUE(shown);
    const int shownAt = shown->mapTo(viewport, QPoint(0, 0)).y();
    const int grown = row->height();
    *streaming.ws_output += QStringLiteral("\n\nOne more paragraph that the user does not follow.");
    await(chats->update(streaming, sheet->controller()->store()));
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return row->height() > grown;
    }));
    drain();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(row);
    EXPECT_EQ(shown->mapTo(viewport, QPoint(0, 0)).y(), shownAt);
    EXPECT_LT(bar->value(), bar->maximum());
    // Negative room means that the row ends below the viewport: a viewport of 600 and a row ending
    // at 1400 give -800.
    EXPECT_LT(bottomRoom(), 0) << "the answer's end stays below the view";
    chats->setLoading(false);
}

TEST_F(ChatSheetViewTest, AShortChatSitsAtTheBottomAndANewQuestionScrollsToIt)
{
    seed({ exchange(10, "answered", QStringLiteral("first")) });
    ChatSheet* sheet = openSheet();
    drain();
    QWidget* viewport = sheet->list()->viewport();
    ChatExchangeRow* first = sheet->rowAt(0);
    ASSERT_TRUE(first);
    // A maximum of zero means that there is nothing to scroll, so the single row must have been
    // placed at the bottom by the layout and not by the scroll bar.
    EXPECT_EQ(sheet->list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(viewport->height() - (first->mapTo(viewport, QPoint(0, 0)).y() + first->height()), sheetTail(false));

    // Many exchanges later, with the list scrolled to its top, a new question brings its end back.
    std::vector<ChatRecordModel> more;
    for (int i = 11; i <= 40; ++i)
        more.push_back(exchange(i, "answered", QStringLiteral("question %1").arg(i)));
    // The sheet is already open, so the records go through `chats`, which tells the list about
    // them. Writing to the store alone, as seed() does, is meant for a sheet that opens later.
    for (const ChatRecordModel& record : more)
        await(chats->add(record, sheet->controller()->store()));
    drain();
    QScrollBar* bar = sheet->list()->verticalScrollBar();
    bar->setValue(0);
    drain();
    // Makes sure that there is a range to scroll. With a maximum of zero the top and the end would
    // be the same place and the check after the submit would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    chatScript(
        WsScript().hold().data(QStringLiteral("Late answer")).done({ { "output", { { "answer", "Late answer" } } } }));
    sheet->setInputText(QStringLiteral("Anything new?"));
    await(sheet->handleSubmit());
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        // The last item is the room below the exchanges, so the newest exchange is second from the
        // end: 32 exchanges make 33 items, and 33 - 2 is index 31. The row may not be built yet,
        // hence the null test in the condition.
        ChatExchangeRow* last = sheet->rowAt(sheet->list()->itemCount() - 2);
        return bar->value() == bar->maximum() && last && last->record().input == QStringLiteral("Anything new?")
            && last->mapTo(viewport, QPoint(0, 0)).y() + last->height() <= viewport->height();
    }));
    ASSERT_TRUE(chatRequestArrived());
    server.resumeWebSockets();
    ASSERT_TRUE(answerEnded());
}

TEST_F(ChatSheetViewTest, CitationDialogResolvesSourcesNotesAndMissingOnes)
{
    NoteModel note = noteOf(R"({"id":300,"key":1700000000300,"nid":100,"stat":9,"title":"Agenda"})");
    NME::setLazyData(note, [] {
        Output output;
        output.answer = QStringLiteral("The note's answer.");
        return output;
    }());
    await(provider->addToLocal(note));
    const auto cite = [](std::optional<qint64> id) {
        Citation citation;
        citation.source_id = id;
        return citation;
    };
    // A positive id is looked up among the sources and a negative one among the notes, so -300
    // finds note 300. The result keeps one entry per citation in the given order, empty for an
    // unknown source, an unknown note or no id, so that indexes still match the citations.
    const QList<std::optional<SourceModel>> resolved
        = CitationDialog::resolveSources({ cite(200), cite(-300), cite(-999), cite(777), cite(std::nullopt) });
    ASSERT_EQ(resolved.size(), 5);
    ASSERT_TRUE(resolved.at(0));
    EXPECT_EQ(resolved.at(0)->title, QStringLiteral("Kick-off minutes"));
    ASSERT_TRUE(resolved.at(1));
    EXPECT_EQ(resolved.at(1)->id, 300);
    EXPECT_EQ(resolved.at(1)->type, QStringLiteral("text"));
    // The note becomes a text source whose content is its answer. Its title "Agenda" is not
    // carried over.
    EXPECT_EQ(resolved.at(1)->content, QStringLiteral("The note's answer."));
    EXPECT_FALSE(resolved.at(1)->title);
    EXPECT_FALSE(resolved.at(2));
    EXPECT_FALSE(resolved.at(3));
    EXPECT_FALSE(resolved.at(4));

    // A single citation leaves nothing to choose between, so neither chips nor a strip are made
    // and the pager shows the card directly.
    CitationDialog one({ cite(200) }, 0, 300);
    EXPECT_TRUE(one.chips().isEmpty());
    EXPECT_EQ(one.chipStrip(), nullptr);
    EXPECT_TRUE(qobject_cast<SourceCard*>(one.pager()->currentWidget()));

    // The middle citation cannot be resolved but keeps its page, with an empty card, and its chip.
    // Labels count from one, so index 2 reads "3".
    CitationDialog three({ cite(200), cite(777), cite(-300) }, 2, 300);
    EXPECT_EQ(three.selected(), 2);
    EXPECT_EQ(three.pager()->currentIndex(), 2);
    ASSERT_EQ(three.chips().size(), 3);
    EXPECT_TRUE(three.chips().at(2)->isSelected());
    EXPECT_EQ(three.chips().at(2)->label(), QStringLiteral("3"));
    EXPECT_FALSE(three.chips().at(0)->isSelected());
    EXPECT_TRUE(qobject_cast<EmptySourceCard*>(three.pager()->widget(1)));
    ui.tap(three.chips().at(1));
    EXPECT_EQ(three.selected(), 1);
    EXPECT_EQ(three.pager()->currentIndex(), 1) << "a chip jumps at once";
    EXPECT_TRUE(three.chips().at(1)->isSelected());
}

TEST_F(ChatSheetViewTest, CitationsPillOpensTheDialogThroughTheService)
{
    seed({ exchange(5, "answered") });
    ChatSheet* sheet = openSheet();
    ASSERT_EQ(sheet->rows().size(), 1);
    QWidget* pill = sheet->rows().first()->output()->citationsPill();
    ASSERT_NE(pill, nullptr);
    ui.tap(pill);
    ASSERT_TRUE(waitUntil([&] { return topView<CitationDialog>() != nullptr; }));
    EXPECT_EQ(topView<CitationDialog>()->chips().size(), 0);
    // The pill opened the dialog as a route, so it is popped again and the remaining events are
    // run before the fixture is torn down.
    WNavigatorUtils::safePop(navigatorView.get());
    drain();
}

TEST_F(ChatSheetViewTest, ChatServicesOpenTheSheetAndTheDialog)
{
    // What chat::install registers.
    Services::set<ChatServices>(std::make_shared<ChatServicesImpl>());
    ChatServices& services = Services::get<ChatServices>();
    // The future settles only when the sheet has been closed, so it is watched while the test
    // inspects the sheet and then pops it. The citation dialog below works in the same way.
    auto opening = testsupport::watch(services.showChatSheet(
        navigatorView.get(), openNotebook(), { .initialMessage = QStringLiteral("Typed"), .stt = true }));
    ASSERT_TRUE(waitUntil([&] { return topView<ChatSheet>() != nullptr; }));
    ChatSheet* sheet = topView<ChatSheet>();
    EXPECT_EQ(sheet->inputText(), QStringLiteral("Typed"));
    EXPECT_TRUE(sheet->group()->textField()->params().autofocus) << "Return then sends what is dictated";
    WNavigatorUtils::safePop(navigatorView.get());
    ASSERT_TRUE(settled(opening));

    Citation citation;
    citation.source_id = 200;
    // The same citation is passed twice. Both copies must stay as separate entries, or index 1
    // would have nothing to select.
    auto citing = testsupport::watch(services.showCitationDialog(navigatorView.get(), { citation, citation }, 1));
    ASSERT_TRUE(waitUntil([&] { return topView<CitationDialog>() != nullptr; }));
    EXPECT_EQ(topView<CitationDialog>()->selected(), 1);
    WNavigatorUtils::safePop(navigatorView.get());
    ASSERT_TRUE(settled(citing));
}

// --- Snapshots, light and dark.

class ChatSheetSnapshotTest : public ChatSheetViewTest {
protected:
    // Gives a widget's rectangle in the coordinates of `root`, so that parts nested at different
    // depths can be compared. `root` must be an ancestor of the widget, as mapTo() requires.
    static QRect rectIn(const QWidget* widget, const QWidget* root)
    {
        return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    }

    // The theme's page colour where the picture shows nothing: its bottom-left corner.
    static void expectPageColour(const QImage& image)
    {
        // The sampled point lies 2 pixels in and 3 up from the corner, for example (2, 717) in a
        // picture 720 high. The small tolerance absorbs rounding in the colours.
        EXPECT_LE(testsupport::channelDistance(
                      image.pixelColor(2, image.height() - 3), myColorTheme().background.toQColor()),
            2);
    }

    // The sheet over the seeded `records`, as <name>.light/.dark.png; `running` leaves an answer
    // running, so the stop control shows. `hint`: whether the empty sheet shows the citations hint.
    void snapSheet(const QString& name, const QList<ChatRecordModel>& records, bool running = false, bool hint = false)
    {
        seed(records);
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(dark ? "dark" : "light");
            // The switcher keeps the dark theme on for as long as it lives, so it is created
            // before the sheet and lasts until the end of the pass. In the light pass it is null.
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
            sheets.clear();
            chats->setLoading(running);
            ChatSheet* sheet = openSheet({}, QSize(560, 720));
            testsupport::fillThemeBackground(*sheet);
            drain();
            // The scroll to the end comes after a drain, when the range is known, and is followed
            // by another, since rows that come into view may change the layout again.
            sheet->list()->verticalScrollBar()->setValue(sheet->list()->verticalScrollBar()->maximum());
            drain();
            EXPECT_EQ(sheet->stopControl()->isVisible(), running);
            // The exchanges in the column's margins, the newest ending above the room for the stop
            // control, whether or not they fill the list.
            const QList<ChatExchangeRow*> rows = sheet->rows();
            QWidget* viewport = sheet->list()->viewport();
            for (ChatExchangeRow* row : rows) {
                // The column has a margin of 16 on each side, which makes the rows 32 narrower
                // than the viewport.
                EXPECT_EQ(row->mapTo(viewport, QPoint(0, 0)).x(), 16);
                EXPECT_EQ(row->width(), viewport->width() - 32);
            }
            if (!rows.isEmpty()) {
                ChatExchangeRow* newest = rows.last();
                EXPECT_EQ(viewport->height() - (newest->mapTo(viewport, QPoint(0, 0)).y() + newest->height()),
                    sheetTail(running));
            }
            const QImage image
                = testsupport::writeSnapshot(sheet, name + (dark ? QStringLiteral(".dark") : QStringLiteral(".light")));
            ASSERT_FALSE(image.isNull());
            expectPageColour(image);
            // The input bar whole inside the sheet, with the same inset on both sides.
            const QRect bar = rectIn(sheet->bar(), sheet);
            EXPECT_GE(bar.left(), 0);
            // QRect::right() is the last pixel inside, left plus width minus one, hence the extra
            // one. In a sheet 560 wide, a bar from 20 with width 520 has its right at 539, and 560
            // - 539 - 1 is 20 again.
            EXPECT_EQ(bar.left(), sheet->width() - bar.right() - 1);
            EXPECT_LE(bar.bottom(), sheet->height() - 1);
            // The stop control centred over the bar, not on it.
            if (running) {
                const QRect stop = rectIn(sheet->stopControl(), sheet);
                EXPECT_NEAR(stop.center().x(), sheet->width() / 2, 2);
                EXPECT_LT(stop.bottom(), bar.top());
            }
            // An empty chat: its title centred in the list, the hint only with sources.
            EXPECT_EQ(sheet->emptyState() && sheet->emptyState()->isVisibleTo(sheet), records.isEmpty());
            if (records.isEmpty() && sheet->emptyState()) {
                const QRect empty = rectIn(sheet->emptyState(), sheet);
                EXPECT_NEAR(empty.center().x(), sheet->width() / 2, 2);
                EXPECT_GT(empty.top(), 0);
                EXPECT_LT(empty.bottom(), bar.top());
                EXPECT_EQ(sheet->citationsHint() && sheet->citationsHint()->isVisibleTo(sheet), hint);
            }
            // The sheet is closed while its theme is still in force, before the switcher goes out
            // of scope at the end of the pass.
            sheets.clear();
        }
        chats->setLoading(false);
    }

    void snapDialog(const QString& name, const QList<Citation>& citations, int index)
    {
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(dark ? "dark" : "light");
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
            auto* dialog = new CitationDialog(citations, index, 260);
            // The page is held here for the whole pass, and `dialog` is a plain pointer that is
            // read only while the page is alive.
            std::unique_ptr<QWidget> view(CitationDialog::page(dialog));
            testsupport::fillThemeBackground(*view);
            const QImage image = testsupport::writeSnapshot(
                view.get(), name + (dark ? QStringLiteral(".dark") : QStringLiteral(".light")), QSize(720, 560));
            ASSERT_FALSE(image.isNull());
            expectPageColour(image);
            // The card centred in the page; the chips, one per citation, centred under it with the
            // chosen one marked.
            const QRect card = rectIn(dialog->pager(), view.get());
            // The page is rendered 720 wide, so 360 is its middle. The same value is used for the
            // chips below.
            EXPECT_NEAR(card.center().x(), 360, 2);
            EXPECT_GE(card.top(), 0);
            const QList<CitationChip*> chips = dialog->chips();
            // One citation has no strip, so the remaining checks, which read its rectangle, are
            // skipped and the loop goes on with the next theme.
            if (citations.size() < 2) {
                EXPECT_TRUE(chips.isEmpty());
                continue;
            }
            ASSERT_EQ(chips.size(), citations.size());
            const QRect strip = rectIn(dialog->chipStrip(), view.get());
            EXPECT_GT(strip.top(), card.bottom());
            EXPECT_LT(strip.bottom(), 560);
            // Compares how far the chips reach to either side of the middle. With the first
            // starting at 300 and the last ending at 419 the values are -60 and -59, well within
            // the tolerance.
            EXPECT_NEAR(rectIn(chips.first(), view.get()).left() - 360, 360 - rectIn(chips.last(), view.get()).right(), 2);
            for (int i = 0; i < chips.size(); ++i)
                EXPECT_EQ(chips.at(i)->isSelected(), i == index) << i;
        }
    }

    static Citation cite(std::optional<qint64> id, qint64 start = 0, qint64 end = 0)
    {
        Citation citation;
        citation.source_id = id;
        citation.start = start;
        citation.end = end;
        return citation;
    }
};

TEST_F(ChatSheetSnapshotTest, EmptySheetWithAndWithoutHint)
{
    snapSheet(QStringLiteral("chat_sheet_empty"), {});
    // Added between the two pictures: the first needs the sheet without an audio source, the
    // second with it.
    addSource(900, QStringLiteral("audio"), QString());
    snapSheet(QStringLiteral("chat_sheet_empty_hint"), {}, false, true);
}

TEST_F(ChatSheetSnapshotTest, ExchangesInEveryState)
{
    // The calls write to the same notebook's store, and seed() has no step that empties it. The
    // keys 1 to 4 keep the records of the three pictures apart.
    snapSheet(QStringLiteral("chat_sheet_exchanges"),
        { exchange(1, "answered", QStringLiteral("What did we decide about the launch?")),
            exchange(2, "failed", QStringLiteral("And the budget?")) });
    // While an answer runs its stop control shows.
    snapSheet(
        QStringLiteral("chat_sheet_streaming"), { exchange(3, "streaming", QStringLiteral("Why the delay?")) }, true);
    snapSheet(QStringLiteral("chat_sheet_loading"), { exchange(4, "loading", QStringLiteral("Who owns QA?")) }, true);
}

TEST_F(ChatSheetSnapshotTest, ALongChatAtItsNewestExchange)
{
    QList<ChatRecordModel> records;
    // Each fourth exchange has failed, ten of the forty, so both kinds of row appear. Number 40 is
    // one of them, which puts an error message at the bottom of the picture.
    for (int i = 1; i <= 40; ++i)
        records.append(
            exchange(i, i % 4 == 0 ? "failed" : "answered", QStringLiteral("Question %1 about the launch?").arg(i)));
    snapSheet(QStringLiteral("chat_sheet_long"), records);
}

TEST_F(ChatSheetSnapshotTest, CitationDialogs)
{
    snapDialog(QStringLiteral("citation_dialog_one"), { cite(200, 3, 20) }, 0);
    snapDialog(QStringLiteral("citation_dialog_three"), { cite(200, 0, 10), cite(777), cite(200, 10, 27) }, 2);
    snapDialog(QStringLiteral("citation_dialog_missing"), { cite(777), cite(200) }, 0);
}

TEST_F(ChatSheetViewTest, ASheetOpenedForDictationStartsItOnceSettled)
{
    // The fake has to be installed before the sheet opens, so that the dictation started later
    // reaches it and its calls can be counted.
    auto dictation = std::make_shared<WFakeSpeechRecognition>();
    WSpeechRecognition::setInstance(dictation);

    ChatSheet* sheet = openSheet({ .stt = true });
    // The field has the keyboard from the start, so Return sends what is dictated.
    EXPECT_EQ(sheet->focusWidget(), sheet->group()->field());
    // Stops one millisecond short of the delay and then adds the last one. Together the two steps
    // pin the start to the exact moment, neither early nor late.
    WUiClock::instance().advance(ChatSheet::kDictationDelayMs - 1);
    EXPECT_FALSE(dictation->calls.contains(QStringLiteral("listen")));
    WUiClock::instance().advance(1);
    EXPECT_EQ(dictation->calls.count(QStringLiteral("listen")), 1);
    EXPECT_TRUE(sheet->group()->textField()->isDictating());
    // What was dictated decides the empty flag.
    dictation->sendResult(QStringLiteral("dictated"));
    EXPECT_EQ(sheet->inputText(), QStringLiteral("dictated"));
    EXPECT_FALSE(sheet->isEmptyFlag());
    // The second argument marks the result as final. Dictation is checked only after the clock has
    // moved on by 300, which gives the field time to end it.
    dictation->sendResult(QStringLiteral("dictated words"), true);
    WUiClock::instance().advance(300);
    EXPECT_FALSE(sheet->group()->textField()->isDictating());

    // A sheet closed before it settled starts nothing; one opened without dictation neither.
    openSheet({ .stt = true });
    // Removes the sheet just opened, before its delay has run. The clock then passes the full
    // delay, and the count of one "listen" shows that no start was left pending.
    sheets.pop_back();
    openSheet();
    WUiClock::instance().advance(ChatSheet::kDictationDelayMs);
    EXPECT_EQ(dictation->calls.count(QStringLiteral("listen")), 1);
    // The instance is shared beyond this test, so the fake is taken out again; otherwise later
    // tests would dictate into it.
    WSpeechRecognition::setInstance(nullptr);
}
