/*
 * Follows a question from submit to the stored answer, with a scripted server and a clock the test
 * moves by hand. The usual path is to script the reply, open a controller, submit, wait until the
 * answer is over, and then check the request sent and the record kept. Records are stored under
 * the value of nowMs at the time of asking, so tests that ask again first move it on by 1000 to
 * keep the records apart. A hold in a script pauses the stream until resumeWebSockets, which gives
 * the test time to look at a half-finished answer or interfere with it.
 */
#include "chat_sheet_fixture.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"

#include "chat/sheet/chat_exchange.h"
#include "data/extensions/chat_record_model_extension.h"
#include "kit/store/w_storage_utils.h"
#include "support/stderr_capture.h"

using namespace chatsheettest;
namespace CRX = ChatRecordModelExtension;

namespace {

class ChatSheetTest : public ChatSheetFixture {
protected:
    // Gives a finished record: it has an output and no ws_status, so opening the chat has nothing
    // to repair in it.
    static ChatRecordModel answered(qint64 key, const QString& input, const QString& answer)
    {
        ChatRecordModel record;
        record.key = key;
        record.nid = 100;
        record.input = input;
        Output output;
        output.answer = answer;
        record.output = output;
        return record;
    }

    static void seed(const QList<ChatRecordModel>& records, qint64 nid = 100)
    {
        // Writes to the box through a separate store, past the mounted provider, so the records
        // have to be seeded before the controller that should load them is opened.
        ChatStore store = ChatProvider::getStoreByNotebook(notebook(nid));
        for (const ChatRecordModel& record : records)
            await(store.setItem(record));
    }

    // Submits and waits until the answer is over.
    void ask(Controller* controller, const QString& text)
    {
        await(controller->submit(text));
        // An ASSERT in a helper leaves only the helper, so after a failure here the calling test
        // still goes on to its next line.
        ASSERT_TRUE(answerEnded());
    }

    // Callers compare the dumped text, so the order of keys is part of the expectation. Assigning
    // a key that is already there, such as history, keeps its place, while a new one such as
    // source_ids is added after preference.
    static Json expectedRequest(const char* extra = nullptr)
    {
        Json request = Json::parse(R"({"sources":[200],"notes":[300],"input":"What changed?","history":[],
            "nid":100,"with_notes":true,"v":3,"preference":{}})");
        if (extra) {
            const Json more = Json::parse(extra);
            for (const auto& [key, value] : more.items())
                request[key] = value;
        }
        return request;
    }

    // This switch picks the transport: with citation on, the question goes out as a REST POST, and
    // with it off, over the web socket.
    void setCitation(bool on)
    {
        PreferenceModel preference;
        preference.citation = on;
        chats->updateCurrentPreference(preference);
    }
};

} // namespace

TEST_F(ChatSheetTest, RequestKeepsItsKeyOrderAndTheAnswerLandsUnderTheQuestionKey)
{
    Controller* controller = openController();
    // The outer spaces check trimming: both the request and the stored input hold "What changed?"
    // without them.
    ask(controller, QStringLiteral("  What changed?  "));
    ASSERT_EQ(wsRequests().size(), 1);
    EXPECT_EQ(wsRequests().first().json.dump(), expectedRequest().dump());

    // The server's record, with its id and citation, under the question's key.
    const std::optional<ChatRecordModel> stored = boxed(nowMs);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->id);
    EXPECT_EQ(stored->input, QStringLiteral("What changed?"));
    EXPECT_FALSE(stored->ws_status);
    EXPECT_EQ(stored->output->answer, QStringLiteral("A stand-in answer about this notebook."));
    ASSERT_EQ(CRX::citations(*stored).size(), 1);
    EXPECT_EQ(CRX::citations(*stored).first().source_id, 200);
    // The list in memory and the box must agree once the answer has landed.
    EXPECT_EQ(newest(), *stored);
}

