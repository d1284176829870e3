// Streamed answers over the stand-in server's websockets: the splitting and order of pieces,
// server errors, the end of an exchange (server close, watchdog, cancel), failed connections,
// and the unpaced chat stream.
#include "data/net/ws/ws_chat_apis.h"
#include "data/net/ws/ws_frames.h"
#include "kit/app_config.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_constants.h"
#include "kit/w_device_utils.h"
#include "kit/w_json.h"
#include "stand_in_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

namespace {

using Json = nlohmann::ordered_json;
using testserver::WsScript;

// Everything an exchange reports, in order, as short texts.
struct Recorder {
    // One entry per callback, written as "data:x", "error:type:message" or plain "close". Tests
    // compare the whole list, so a missing, doubled or misplaced event fails them, not just a
    // wrong text.
    QStringList events;
    // Counts how often an exchange handed out its cancel function. It stays 0 when the connection
    // never opens.
    int cancellers = 0;
    // Empty until the exchange calls canceller, so a test may call it only once the socket has
    // opened.
    std::function<void()> cancel;
    // Cancel as soon as the socket is open.
    bool cancelAtOnce = false;

    // The lambdas hold this Recorder by address, so it must stay in place and outlive the exchange
    // that reports to it.
    WsStreamCallbacks callbacks()
    {
        WsStreamCallbacks c;
        c.onData = [this](const QString& text) { events << "data:" + text; };
        c.onTools = [this](const QString& text) { events << "tools:" + text; };
        c.onError = [this](const WException& e) { events << "error:" + e.type + ":" + e.message; };
        // The JSON type keeps its keys in order and dump() adds no spaces, so a test can write the
        // expected text literally, as in done:{"id":3}.
        c.onDone = [this](const Json& data) { events << "done:" + QString::fromStdString(data.dump()); };
        c.onClose = [this] { events << "close"; };
        c.onEnd = [this] { events << "end"; };
        // The function is stored before cancelAtOnce is looked at, so the early cancel runs from
        // inside this callback, ahead of any frame.
        c.canceller = [this](std::function<void()> fn) {
            ++cancellers;
            cancel = std::move(fn);
            if (cancelAtOnce)
                cancel();
        };
        return c;
    }

    bool has(const QString& event) const { return events.contains(event); }
    QStringList data() const
    {
        QStringList pieces;
        for (const QString& e : events) {
            // Drops the five characters of "data:", leaving the bare piece with its spaces intact.
            if (e.startsWith("data:"))
                pieces << e.mid(5);
        }
        return pieces;
    }
};

class WsChatApisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The exchanges' opening limit and watchdog move only when a test moves time on.
        WUiClock::instance().setManual(true);
        ASSERT_TRUE(server.start());
        // Saved before pointAt runs, because pointAt builds on this copy and TearDown restores it.
        savedIdentity = { AppConfig::appName(), AppConfig::storeAppId(), AppConfig::privacyPolicyUrl(),
            AppConfig::termsUrl(), AppConfig::supportEmail(), AppConfig::websiteUrl(), AppConfig::apiBase() };
        pointAt(server.baseUrl());
        // A fixed locale keeps the language in the query independent of the machine the tests run
        // on.
        WDeviceUtils::setI18nLocale(QLocale(QStringLiteral("en_US")));
        // Notes the wait that the stream asks for, in microseconds, and answers 0 in its place, so
        // pacing can be checked by its numbers and not by measuring time.
        apis().setPaceInterval([this](std::chrono::microseconds wait) {
            waits.push_back(wait.count());
            return 0;
        });
    }

    void TearDown() override
    {
        // The hook writes into this fixture's waits, so it must be gone before the fixture is
        // destroyed.
        apis().setPaceInterval({});
        AppConfig::setIdentity(savedIdentity);
        WDeviceUtils::setI18nLocale(std::nullopt);
        // Let exchanges that are still closing finish before the server goes.
        testsupport::waitUntil([this] { return server.openWebSockets() == 0; });
        // Put back after the sockets have closed, so that no time limit of an exchange still
        // closing runs on real time during the wait above.
        WUiClock::instance().setManual(false);
    }

    static WsChatApis& apis() { return WsChatApis::instance(); }

    void pointAt(const QString& base)
    {
        // Starts from the saved identity, not the current one, so a second call in the same test
        // replaces the address and nothing else.
        AppConfig::Identity identity = savedIdentity;
        identity.apiBase = base;
        AppConfig::setIdentity(identity);
    }

    // Waits for the exchange to be over, then gives any stray late event a chance to show.
    static void waitFor(const Recorder& r, const QString& event)
    {
        // A time-out here is recorded without ending the test, and prints the events that did
        // arrive, which usually shows where the exchange stopped.
        EXPECT_TRUE(testsupport::waitUntil([&] { return r.has(event); })) << r.events.join(" | ").toStdString();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    void summary(Recorder& r, const Json& request = Json::object(), qint64 timeout = WsChatApis::kNoteTimeoutMs)
    {
        // This task can finish before the handshake does: the time-out test gets control back
        // while the server is still silent. The end of await therefore says nothing about the
        // exchange, and callers follow it with waitFor.
        QCoro::Task<void> task = apis().createSummaryWithStream(request, r.callbacks(), std::nullopt, timeout);
        testsupport::await(std::move(task));
    }

    testserver::StandInServer server;
    AppConfig::Identity savedIdentity;
    // Filled in call order by every exchange of the test, so waits of streams running side by side
    // are mixed.
    std::vector<qint64> waits;
};

