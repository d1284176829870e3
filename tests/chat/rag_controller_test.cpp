/*
 * Runs a RagController against a scripted WebSocket server and checks the JSON frame it sends, the
 * row it stores in the local database and the record it shows. A typical test sets the config or
 * the server's script, makes a controller, asks a question and waits until the exchange is over
 * before it reads frames or rows. Frames are counted from 1 within a test, so the second question
 * is read with frame(2). Scripts that hold keep an exchange open until resumeWebSockets(), which
 * lets a test look at the state halfway. Day windows follow nowMs and timeouts follow a manual
 * interface clock, so both can be checked to the millisecond.
 */
#include "rag_fixture.h"

#include "chat/rag/rag_request.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_day_utils.h"
#include "support/stderr_capture.h"

#include <QDateTime>

using namespace ragtest;

namespace {

// The text must end in "Z": Qt then reads it as UTC whatever zone a ScopedTz has set. Without the
// "Z" it would be read as local time and the expected values would move with the zone under test.
qint64 ragUtcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// Keeps the order of the frame, so comparing the result with a list checks the order of the tools
// as well as their names.
QStringList ragToolNames(const Json& tools)
{
    QStringList names;
    for (const Json& tool : tools)
        names.append(QString::fromStdString(tool["function"]["name"].get<std::string>()));
    return names;
}

class RagControllerTest : public RagFixture {
protected:
    // Sends `text` and waits until the exchange is over.
    void askAndWait(const std::shared_ptr<RagController>& controller, const QString& text)
    {
        ask(controller, text);
        // ASSERT_TRUE in a helper leaves only the helper. After a timeout the test is marked as
        // failed but still runs the lines after the call.
        ASSERT_TRUE(idle(controller));
    }
};

} // namespace

// The whole frame as the server logged it: thirteen keys in order, the "yesterday" window by
// default, the local time and place, no history and no tools while no skill is on.
TEST_F(RagControllerTest, FrameCarriesThirteenKeysInOrder)
{
    auto controller = makeController();
    askAndWait(controller, QStringLiteral("  What did I do?  "));
    Json expected = Json::object();
    expected["now"] = WDayUtils::yMdHm(QDateTime::fromMSecsSinceEpoch(nowMs)).toStdString();
    expected["input"] = "What did I do?";
    expected["v"] = 3;
    expected["recipe_id"] = nullptr;
    expected["is_tool_calls"] = false;
    expected["history"] = Json::array();
    expected["type"] = "yesterday";
    // The fixture's "now" falls on 15 June in UTC, so yesterday runs from midnight on the 14th to
    // midnight on the 15th.
    expected["created_at"] = ragUtcMs("2025-06-14T00:00:00Z");
    expected["end_at"] = ragUtcMs("2025-06-15T00:00:00Z");
    expected["timezone"] = "UTC";
    expected["timezone_offset"] = 0;
    expected["region"] = "US";
    expected["tools"] = nullptr;
    // Comparing the dumped text makes key order count, which a comparison of two JSON values need
    // not do.
    EXPECT_EQ(frame().dump(), expected.dump());

    // One skill on: both tools are offered.
    skills->setEnabled(QStringLiteral("weather"), true);
    askAndWait(controller, QStringLiteral("And today?"));
    EXPECT_EQ(ragToolNames(frame(2)["tools"]), QStringList({ "http", "skill" }));
}

TEST_F(RagControllerTest, ARegistryThatCannotBeBuiltIsLoggedAndNoToolsAreSent)
{
    skills->setEnabled(QStringLiteral("weather"), true);
    RagController::Options options;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and rethrown where the task is awaited, instead of
    // leaving the call itself.
    options.initTools = []() -> QCoro::Task<std::shared_ptr<ToolRegistry>> {
        throw WException(QStringLiteral("error"), QStringLiteral("no folder"));
        co_return std::shared_ptr<ToolRegistry>();
    };
    auto controller = makeController(std::move(options));
    QString logged;
    {
        // The inner block limits the capture to this one exchange. The text is copied out to
        // `logged` because `errors` is gone when the checks run.
        testsupport::StderrCapture errors;
        askAndWait(controller, QStringLiteral("Anything?"));
        logged = errors.text();
    }
    EXPECT_TRUE(frame()["tools"].is_null());
    EXPECT_TRUE(logged.contains(QStringLiteral("[RagSheet] failed to init tools register: no folder"))) << logged.toStdString();
    // The log line may name the cause, but it must not carry the socket's address.
    EXPECT_FALSE(logged.contains(QStringLiteral("ws://"))) << logged.toStdString();
    // Missing tools don't fail the exchange: the question is sent without them and ends as
    // answered, stat 2.
    EXPECT_EQ(controller->currentRecord()->stat, 2);
}