TEST_F(ChatSheetTest, RequestVariants)
{
    // With max_history 2, the record under key 40 is passed over because it failed, so the history
    // holds keys 30 and 20, newest first, and key 10 falls outside the limit. Each response in it
    // is the whole output as JSON text, not just the answer.
    seed({ answered(10, "oldest", "a1"), answered(20, "middle", "a2"), answered(30, "newest", "a3") });
    ChatRecordModel failed = answered(40, "failed", "x");
    failed.error_message = QStringLiteral("boom");
    seed({ failed });
    const struct {
        const char* name;
        Json config;
        Params params;
        NotebookModel notebook;
        const char* extra;
    } cases[] {
        { "two exchanges of history", Json { { "max_history", 2 } }, {}, openNotebook(),
            R"({"history":[{"input":"newest","response":"{\"answer\":\"a3\",\"clip\":[],\"citations\":[]}"},
                           {"input":"middle","response":"{\"answer\":\"a2\",\"clip\":[],\"citations\":[]}"}]})" },
        { "local notebook", Json::object(), {}, localNotebook(), R"({"nid":-1,"is_setup":true,"setup_id":7})" },
        { "restricted sources", Json::object(), { .sourceIds = QList<qint64> { 200 } }, openNotebook(),
            R"({"source_ids":[200]})" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets its own config. The rows without max_history expect an empty history,
        // although the box already holds the seeded answers and those of earlier rows.
        configure(c.config);
        nowMs += 1000;
        Controller* controller = openController(c.params, c.notebook);
        // The hold keeps the answer open while the pending record is checked. For the local
        // notebook the request and the server's record carry nid -1, yet the pending record must
        // keep 100.
        chatScript(WsScript().hold().done({ { "nid", c.notebook.is_local == true ? -1 : 100 } }));
        await(controller->submit(QStringLiteral("What changed?")));
        // The question's record keeps the notebook's own id.
        EXPECT_EQ(newest().nid, 100);
        // The request log is not cleared between rows, so row n waits for request n + 1.
        ASSERT_TRUE(chatRequestArrived(n + 1));
        server.resumeWebSockets();
        ASSERT_TRUE(answerEnded());
        ++n;
        ASSERT_EQ(wsRequests().size(), n);
        Json expected = expectedRequest(c.extra);
        if (c.notebook.is_local == true) {
            // The local keys come after the preference.
            expected.erase("is_setup");
            expected.erase("setup_id");
            expected["is_setup"] = true;
            expected["setup_id"] = 7;
        }
        EXPECT_EQ(wsRequests().last().json.dump(), expected.dump());
    }
}

TEST_F(ChatSheetTest, ChecksRefuseEmptyAndTooLongQuestionsAndASecondWhileLoading)
{
    configure({ { "max_prompt_length", 10 } });
    Controller* controller = openController();
    await(controller->submit(QStringLiteral("   ")));
    // Has to stop the test on failure, since overlay() is dereferenced on the next line.
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->text, wTr(Msg::sheetChatPleaseEnterAPrompt));
    EXPECT_TRUE(chats->list().isEmpty());

    // Trimmed, this is 11 characters, one over the limit of 10. The question at the limit, sent
    // further down, has exactly 10 and goes through, so the length is measured after trimming.
    await(controller->submit(QStringLiteral(" 12345678901 ")));
    EXPECT_EQ(overlay()->text, QStringLiteral("Your question is too long. Please keep it under 10 characters."));
    EXPECT_TRUE(chats->list().isEmpty());

    chatScript(WsScript().data(QStringLiteral("x")).hold().done());
    await(controller->submit(QStringLiteral(" 1234567890 ")));
    ASSERT_TRUE(chatRequestArrived());
    EXPECT_EQ(wsRequests().first().json["input"], "1234567890");
    EXPECT_TRUE(chats->loading());
    // The held stream keeps loading true, so this question is refused and adds no record. The
    // count after the answer ends shows that it was not queued for later either.
    await(controller->submit(QStringLiteral("again")));
    EXPECT_EQ(chats->list().size(), 1);
    server.resumeWebSockets();
    ASSERT_TRUE(answerEnded());
    EXPECT_EQ(wsRequests().size(), 1);
}

