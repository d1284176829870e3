/*
 * Runs a RagPage against scripted web-socket answers and checks what it shows, what it sends and
 * what its records hold. A test puts its answer script in place first, then opens a page, submits
 * a question through the field or a tap, and waits for the controller to go idle before reading
 * rows or records. Timed behaviour such as scrolling and dictation moves when a test advances the
 * UI clock by hand, and drain() runs queued work before the widgets are read. The fixture's
 * members, among them skills, server, engine and pages, are shared by the helpers and the page
 * under test.
 */
#include "rag_page_fixture.h"

#include "support/manual_clock.h"

#include "platform/fake/w_fake_platform.h"
#include "platform/fake/w_fake_speech_recognition.h"
#include "platform/w_platform_services.h"
#include "kit/ui/w_share_utils.h"
#include "shell/services/recording_services.h"
#include "ui_kit/tiles/t_expansion_tile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

using namespace ragpagetest;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RagPageTest : public RagPageFixture { };

// Output is always set here, so text that has not arrived yet is an empty string and not an absent
// value. Every record gets id 1, which is enough as each one is shown in a view by itself.
RagChatRecordModel ragPageRecord(qint64 stat, std::optional<qint64> type, const QString& input, const QString& output,
    std::optional<QString> message = std::nullopt)
{
    RagChatRecordModel record;
    record.id = 1;
    record.stat = stat;
    record.type = type;
    record.input = input;
    record.output = output;
    record.message = message;
    return record;
}

// Keeps the order of the items, so comparing the result also fixes the order in which they are
// offered.
QStringList ragItemIds(const QList<QuickChatItem>& items)
{
    QStringList ids;
    for (const QuickChatItem& item : items)
        ids.append(item.id);
    return ids;
}

} // namespace

// --- What the page shows.

TEST_F(RagPageTest, AnEmptyWorkspaceShowsTheSuggestionsAndTheSkillsBadge)
{
    RagPage* page = openPage();
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_FALSE(page->list()->isVisible());
    const QList<RagSuggestionCard*> cards = page->emptyWidget()->cards();
    QStringList ids;
    for (RagSuggestionCard* card : cards)
        ids.append(card->item().id);
    // The order counts as well as the ids. An id that starts with "recipe_" carries a recipe's id
    // in its remainder: "recipe_make_me_sound_smart" belongs to the recipe "make_me_sound_smart".
    // The other ids are plain prompts.
    EXPECT_EQ(ids, QStringList({ "recipe_catch_me_up", "prompt_2", "prompt_3", "recipe_prep_my_day" }));
    EXPECT_EQ(cards.at(0)->item().title, tr(Msg::sheetRagTooltipsT1));
    EXPECT_EQ(cards.at(0)->item().icon, QStringLiteral("calendar"));
    EXPECT_EQ(cards.at(1)->item().icon, QStringLiteral("svgs/common/checklist.svg"));
    EXPECT_EQ(cards.at(3)->item().title, tr(Msg::sheetRagTooltipsT4));
    // The badge spells out a zero count, whereas the skills line goes blank when no skill is on.
    EXPECT_EQ(page->emptyWidget()->badge()->text(), QStringLiteral("0 skills active"));
    // No skills line and no new-workspace button while the workspace is empty; history stays.
    EXPECT_TRUE(page->skillsLine()->text().isEmpty());
    EXPECT_FALSE(page->newWorkspaceButton()->isVisible());
    EXPECT_TRUE(page->historyButton()->isVisible());

    // The badge follows the switches, the line stays empty.
    skills->setEnabled(QStringLiteral("weather"), true);
    skills->setEnabled(QStringLiteral("public-holidays"), true);
    EXPECT_EQ(page->emptyWidget()->badge()->text(), QStringLiteral("2 skills active"));
    EXPECT_TRUE(page->skillsLine()->text().isEmpty());
}

