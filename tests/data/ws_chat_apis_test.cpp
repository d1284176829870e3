// Streamed answers over the stand-in server's websockets: the splitting and order of pieces,
// server errors, the end of an exchange (server close, watchdog, cancel), failed connections,
// and the unpaced chat stream.
#include "data/net/ws/ws_chat_apis.h"
#include "data/net/ws/ws_frames.h"
#include "kit/app_config.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_constants.h"
#include "kit/w_device_utils.h"
#include "stand_in_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>

namespace {

using Json = nlohmann::ordered_json;
using testserver::WsScript;

// Everything an exchange reports, in order, as short texts.
struct Recorder {
    QStringList events;
    int cancellers = 0;
    std::function<void()> cancel;
    // Cancel as soon as the socket is open.
    bool cancelAtOnce = false;

    WsStreamCallbacks callbacks()
    {
        WsStreamCallbacks c;
        c.onData = [this](const QString& text) { events << "data:" + text; };
        c.onTools = [this](const QString& text) { events << "tools:" + text; };
        c.onError = [this](const WException& e) { events << "error:" + e.type + ":" + e.message; };
        c.onDone = [this](const Json& data) { events << "done:" + QString::fromStdString(data.dump()); };
        c.onClose = [this] { events << "close"; };
        c.onEnd = [this] { events << "end"; };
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
        ASSERT_TRUE(server.start());
        savedIdentity = { AppConfig::appName(), AppConfig::storeAppId(), AppConfig::privacyPolicyUrl(),
            AppConfig::termsUrl(), AppConfig::supportEmail(), AppConfig::websiteUrl(), AppConfig::apiBase() };
        pointAt(server.baseUrl());
        WDeviceUtils::setI18nLocale(QLocale(QStringLiteral("en_US")));
        apis().setPaceInterval([this](std::chrono::microseconds wait) {
            waits.push_back(wait.count());
            return 0;
        });
    }

    void TearDown() override
    {
        apis().setPaceInterval({});
        AppConfig::setIdentity(savedIdentity);
        WDeviceUtils::setI18nLocale(std::nullopt);
        // Let exchanges that are still closing finish before the server goes.
        testsupport::waitUntil([this] { return server.openWebSockets() == 0; });
    }

    static WsChatApis& apis() { return WsChatApis::instance(); }

    void pointAt(const QString& base)
    {
        AppConfig::Identity identity = savedIdentity;
        identity.apiBase = base;
        AppConfig::setIdentity(identity);
    }

    // Waits for the exchange to be over, then gives any stray late event a chance to show.
    static void waitFor(const Recorder& r, const QString& event)
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return r.has(event); })) << r.events.join(" | ").toStdString();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    void summary(Recorder& r, const Json& request = Json::object(), qint64 timeout = WsChatApis::kNoteTimeoutMs)
    {
        QCoro::Task<void> task = apis().createSummaryWithStream(request, r.callbacks(), std::nullopt, timeout);
        testsupport::await(std::move(task));
    }

    testserver::StandInServer server;
    AppConfig::Identity savedIdentity;
    std::vector<qint64> waits;
};

TEST_F(WsChatApisTest, TextArrivesCharacterByCharacterInOrder)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("ab  cde").done({ { "answer", "ab  cde" } }));
    Recorder r;
    summary(r, { { "nid", 7 }, { "type", "summary" } });
    waitFor(r, "close");
    EXPECT_EQ(r.events,
        QStringList({ "data:a", "data:b", "data:  ", "data:c", "data:d", "data:e", R"(done:{"answer":"ab  cde"})",
            "end", "close" }));
    EXPECT_EQ(r.cancellers, 1);

    // One request, sent as it was given.
    const auto logged = server.last("/ws/zub_summary", "WS");
    EXPECT_EQ(logged.json, (Json { { "nid", 7 }, { "type", "summary" } }));
    // The wait after each frame shrinks by 6 µs from 3000 µs.
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(std::vector<qint64>(waits.begin(), waits.begin() + 3), (std::vector<qint64> { 2994, 2988, 2982 }));
}

TEST_F(WsChatApisTest, FormulasCodeAndEscapesArriveWhole)
{
    const QString texts[] = { "costs $5 now", "use `ls` here", "smile \\u263a ok", "area \\(r^2\\)", "x \\[y\\]" };
    WsScript script;
    for (const QString& text : texts)
        script.data(text);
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
    server.setWsScript("/ws/zub_summary", WsScript().data("a").error(-5, "quota reached").data("b"));
    Recorder r;
    summary(r);
    waitFor(r, "close");
    EXPECT_EQ(r.events, QStringList({ "data:a", "error:-5:quota reached", "data:b", "end", "close" }));
}

TEST_F(WsChatApisTest, MalformedMessagesAreDroppedAndTheRestArrives)
{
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
    waitFor(r, "close");
    EXPECT_TRUE(testsupport::waitUntil([this] { return server.openWebSockets() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.events, QStringList({ "data:h", "data:i", "end", "close" }));
}

TEST_F(WsChatApisTest, ACloseFrameEndsTheExchangeOnce)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("x").closeFrame());
    Recorder r;
    summary(r);
    waitFor(r, "end");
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
    EXPECT_EQ(r.events, QStringList({ "close" }));
    r.cancel(); // again, and after the exchange is gone: nothing
    EXPECT_EQ(r.events, QStringList({ "close" }));
}