TEST_F(RagControllerTest, OffsetIsCutTowardZeroAndTheZoneIsNamed)
{
    // A January date keeps daylight saving out of St. John's, which is then at UTC-3:30. Cut
    // toward zero this gives -3, where rounding down would give -4; Kolkata at +5:30 gives 5.
    nowMs = ragUtcMs("2025-01-15T12:00:00Z");
    const std::pair<const char*, qint64> cases[] = {
        { "Asia/Kolkata", 5 }, { "America/St_Johns", -3 }, { "Asia/Tokyo", 9 }, { "UTC", 0 } };
    for (const auto& [zone, hours] : cases) {
        // Lives for one pass of the loop, so the previous zone is back before the next one is set.
        ScopedTz scoped(zone);
        EXPECT_EQ(RagRequest::timezoneOffsetHours(nowMs), hours) << zone;
    }
    ScopedTz kolkata("Asia/Kolkata");
    auto controller = makeController();
    askAndWait(controller, QStringLiteral("Where am I?"));
    EXPECT_EQ(frame()["timezone_offset"], 5);
    EXPECT_EQ(frame()["timezone"], "Asia/Kolkata");
}

TEST_F(RagControllerTest, EachTimeRangeGivesItsWindow)
{
    auto controller = makeController();
    // One day in milliseconds, 24 * 60 * 60 * 1000. It has to be 64 bits wide, since 30 * day is
    // 2,592,000,000 and doesn't fit in a signed 32-bit integer.
    const qint64 day = 86400000;
    struct Case {
        const char* id;
        const char* sent;
        qint64 createdAt;
        qint64 endAt;
    };
    // A side of the window without a limit is sent as 0. The "last" ranges count back from the
    // present moment in whole multiples of 24 hours, while "yesterday" follows calendar days.
    // "decade" is no known range and is sent as "all".
    const Case cases[] = {
        { "all", "all", 0, 0 },
        { "last_30_days", "last_30_days", nowMs - 30 * day, 0 },
        { "last_week", "last_week", nowMs - 7 * day, 0 },
        { "yesterday", "yesterday", ragUtcMs("2025-06-14T00:00:00Z"), ragUtcMs("2025-06-15T00:00:00Z") },
        { "decade", "all", 0, 0 },
    };
    int n = 0;
    for (const Case& c : cases) {
        controller->handleOptionSelected(QString::fromLatin1(c.id));
        // The chosen id is stored as given, even the unknown "decade"; only the frame falls back
        // to "all".
        EXPECT_EQ(WStorageUtils::getString(QStringLiteral("rag_time")), QString::fromLatin1(c.id));
        askAndWait(controller, QStringLiteral("When?"));
        // One controller asks all five questions, so the frame number goes up with the loop.
        const Json sent = frame(++n);
        EXPECT_EQ(sent["type"], c.sent) << c.id;
        EXPECT_EQ(sent["created_at"], c.createdAt) << c.id;
        EXPECT_EQ(sent["end_at"], c.endAt) << c.id;
    }
    // A stored id is read back by the next page.
    auto next = makeController();
    // The loop ends with "decade" in the store, so this also checks that an unknown stored id is
    // turned into "all" when it is read.
    EXPECT_EQ(next->selectedOptionId(), QStringLiteral("all"));
}

// At half past midnight "yesterday" is the whole previous calendar day of the local zone.
TEST_F(RagControllerTest, YesterdayJustAfterMidnightSpansThePreviousDay)
{
    ScopedTz tokyo("Asia/Tokyo");
    nowMs = ragUtcMs("2025-06-14T15:30:00Z"); // 00:30 on 15 June in Tokyo
    auto controller = makeController();
    EXPECT_EQ(controller->selectedOptionId(), QStringLiteral("yesterday"));
    askAndWait(controller, QStringLiteral("Yesterday?"));
    // Midnight in Tokyo is 15:00 UTC on the day before, so 14 June there runs from 15:00Z on the
    // 13th to 15:00Z on the 14th. Cutting the days in UTC would give a window starting at
    // 2025-06-13T00:00Z.
    EXPECT_EQ(frame()["created_at"], ragUtcMs("2025-06-13T15:00:00Z"));
    EXPECT_EQ(frame()["end_at"], ragUtcMs("2025-06-14T15:00:00Z"));
    EXPECT_EQ(frame()["timezone_offset"], 9);
}