TEST_F(RagPageTest, WithRecordsTheSkillsLineFollowsASwitchAndTheQuickPromptsShow)
{
    // data() is a piece of streamed text and done() ends the exchange with its final JSON. The
    // script has to be in place before the question goes out.
    ragScript(WsScript().data(QStringLiteral("An answer.")).done({ { "output", "An answer." } }));
    RagPage* page = openPage();
    askOnPage(page, QStringLiteral("What happened?"));
    EXPECT_TRUE(page->list()->isVisible());
    EXPECT_FALSE(page->emptyState()->isVisible());
    EXPECT_TRUE(page->newWorkspaceButton()->isVisible());
    // A record is there now, but no skill is on, so the line stays blank instead of saying "0
    // skills active".
    EXPECT_TRUE(page->skillsLine()->text().isEmpty());
    skills->setEnabled(QStringLiteral("weather"), true);
    // One skill takes the singular form; the badge test covers the plural with two.
    EXPECT_EQ(page->skillsLine()->text(), QStringLiteral("1 skill active"));
    skills->setEnabled(QStringLiteral("weather"), false);
    EXPECT_TRUE(page->skillsLine()->text().isEmpty());

    const QList<QuickChatItem> prompts = RagQuickPrompts::items();
    EXPECT_EQ(ragItemIds(prompts),
        QStringList({ "prompt_1", "recipe_make_me_sound_smart", "recipe_list_recent_todos" }));
    EXPECT_EQ(prompts.at(0).title, tr(Msg::sheetRagTooltipsT5));
    // Recipe chips take their titles from the recipe itself, so a renamed recipe changes its chip
    // too.
    EXPECT_EQ(prompts.at(1).title, Recipes::byId(QStringLiteral("make_me_sound_smart"))->title);
    EXPECT_EQ(prompts.at(2).title, Recipes::byId(QStringLiteral("list_recent_todos"))->title);
    EXPECT_TRUE(page->quickPrompts()->isVisible());
    EXPECT_EQ(page->quickPrompts()->chips().size(), 3);
}

TEST_F(RagPageTest, EmbeddedPagesHaveTheBarAndTheBackControlStandalonePagesTheFrame)
{
    int backs = 0;
    RagPage* embedded = openPage({ .embedded = true, .onBack = [&] { ++backs; } });
    ASSERT_NE(embedded->topBar(), nullptr);
    // The bar's height is 48 design units scaled to the screen and rounded to whole pixels, so the
    // expected value goes through the same scaling instead of being a fixed 48.
    EXPECT_EQ(embedded->topBar()->height(), int(std::lround(WScreenUtil::instance().h(48))));
    ASSERT_NE(embedded->backControl(), nullptr);
    EXPECT_LT(embedded->backControl()->x(), embedded->skillsLine()->x());
    // x() is relative to a widget's own parent, so the button's origin is mapped into the page
    // before the two positions are compared.
    EXPECT_LT(embedded->skillsLine()->x(), embedded->historyButton()->mapTo(embedded, QPoint()).x());
    // Being embedded is not enough for a back control: without an onBack callback there is none.
    RagPage* noBack = openPage({ .embedded = true });
    EXPECT_EQ(noBack->backControl(), nullptr);
    RagPage* standalone = openPage();
    EXPECT_EQ(standalone->backControl(), nullptr);
    EXPECT_TRUE(standalone->historyButton()->isVisible());
}

// --- Taps.

TEST_F(RagPageTest, TapsOnSuggestionsAndPrompts)
{
    // This one script answers both questions of the test; queueRag(), used further down, lines up
    // a separate script for each request.
    ragScript(WsScript().data(QStringLiteral("Answer")).done({ { "output", "Answer" } }));
    RagPage* page = openPage();

    // A recipe that does not exist does nothing.
    page->handleTapItem(QuickChatItem::make(QStringLiteral("Ghost"), QStringLiteral("recipe_no_such_recipe")));
    // Lets queued work run first, so that the empty request list proves that nothing was sent and
    // not just that nothing was sent yet.
    drain();
    EXPECT_TRUE(ragRequests().isEmpty());
    EXPECT_TRUE(page->controller()->records().isEmpty());

    // A prompt fills the field and sends its text.
    page->emptyWidget()->cards().at(1)->tap();
    // Requests are counted from 1: ragArrived(1) waits for the first and frame(1) reads what it
    // carried.
    ASSERT_TRUE(ragArrived(1));
    ASSERT_TRUE(idle(page->controller()));
    EXPECT_EQ(frame(1)["input"], tr(Msg::sheetRagTooltipsT2).toStdString());
    // A plain prompt goes out as ordinary text, with a null recipe id.
    EXPECT_TRUE(frame(1)["recipe_id"].is_null());
    EXPECT_TRUE(page->inputText().isEmpty()) << "the field empties once sent";

    // A recipe quick prompt sends the recipe's prompt under the chip's title.
    page->quickPrompts()->tap(1);
    ASSERT_TRUE(ragArrived(2));
    // The record is read only after the exchange has ended, so no later piece of the answer can
    // change it in between.
    ASSERT_TRUE(idle(page->controller()));
    const Recipe smart = *Recipes::byId(QStringLiteral("make_me_sound_smart"));
    EXPECT_EQ(frame(2)["recipe_id"], "make_me_sound_smart");
    EXPECT_EQ(frame(2)["input"], smart.prompt.toStdString());
    // Records run from newest to oldest, so first() is the question just asked. The record keeps
    // the short title for display while the request carried the full prompt.
    EXPECT_EQ(page->controller()->records().first()->input, smart.title);
    EXPECT_EQ(page->controller()->records().first()->recipe_id, QStringLiteral("make_me_sound_smart"));
}