TEST_F(WsChatApisTest, TextArrivesCharacterByCharacterInOrder)
{
    // The two spaces travel as one piece, so these seven characters give six data events.
    server.setWsScript("/ws/zub_summary", WsScript().data("ab  cde").done({ { "answer", "ab  cde" } }));
    Recorder r;
    summary(r, { { "nid", 7 }, { "type", "summary" } });
    waitFor(r, "close");
    // When the server ends the script by itself, the order is the last piece, done, end, close. A
    // close frame sent by the server turns the last two round, as a later test shows.
    EXPECT_EQ(r.events,
        QStringList({ "data:a", "data:b", "data:  ", "data:c", "data:d", "data:e", R"(done:{"answer":"ab  cde"})",
            "end", "close" }));
    EXPECT_EQ(r.cancellers, 1);

    // One request, sent as it was given.
    const auto logged = server.last("/ws/zub_summary", "WS");
    EXPECT_EQ(logged.json, (Json { { "nid", 7 }, { "type", "summary" } }));
    // The wait after each frame shrinks by 6 µs from 3000 µs.
    ASSERT_GE(waits.size(), 3u);
    // 3000 - 6 = 2994, then 2988 and 2982. The size check above must stop the test first, since
    // begin() + 3 would run past the end of a shorter list.
    EXPECT_EQ(std::vector<qint64>(waits.begin(), waits.begin() + 3), (std::vector<qint64> { 2994, 2988, 2982 }));
}

TEST_F(WsChatApisTest, FormulasCodeAndEscapesArriveWhole)
{
    const QString texts[] = { "costs $5 now", "use `ls` here", "smile \\u263a ok", "area \\(r^2\\)", "x \\[y\\]" };
    WsScript script;
    for (const QString& text : texts)
        script.data(text);
    // A plain frame comes last to show that splitting resumes after frames that were passed on
    // whole.
    server.setWsScript("/ws/zub_summary", script.data("ok"));
    Recorder r;
    summary(r);
    waitFor(r, "close");
    QStringList expected(std::begin(texts), std::end(texts));
    expected << "o"
             << "k";
    EXPECT_EQ(r.data(), expected);
}

TEST_F(WsChatApisTest, ServerErrorsAreReportedAndTheStreamGoesOn)
{
    // The status number becomes the error's type, here "-5". A note stream keeps reading after it,
    // whereas the direct stream closes on the same kind of frame.
    server.setWsScript("/ws/zub_summary", WsScript().data("a").error(-5, "quota reached").data("b"));
    Recorder r;
    summary(r);
    waitFor(r, "close");
    EXPECT_EQ(r.events, QStringList({ "data:a", "error:-5:quota reached", "data:b", "end", "close" }));
}

TEST_F(WsChatApisTest, MalformedMessagesAreDroppedAndTheRestArrives)
{
    // Text that is not JSON, an array, a status given as a string and a frame without data are
    // dropped silently. The number 42 is not malformed in this sense: it is turned into text and
    // then split into "4" and "2".
    server.setWsScript("/ws/zub_summary",
        WsScript()
            .raw("not json")
            .raw("[1, 2]")
            .raw(R"({"status": "0", "data": {"type": "data", "data": "x"}})")
            .raw(R"({"status": 0})")
            .raw(R"({"status": 0, "data": {"type": "data", "data": 42}})")
            .data("ok"));
    Recorder r;
    summary(r);
    waitFor(r, "close");
    EXPECT_EQ(r.events, QStringList({ "data:4", "data:2", "data:o", "data:k", "end", "close" }));
}