TEST_F(WsChatApisTest, CancellingMidStreamStopsTheText)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("abcdef").silence());
    Recorder r;
    WsStreamCallbacks callbacks = r.callbacks();
    callbacks.onData = [&r](const QString& text) {
        r.events << "data:" + text;
        if (text == "b")
            r.cancel();
    };
    testsupport::await(apis().createSummaryWithStream(Json::object(), callbacks));
    waitFor(r, "close");
    EXPECT_TRUE(testsupport::waitUntil([this] { return server.openWebSockets() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.events, QStringList({ "data:a", "data:b", "close" }));
}

TEST_F(WsChatApisTest, ARefusedConnectionReportsTheTemporaryError)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    pointAt("http://127.0.0.1:" + QString::number(port));

    Recorder r;
    summary(r);
    waitFor(r, "error:-1:" + WConstants::mTmpError());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(r.events, QStringList({ "error:-1:" + WConstants::mTmpError() }));
    EXPECT_EQ(r.cancellers, 0);

    Recorder direct;
    testsupport::await(apis().createWithStream(Json::object(), direct.callbacks()));
    EXPECT_EQ(direct.events, QStringList({ "error:error:" + WConstants::mTmpError() }));
}

TEST_F(WsChatApisTest, AFailedTlsHandshakeReportsTheConnectionError)
{
    // A secure websocket to a server that answers in plain text: the handshake cannot succeed.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        QTcpSocket* socket = plain.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        });
    });
    pointAt("https://127.0.0.1:" + QString::number(plain.serverPort()));
    Recorder r;
    summary(r);
    waitFor(r, "error:-1:" + WConstants::mConnectionError());
    EXPECT_EQ(r.events, QStringList({ "error:-1:" + WConstants::mConnectionError() }));
    EXPECT_EQ(r.cancellers, 0);

    Recorder direct;
    testsupport::await(apis().createWithStream(Json::object(), direct.callbacks()));
    EXPECT_EQ(direct.events, QStringList({ "error:error:" + WConstants::mConnectionError() }));
}

TEST_F(WsChatApisTest, ADroppedConnectionGivesAnErrorThenTheEnd)
{
    server.setWsScript("/ws/zub_summary", WsScript().data("a").pause(20).drop());
    Recorder r;
    summary(r);
    waitFor(r, "close");
    ASSERT_EQ(r.events.size(), 4) << r.events.join(" | ").toStdString();
    EXPECT_EQ(r.events[0], "data:a");
    EXPECT_TRUE(r.events[1].startsWith("error:-1:")) << r.events[1].toStdString();
    EXPECT_EQ(r.events.mid(2), QStringList({ "end", "close" }));
}

TEST_F(WsChatApisTest, ToolFramesReachNoteStreamsOnly)
{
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
    EXPECT_EQ(rag.events, QStringList({ "tools:searching", "data:o", "data:k", "end", "close" }));
    EXPECT_EQ(chat.events, QStringList({ "data:o", "data:k", "end", "close" }));
    EXPECT_EQ(translate.events, chat.events);
}

TEST_F(WsChatApisTest, ExchangesRunSideBySide)
{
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
    WStorageUtils::resetForTests(dir.filePath("prefs.json"));
    testsupport::await(WStorageUtils::init());
    testsupport::await(WStorageUtils::putString("login_id", "a&b c=d"));
    WDeviceUtils::setI18nLocale(QLocale(QStringLiteral("pt_BR")));

    EXPECT_EQ(WsChatApis::getWsQuery(), "login_id=a%26b%20c%3Dd&_l=pt-BR");
    Recorder r;
    testsupport::await(apis().createChatWithStream({ { "input", "hi" } }, r.callbacks()));
    waitFor(r, "close");
    const auto logged = server.last("/ws/zub_chat", "WS");
    EXPECT_EQ(logged.queryValue("login_id"), "a&b c=d");
    EXPECT_EQ(logged.queryValue("_l"), "pt-BR");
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
    EXPECT_EQ(r.events, QStringList({ "data:A stand-in ", "data:answer.", R"(done:{"id":3})", "close" }));
}

TEST_F(WsChatApisTest, TheDirectStreamClosesOnAServerError)
{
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
        std::vector<std::string> pieces; // "data" of each queued frame; "*" for the frame unchanged
    };
    const Case cases[] = {
        { R"({"status":0,"data":{"type":"data","data":"a b"}})", { "a", " ", "b" } },
        { R"({"status":0,"data":{"type":"data","data":""}})", {} },
        { R"({"status":0,"data":{"type":"data"}})", {} },
        { R"({"status":0,"data":{"type":"data","data":"$x$"}})", { "*" } },
        { R"({"status":0,"data":{"type":"done","data":{"a":1}}})", { "*" } },
        { R"({"status":-2,"msg":"bad"})", { "*" } },
        { R"("text")", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto frames = WsFrames::split(QString::fromUtf8(c.message));
        ASSERT_EQ(frames.size(), c.pieces.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            if (c.pieces[i] == "*")
                EXPECT_EQ(frames[i], Json::parse(c.message));
            else
                EXPECT_EQ(frames[i]["data"]["data"], c.pieces[i]);
        }
    }
    for (const char* bad : { "{", R"({"status":"0"})", R"({"status":0,"data":null})", R"({"data":{}})" })
        EXPECT_THROW(WsFrames::split(QString::fromUtf8(bad)), WException) << bad;
}

} // namespace
