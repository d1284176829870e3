/*
 * Puts questions to RagController against a scripted WebSocket server whose answers ask for tool
 * calls, and checks what is stored, shown and sent back. A "tools" frame turns the record it
 * answers into a tool-call record, the calls run, their results become the input of a new record,
 * and a follow-up request takes the final answer or another round. Other tests cover an empty call
 * list, refused frames, the limit on rounds and a workspace switch in the middle.
 */
#include "rag_fixture.h"

#include "support/stderr_capture.h"

using namespace ragtest;
using testsupport::HostileHttp;

namespace {

// Gives the compact JSON text of the calls. The same text is sent in the frame and compared with
// the stored output, so that check is exact, down to key order and spacing.
QString ragCallsText(const Json& calls)
{
    return QString::fromStdString(calls.dump());
}

// A "tools" frame, then the "done" the server sends after it.
WsScript ragToolsFrame(const QString& text)
{
    return WsScript().tools(text).done({ { "tool_calls", true } });
}

class RagToolsTest : public RagFixture {
protected:
    void SetUp() override
    {
        RagFixture::SetUp();
        skills->setEnabled(QStringLiteral("weather"), true);
        // The reply repeats the requested path, so a result holding "echo /ping" proves that the
        // call reached this server.
        echo.respond = [](const HostileHttp::Request& request) {
            return HostileHttp::response(200, "OK", "echo " + request.path);
        };
    }

    // The inputs the current record showed, in order, without repeats.
    void followInputs(const std::shared_ptr<RagController>& controller)
    {
        // The capture holds a raw pointer: a shared one stored in the controller's own connection
        // would keep the controller alive for good. The connection ends with its sender, so c is
        // valid whenever the lambda runs.
        QObject::connect(controller.get(), &RagController::redrawRequested, [this, c = controller.get()] {
            const QString input = c->currentRecord()->input.value_or(QString());
            // A record of type 2 is the one that collects results. A missing input counts as an
            // empty text, and isEmpty lets that first empty value in; a redraw that repeats the
            // last value adds nothing.
            if (c->currentRecord()->type == 2 && (inputs.isEmpty() || inputs.last() != input))
                inputs.append(input);
        });
    }

    HostileHttp echo;
    QStringList inputs;
};

} // namespace

// An http call and a skill call: the asking record becomes a tool-call record, the results record
// fills call by call, and the follow-up carries the results and takes the answer.
TEST_F(RagToolsTest, CallsRunOneByOneAndTheFollowUpTakesTheAnswer)
{
    const Json calls = Json::array({
        { { "id", "c1" }, { "name", "http" }, { "args", { { "method", "GET" }, { "url", echo.url("/ping").toStdString() } } } },
        { { "id", "c2" }, { "name", "skill" }, { "args", { { "skill_name", "weather" } } } },
    });
    // The queued scripts answer requests in order: the first request gets the calls, the follow-up
    // gets the answer. The second script streams "Sunny." but ends with another output, and the
    // stored row is expected to hold the latter.
    queueRag(ragToolsFrame(ragCallsText(calls)));
    queueRag(WsScript().data(QStringLiteral("Sunny.")).done({ { "output", "It is sunny." } }));
    auto controller = makeController();
    followInputs(controller);
    QString logged;
    {
        testsupport::StderrCapture errors;
        testsupport::StdoutCapture output;
        ask(controller, QStringLiteral("Weather?"));
        // The second request is awaited first, so idleness is checked after the follow-up has gone
        // out and not in the gap before it.
        ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 2; }));
        ASSERT_TRUE(idle(controller));
        logged = errors.text() + output.text();
    }
    // Neither the socket's address nor a call's arguments or results reach the log.
    for (const QString& secret : { QStringLiteral("ws://"), QStringLiteral("127.0.0.1"), QStringLiteral("/ping"),
             QStringLiteral("skill_name"), QStringLiteral("Sunny") })
        EXPECT_FALSE(logged.contains(secret)) << secret.toStdString() << " in " << logged.toStdString();

    const QList<RagChatRecordModel> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].type, 1);
    EXPECT_EQ(stored[0].stat, 2);
    EXPECT_EQ(stored[0].input, QStringLiteral("Weather?"));
    EXPECT_EQ(stored[0].output, ragCallsText(calls));
    EXPECT_EQ(stored[1].type, 2);
    EXPECT_EQ(stored[1].stat, 2);
    EXPECT_EQ(stored[1].output, QStringLiteral("It is sunny."));
    EXPECT_EQ(stored[1].workspace_id, stored[0].workspace_id);

    const Json results = Json::parse(stored[1].input->toStdString());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["id"], "c1");
    EXPECT_EQ(results[0]["name"], "http");
    EXPECT_TRUE(QString::fromStdString(results[0]["result"]).contains(QStringLiteral("echo /ping")));
    EXPECT_EQ(results[1]["id"], "c2");
    EXPECT_EQ(results[1]["name"], "skill");
    EXPECT_FALSE(QString::fromStdString(results[1]["result"]).startsWith(QStringLiteral("Error")));
    ASSERT_EQ(echo.requests.size(), 1);

    // First one result, then both.
    ASSERT_EQ(inputs.size(), 3);
    // The follower saw the empty record, then [c1], then [c1, c2], so a result shows as soon as
    // its call ends.
    EXPECT_EQ(inputs[0], QString());
    EXPECT_EQ(Json::parse(inputs[1].toStdString()), Json::array({ results[0] }));
    EXPECT_EQ(Json::parse(inputs[2].toStdString()), results);

    // Frames count from 1, so this is the follow-up. It carries the results as text, exactly as
    // the row holds them.
    const Json followUp = frame(2);
    EXPECT_EQ(followUp["input"], stored[1].input->toStdString());
    EXPECT_EQ(followUp["is_tool_calls"], true);
    EXPECT_TRUE(followUp["recipe_id"].is_null());
    EXPECT_EQ(followUp["tools"].size(), 2u);
    // Newest first: the results record, then the question.
    ASSERT_EQ(controller->records().size(), 2);
    EXPECT_EQ(controller->records()[0]->type, 2);
    EXPECT_EQ(controller->records()[1]->type, 1);
}