TEST_F(RagPageTest, TheBadgeAndTheSkillsButtonOpenTheSheetOnTheirTabsAndARecipeIsSentUnderItsTitle)
{
    ragScript(WsScript().data(QStringLiteral("Answer")).done({ { "output", "Answer" } }));
    RagPage* page = openPage();
    page->emptyWidget()->badge()->tap();
    ASSERT_TRUE(waitUntil([&] { return topView<RecipeAndSkillSheet>() != nullptr; }));
    // The same sheet serves both entrances: the badge opens it on tab 1, the skills button on tab
    // 0.
    EXPECT_EQ(topView<RecipeAndSkillSheet>()->currentTab(), 1);
    WNavigatorUtils::safePop(navigatorView.get());
    // The first sheet must be gone before the second is opened, or the next wait would find the
    // old one and check its tab.
    ASSERT_TRUE(waitUntil([&] { return topView<RecipeAndSkillSheet>() == nullptr; }));

    ASSERT_NE(page->field()->skillsButton(), nullptr);
    // Watched, not awaited: the task is still open while the sheet is up, and the test has to
    // choose a recipe in that sheet before the task can settle.
    auto opening = testsupport::watch(page->handleTapSkills());
    ASSERT_TRUE(waitUntil([&] { return topView<RecipeAndSkillSheet>() != nullptr; }));
    RecipeAndSkillSheet* sheet = topView<RecipeAndSkillSheet>();
    EXPECT_EQ(sheet->currentTab(), 0);
    const Recipe todos = *Recipes::byId(QStringLiteral("list_recent_todos"));
    sheet->chooseRecipe(todos);
    ASSERT_TRUE(ragArrived(1));
    ASSERT_TRUE(idle(page->controller()));
    // Choosing a recipe must also finish the task that opened the sheet.
    ASSERT_TRUE(settled(opening));
    EXPECT_EQ(frame(1)["recipe_id"], "list_recent_todos");
    EXPECT_EQ(page->controller()->records().first()->input, todos.title);
}

// --- The answer part.

TEST_F(RagPageTest, TheAnswerPartFollowsTheRecordsState)
{
    using Content = RagOutputView::Content;
    // Each case pairs a record with the view it must get. With stat 0 the text decides: blank
    // waits, anything else streams. Stat 1 is a failure, whatever output came before it. With stat
    // 2 the type decides: 1 and 3 show tool calls, while 2, 0 and no type show an answer.
    const struct {
        const char* name;
        RagChatRecordModel record;
        Content content;
    } cases[] {
        { "waiting", ragPageRecord(0, std::nullopt, "Q", ""), Content::waiting },
        { "blank text still waits", ragPageRecord(0, std::nullopt, "Q", "   "), Content::waiting },
        { "streaming", ragPageRecord(0, std::nullopt, "Q", "Par"), Content::streaming },
        { "answered", ragPageRecord(2, std::nullopt, "Q", "Done"), Content::answer },
        { "stat absent", ragPageRecord(2, 0, "Q", "Done"), Content::answer },
        { "failed", ragPageRecord(1, std::nullopt, "Q", "x", QStringLiteral("quota")), Content::failed },
        { "tool calls", ragPageRecord(2, 1, "Q", "[]"), Content::toolCalls },
        { "calls after results", ragPageRecord(2, 3, "[]", "[]"), Content::toolCalls },
        { "results answered", ragPageRecord(2, 2, "[]", "Fine"), Content::answer },
    };
    for (const auto& c : cases) {
        // Each view gets its own copy of the table's record, held by a shared pointer as the view
        // expects.
        auto record = std::make_shared<RagChatRecordModel>(c.record);
        RagOutputView view(record, true, {});
        // The case name is printed on failure, as every case runs through these same lines.
        EXPECT_EQ(view.content(), c.content) << c.name;
        switch (c.content) {
        case Content::streaming:
            // While text streams, a cursor bar is drawn after it: the output "Par" reads "Par|". A
            // finished answer shows its output without the bar.
            EXPECT_EQ(markdownText(view.markdownView()), QStringLiteral("Par|")) << c.name;
            // The footer's actions work on a whole answer, so there is no footer until streaming
            // ends.
            EXPECT_EQ(view.footer(), nullptr) << c.name;
            break;
        case Content::answer:
            EXPECT_EQ(markdownText(view.markdownView()), record->output) << c.name;
            EXPECT_NE(view.footer(), nullptr) << c.name;
            break;
        case Content::failed:
            // The record's message is shown and its partial output "x" is not.
            EXPECT_EQ(view.failureView()->text(), QStringLiteral("quota"));
            EXPECT_EQ(view.failureView()->options().style->color, WColors::systemRed);
            break;
        case Content::toolCalls:
            // ASSERT leaves the whole test, not just this case, so the cases after it in the table
            // would not run.
            ASSERT_NE(view.toolCards(), nullptr) << c.name;
            break;
        case Content::waiting:
            // The waiting view is found by its object name, which must stay "waiting".
            EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("waiting")), nullptr) << c.name;
            break;
        }
    }
    // A failure without a message says the standard error.
    auto failed = std::make_shared<RagChatRecordModel>(ragPageRecord(1, std::nullopt, "Q", ""));
    EXPECT_EQ(RagOutputView(failed, true, {}).failureView()->text(), tr(Msg::messageTmpError));
}