TEST_F(WsChatApisTest, ASilentServerIsClosedByTheWatchdog)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("hi").silence());
    Recorder r;
    summary(r, Json::object(), 50);
    // Both pieces must be in before time moves, so that the first watchdog period has frames to
    // its credit.
    ASSERT_TRUE(testsupport::waitUntil([&] { return r.has("data:i"); }));
    // The first period saw frames; the second, silent one closes.
    WUiClock::instance().advance(50);
    EXPECT_FALSE(r.has("close"));
    WUiClock::instance().advance(50);
    waitFor(r, "close");
    EXPECT_TRUE(testsupport::waitUntil([this] { return server.openWebSockets() == 0; }));
    QCoreApplication::processEvents();
    // A watchdog close counts as a normal finish: end and close are reported, without an error.
    EXPECT_EQ(r.events, QStringList({ "data:h", "data:i", "end", "close" }));
}

TEST_F(WsChatApisTest, ACloseFrameEndsTheExchangeOnce)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("x").closeFrame());
    Recorder r;
    summary(r);
    waitFor(r, "end");
    // The text received before the close frame is still delivered, and each of the two closing
    // events comes exactly once.
    EXPECT_EQ(r.events, QStringList({ "data:x", "close", "end" }));
}

TEST_F(WsChatApisTest, CancellingBeforeAnyFrameOnlyCloses)
{
    server.setWsScript("/ws/zub_summary", WsScript().silence());
    Recorder r;
    r.cancelAtOnce = true;
    summary(r);
    waitFor(r, "close");
    EXPECT_TRUE(testsupport::waitUntil([this] { return server.openWebSockets() == 0; }));
    QCoreApplication::processEvents();
    // A cancelled exchange reports close but not end, which lets a caller tell it from an answer
    // that ran to its finish.
    EXPECT_EQ(r.events, QStringList({ "close" }));
    r.cancel(); // again, and after the exchange is gone: nothing
    EXPECT_EQ(r.events, QStringList({ "close" }));
}

TEST_F(WsChatApisTest, CancellingMidStreamStopsTheText)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("abcdef").silence());
    Recorder r;
    // A copy with its own onData. The other callbacks still write to r, so the order of events
    // stays in one list.
    WsStreamCallbacks callbacks = r.callbacks();
    callbacks.onData = [&r](const QString& text) {
        // Recorded before cancelling, because cancel may report close right away and "data:b" has
        // to stand before it.
        r.events << "data:" + text;
        if (text == "b")
            r.cancel();
    };
    testsupport::await(apis().createSummaryWithStream(Json::object(), callbacks));
    waitFor(r, "close");
    EXPECT_TRUE(testsupport::waitUntil([this] { return server.openWebSockets() == 0; }));
    QCoreApplication::processEvents();
    // The letters c to f were in the same frame as a and b and had already arrived, so cancelling
    // must also drop pieces that are waiting their turn.
    EXPECT_EQ(r.events, QStringList({ "data:a", "data:b", "close" }));
}

TEST_F(WsChatApisTest, ARefusedConnectionReportsTheTemporaryError)
{
    // Listening for a moment makes the system pick a free port. Once the probe is closed nothing
    // answers there, and the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    pointAt("http://127.0.0.1:" + QString::number(port));

    Recorder r;
    summary(r);
    waitFor(r, "error:-1:" + WConstants::mTmpError());
    // Each pass may take up to 5 ms, giving a wrong extra end or close time to show. An exchange
    // that never opened reports its error and nothing after it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(r.events, QStringList({ "error:-1:" + WConstants::mTmpError() }));
    EXPECT_EQ(r.cancellers, 0);

    Recorder direct;
    testsupport::await(apis().createWithStream(Json::object(), direct.callbacks()));
    // The direct stream reports the same failure with the type "error" where the note stream uses
    // "-1". Its task ends with the outcome of the connection, so the list can be checked straight
    // after await.
    EXPECT_EQ(direct.events, QStringList({ "error:error:" + WConstants::mTmpError() }));
}

TEST_F(WsChatApisTest, AFailedTlsHandshakeReportsTheConnectionError)
{
    // A secure websocket to a server that answers in plain text: the handshake cannot succeed.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        QTcpSocket* socket = plain.nextPendingConnection();
        // Waits for the client's first bytes before answering, so the plain reply arrives in the
        // middle of the TLS handshake.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        });
    });
    pointAt("https://127.0.0.1:" + QString::number(plain.serverPort()));
    Recorder r;
    summary(r);
    // This is a different message from that of a refused connection, so the two kinds of failure
    // must stay apart.
    waitFor(r, "error:-1:" + WConstants::mConnectionError());
    EXPECT_EQ(r.events, QStringList({ "error:-1:" + WConstants::mConnectionError() }));
    EXPECT_EQ(r.cancellers, 0);

    Recorder direct;
    testsupport::await(apis().createWithStream(Json::object(), direct.callbacks()));
    EXPECT_EQ(direct.events, QStringList({ "error:error:" + WConstants::mConnectionError() }));
}