// Three requests leave three rows. The question becomes type 1 on the first frame; its results
// record starts as type 2 and turns to 3 when the second frame answers it; the record opened after
// that takes "Done." and stays type 2.
TEST_F(RagToolsTest, ASecondToolsFrameMakesTheResultsRecordTypeThreeAndOpensAnother)
{
    queueRag(ragToolsFrame(R"([{"id":"a","name":"x"}])"));
    queueRag(ragToolsFrame(R"([{"id":"b","name":"http","arguments":"{\"method\":\"GET\"}"}])"));
    queueRag(WsScript().data(QStringLiteral("Done.")).done());
    auto controller = makeController();
    ask(controller, QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 3; }));
    ASSERT_TRUE(idle(controller));
    const QList<RagChatRecordModel> stored = rows();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].type, 1);
    EXPECT_EQ(stored[1].type, 3);
    EXPECT_EQ(stored[2].type, 2);
    EXPECT_EQ(stored[2].output, QStringLiteral("Done."));
    // An unknown tool answers with the registry's message; arguments given as JSON text run as
    // an empty map.
    EXPECT_EQ(Json::parse(stored[1].input->toStdString()),
        Json::parse(R"([{"id":"a","name":"x","result":"Tool not found: x"}])"));
    // The argument text names GET, yet the tool reports the method as missing. Parsed values are
    // compared, so key order and spacing do not matter here.
    EXPECT_EQ(Json::parse(stored[2].input->toStdString()),
        Json::parse(R"([{"id":"b","name":"http","result":"Error: Missing 'method' argument"}])"));
    EXPECT_EQ(frame(3)["input"], stored[2].input->toStdString());
}

TEST_F(RagToolsTest, WithoutARegistryEveryCallReportsIt)
{
    // A null registry comes back as the call's result text, not as an exception.
    EXPECT_EQ(await(RagController::executeToolCall(nullptr, Json { { "name", "http" } })),
        QStringLiteral("Error: tool registry not initialized"));
}

// "[]": the question is answered as a tool call, nothing more is sent and the empty field's toast
// shows.
TEST_F(RagToolsTest, AnEmptyCallListEndsTheRoundTrip)
{
    queueRag(ragToolsFrame(QStringLiteral("[]")));
    auto controller = makeController();
    ask(controller, QStringLiteral("Nothing to run"));
    ASSERT_TRUE(idle(controller));
    drain();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].type, 1);
    EXPECT_EQ(rows()[0].stat, 2);
    EXPECT_EQ(rows()[0].output, QStringLiteral("[]"));
    EXPECT_EQ(ragRequests().size(), 1);
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->text, tr(Msg::sheetChatPleaseEnterAPrompt));
    EXPECT_FALSE(controller->busy());
}

