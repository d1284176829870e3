#include "stand_in_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <memory>

using namespace testserver;

namespace {

// A websocket client that sends one request when it opens and records what comes back.
struct WsClient {
    // The handlers are connected before open(), so no signal can be missed. The request is
    // captured by value because the connected signal fires later, when the constructor's argument
    // may be gone.
    explicit WsClient(const QUrl& url, const QByteArray& request = R"({"nid":3,"input":"hi"})")
    {
        QObject::connect(
            &socket, &QWebSocket::connected, [this, request] { socket.sendTextMessage(QString::fromUtf8(request)); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& m) {
            messages << m;
            // Parsing with exceptions off turns a message that isn't JSON into a discarded value
            // instead of throwing inside the handler. It is still appended, so frames and messages
            // keep matching indexes.
            frames.push_back(Json::parse(m.toStdString(), nullptr, false));
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        // The name error is both a getter and a signal, so qOverload picks the one that takes a
        // SocketError.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
            [this](QAbstractSocket::SocketError e) { errors << e; });
        socket.open(url);
    }

    QWebSocket socket;
    QStringList messages;
    std::vector<Json> frames;
    QList<QAbstractSocket::SocketError> errors;
    bool closed = false;
};

class ServerWsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // The endpoint may carry its query string, as in "/zub_chat?login_id=zub.me", and is appended
    // unchanged.
    QUrl ws(const QString& endpoint) const { return QUrl(server.wsBaseUrl() + endpoint); }

    StandInServer server;
};

TEST_F(ServerWsTest, SharesThePortWithRestAndLogsTheExchange)
{
    EXPECT_EQ(server.wsBaseUrl(), QString("ws://127.0.0.1:%1/ws").arg(server.port()));
    // The login_id in the URL has to resolve to this user; the final frame is expected to carry
    // its id, 9, as uid.
    server.addUser({ { "login_id", "zub.me" }, { "id", 9 } });
    WsClient client(ws("/zub_chat?login_id=zub.me&_l=en-US"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return client.closed; }));

    // At least one data frame and the closing "done" frame are needed. The assertion also protects
    // the back() call below from an empty vector.
    ASSERT_GE(client.frames.size(), 2u);
    QString text;
    // Writing the bound as i + 1 < size leaves out the last frame without subtracting from an
    // unsigned size. With three frames it visits 0 and 1.
    for (size_t i = 0; i + 1 < client.frames.size(); ++i) {
        ASSERT_EQ(client.frames[i]["status"], 0);
        ASSERT_EQ(client.frames[i]["data"]["type"], "data");
        text += QString::fromStdString(client.frames[i]["data"]["data"]);
    }
    EXPECT_FALSE(text.isEmpty());
    const Json done = client.frames.back()["data"];
    EXPECT_EQ(done["type"], "done");
    EXPECT_EQ(done["data"]["nid"], 3);
    EXPECT_EQ(done["data"]["uid"], 9);
    EXPECT_TRUE(done["data"]["id"].is_number_integer());
    EXPECT_EQ(server.records("zub_chat").size(), 1u);

    // Websocket exchanges are logged under the method "WS" and with the "/ws" prefix. The entry
    // joins the handshake's query and headers with the message sent later as its JSON.
    const LoggedRequest logged = server.last("/ws/zub_chat", "WS");
    EXPECT_EQ(logged.queryValue("login_id"), "zub.me");
    EXPECT_EQ(logged.queryValue("_l"), "en-US");
    EXPECT_EQ(logged.json, Json({ { "nid", 3 }, { "input", "hi" } }));
    EXPECT_FALSE(logged.header("sec-websocket-key").isEmpty());
}

TEST_F(ServerWsTest, ScriptedFramesArriveInOrderThenTheServerCloses)
{
    // Seven steps lead to six messages, since the pause sends nothing. The error frame does not
    // end the exchange, and raw text goes out without the status, msg and data envelope.
    server.setWsScript("/ws/zub_rag",
        WsScript()
            .data("Hel")
            .tools("search")
            .error(-5, "quota")
            .raw("not json")
            .pause(20)
            .done({ { "k", 1 } })
            .closeFrame());
    WsClient client(ws("/zub_rag?login_id=&_l=ja-JP"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return client.closed; }));
    // The raw text is compared, not parsed JSON, so key order, spacing and the null data of the
    // error and close frames are fixed too.
    EXPECT_EQ(client.messages,
        QStringList({ R"({"status":0,"msg":"","data":{"type":"data","data":"Hel"}})",
            R"({"status":0,"msg":"","data":{"type":"tools","data":"search"}})",
            R"({"status":-5,"msg":"quota","data":null})", "not json",
            R"({"status":0,"msg":"","data":{"type":"done","data":{"k":1}}})",
            R"({"status":0,"msg":"","data":{"type":"close","data":null}})" }));
    // The "close" message is an ordinary text frame. The websocket's own closing handshake is
    // separate and must carry the normal code.
    EXPECT_EQ(client.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
}