TEST_F(WsChatApisTest, ADroppedConnectionGivesAnErrorThenTheEnd)
{
    // The pause gives "a" time to be delivered before the connection is cut.
    server.setWsScript("/ws/zub_summary", WsScript().data("a").pause(20).drop());
    Recorder r;
    summary(r);
    waitFor(r, "close");
    ASSERT_EQ(r.events.size(), 4) << r.events.join(" | ").toStdString();
    EXPECT_EQ(r.events[0], "data:a");
    // Only the type is checked here, as the rest of the message is not fixed by this test.
    EXPECT_TRUE(r.events[1].startsWith("error:-1:")) << r.events[1].toStdString();
    EXPECT_EQ(r.events.mid(2), QStringList({ "end", "close" }));
}

TEST_F(WsChatApisTest, ToolFramesReachNoteStreamsOnly)
{
    // The same script runs on three paths, so any difference between the lists comes from the
    // operation and not from the server.
    const WsScript script = WsScript().tools("searching").data("ok");
    server.setWsScript("/ws/zub_rag", script);
    server.setWsScript("/ws/zub_chat", script);
    server.setWsScript("/ws/zub_translate", script);
    Recorder rag, chat, translate;
    testsupport::await(apis().createRagWithStream(Json::object(), rag.callbacks(), 60000));
    testsupport::await(apis().createChatWithStream(Json::object(), chat.callbacks()));
    testsupport::await(apis().createTranslateWithStream(Json::object(), translate.callbacks()));
    waitFor(rag, "close");
    waitFor(chat, "close");
    waitFor(translate, "close");
    // The tools text arrives in one piece while "ok" is split. Chat and translate skip the tools
    // frame without an error, and the text after it is unaffected.
    EXPECT_EQ(rag.events, QStringList({ "tools:searching", "data:o", "data:k", "end", "close" }));
    EXPECT_EQ(chat.events, QStringList({ "data:o", "data:k", "end", "close" }));
    EXPECT_EQ(translate.events, chat.events);
}

TEST_F(WsChatApisTest, ExchangesRunSideBySide)
{
    // The pause holds the note stream open while the chat stream starts and runs.
    server.setWsScript("/ws/zub_summary", WsScript().data("note").pause(20).data("!"));
    server.setWsScript("/ws/zub_chat", WsScript().data("chat"));
    Recorder note, chat;
    summary(note);
    testsupport::await(apis().createChatWithStream(Json::object(), chat.callbacks()));
    waitFor(note, "close");
    waitFor(chat, "close");
    EXPECT_EQ(note.data().join(""), "note!");
    EXPECT_EQ(chat.data().join(""), "chat");
    // The chat stream starts its waits at 1000 µs.
    EXPECT_NE(std::find(waits.begin(), waits.end(), 994), waits.end());
}

TEST_F(WsChatApisTest, TheQueryCarriesTheLoginIdAndLanguageEncoded)
{
    QTemporaryDir dir;
    // The store is pointed at a file of its own before init reads it, so the test neither sees nor
    // changes other preferences.
    WStorageUtils::resetForTests(dir.filePath("prefs.json"));
    testsupport::await(WStorageUtils::init());
    testsupport::await(WStorageUtils::putString("login_id", "a&b c=d"));
    WDeviceUtils::setI18nLocale(QLocale(QStringLiteral("pt_BR")));

    // Without encoding, the & would start a new parameter and cut the id to "a". The space becomes
    // %20, and the locale's underscore becomes a hyphen.
    EXPECT_EQ(WsChatApis::getWsQuery(), "login_id=a%26b%20c%3Dd&_l=pt-BR");
    Recorder r;
    testsupport::await(apis().createChatWithStream({ { "input", "hi" } }, r.callbacks()));
    waitFor(r, "close");
    const auto logged = server.last("/ws/zub_chat", "WS");
    EXPECT_EQ(logged.queryValue("login_id"), "a&b c=d");
    EXPECT_EQ(logged.queryValue("_l"), "pt-BR");
    // Two parameters and no third: the & inside the id did not split it.
    EXPECT_EQ(logged.query.size(), 2);
    WStorageUtils::resetForTests();

    // No preferences loaded: an empty login id.
    EXPECT_EQ(WsChatApis::getWsQuery(), "login_id=&_l=pt-BR");
}

TEST_F(WsChatApisTest, TheDirectStreamHandsFramesOnAsTheyCome)
{
    server.setWsScript("/ws/zub_chat", WsScript().data("A stand-in ").tools("t").data("answer.").done({ { "id", 3 } }));
    Recorder r;
    testsupport::await(apis().createWithStream({ { "input", "hi" } }, r.callbacks(), 5000));
    EXPECT_EQ(r.cancellers, 1) << "the task completes once the socket is open";
    waitFor(r, "close");
    // Texts come frame by frame without splitting, the tools frame is skipped, and this stream
    // reports no end event, only close.
    EXPECT_EQ(r.events, QStringList({ "data:A stand-in ", "data:answer.", R"(done:{"id":3})", "close" }));
}