TEST_F(RagControllerTest, PromptChecksRefuseEmptyAndOverlongQuestionsOnly)
{
    // The limit is inclusive: the eleven characters below are refused and the ten after them are
    // sent.
    configure(Json { { "max_prompt_length", 10 } });
    auto controller = makeController();
    ask(controller, QStringLiteral("   "));
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->text, tr(Msg::sheetChatPleaseEnterAPrompt));
    ask(controller, QStringLiteral("12345678901"));
    EXPECT_EQ(overlay()->text, QStringLiteral("Your question is too long. Please keep it under 10 characters."));
    // A refusal comes before anything is sent or stored, so neither a request nor a row exists
    // yet.
    EXPECT_TRUE(ragRequests().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    // The refused text stays in the field.
    EXPECT_EQ(controller->inputText(), QStringLiteral("12345678901"));

    askAndWait(controller, QStringLiteral("1234567890"));
    ASSERT_EQ(ragRequests().size(), 1);
    EXPECT_EQ(frame()["input"], "1234567890");

    // A recipe is never refused for its length or as empty.
    WLoadingUtils::dismiss();
    const Recipe recipe = Recipes::recipeCatchMeUp();
    // Guards the test itself: a recipe prompt of ten characters or fewer would pass the limit
    // anyway and prove nothing.
    ASSERT_GT(recipe.prompt.size(), 10);
    // With the field empty, a check of the typed text would refuse this submit. The recipe has to
    // get past that check too.
    controller->setInputText(QString());
    await(controller->handleSubmit({ .recipe = recipe }));
    ASSERT_TRUE(idle(controller));
    ASSERT_EQ(ragRequests().size(), 2);
    EXPECT_EQ(frame(2)["input"], recipe.prompt.toStdString());
    // The overlay of the refused question was dismissed above, so one found here would have come
    // from the recipe.
    EXPECT_FALSE(overlay());
}

TEST_F(RagControllerTest, ASubmitWhileBusyIsIgnored)
{
    // The held script keeps the first exchange running while the other three attempts are made.
    ragScript(WsScript().data(QStringLiteral("Working")).hold());
    auto controller = makeController();
    ask(controller, QStringLiteral("First"));
    ASSERT_TRUE(ragArrived());
    EXPECT_TRUE(controller->busy());
    ask(controller, QStringLiteral("Second"));
    await(controller->handleSubmit({ .recipe = Recipes::recipeCatchMeUp() }));
    await(controller->handleRegenerate(controller->records().first()));
    // The attempts are dropped silently: no message appears, and the text typed for the second
    // question stays in the field.
    EXPECT_FALSE(overlay());
    EXPECT_EQ(controller->inputText(), QStringLiteral("Second"));
    server.resumeWebSockets();
    ASSERT_TRUE(idle(controller));
    // Checked only after the first exchange has ended, so an attempt that was put off rather than
    // dropped would have a chance to show up here.
    EXPECT_EQ(ragRequests().size(), 1);
    EXPECT_EQ(rows().size(), 1);
}