TEST_F(ChatSheetTest, CitedAnswersComeByRestAndThePlainStreamServesWithoutV2)
{
    Controller* controller = openController();
    setCitation(true);
    ask(controller, QStringLiteral("What changed?"));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")), 1);
    // The cited answer must come by the POST alone, without a socket being opened beside it.
    EXPECT_TRUE(wsRequests().isEmpty());
    const Json body = server.last(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")).json;
    EXPECT_EQ(body["preference"], Json::parse(R"({"nid":100,"citation":true})"));
    EXPECT_EQ(body["input"], "What changed?");
    ASSERT_TRUE(boxed(nowMs));
    EXPECT_EQ(boxed(nowMs)->output->answer, QStringLiteral("Stand-in answer from the server."));
    EXPECT_EQ(CRX::citations(*boxed(nowMs)).size(), 1);

    // With citations off the question goes back to the socket, and use_stream_v2 false then
    // selects the plain stream.
    setCitation(false);
    configure({ { "use_stream_v2", false } });
    int paced = 0;
    // Counts how often a pacing interval is asked for; a count of zero shows that the paced stream
    // was not the one used.
    WsChatApis::instance().setPaceInterval([&paced](std::chrono::microseconds) {
        ++paced;
        return 0;
    });
    nowMs += 1000;
    ask(controller, QStringLiteral("And then?"));
    EXPECT_EQ(wsRequests().size(), 1);
    EXPECT_EQ(paced, 0) << "the plain stream does not pace";
    EXPECT_EQ(boxed(nowMs)->output->answer, QStringLiteral("A stand-in answer about this notebook."));
}

TEST_F(ChatSheetTest, StreamOutcomes)
{
    const QString tmpError = wTr(Msg::messageTmpError);
    struct Case {
        const char* name;
        Json config;
        WsScript script;
        // Runs once the first piece (or the request) arrived.
        std::function<void(Controller*)> then;
        std::optional<QString> answer;
        std::optional<QString> error;
        std::optional<QString> wsStatus;
    };
    // The client paces a piece out on screen in real time: wait until all of it is shown, so what
    // the case does next does not depend on the machine's speed.
    const auto waitText = [this](const QString& text) {
        ASSERT_TRUE(waitUntil([&] {
            const ChatRecordModel record = newest();
            return CRX::isWsCreating(record) && record.ws_output == text;
        }));
    };
    // Requests of all cases pile up in one log, so the silent case waits for the log to grow past
    // this mark and not for a fixed count. It is declared ahead of the table because the lambdas
    // there capture it by reference.
    qsizetype sentBefore = 0;
    const Case cases[] {
        { "a stall after text keeps the text", { { "stop_delay", 200 } },
            WsScript().data(QStringLiteral("Partial")).silence(),
            [&](Controller*) {
                waitText(QStringLiteral("Partial"));
                // Tests the edge of stop_delay 200: after 199 ms of quiet the answer is still
                // loading, and one more millisecond ends it. The text so far is then kept as a
                // normal answer without an error.
                WUiClock::instance().advance(199);
                EXPECT_TRUE(chats->loading());
                WUiClock::instance().advance(1);
            },
            QStringLiteral("Partial"), std::nullopt, std::nullopt },
        { "silence before text fails", { { "ws_timeout", 300 } }, WsScript().silence(),
            [&](Controller*) {
                // Once the question is on the wire, two silent watchdog periods close the socket.
                ASSERT_TRUE(waitUntil([&] { return wsRequests().size() > sentBefore; }));
                WUiClock::instance().advance(300);
                EXPECT_TRUE(chats->loading());
                WUiClock::instance().advance(300);
            },
            std::nullopt, tmpError, std::nullopt },
        { "an error frame shows its message", Json::object(), WsScript().error(-5, QStringLiteral("quota")), nullptr,
            std::nullopt, QStringLiteral("quota"), QStringLiteral("error") },
        { "a stop after text keeps it", Json::object(), WsScript().data(QStringLiteral("Some")).hold().done(),
            [&](Controller* c) {
                waitText(QStringLiteral("Some"));
                // A stop after some text has arrived counts as a finished answer: "Some" is stored
                // as the output, with no error and no ws_status.
                c->stop();
            },
            QStringLiteral("Some"), std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.config);
        chatScript(c.script);
        nowMs += 1000;
        Controller* controller = openController();
        sentBefore = wsRequests().size();
        await(controller->submit(QStringLiteral("Question")));
        // The error frame case has no step here, since the server ends that answer by itself.
        if (c.then)
            c.then(controller);
        ASSERT_TRUE(answerEnded());
        const std::optional<ChatRecordModel> stored = boxed(nowMs);
        ASSERT_TRUE(stored);
        // A record without an output and one whose output has no answer both compare as nullopt,
        // so failed cases can simply expect no answer.
        EXPECT_EQ(stored->output ? stored->output->answer : std::nullopt, c.answer);
        EXPECT_EQ(stored->error_message, c.error);
        // The two failures differ here: an error frame leaves ws_status as "error", while the
        // timeout leaves it unset.
        EXPECT_EQ(stored->ws_status, c.wsStatus);
        EXPECT_EQ(newest(), *stored);
    }
}

TEST_F(ChatSheetTest, RestFailureOrStopLeavesAFailedRecord)
{
    Controller* controller = openController();
    setCitation(true);
    // times(1) limits this reply to the first question, so the second can be scripted differently.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_chat"), Scripted::apiError(-3, "busy").times(1));
    ask(controller, QStringLiteral("first"));
    EXPECT_EQ(boxed(nowMs)->error_message, QStringLiteral("busy"));
    EXPECT_FALSE(boxed(nowMs)->output);

    nowMs += 1000;
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_chat"), Scripted::delay(5000).times(1));
    // Started but not awaited, so that stop can come while the POST is still open.
    auto asking = testsupport::watch(controller->submit(QStringLiteral("second")));
    // The count includes the first question's POST, so 2 means that the second has reached the
    // server.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")) == 2; }));
    controller->stop();
    // Loading has to drop as soon as stop returns, before the submit itself has settled.
    EXPECT_FALSE(chats->loading());
    ASSERT_TRUE(settled(asking));
    EXPECT_EQ(boxed(nowMs)->error_message, QStringLiteral("cancelled"));
}

TEST_F(ChatSheetTest, StopControlShowsOnlyWhenTextTakesLongerThanASecond)
{
    Controller* controller = openController();
    QSignalSpy shown(controller, &Controller::showStopChanged);
    // The hold stands before the text, so nothing arrives while the clock runs up to one second.
    chatScript(WsScript().hold().data(QStringLiteral("late")).done());
    await(controller->submit(QStringLiteral("slow")));
    // Checks both sides of the limit: hidden at 999 ms, shown at 1000 ms.
    WUiClock::instance().advance(999);
    EXPECT_FALSE(controller->showStop());
    WUiClock::instance().advance(1);
    EXPECT_TRUE(controller->showStop());
    ASSERT_TRUE(chatRequestArrived());
    server.resumeWebSockets();
    ASSERT_TRUE(answerEnded());
    EXPECT_FALSE(controller->showStop()) << "done clears the timer and hides it";

    nowMs += 1000;
    shown.clear();
    chatScript(WsScript().data(QStringLiteral("quick")).hold().done());
    await(controller->submit(QStringLiteral("fast")));
    // The clock may move only after the first text has arrived; earlier, the control would rightly
    // appear once a second had passed.
    ASSERT_TRUE(waitUntil([&] { return CRX::isWsCreating(newest()); }));
    WUiClock::instance().advance(1500);
    EXPECT_FALSE(controller->showStop());
    // The flag alone would miss a control that was shown and hidden again, so the signal count
    // must be zero too. It was cleared above because the first question had raised it.
    EXPECT_EQ(shown.count(), 0);
    server.resumeWebSockets();
    ASSERT_TRUE(answerEnded());
}

TEST_F(ChatSheetTest, ClosingMidStreamLeavesTheWholeAnswerInTheBox)
{
    chatScript(WsScript()
                   .data(QStringLiteral("Hello "))
                   .hold()
                   .data(QStringLiteral("world"))
                   .done({ { "id", 9 }, { "nid", 100 }, { "input", "Greet" },
                       { "output", { { "answer", "Hello world" } } } }));
    Controller* controller = openController();
    await(controller->submit(QStringLiteral("Greet")));
    ASSERT_TRUE(waitUntil([&] { return CRX::isWsCreating(newest()); }));
    // Destroys the controller while the stream is held after "Hello ". The rest of the answer
    // therefore has to be received and stored without it.
    controllers.clear();
    drain();
    server.resumeWebSockets();
    ASSERT_TRUE(answerEnded());
    const std::optional<ChatRecordModel> stored = boxed(nowMs);
    ASSERT_TRUE(stored);
    // The id comes only with the server's closing record, so this shows that the final record was
    // stored and not just the joined pieces.
    EXPECT_EQ(stored->id, 9);
    EXPECT_EQ(stored->output->answer, QStringLiteral("Hello world"));
    EXPECT_FALSE(stored->ws_status);
}

TEST_F(ChatSheetTest, ReopeningRepairsAnAnswerLeftStreamingButNotOneLeftLoading)
{
    // Imitates a record cut off in mid-stream: it has text in ws_output but no output yet.
    ChatRecordModel creating = answered(50, "streaming", "");
    creating.output.reset();
    creating.ws = true;
    creating.ws_status = QStringLiteral("creating");
    creating.ws_output = QStringLiteral("Half an answer");
    seed({ answered(10, "old", "done"), creating });
    openController();
    // Opening moves the streamed text into the output and clears ws and ws_status, both in the
    // list and, as checked below, in the box.
    EXPECT_EQ(newest().output->answer, QStringLiteral("Half an answer"));
    EXPECT_FALSE(newest().ws);
    EXPECT_FALSE(newest().ws_status);
    EXPECT_EQ(boxed(50)->output->answer, QStringLiteral("Half an answer"));

    // A record still "loading" has no text to keep, so opening must leave every field as it was.
    // Key 60 makes it the newest one.
    ChatRecordModel loading = creating;
    loading.key = 60;
    loading.ws_status = QStringLiteral("loading");
    loading.ws_output.reset();
    seed({ loading });
    controllers.clear();
    openController();
    EXPECT_EQ(newest(), loading);
}

TEST_F(ChatSheetTest, OpeningSendsTheInitialMessageOnceAndSetsSpeechOnce)
{
    // openController awaits open, and submitWhenInit makes opening send the message, so the test
    // calls no submit itself.
    openController({ .initialMessage = QStringLiteral("Hi there"), .submitWhenInit = true });
    ASSERT_TRUE(answerEnded());
    drain();
    ASSERT_EQ(wsRequests().size(), 1);
    EXPECT_EQ(wsRequests().first().json["input"], "Hi there");
    EXPECT_EQ(engine->calls.count(QStringLiteral("getLanguages")), 1);

    // Without submitWhenInit the message must not be sent. The drain gives a wrongly queued send
    // the chance to show up before the count is checked.
    openController({ .initialMessage = QStringLiteral("Only typed") });
    drain();
    EXPECT_EQ(wsRequests().size(), 1);
}

TEST_F(ChatSheetTest, TheThirdFinishedAnswerOpensTheReviewDialogAfterTwoSeconds)
{
    // Two earlier finished answers are counted by hand, so the one asked below raises the count
    // from 2 to 3.
    await(WStorageUtils::increaseProcessCount());
    await(WStorageUtils::increaseProcessCount());
    Controller* controller = openController();
    ask(controller, QStringLiteral("third"));
    EXPECT_EQ(WStorageUtils::processCount(), 3);
    // The delay is two seconds: nothing at 1999 ms, and the review opens on the next millisecond.
    WUiClock::instance().advance(1999);
    EXPECT_EQ(review->shown, 0);
    WUiClock::instance().advance(1);
    EXPECT_EQ(review->shown, 1);
}

TEST_F(ChatSheetTest, AFailedPendingInsertStartsNoStreamAndFreesTheNextQuestion)
{
    // A box that refuses the first pending record it is given.
    auto refusals = std::make_shared<int>(1);
    ChatStore failing(
        QStringLiteral("chat_100"),
        [refusals](const ChatRecordModel& record) {
            // Records that are not "loading" never reach the decrement. The first pending record
            // sees 1 > 0 and throws, leaving 0; the next one sees 0 > 0, which is false, and is
            // written.
            if (record.ws_status == QLatin1String("loading") && (*refusals)-- > 0)
                throw WException(QStringLiteral("error"), QStringLiteral("disk full"));
            return record.toJson();
        },
        [](const Json& json) { return ChatRecordModel::fromJson(json); }, &ChatProvider::getKey);
    Controller* controller = openController({}, openNotebook(), failing);
    await(controller->submit(QStringLiteral("lost")));
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->kind, WOverlayRequest::Kind::error);
    EXPECT_EQ(overlay()->text, QStringLiteral("disk full"));
    // The failed insert must lower the loading flag itself, since no stream was started that could
    // do so on closing. Otherwise the question below would be refused.
    EXPECT_FALSE(chats->loading());
    EXPECT_FALSE(controller->showStop());
    WUiClock::instance().advance(2000);
    EXPECT_FALSE(controller->showStop()) << "no stop-control timer left running";
    EXPECT_TRUE(wsRequests().isEmpty());

    nowMs += 1000;
    // Goes through the same controller and store, to show that the failure left nothing behind
    // that blocks the next question.
    ask(controller, QStringLiteral("kept"));
    EXPECT_EQ(boxed(nowMs)->output->answer, QStringLiteral("A stand-in answer about this notebook."));
}