TEST_F(WsChatApisTest, TheDirectStreamClosesOnAServerError)
{
    // The script goes silent after its last frame, so the close has to come from the client, and
    // "never" must not be delivered even though the server sends it.
    server.setWsScript("/ws/zub_chat", WsScript().error(-5, "quota").data("never").silence());
    Recorder r;
    testsupport::await(apis().createWithStream(Json::object(), r.callbacks(), 5000));
    waitFor(r, "close");
    EXPECT_EQ(r.events, QStringList({ "error:-5:quota", "close" }));
}

TEST_F(WsChatApisTest, FramesAreSplitByTheirContent)
{
    struct Case {
        const char* message;
        bool split;
        const char* text;
    };
    // Only data frames can be split, and a dollar sign keeps one whole. A missing text reads as
    // empty and a number as its digits. The content of done is written out with bare keys, as {a:
    // 1}, and an error frame has no text.
    const Case cases[] = {
        { R"({"status":0,"data":{"type":"data","data":"a b"}})", true, "a b" },
        { R"({"status":0,"data":{"type":"data","data":""}})", true, "" },
        { R"({"status":0,"data":{"type":"data"}})", true, "" },
        { R"({"status":0,"data":{"type":"data","data":42}})", true, "42" },
        { R"({"status":0,"data":{"type":"data","data":"$x$"}})", false, "$x$" },
        { R"({"status":0,"data":{"type":"tools","data":"t"}})", false, "t" },
        { R"({"status":0,"data":{"type":"done","data":{"a":1}}})", false, "{a: 1}" },
        { R"({"status":-2,"msg":"bad"})", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto frame = WsFrames::read(QString::fromUtf8(c.message));
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->json, Json::parse(c.message));
        EXPECT_EQ(WsFrames::isSplit(*frame), c.split);
        EXPECT_EQ(frame->text, QString::fromUtf8(c.text));
    }
    // Valid JSON that is just a string gives an empty result. The inputs below throw instead:
    // broken JSON, a status of the wrong type, null data and a missing status.
    EXPECT_FALSE(WsFrames::read(R"("text")").has_value());
    for (const char* bad : { "{", R"({"status":"0"})", R"({"status":0,"data":null})", R"({"data":{}})" })
        EXPECT_THROW(WsFrames::read(QString::fromUtf8(bad)), WException) << bad;
}