TEST_F(ServerWsTest, SilenceLeavesTheSocketOpenUntilTheClientCloses)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("x").silence());
    WsClient client(ws("/zub_summary?login_id=a"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return client.messages.size() == 1; }));
    // A ping answered after the silence began shows the server is still there and kept the socket.
    bool answered = false;
    QObject::connect(&client.socket, &QWebSocket::pong, [&] { answered = true; });
    client.socket.ping();
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    EXPECT_FALSE(client.closed);
    EXPECT_EQ(server.openWebSockets(), 1);
    client.socket.close();
    // Closing from the client side must also release the connection on the server, which is what
    // brings its count back to 0.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.openWebSockets() == 0; }));
}

TEST_F(ServerWsTest, EarlyCloseAndDropEndTheExchange)
{
    // The step after disconnect() must not run, so the client ends up with one message, "a".
    server.setWsScript("/ws/zub_translate", WsScript().data("a").disconnect().data("never"));
    WsClient closedEarly(ws("/zub_translate"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return closedEarly.closed; }));
    EXPECT_EQ(closedEarly.messages.size(), 1);

    // Setting a script again for the same path replaces the earlier one for the next connection.
    server.setWsScript("/ws/zub_translate", WsScript().drop());
    WsClient dropped(ws("/zub_translate"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dropped.closed; }));
    EXPECT_TRUE(dropped.messages.isEmpty());
    EXPECT_FALSE(dropped.errors.isEmpty()); // no close frame: the client sees a socket error
}

TEST_F(ServerWsTest, UnknownEndpointIsClosedAndResetClosesOpenSockets)
{
    WsClient unknown(ws("/zub_nothing"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unknown.closed; }));
    EXPECT_TRUE(unknown.messages.isEmpty());

    server.setWsScript("/ws/zub_chat", WsScript().silence());
    WsClient open(ws("/zub_chat"));
    // Waiting for both the open socket and the logged request makes sure reset() meets a
    // connection that is already established and silent, not one still being set up.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return server.openWebSockets() == 1 && server.count("/ws/zub_chat") == 1; }));
    server.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return open.closed; }));
}

} // namespace

namespace {

TEST_F(ServerWsTest, QueuedScriptsRunOncePerRequestBeforeTheSetOne)
{
    // The set script is registered first and still runs last. Three connections get "[]", "second"
    // and then "set": each queued script is used up by one request, in order, and the set one
    // answers once the queue is empty.
    server.setWsScript("/ws/zub_rag", WsScript().data("set"));
    server.queueWsScript("/ws/zub_rag", WsScript().tools("[]"));
    server.queueWsScript("/ws/zub_rag", WsScript().data("second"));
    const QStringList expected = { R"({"status":0,"msg":"","data":{"type":"tools","data":"[]"}})",
        R"({"status":0,"msg":"","data":{"type":"data","data":"second"}})",
        R"({"status":0,"msg":"","data":{"type":"data","data":"set"}})" };
    for (const QString& message : expected) {
        WsClient client(ws("/zub_rag"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return client.closed; }));
        EXPECT_EQ(client.messages, QStringList { message });
    }
}