TEST_F(RagPageTest, ToolCardsShowNamesAndTheRestOfTheMap)
{
    // A result map: its name and, expanded, only "result".
    RagToolCallsInput results(
        QStringLiteral(R"([{"id":"c1","name":"http","result":"200 OK"},{"id":"c2","name":"  ","result":"x"},7])"),
        QStringLiteral("Tool Result"));
    // Each element gets a card, usable or not: a full result, one with a blank name, and the bare
    // number 7.
    ASSERT_EQ(results.cards().size(), 3);
    RagToolCallInputCard* first = results.cards().at(0);
    EXPECT_EQ(first->name(), QStringLiteral("http"));
    // The id and the name are left out of the body, as the name is already the card's heading;
    // what remains is JSON indented by two spaces.
    EXPECT_EQ(first->body(), QStringLiteral("{\n  \"result\": \"200 OK\"\n}"));
    // This is the icon when the caller passes none; the call card below passes its own.
    EXPECT_EQ(first->iconSymbol(), QStringLiteral("arrow.turn.up.right"));
    // A name of spaces counts as no name and falls back to "tool".
    EXPECT_EQ(results.cards().at(1)->name(), QStringLiteral("tool"));
    EXPECT_EQ(results.cards().at(2)->body(), QStringLiteral("{}")) << "a non-object element is an empty map";
    EXPECT_FALSE(first->isExpanded());
    first->toggle();
    WUiClock::instance().advance(1000);
    EXPECT_TRUE(first->isExpanded());

    // One object is one card; a call card carries the wrench.
    RagToolCallsInput call(QStringLiteral(R"({"id":"c","name":"skill","args":{"skill_name":"weather"}})"),
        QStringLiteral("Tool Call"), QStringLiteral("wrench"));
    ASSERT_EQ(call.cards().size(), 1);
    EXPECT_EQ(call.cards().at(0)->iconSymbol(), QStringLiteral("wrench"));
    // Nested arguments keep their structure, indented one step deeper for each level.
    EXPECT_EQ(call.cards().at(0)->body(), QStringLiteral("{\n  \"args\": {\n    \"skill_name\": \"weather\"\n  }\n}"));

    // Not JSON, or JSON that is no list or object: the text, dimmed; blank: "…".
    const std::pair<const char*, const char*> plain[] = {
        { "not json {", "not json {" }, { " 42 ", "42" }, { "\"text\"", "\"text\"" }, { "  ", "…" }, { "[]", "[]" } };
    for (const auto& [text, shown] : plain) {
        RagToolCallsInput view(QString::fromUtf8(text), QStringLiteral("Tool Call"));
        EXPECT_TRUE(view.cards().isEmpty()) << text;
        ASSERT_NE(view.plainView(), nullptr) << text;
        // Read as UTF-8 because the ellipsis lies outside ASCII.
        EXPECT_EQ(view.plainView()->text(), QString::fromUtf8(shown)) << text;
        // Dimmed means a text colour that is partly transparent; the exact alpha is left open.
        EXPECT_LT(view.plainView()->options().style->color->alpha(), 255) << text;
    }
}

TEST_F(RagPageTest, AToolsRoundTripShowsBothCardsAndTheFollowUpAnswer)
{
    skills->setEnabled(QStringLiteral("weather"), true);
    // The tool's name is "skill", and that is what the cards show; the skill it asks for sits in
    // the arguments.
    const Json calls = Json::array({ { { "id", "c2" }, { "name", "skill" }, { "args", { { "skill_name", "weather" } } } } });
    // Queued scripts are used up in order: the first answers the question with a tool call, the
    // second answers the request that carries the results back.
    queueRag(WsScript().tools(QString::fromStdString(calls.dump())).done({ { "tool_calls", true } }));
    queueRag(WsScript().data(QStringLiteral("Sunny.")).done({ { "output", "It is sunny." } }));
    RagPage* page = openPage();
    page->setInputText(QStringLiteral("Weather?"));
    await(page->handleSubmit());
    // One submit leads to two requests. Waiting for idle alone would not show that the follow-up
    // was sent.
    ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 2; }));
    ASSERT_TRUE(idle(page->controller()));
    drain();
    ASSERT_EQ(page->controller()->records().size(), 2);
    // Row 0 is the newest, so the question with its tool call is row 1 and the follow-up with the
    // results is row 0.
    RagExchangeRow* asking = rowOf(page, 1);
    RagExchangeRow* results = rowOf(page, 0);
    ASSERT_TRUE(asking && results);
    EXPECT_EQ(asking->output()->content(), RagOutputView::Content::toolCalls);
    EXPECT_EQ(asking->output()->toolCards()->cards().at(0)->name(), QStringLiteral("skill"));
    // A row's input is a plain widget pointer. For tool results it must be a card list, and the
    // cast gives null if the row shows them as ordinary question text.
    auto* resultCards = qobject_cast<RagToolCallsInput*>(results->input());
    ASSERT_NE(resultCards, nullptr);
    EXPECT_EQ(resultCards->cards().at(0)->name(), QStringLiteral("skill"));
    EXPECT_EQ(results->output()->content(), RagOutputView::Content::answer);
    // The streamed text was "Sunny."; the output sent with done() replaces it.
    EXPECT_EQ(markdownText(results->output()->markdownView()), QStringLiteral("It is sunny."));
}