// Halves of a surrogate pair escaped on their own, as a server cutting by UTF-16 position sends
// them, come through unit for unit; other texts of such a frame stay valid UTF-8.
TEST_F(WsChatApisTest, EscapedHalvesOfAPairAreRead)
{
    // The expected text is a QString because half of a surrogate pair cannot be written in valid
    // UTF-8, while a QString can hold it as one unit.
    const struct {
        const char* message;
        QString text;
    } cases[] = {
        { R"({"status":0,"data":{"type":"data","data":"half \ud83d"}})", QStringLiteral("half ") + QChar(0xD83D) },
        { R"({"status":0,"data":{"type":"data","data":"\ude00 pair"}})", QChar(0xDE00) + QStringLiteral(" pair") },
        { R"({"status":0,"data":{"type":"data","data":"\ude00\ud83d"}})", QString(QChar(0xDE00)) + QChar(0xD83D) },
        { R"({"status":0,"data":{"type":"data","data":"whole \ud83d\ude00, \uffff and \\ud83d"}})",
            QString::fromUtf8("whole \U0001F600, \uFFFF and \\ud83d") },
        { "{\"status\":0,\"data\":{\"type\":\"data\",\"data\":\"raw \xEF\xBF\xBF \\udbff\"}}",
            QStringLiteral("raw ") + QChar(0xFFFF) + QLatin1Char(' ') + QChar(0xDBFF) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto frame = WsFrames::read(QString::fromUtf8(c.message));
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->text, c.text);
    }
    const auto error = WsFrames::read(R"({"status":-3,"msg":"cut \ud83d"})");
    ASSERT_TRUE(error.has_value());
    // Strings inside the parsed JSON are UTF-8, which has no form for a lone half, so it becomes
    // U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(error->json["msg"], "cut \xEF\xBF\xBD");
    // Text that is really broken is still refused, never a crash.
    for (const char* bad : { R"({"status":0,"data":{"type":"data","data":"\ud83"}})", R"({"status":0,"data":"\ud83d)" })
        EXPECT_THROW(WsFrames::read(QString::fromUtf8(bad)), WException) << bad;
}

// Frames nested past any sane depth are refused where they are read, before anything walks them.
TEST_F(WsChatApisTest, DeeplyNestedFramesAreRefused)
{
    // The brackets are balanced and the JSON is valid, so depth is the one reason left to refuse
    // it.
    const QString deep = R"({"status":0,"data":{"type":"done","data":)" + QString(10000, '[') + QString(10000, ']')
        + "}}";
    EXPECT_THROW(WsFrames::read(deep), WJsonDecodeError);
    server.setWsScript("/ws/zub_summary", WsScript().raw(deep.toUtf8()).data("ok"));
    Recorder r;
    summary(r);
    waitFor(r, "close");
    EXPECT_EQ(r.events, QStringList({ "data:o", "data:k", "end", "close" }));
    // The direct stream has its own way of handling frames, so it is checked too: the deep frame
    // is dropped and the next one still arrives.
    server.setWsScript("/ws/zub_chat", WsScript().raw(deep.toUtf8()).data("ok").done());
    Recorder direct;
    testsupport::await(apis().createWithStream(Json::object(), direct.callbacks()));
    waitFor(direct, "close");
    EXPECT_EQ(direct.data(), QStringList({ "ok" }));
}

// Every operation gives the caller back exactly the text the server sent, piece after piece.
TEST_F(WsChatApisTest, StreamedTextsComeBackExactly)
{
    struct Case {
        const char* name;
        WsScript script;
        QString text;
        // Qt WebSockets refuses a message whose fragments cut a character (it closes with 1007):
        // that message and everything after it are lost, and the caller must hear of it.
        bool mayBeRefused = false;
    };
    const QString emoji = QString::fromUtf8("Emoji \U0001F600 and \U0001F44D\U0001F3FD, family "
                                            "\U0001F468\u200D\U0001F469\u200D\U0001F467, flag \U0001F1EF\U0001F1F5 end.");
    const QString cjk = QString::fromUtf8("\u8FD9\u662F\u4E2D\u6587\u3002\u65E5\u672C\u8A9E\u3082\u3002");
    // The emoji text is cut at unit 20, between the f and the a of "family", so that case splits
    // no character. Cutting inside a pair is left to the case after it, where the halves sit in
    // two frames and must join up again.
    const Case cases[] = {
        { "ascii", WsScript().data("Plain text,  with  spaces."), "Plain text,  with  spaces." },
        { "cjk", WsScript().data(cjk), cjk },
        { "emoji", WsScript().data(emoji.left(20)).data(emoji.mid(20)), emoji },
        { "a pair cut between frames",
            WsScript()
                .raw(R"({"status":0,"data":{"type":"data","data":"half \ud83d"}})")
                .raw(R"({"status":0,"data":{"type":"data","data":"\ude00 pair"}})"),
            QString::fromUtf8("half \U0001F600 pair") },
        { "fragments cut inside characters", WsScript().data("a ").fragmentedData(emoji + cjk, 7),
            "a " + emoji + cjk, true },
    };
    using Start = std::function<void(Recorder&)>;
    // The chat path stands here twice, once for the paced chat stream and once for the direct one.
    const std::vector<std::pair<QString, Start>> operations = {
        { "/ws/zub_summary", [this](Recorder& r) { summary(r); } },
        { "/ws/zub_translate",
            [](Recorder& r) { testsupport::await(apis().createTranslateWithStream(Json::object(), r.callbacks())); } },
        { "/ws/zub_rag",
            [](Recorder& r) { testsupport::await(apis().createRagWithStream(Json::object(), r.callbacks(), 60000)); } },
        { "/ws/zub_chat",
            [](Recorder& r) { testsupport::await(apis().createChatWithStream(Json::object(), r.callbacks())); } },
        { "/ws/zub_chat",
            [](Recorder& r) { testsupport::await(apis().createWithStream(Json::object(), r.callbacks())); } },
    };
    for (const Case& c : cases) {
        for (const auto& [path, start] : operations) {
            SCOPED_TRACE(std::string(c.name) + " on " + path.toStdString());
            // A copy for each run, because adding done changes the script and the case is used
            // again for the next operation.
            WsScript script = c.script;
            server.setWsScript(path, script.done({ { "ok", true } }));
            Recorder r;
            start(r);
            waitFor(r, "close");
            const QString joined = r.data().join("");
            // None of the texts sent has a question mark, so one in the result means that a
            // character was lost in a conversion.
            EXPECT_FALSE(joined.contains('?')) << joined.toStdString();
            const QStringList errors = r.events.filter(QRegularExpression("^error:"));
            // If the message was refused, whatever did arrive must still be an exact beginning of
            // the text, such as "a ", and the error must name code 1007. If it was accepted, the
            // case goes through the same strict checks as the others.
            if (c.mayBeRefused && !errors.isEmpty()) {
                EXPECT_TRUE(c.text.startsWith(joined)) << joined.toStdString();
                EXPECT_TRUE(errors.first().contains("the connection closed with code 1007")) << errors.first().toStdString();
                continue;
            }
            EXPECT_EQ(joined, c.text);
            EXPECT_TRUE(r.has(R"(done:{"ok":true})")) << r.events.join(" | ").toStdString();
        }
    }
}

// A connection that ends with any code but 1000 or 1001 lost part of the answer: an error, then
// the end, never a plain end.
TEST_F(WsChatApisTest, AnAbnormalCloseIsAnError)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("ab").disconnect(1011));
    Recorder r;
    summary(r);
    waitFor(r, "close");
    ASSERT_EQ(r.events.size(), 5) << r.events.join(" | ").toStdString();
    EXPECT_EQ(r.events.mid(0, 2), QStringList({ "data:a", "data:b" }));
    EXPECT_TRUE(r.events[2].startsWith("error:-1:the connection closed with code 1011")) << r.events[2].toStdString();
    EXPECT_EQ(r.events.mid(3), QStringList({ "end", "close" }));

    server.setWsScript("/ws/zub_chat", WsScript().data("ab").disconnect(1011));
    Recorder direct;
    testsupport::await(apis().createWithStream(Json::object(), direct.callbacks()));
    waitFor(direct, "close");
    // The direct stream gives "ab" as one piece, then the error, then close, so three events stand
    // against the note stream's five.
    ASSERT_EQ(direct.events.size(), 3) << direct.events.join(" | ").toStdString();
    EXPECT_TRUE(direct.events[1].startsWith("error:error:the connection closed with code 1011"));

    // Code 1001 is a regular goodbye, so the same script now finishes without an error.
    server.setWsScript("/ws/zub_summary", WsScript().data("ab").disconnect(1001));
    Recorder goingAway;
    summary(goingAway);
    waitFor(goingAway, "close");
    EXPECT_EQ(goingAway.events, QStringList({ "data:a", "data:b", "end", "close" }));
}