// A recipe chosen while the field holds text: the recipe's prompt is sent and its title stored,
// the field empties, and the typed text names the new workspace (its first 50 characters).
TEST_F(RagControllerTest, ARecipeWithTextInTheFieldSendsThePromptAndNamesTheWorkspace)
{
    auto controller = makeController();
    QSignalSpy cleared(controller.get(), &RagController::inputCleared);
    const QString typed = QStringLiteral("Please tell me everything about the launch plan and the people in it");
    controller->setInputText(typed);
    const Recipe recipe = Recipes::recipePrepMyDay();
    await(controller->handleSubmit({ .recipe = recipe }));
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(frame()["input"], recipe.prompt.toStdString());
    EXPECT_EQ(frame()["recipe_id"], recipe.id.toStdString());
    EXPECT_EQ(controller->inputText(), QString());
    EXPECT_EQ(cleared.count(), 1);
    const QList<RagChatRecordModel> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].input, recipe.title);
    EXPECT_EQ(stored[0].recipe_id, recipe.id);
    ASSERT_EQ(workspaces().size(), 1);
    // The typed text has 68 characters, so the name is cut in the middle of a word and ends in
    // "launch plan an".
    EXPECT_EQ(workspaces()[0].name, typed.left(50));
    EXPECT_EQ(stored[0].workspace_id, workspaces()[0].id);

    // A title given with the recipe is what the thread shows.
    await(controller->handleSubmit({ .recipe = recipe, .recipeTitle = QStringLiteral("My day") }));
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(rows().last().input, QStringLiteral("My day"));
    // The second submit goes to the same workspace and leaves its name alone.
    EXPECT_EQ(workspaces()[0].name, typed.left(50));
}

// Regenerating keeps the row, sends the recipe's prompt again and, with "max_history" 1, the
// exchange being regenerated as history.
TEST_F(RagControllerTest, RegenerateKeepsTheRowAndResendsTheRecipe)
{
    configure(Json { { "max_history", 1 } });
    // Queued scripts are used up in order: the first answers the submit, the second the
    // regenerate.
    queueRag(WsScript().data(QStringLiteral("First take")).done({ { "output", "First take" } }));
    queueRag(WsScript().data(QStringLiteral("Second take")).done({ { "output", "Second take" } }));
    auto controller = makeController();
    const Recipe recipe = Recipes::recipeListRecentTodo();
    await(controller->handleSubmit({ .recipe = recipe }));
    ASSERT_TRUE(idle(controller));
    // records() has the newest exchange first, the reverse of rows(), which is sorted by rising
    // id.
    const Record newest = controller->records().first();
    const qint64 id = newest->id.value();

    await(controller->handleRegenerate(newest));
    ASSERT_TRUE(idle(controller));
    const Json sent = frame(2);
    EXPECT_EQ(sent["input"], recipe.prompt.toStdString());
    EXPECT_EQ(sent["recipe_id"], recipe.id.toStdString());
    // The history shows the exchange as it was stored, with the recipe's title as input and the
    // old answer. The prompt itself goes only into "input".
    EXPECT_EQ(sent["history"],
        Json::parse(R"([{"type":0,"input":")" + recipe.title.toStdString() + R"(","response":"First take"}])"));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].id, id);
    EXPECT_EQ(rows()[0].output, QStringLiteral("Second take"));
    EXPECT_EQ(controller->records().size(), 1);
    // The list still holds the record taken before regenerating, so it was updated in place and
    // holders of it see the new answer.
    EXPECT_EQ(controller->records().first(), newest);
}

TEST_F(RagControllerTest, DoneOutputWinsButTheFieldStaysBusyUntilTheServerCloses)
{
    ragScript(WsScript().data(QStringLiteral("Streamed text")).done({ { "output", "Final answer" } }).hold());
    auto controller = makeController();
    ask(controller, QStringLiteral("Question"));
    // The record is a shared handle that the controller goes on updating, so the wait below can
    // watch its stat change.
    const Record record = controller->currentRecord();
    ASSERT_TRUE(waitUntil([&] { return record->stat == 2; }));
    // The output named in the done message replaces the streamed text, in the row as well.
    EXPECT_EQ(row(*record->id)->output, QStringLiteral("Final answer"));
    EXPECT_EQ(row(*record->id)->stat, 2);
    EXPECT_TRUE(controller->busy());
    server.resumeWebSockets();
    ASSERT_TRUE(idle(controller));
    // Read again because the close also ends an exchange. It must not put "Streamed text" back
    // over the final answer.
    EXPECT_EQ(row(*record->id)->output, QStringLiteral("Final answer"));
}