TEST_F(RagPageTest, AStreamedAnswerReachesTheViewAtMostOncePerFrame)
{
    // The view's frame is held on the kit's clock while the whole answer streams in.
    testsupport::ManualClock clock;
    WsScript script;
    for (int i = 0; i < 40; ++i)
        script.data(QStringLiteral("w%1 ").arg(i));
    // hold() keeps the exchange open after the last piece, so the record stays in its streaming
    // state for the checks below.
    ragScript(script.hold());
    RagPage* page = openPage();
    page->setInputText(QStringLiteral("Stream please"));
    await(page->handleSubmit());
    // Waits on the record and not on the view: all forty pieces, "w0 " to "w39 ", have reached the
    // controller while the view still lags behind.
    ASSERT_TRUE(waitUntil([&] {
        const QList<RagController::Record>& records = page->controller()->records();
        return !records.isEmpty() && records.first()->output.value_or(QString()).endsWith(QStringLiteral("w39 "));
    }));
    RagExchangeRow* row = rowOf(page);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textUpdates(), 1) << "the first words at once, the rest held for the frame";
    EXPECT_FALSE(markdownText(row->output()->markdownView()).endsWith(QStringLiteral("w39 |")));
    // One frame's length is enough to release the held text, and all of it goes to the view in a
    // single update.
    clock.advance(std::chrono::milliseconds(RagExchangeRow::kFrameMs));
    drain();
    EXPECT_EQ(row->textUpdates(), 2);
    EXPECT_TRUE(markdownText(row->output()->markdownView()).endsWith(QStringLiteral("w39 |")));
    EXPECT_EQ(row->output()->content(), RagOutputView::Content::streaming);
    EXPECT_EQ(row->output()->buildCount(), 2) << "waiting, then streaming; the text grows in place";
    // Lets the held script finish; without it the controller would not go idle.
    server.resumeWebSockets();
    ASSERT_TRUE(idle(page->controller()));
}

// --- The footer.

TEST_F(RagPageTest, OnlyTheNewestAnswerOffersRegenerate)
{
    queueRag(WsScript().data(QStringLiteral("First")).done({ { "output", "First" } }));
    // Held after its text, so the second answer can be examined while it is still streaming.
    queueRag(WsScript().data(QStringLiteral("Second")).hold());
    RagPage* page = openPage();
    askOnPage(page, QStringLiteral("One"));
    RagExchangeRow* first = rowOf(page);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->output()->footerButton(QStringLiteral("regenerate")), nullptr);
    EXPECT_NE(first->output()->footerButton(QStringLiteral("copy")), nullptr);

    page->setInputText(QStringLiteral("Two"));
    await(page->handleSubmit());
    ASSERT_TRUE(ragArrived(2));
    // The request's arrival does not mean that its text has come back, so the test waits for the
    // record too.
    ASSERT_TRUE(waitUntil([&] { return page->controller()->records().first()->output == QStringLiteral("Second"); }));
    drain();
    EXPECT_EQ(first->output()->footerButton(QStringLiteral("regenerate")), nullptr) << "asked on: no longer the newest";
    // Only regenerate is withdrawn from an older answer; sharing it still works.
    EXPECT_NE(first->output()->footerButton(QStringLiteral("share")), nullptr);
    RagExchangeRow* second = rowOf(page);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->output()->footer(), nullptr);
    server.resumeWebSockets();
    ASSERT_TRUE(idle(page->controller()));
    drain();
    // The footer appears once the answer is complete, and regenerate has moved to this newest row.
    EXPECT_NE(second->output()->footerButton(QStringLiteral("regenerate")), nullptr);

    // Regenerate asks again into the same record.
    queueRag(WsScript().data(QStringLiteral("Again")).done({ { "output", "Again" } }));
    second->output()->refresh(true);
    await(page->controller()->handleRegenerate(page->controller()->records().first()));
    ASSERT_TRUE(idle(page->controller()));
    // Still the two questions: regenerating overwrites the newest record's output and adds no
    // record.
    EXPECT_EQ(page->controller()->records().size(), 2);
    EXPECT_EQ(page->controller()->records().first()->output, QStringLiteral("Again"));
}