// A server that takes the connection and never answers the handshake: the time-out, once.
TEST_F(WsChatApisTest, AHandshakeThatNeverAnswersTimesOut)
{
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    // Keeps the accepted sockets at hand without answering them. Its size also tells how many
    // connection attempts have reached the server.
    QList<QTcpSocket*> held;
    QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&] { held << mute.nextPendingConnection(); });
    pointAt("http://127.0.0.1:" + QString::number(mute.serverPort()));

    Recorder r;
    summary(r, Json::object(), 50);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.size() == 1; }));
    // One millisecond short of the limit nothing may be reported. The next step reaches exactly 50
    // and must bring the time-out.
    WUiClock::instance().advance(49);
    EXPECT_TRUE(r.events.isEmpty());
    WUiClock::instance().advance(1);
    waitFor(r, "error:-1:" + WConstants::mTimeout());
    EXPECT_EQ(r.events, QStringList({ "error:-1:" + WConstants::mTimeout() }));
    EXPECT_EQ(r.cancellers, 0);

    Recorder direct;
    // Not awaited yet: this task stays open until the connection succeeds or fails, and with the
    // clock standing still, awaiting it here would never get as far as the time-out.
    QCoro::Task<void> opening = apis().createWithStream(Json::object(), direct.callbacks(), 50);
    // The first attempt's socket is still in the list, so the second attempt makes it two.
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.size() == 2; }));
    WUiClock::instance().advance(50);
    testsupport::await(std::move(opening));
    EXPECT_EQ(direct.events, QStringList({ "error:error:" + WConstants::mTimeout() }));
}

// A text of `length` characters in words, as a long answer is.
QString wsLongText(qsizetype length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += QStringLiteral("word  text ");
    // The loop adds 11 characters at a time and may overshoot. For a length of 25 it builds 33 and
    // cuts back to 25, possibly in the middle of a word.
    text.truncate(length);
    return text;
}