TEST_F(RagControllerTest, DoneWithToolCallsStoresNothing)
{
    ragScript(WsScript().data(QStringLiteral("Part")).done({ { "tool_calls", true }, { "output", "x" } }).hold());
    auto controller = makeController();
    ask(controller, QStringLiteral("Question"));
    const Record record = controller->currentRecord();
    ASSERT_TRUE(waitUntil([&] { return server.requests(kRagPath).size() == 1 && record->output == "Part"; }));
    // The wait above ends with the text, which comes before the done message. Draining gives that
    // message time to be handled, so the checks don't pass merely because it is late.
    drain();
    EXPECT_EQ(record->stat, 0);
    EXPECT_EQ(row(*record->id)->stat, 0);
    // The record already shows "Part", but the row has no output while the exchange is open.
    EXPECT_EQ(row(*record->id)->output, std::nullopt);
    server.resumeWebSockets();
    ASSERT_TRUE(idle(controller));
    // The close answers with the text received.
    EXPECT_EQ(row(*record->id)->stat, 2);
    // The "x" from the done message is dropped, because that message announced tool calls.
    EXPECT_EQ(row(*record->id)->output, QStringLiteral("Part"));
}

// How an exchange ends, by what the server does.
TEST_F(RagControllerTest, OutcomesFollowHowTheExchangeEnds)
{
    struct Case {
        const char* name;
        WsScript script;
        qint64 stat;
        std::optional<QString> output;
        std::optional<QString> message; // none: any non-empty text
    };
    const QString tmpError = tr(Msg::messageTmpError);
    // Stat 2 stands for answered and 1 for failed. An ordinary close counts as an answer if text
    // other than blanks has come; an error frame or a dropped socket fails the exchange whatever
    // was received. Text that did arrive is kept in either case, even the blanks.
    const std::vector<Case> cases = {
        { "closed before text", WsScript().disconnect(), 1, QString(), tmpError },
        { "closed after text", WsScript().data(QStringLiteral("Half an answer")).disconnect(), 2,
            QStringLiteral("Half an answer"), std::nullopt },
        { "blank text only", WsScript().data(QStringLiteral("   ")).disconnect(), 1, QStringLiteral("   "), tmpError },
        { "error frame", WsScript().data(QStringLiteral("a")).error(-5, QStringLiteral("quota exceeded")).closeFrame(), 1,
            QStringLiteral("a"), QStringLiteral("quota exceeded") },
        { "dropped socket", WsScript().data(QStringLiteral("b")).pause(100).drop(), 1, QStringLiteral("b"), std::nullopt },
    };
    // The cases share one controller, so each also shows that the ending before it left the
    // controller able to send again.
    auto controller = makeController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ragScript(c.script);
        ask(controller, QString::fromLatin1(c.name));
        const Record record = controller->currentRecord();
        ASSERT_TRUE(idle(controller));
        const std::optional<RagChatRecordModel> stored = row(*record->id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->stat, c.stat);
        // A missing output and an empty one count as equal here, since a close before any text may
        // leave either.
        EXPECT_EQ(stored->output.value_or(QString()), c.output.value_or(QString()));
        // With no message expected, a failed exchange must still have some text to show, and an
        // answered one must have none.
        if (c.message)
            EXPECT_EQ(stored->message, *c.message);
        else if (c.stat == 1)
            EXPECT_FALSE(stored->message.value_or(QString()).isEmpty());
        else
            EXPECT_FALSE(stored->message);
        // The record on screen and the stored row must agree exactly, including whether a value is
        // missing or empty.
        EXPECT_EQ(record->stat, stored->stat);
        EXPECT_EQ(record->output, stored->output);
        EXPECT_EQ(record->message, stored->message);
    }
}

TEST_F(RagControllerTest, AStalledAnswerIsStoppedWithItsPartialText)
{
    configure(Json { { "stop_delay", 200 } });
    // After this text the server sends nothing more and doesn't close, so only the controller's
    // own timeout can end the exchange.
    ragScript(WsScript().data(QStringLiteral("Partial")).silence());
    auto controller = makeController();
    ask(controller, QStringLiteral("Stall?"));
    const Record record = controller->currentRecord();
    ASSERT_TRUE(waitUntil([&] { return record->output == QStringLiteral("Partial"); }));
    // 199 of the 200 milliseconds must change nothing; the one added below completes the delay.
    WUiClock::instance().advance(199);
    EXPECT_TRUE(controller->busy());
    WUiClock::instance().advance(1);
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(row(*record->id)->stat, 2);
    EXPECT_EQ(row(*record->id)->output, QStringLiteral("Partial"));
    // The stop is noted as cancelled, yet the exchange counts as answered because some text had
    // come.
    EXPECT_EQ(row(*record->id)->message, tr(Msg::commonCancelled));
}