TEST_F(RagPageTest, CopyShareAndReadAloud)
{
    auto share = std::make_shared<WFakeShareSheet>();
    // The fake must be installed before handleShare() runs, as it records the request in place of
    // the system's share sheet.
    WPlatformServices::setShareSheet(share);
    ragScript(WsScript().data(QStringLiteral("**Bold** answer")).done({ { "output", "**Bold** answer" } }));
    RagPage* page = openPage();
    askOnPage(page, QStringLiteral("Question?"));
    const RagController::Record record = page->controller()->records().first();

    await(page->handleCopy(record));
    // Copying and sharing keep the Markdown marks; reading aloud, below, drops them.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("**Bold** answer"));

    await(page->handleShare(record));
    ASSERT_EQ(share->requests.size(), 1u);
    EXPECT_EQ(share->requests.back().text, QStringLiteral("**Bold** answer"));
    // The question becomes the subject of the shared text.
    EXPECT_EQ(share->requests.back().subject, QStringLiteral("Question?"));
    WShareUtils::instance().resetForTesting();

    // Read aloud without Markdown; a second tap only stops it.
    auto first = testsupport::watch(page->handleTts(record));
    // The engine must have started before the second tap, so that the tap meets a reading in
    // progress.
    ASSERT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("speak:Bold answer")); }));
    auto again = testsupport::watch(page->handleTts(record));
    ASSERT_TRUE(settled(again));
    ASSERT_TRUE(settled(first));
    // Still a single speak call: the second tap stopped the reading and did not start it over.
    EXPECT_EQ(engine->calls.filter(QStringLiteral("speak:")).size(), 1);
    EXPECT_TRUE(engine->calls.contains(QStringLiteral("stop")));
    EXPECT_FALSE(page->ttsToggle()->speakingText());

    // Closing the page stops speech.
    auto reading = testsupport::watch(page->handleTts(record));
    ASSERT_TRUE(waitUntil([&] { return engine->calls.filter(QStringLiteral("speak:")).size() == 2; }));
    // The call log already holds a stop from the second tap, so closing the page is judged by an
    // increase and not by the mere presence of one.
    const qsizetype stops = engine->calls.count(QStringLiteral("stop"));
    pages.clear();
    drain();
    EXPECT_GT(engine->calls.count(QStringLiteral("stop")), stops);
    // The reading's task has to finish even though its page is gone.
    ASSERT_TRUE(settled(reading));
}

TEST_F(RagPageTest, DictationStartsAfter400MsOnlyWhileShown)
{
    auto dictation = std::make_shared<WFakeSpeechRecognition>();
    WSpeechRecognition::setInstance(dictation);
    RagPage* page = openPage({ .stt = true });
    // One millisecond short of the delay nothing may listen; the next millisecond starts it.
    // Together the two steps pin down the exact limit.
    WUiClock::instance().advance(RagPage::kDictationDelayMs - 1);
    EXPECT_FALSE(dictation->calls.contains(QStringLiteral("listen")));
    WUiClock::instance().advance(1);
    EXPECT_EQ(dictation->calls.count(QStringLiteral("listen")), 1);
    EXPECT_TRUE(page->field()->isDictating());
    // What was dictated decides the empty flag.
    dictation->sendResult(QStringLiteral("dictated"));
    EXPECT_EQ(page->inputText(), QStringLiteral("dictated"));
    EXPECT_FALSE(page->isEmptyFlag());
    // The flag marks the result as final, and 300 ms more on the clock is enough for dictation to
    // end.
    dictation->sendResult(QStringLiteral("dictated words"), true);
    WUiClock::instance().advance(300);
    EXPECT_FALSE(page->field()->isDictating());

    // Hidden or closed before it settled: nothing; without the flag: nothing.
    RagPage* hidden = openPage({ .stt = true });
    hidden->hide();
    openPage({ .stt = true });
    // Removes the page opened last, before its delay has run out.
    pages.pop_back();
    openPage();
    WUiClock::instance().advance(RagPage::kDictationDelayMs);
    // The one call is the first page's, from earlier in the test; none of the three added another.
    EXPECT_EQ(dictation->calls.count(QStringLiteral("listen")), 1);
    // The recognizer is a global instance, so it is reset to keep this fake out of later tests.
    WSpeechRecognition::setInstance(nullptr);
}