// The plain stream may close twice; a second close that arrives while the next question's answer
// streams leaves that answer loading (the next question stays refused until it ends).
TEST_F(ChatSheetTest, ALateSecondCloseOfAnEndedAnswerLeavesTheNextOneLoading)
{
    ChatRecordModel first;
    first.key = nowMs;
    first.nid = 100;
    first.ws = true;
    first.ws_status = QStringLiteral("loading");
    const auto exchange = std::make_shared<ChatExchange>(
        first, ChatProvider::getStoreByNotebook(notebook(100)), chats.get(), nullptr);
    // The flag is set by hand because the exchange is driven directly here, without a submit.
    chats->setLoading(true);
    exchange->onClose();
    EXPECT_FALSE(chats->loading());

    // Plays the next question's answer, which uses the same provider flag. The first exchange has
    // already ended, so neither its second close nor its late error may lower the flag.
    chats->setLoading(true);
    exchange->onClose();
    exchange->onError(WException(QStringLiteral("error"), QStringLiteral("late")));
    EXPECT_TRUE(chats->loading());
    // No answer is really running that would lower the flag, so the test does it before teardown.
    chats->setLoading(false);
}

TEST_F(ChatSheetTest, FailingStreamsNeverLogTheSocketAddressOrLogin)
{
    Controller* controller = openController();
    // Declared outside the block so that the text outlives the captures, which must end before the
    // checks below print anything.
    QString logged;
    {
        testsupport::StderrCapture errors;
        testsupport::StdoutCapture output;
        // Two ways of failing are covered: a connection dropped after some text, and an error
        // frame from the server.
        chatScript(WsScript().data(QStringLiteral("ab")).drop());
        ask(controller, QStringLiteral("dropped"));
        nowMs += 1000;
        chatScript(WsScript().error(-5, QStringLiteral("quota")));
        ask(controller, QStringLiteral("refused"));
        logged = errors.text() + output.text();
    }
    // Shows that the stream really failed, so the checks on the log below are not passing just
    // because nothing went wrong.
    EXPECT_EQ(boxed(nowMs)->error_message, QStringLiteral("quota"));
    EXPECT_FALSE(logged.contains(QStringLiteral("login_id"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("user-login-12345678"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("/ws/zub_chat"))) << logged.toStdString();
}