// The default assistant answer names the user's notebooks created inside the window; with the
// skill tool offered it first asks for the first skill.
TEST_F(ServerWsTest, DefaultAssistantNamesNotebooksInTheWindowOrLoadsTheFirstSkill)
{
    server.addUser({ { "login_id", "zub.me" }, { "id", 9 } });
    // The three notebooks differ in one respect each: the first is created before the window, the
    // second inside it, and the third inside it but owned by uid 8.
    server.addRecord("zub_notebook",
        { { "id", 1 }, { "uid", 9 }, { "title", "Early" }, { "created_time", "2026-03-01T10:00:00.000Z" } });
    server.addRecord("zub_notebook",
        { { "id", 2 }, { "uid", 9 }, { "title", "Inside" }, { "created_time", "2026-03-09T10:00:00.000Z" } });
    server.addRecord("zub_notebook",
        { { "id", 3 }, { "uid", 8 }, { "title", "Other user" }, { "created_time", "2026-03-09T10:00:00.000Z" } });
    // Joins the text of the "data" frames and skips other types such as "tools" and "done", so the
    // answer reads the same however it is split.
    const auto answerOf = [](const WsClient& client) {
        QString text;
        for (const Json& frame : client.frames) {
            if (frame["data"]["type"] == "data")
                text += QString::fromStdString(frame["data"]["data"].get<std::string>());
        }
        return text;
    };
    const QDateTime from = QDateTime::fromString("2026-03-05T00:00:00Z", Qt::ISODate);
    // The window starts on 5 March, which drops "Early" from 1 March. An end_at of 0 means no
    // upper limit here, as "Inside" from 9 March is still listed.
    const Json window = { { "created_at", from.toMSecsSinceEpoch() }, { "end_at", 0 }, { "tools", nullptr } };
    WsClient inside(ws("/zub_rag?login_id=zub.me"), QByteArray::fromStdString(window.dump()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return inside.closed; }));
    EXPECT_EQ(answerOf(inside), "Across your notebooks: Inside.");
    // The final frame repeats the whole answer as "output", and it must equal the streamed text.
    EXPECT_EQ(inside.frames.back()["data"]["data"]["output"], "Across your notebooks: Inside.");

    const Json skills = { { "tools",
        Json::array({ { { "type", "function" },
            { "function",
                { { "name", "skill" },
                    { "parameters", { { "properties", { { "skill_name", { { "enum", { "todo", "mail" } } } } } } } } } } } }) } };
    WsClient asking(ws("/zub_rag?login_id=zub.me"), QByteArray::fromStdString(skills.dump()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return asking.closed; }));
    ASSERT_EQ(asking.frames.front()["data"]["type"], "tools");
    EXPECT_EQ(Json::parse(asking.frames.front()["data"]["data"].get<std::string>()),
        Json::parse(R"([{"id":"call_skill_1","name":"skill","args":{"skill_name":"todo"}}])"));

    Json results = skills;
    // The same tools are offered again, but this flag marks the request as carrying tool results,
    // so the server answers instead of asking once more. With no window given, both notebooks of
    // uid 9 are named.
    results["is_tool_calls"] = true;
    WsClient answering(ws("/zub_rag?login_id=zub.me"), QByteArray::fromStdString(results.dump()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answering.closed; }));
    EXPECT_EQ(answerOf(answering), "Across your notebooks: Early, Inside.");
}

TEST_F(ServerWsTest, TheAssistantNamesNotebooksByTheTitlesTheServerGave)
{
    server.addUser({ { "login_id", "zub.me" }, { "id", 9 } });
    // One notebook has a null title and the other has none at all. Only the second is titled
    // below, so the listing shows a fallback next to a title the server set.
    server.addRecord("zub_notebook", { { "id", 1 }, { "uid", 9 }, { "title", nullptr } });
    server.addRecord("zub_notebook", { { "id", 2 }, { "uid", 9 } });
    server.addRecord("zub_source", { { "id", 20 }, { "nid", 2 }, { "uid", 9 }, { "type", "web" }, { "title", "Launch notes" } });
    QNetworkAccessManager nam;
    QNetworkRequest titling(QUrl(server.apiBaseUrl() + QStringLiteral("/zub_title")));
    titling.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // This asks the server to title notebook 2 from source 20. It must finish before the listing
    // starts, or the new title might not be stored yet. The reply is declared after the manager
    // and so is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(nam.post(titling, QByteArray(R"({"nid":2,"sid":20,"urls":[],"login_id":"zub.me"})")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }));

    WsClient listing(ws("/zub_rag?login_id=zub.me"), QByteArray(R"({"created_at":0,"end_at":0})"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listing.closed; }));
    ASSERT_FALSE(listing.frames.empty());
    // Notebook 1 keeps its null title and is named "Untitled"; notebook 2 has taken "Launch notes"
    // from its source.
    EXPECT_EQ(listing.frames.back()["data"]["data"]["output"], "Across your notebooks: Untitled, Launch notes.");
}

} // namespace