TEST_F(RagPageTest, ClosingThePageMidStreamKeepsTheAnswerInItsRow)
{
    // The pause splits the answer, leaving a gap in which the page can be closed with only the
    // first half received.
    ragScript(WsScript().data(QStringLiteral("Half ")).pause(50).data(QStringLiteral("and whole")).done(
        { { "output", "Half and whole" } }));
    RagPage* page = openPage();
    page->setInputText(QStringLiteral("Long one?"));
    await(page->handleSubmit());
    ASSERT_TRUE(waitUntil([&] { return page->controller()->currentRecord()->output.value_or(QString()).size() > 0; }));
    // Taken while the page still exists, since the stored row is looked up by this id after the
    // page has gone.
    const qint64 id = *page->controller()->currentRecord()->id;
    // Held weakly, so the test itself does not keep the controller alive and its release can be
    // checked.
    std::weak_ptr<RagController> weak = page->controller();
    pages.clear();
    // Stat 2 marks a finished answer, so the stored row was completed after the page had closed.
    ASSERT_TRUE(waitUntil([&] { return row(id)->stat == 2; }));
    EXPECT_EQ(row(id)->output, QStringLiteral("Half and whole"));
    // The controller outlives its page only as long as the stream needs it; a lasting reference to
    // it would fail here.
    EXPECT_TRUE(released(weak));
}

TEST_F(RagPageTest, ASubmitScrollsToTheNewestEndOnTheKitClock)
{
    const qint64 workspace = seedWorkspace(QStringLiteral("Long thread"));
    // Thirty exchanges overflow the 600-pixel window, so there is a distance to scroll.
    for (int i = 0; i < 30; ++i)
        seedRecord(answered(workspace, QStringLiteral("Question %1?").arg(i), QStringLiteral("Answer %1.").arg(i)));
    ragScript(WsScript().data(QStringLiteral("Newest.")).done({ { "output", "Newest." } }));
    RagPage* page = openOn(workspace, QSize(720, 600));
    QScrollBar* bar = page->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Starts from the oldest end, so the submit has the whole thread to cross.
    bar->setValue(0);
    drain();
    page->setInputText(QStringLiteral("And now?"));
    await(page->handleSubmit());
    ASSERT_TRUE(idle(page->controller()));
    // The next frame starts the scroll, which runs on the kit's clock.
    drain();
    // A third of the way through, the bar must lie strictly between both ends. A jump would
    // already be at the maximum, and a scroll that had not started would still be at 0.
    WUiClock::instance().advance(RagPage::kScrollMs / 3);
    drain();
    EXPECT_GT(bar->value(), 0) << "then it scrolls";
    EXPECT_LT(bar->value(), bar->maximum()) << "and eases towards the end";
    WUiClock::instance().advance(RagPage::kScrollMs);
    drain();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Rows run from oldest to newest and records from newest to oldest, so the last row belongs to
    // the first record.
    EXPECT_EQ(page->rows().last()->record(), page->controller()->records().first());
}

TEST_F(RagPageTest, TheListFollowsAStreamedAnswerToItsEndUnlessTheUserScrolledUp)
{
    // Paragraphs long enough that each part of the answer pushes its end out of view.
    const auto paragraphs = [](const QString& label, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("%1 paragraph %2, long enough to take a line or two of the list.\n\n").arg(label).arg(i);
        return text;
    };
    const QString first = paragraphs(QStringLiteral("First"), 20);
    const QString a = paragraphs(QStringLiteral("A"), 6);
    const QString b = paragraphs(QStringLiteral("B"), 6);
    const QString c = paragraphs(QStringLiteral("C"), 6);
    queueRag(WsScript().data(first).done({ { "output", first.toStdString() } }));
    // Each hold() stops the script until resumeWebSockets() is called, so part a arrives with the
    // question, and b and c each wait for a resume of their own.
    queueRag(WsScript().data(a).hold().data(b).hold().data(c).done({ { "output", (a + b + c).toStdString() } }));
    RagPage* page = openPage({}, QSize(720, 600));
    QScrollBar* bar = page->list()->verticalScrollBar();
    QWidget* viewport = page->list()->viewport();
    // Advances by the longer of the scroll and the text frame, so one call covers both, then runs
    // the work they queued.
    const auto settle = [&] {
        WUiClock::instance().advance(std::max(RagPage::kScrollMs, RagExchangeRow::kFrameMs));
        drain();
    };
    // The newest answer's end shows at the foot of the list.
    const auto endShown = [&] {
        RagExchangeRow* newest = rowOf(page);
        return newest && bar->value() == bar->maximum()
            && newest->mapTo(viewport, QPoint(0, newest->height())).y() <= viewport->height();
    };
    // Watches the record, as the view may still be holding text back for its frame; settle()
    // brings the view up to date afterwards.
    const auto streamed = [&](const QString& part) {
        return waitUntil([&] {
            return page->controller()->records().first()->output.value_or(QString()).endsWith(part);
        });
    };

    askOnPage(page, QStringLiteral("First question?"));
    // The list must be at its end before the second question, or the later checks could not tell
    // following from catching up.
    settle();
    ASSERT_GT(bar->maximum(), 0) << "the first answer fills more than the list";
    ASSERT_TRUE(endShown());

    // The second question: its answer is followed as each part comes in.
    page->setInputText(QStringLiteral("Second question?"));
    await(page->handleSubmit());
    ASSERT_TRUE(streamed(a));
    settle();
    EXPECT_TRUE(endShown()) << "after the first part";
    server.resumeWebSockets();
    ASSERT_TRUE(streamed(b));
    settle();
    EXPECT_TRUE(endShown()) << "after the second part";

    // Scrolled up to read, the list stays where the user left it while the rest comes in.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    drain();
    const int reading = bar->value();
    // Guards the check below: had the bar not left the end, staying put would prove nothing.
    ASSERT_LT(reading, bar->maximum());
    server.resumeWebSockets();
    ASSERT_TRUE(idle(page->controller()));
    settle();
    // Part c made the list longer, yet the bar kept its value, so the text being read did not
    // move.
    EXPECT_EQ(bar->value(), reading);
    EXPECT_FALSE(endShown());
}