// Frames the app does not run: the record they answered fails, nothing is sent, busy clears.
TEST_F(RagToolsTest, AToolsFrameThatIsNotRunFailsTheExchange)
{
    // The name x belongs to no tool, so if these calls did run they would give "Tool not found: x"
    // results and a follow-up, not a failed record.
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i)
        seventeen.push_back({ { "id", i }, { "name", "x" } });
    // The last case is one space-filled array: 1,048,576 spaces and two brackets, 1,048,578
    // characters. It parses as an empty list, which would end the exchange well, so it can fail
    // through its size alone.
    const std::pair<const char*, QString> cases[] = {
        { "not JSON", QStringLiteral("run the weather tool") },
        { "not a list", QStringLiteral(R"({"name":"http"})") },
        { "no name", QStringLiteral(R"([{"id":"a"}])") },
        { "name not text", QStringLiteral(R"([{"id":"a","name":5}])") },
        { "not an object", QStringLiteral(R"(["http"])") },
        { "17 calls", ragCallsText(seventeen) },
        { "over 1 MiB", QStringLiteral("[") + QString(1024 * 1024, QLatin1Char(' ')) + QStringLiteral("]") },
    };
    // One controller serves all the cases, which also proves that a refused frame leaves it ready
    // for the next question.
    auto controller = makeController();
    int sent = 0;
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ragScript(ragToolsFrame(text));
        ask(controller, QString::fromLatin1(name));
        ++sent;
        const Record record = controller->currentRecord();
        ASSERT_TRUE(idle(controller));
        drain();
        EXPECT_EQ(ragRequests().size(), sent);
        EXPECT_EQ(row(*record->id)->stat, 1);
        EXPECT_EQ(row(*record->id)->message, tr(Msg::messageTmpError));
        EXPECT_FALSE(controller->busy());
    }
    EXPECT_EQ(rows().size(), sent);
}

// Eight round trips for one question run; a ninth "tools" frame fails the record it answered.
TEST_F(RagToolsTest, ANinthRoundIsRefused)
{
    // i runs from 0 to 8, giving ids r0 to r8. The question gets r0 and the eight follow-ups get
    // r1 to r8, so r8 is the ninth frame.
    for (int i = 0; i < 9; ++i)
        queueRag(ragToolsFrame(QStringLiteral(R"([{"id":"r%1","name":"x"}])").arg(i)));
    auto controller = makeController();
    ask(controller, QStringLiteral("Loop"));
    // Nine requests are reached before the ninth frame has been handled, so the wait also asks for
    // the controller to be free again.
    ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 9 && !controller->busy(); }));
    ASSERT_TRUE(idle(controller));
    drain();
    EXPECT_EQ(ragRequests().size(), 9);
    const QList<RagChatRecordModel> stored = rows();
    ASSERT_EQ(stored.size(), 9);
    EXPECT_EQ(stored[0].type, 1);
    // Rows 1 to 7 were each answered by a frame that ran. Row 8 got the refused one, so it stays
    // type 2 and fails.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(stored[i].type, 3) << i;
    EXPECT_EQ(stored[8].type, 2);
    EXPECT_EQ(stored[8].stat, 1);
    EXPECT_EQ(stored[8].message, tr(Msg::messageTmpError));
}

// Switching workspace while the asking request streams: the round trip stays in the thread that
// asked, and its records are not shown in the other one.
TEST_F(RagToolsTest, ResultsStayInTheAskingWorkspace)
{
    const qint64 other = seedWorkspace(QStringLiteral("Other"));
    // The script stops after "Checking" until resumeWebSockets, which leaves the request open
    // while the workspace is switched.
    queueRag(WsScript().data(QStringLiteral("Checking")).hold().tools(QStringLiteral(R"([{"id":"a","name":"x"}])")));
    queueRag(WsScript().data(QStringLiteral("Answer.")).done());
    RagController::Options options;
    options.workspaceSheet = [other](std::optional<RagWorkspaceModel>) -> QCoro::Task<std::optional<RagWorkspaceModel>> {
        RagWorkspaceModel chosen;
        chosen.id = other;
        co_return chosen;
    };
    auto controller = makeController(std::move(options));
    ask(controller, QStringLiteral("Asked here"));
    const qint64 asked = controller->currentWorkspace()->id.value();
    ASSERT_TRUE(waitUntil([&] { return controller->currentRecord()->output == QStringLiteral("Checking"); }));
    await(controller->handleTapHistory());
    EXPECT_EQ(controller->currentWorkspace()->id, other);
    server.resumeWebSockets();
    ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 2; }));
    ASSERT_TRUE(idle(controller));
    const QList<RagChatRecordModel> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].workspace_id, asked);
    EXPECT_EQ(stored[1].workspace_id, asked);
    EXPECT_EQ(stored[1].output, QStringLiteral("Answer."));
    // The other thread has no records of its own, so an entry here would have come from the round
    // trip.
    EXPECT_TRUE(controller->records().isEmpty());
}