// Frames long enough to be read off the GUI thread keep their place among the short ones around
// them, whole or cut up as their content says; a long frame that is not JSON is dropped alone.
TEST_F(WsChatApisTest, LongFramesKeepTheirPlaceAmongTheOthers)
{
    const QString cut = wsLongText(300000);
    // The backticks make this frame count as code, so its 200000 and more characters must arrive
    // as one piece.
    const QString whole = QStringLiteral("`code` ") + wsLongText(200000);
    server.setWsScript("/ws/zub_summary",
        WsScript()
            .data("ab")
            .data(cut)
            .raw("{" + wsLongText(300000).toUtf8())
            .data(whole)
            .data("cd")
            .done({ { "answer", "x" } }));
    Recorder r;
    summary(r);
    waitFor(r, "end");
    // Plain text arrives a piece at a time, the frame with code whole, each in its place.
    QStringList expected;
    // Rebuilds the expected pieces: i moves on by the size of the piece just added. "d  t" gives
    // "d", then both spaces together, then "t".
    for (const QString& text : { QStringLiteral("ab"), cut })
        for (qsizetype i = 0; i < text.size(); i += expected.last().size()) {
            // A run of spaces is one piece.
            qsizetype end = i + 1;
            while (text[i] == u' ' && end < text.size() && text[end] == u' ')
                ++end;
            expected << text.mid(i, end - i);
        }
    expected << whole << QStringLiteral("c") << QStringLiteral("d");
    const QStringList pieces = r.data();
    // The sizes are compared first, and the lists below by a plain true or false, so a failure
    // does not print hundreds of thousands of pieces.
    EXPECT_EQ(pieces.size(), expected.size());
    EXPECT_TRUE(pieces == expected) << "the pieces differ from the frames in order";
    const qsizetype done = r.events.indexOf(QStringLiteral("done:{\"answer\":\"x\"}"));
    ASSERT_GE(done, 0);
    // The done frame is short and could be read sooner than the long ones before it, but it must
    // still wait until the last piece is out.
    EXPECT_EQ(r.events.at(done - 1), QStringLiteral("data:d"));
    EXPECT_EQ(r.events.mid(done + 1), QStringList({ "end", "close" }));
}

// Cancelled while a long frame is still being read: nothing of it, or of what follows, arrives.
TEST_F(WsChatApisTest, CancellingWhileALongFrameIsReadDropsIt)
{
    // The long frame has 1048576 characters, and "a" just before it triggers the cancel, so
    // reading can still be under way at that moment.
    server.setWsScript("/ws/zub_summary", WsScript().data("a").data(wsLongText(1 << 20)).data("b").silence());
    Recorder r;
    WsStreamCallbacks callbacks = r.callbacks();
    callbacks.onData = [&r](const QString& text) {
        r.events << "data:" + text;
        if (text == "a")
            r.cancel();
    };
    testsupport::await(apis().createSummaryWithStream(Json::object(), callbacks));
    waitFor(r, "close");
    EXPECT_TRUE(testsupport::waitUntil([this] { return server.openWebSockets() == 0; }));
    // A late result of the long read would come back through the event loop, so it gets more
    // passes here than in the other tests.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(r.events, QStringList({ "data:a", "close" }));
}

// A 1 MiB text frame: every character arrives, and the event loop keeps turning between pieces
// instead of being held while the frame is cut up.
TEST_F(WsChatApisTest, AMegabyteFrameArrivesWholeWithoutHoldingTheLoop)
{
    QString text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20))
        text += QStringLiteral("word  text ");
    text.truncate(1 << 20);
    server.setWsScript("/ws/zub_summary", WsScript().data(text).done());

    int turns = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&turns] { ++turns; });
    // With an interval of 0 the timer fires about once per turn of the event loop, which makes
    // turns a count of those turns.
    heartbeat.start(0);
    QString joined;
    int piecesThisTurn = 0;
    int mostPiecesInATurn = 0;
    int lastTurn = -1;
    bool closed = false;
    WsStreamCallbacks callbacks;
    // The pieces are joined directly, without a Recorder, because there are about 950000 of them:
    // ten for every 11 characters.
    callbacks.onData = [&](const QString& piece) {
        joined += piece;
        // Pieces arriving in turns 5, 5 and 6 are counted as 1, 2 and 1, so the most in a turn is
        // 2. Starting lastTurn at -1 makes the first piece begin a new count.
        piecesThisTurn = turns == lastTurn ? piecesThisTurn + 1 : 1;
        lastTurn = turns;
        mostPiecesInATurn = std::max(mostPiecesInATurn, piecesThisTurn);
    };
    callbacks.onClose = [&closed] { closed = true; };
    callbacks.onError = [](const WException& e) { ADD_FAILURE() << e.message.toStdString(); };
    testsupport::await(apis().createSummaryWithStream(Json::object(), callbacks));
    // A far longer limit than usual, since so many pieces with a turn of the loop between them
    // take time.
    EXPECT_TRUE(testsupport::waitUntil([&] { return closed; }, 600000));
    EXPECT_EQ(joined.size(), text.size());
    EXPECT_TRUE(joined == text);
    // If the frame were handed over in one go, nearly all the pieces would fall into one turn and
    // this number would be huge.
    EXPECT_LE(mostPiecesInATurn, 2);
}
} // namespace