TEST_F(RagPageTest, ScrollingOrPressingTheListTakesTheFocusFromTheField)
{
    const qint64 workspace = seedWorkspace(QStringLiteral("Thread"));
    for (int i = 0; i < 12; ++i)
        seedRecord(answered(workspace, QStringLiteral("Question %1?").arg(i), QStringLiteral("Answer %1.").arg(i)));
    RagPage* page = openOn(workspace, QSize(720, 600));
    QWidget* viewport = page->list()->viewport();
    // The window's focus child: an offscreen window is never the active one.
    const auto fieldFocused = [&] { return page->focusWidget() == page->field()->field(); };
    page->field()->field()->setFocus();
    ASSERT_TRUE(fieldFocused());
    // One notch of an ordinary mouse wheel, 120 units upwards, with no button pressed and no
    // scroll phase.
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_FALSE(fieldFocused());
    // The focus is put back so that the press is tested by itself and not on the wheel's result.
    page->field()->field()->setFocus();
    ASSERT_TRUE(fieldFocused());
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(fieldFocused());
    // Pairs the press with a release, so no button is left down when the page goes away.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 50));
}

// --- The keyboard.

TEST_F(RagPageTest, TheFieldKeepsTheFocusThroughAQuestionAndItsAnswer)
{
    // The pause leaves the answer unfinished for a moment, so the focus is put to the test during
    // streaming as well as after it.
    ragScript(WsScript().data(QStringLiteral("Half ")).pause(20).data(QStringLiteral("and whole")).done(
        { { "output", "Half and whole" } }));
    RagPage* page = openPage();
    QWidget* field = page->field()->field();
    // The window's focus child: an offscreen window is never the active one.
    const auto fieldFocused = [&] { return page->focusWidget() == field; };
    ASSERT_TRUE(fieldFocused()) << "the field takes the focus when the page shows";
    // Real key events are used instead of setInputText(), since the focus has to survive the same
    // path that typing takes.
    QTest::keyClicks(field, QStringLiteral("Anything new?"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->controller()->records().size() == 1; }));
    EXPECT_TRUE(fieldFocused()) << "through the question";
    ASSERT_TRUE(idle(page->controller()));
    drain();
    EXPECT_EQ(page->controller()->records().first()->output, QStringLiteral("Half and whole"));
    EXPECT_TRUE(fieldFocused()) << "and its answer";
    // What the user types next lands in the field.
    QTest::keyClicks(page->focusWidget(), QStringLiteral("And then?"));
    // Only the new words are there, as sending had emptied the field.
    EXPECT_EQ(page->inputText(), QStringLiteral("And then?"));
}

TEST_F(RagPageTest, ReturnSendsWhatIsBeingDictated)
{
    auto dictation = std::make_shared<WFakeSpeechRecognition>();
    WSpeechRecognition::setInstance(dictation);
    ragScript(WsScript().data(QStringLiteral("Noted.")).done({ { "output", "Noted." } }));
    RagPage* page = openPage({ .stt = true });
    WUiClock::instance().advance(RagPage::kDictationDelayMs);
    ASSERT_TRUE(page->field()->isDictating());
    // Not marked as final, so dictation is still running when Return is pressed.
    dictation->sendResult(QStringLiteral("what is due today"));
    QWidget* focused = page->focusWidget();
    ASSERT_EQ(focused, page->field()->field()) << "the field has the keyboard while it takes dictation";
    QTest::keyClick(focused, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->controller()->records().size() == 1; }));
    EXPECT_EQ(page->controller()->records().first()->input, QStringLiteral("what is due today"));
    ASSERT_TRUE(idle(page->controller()));
    // Gives dictation time to wind down, so a late result would show up as text in the field.
    WUiClock::instance().advance(300);
    drain();
    EXPECT_FALSE(page->field()->isDictating()) << "sending ends the dictation";
    EXPECT_EQ(page->inputText(), QString());
    WSpeechRecognition::setInstance(nullptr);
}