// An exchange writes its row when it starts and when it ends, however many pieces it streams.
TEST_F(RagControllerTest, PiecesAreNeverWrittenOneByOne)
{
    int stamps = 0;
    // The database asks this clock for the time when it stamps a row, so counting the calls stands
    // in for counting writes.
    db.setClock([&stamps] {
        ++stamps;
        return std::chrono::system_clock::now();
    });
    auto controller = makeController();
    askAndWait(controller, QStringLiteral("Warm up")); // makes the workspace
    // Returns how many stamps one exchange took. It uses EXPECT_TRUE because ASSERT_TRUE can't be
    // used in a function that returns a value.
    const auto stampsOf = [&](WsScript script) {
        ragScript(std::move(script));
        const int before = stamps;
        ask(controller, QStringLiteral("Count"));
        EXPECT_TRUE(idle(controller));
        return stamps - before;
    };
    const int one = stampsOf(WsScript().data(QStringLiteral("one")).done());
    WsScript many;
    for (int i = 0; i < 12; ++i)
        many.data(QStringLiteral("piece %1 ").arg(i));
    const int twelve = stampsOf(many.done());
    // The two counts are compared with each other, not with a fixed number, so the test holds
    // however many stamps a start and an end take.
    EXPECT_EQ(one, twelve);
    // Shows that all twelve pieces did arrive; otherwise equal counts would mean little.
    EXPECT_EQ(controller->currentRecord()->output.value_or(QString()).count(QStringLiteral("piece")), 12);
}

TEST_F(RagControllerTest, TheThirdAnswerOpensTheOwnReviewDialogAfterTwoSeconds)
{
    // Two answers are already counted, so the next one is the third.
    await(WStorageUtils::putInt(QStringLiteral("s_process_count"), 2));
    auto controller = makeController();
    ask(controller, QStringLiteral("Third"));
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(WStorageUtils::processCount(), 3);
    // The delay is 2000 milliseconds: nothing may show at 1999, and the dialog comes with the one
    // after it.
    WUiClock::instance().advance(1999);
    EXPECT_EQ(review->shown, 0);
    WUiClock::instance().advance(1);
    drain();
    EXPECT_EQ(review->shown, 1);

    // Not when the page went in the meantime.
    await(WStorageUtils::putInt(QStringLiteral("s_process_count"), 2));
    // The count was set back to 2, so this answer reaches three again and only closing the page
    // can keep the dialog away.
    ask(controller, QStringLiteral("Again"));
    ASSERT_TRUE(idle(controller));
    controller->close();
    WUiClock::instance().advance(2000);
    drain();
    EXPECT_EQ(review->shown, 1);
}

// The transport closes a failed request after reporting its error; a question asked in between
// keeps its busy flag and stop handle.
TEST_F(RagControllerTest, ALateCloseOfAnEarlierRequestLeavesTheNextOneRunning)
{
    // The error ends the exchange for the controller, but the hold keeps this socket open until
    // resumeWebSockets(), after the second question has been asked.
    queueRag(WsScript().error(-5, QStringLiteral("quota")).hold().closeFrame());
    queueRag(WsScript().data(QStringLiteral("Second answer")).silence());
    auto controller = makeController();
    ask(controller, QStringLiteral("First"));
    const Record first = controller->currentRecord();
    // Waits for the busy flag alone. idle() also wants no open socket, and the first one is still
    // held here.
    ASSERT_TRUE(waitUntil([&] { return !controller->busy(); }));
    ask(controller, QStringLiteral("Second"));
    const Record second = controller->currentRecord();
    ASSERT_TRUE(waitUntil([&] { return second->output == QStringLiteral("Second answer"); }));
    server.resumeWebSockets();
    // One socket left means the first has closed, while the second stays open because its script
    // goes silent.
    ASSERT_TRUE(waitUntil([&] { return server.openWebSockets() == 1; }));
    drain();
    // If the late close were taken for the running request, the second exchange would already be
    // over here.
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(second->stat, 0);
    EXPECT_EQ(row(*first->id)->message, QStringLiteral("quota"));
    // The stop handle is the second request's.
    controller->handleStop();
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(row(*second->id)->stat, 2);
    EXPECT_EQ(row(*second->id)->output, QStringLiteral("Second answer"));
}
