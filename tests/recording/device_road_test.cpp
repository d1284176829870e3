// The device recogniser channel and the device road of live transcription, against a fake native
// side on the fake host.
#include "engine/event_channel.h"
#include "platform/fake/w_fake_speech_recognition.h"
#include "recording/recognisers/device_road.h"
#include "recording/recognisers/method_channel_ios_emit.h"
#include "support/fake_host.h"
#include "support/manual_clock.h"
#include "support/stderr_capture.h"
#include "support/wait.h"

#include "kit/w_exception.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>

using testsupport::await;

namespace {

using Json = nlohmann::ordered_json;

// The native side of "ios_emit_method" / "ios_emit" as a test plays it.
class FakeIosEmitHost final : public engine::StreamHandler {
public:
    // Hooks the object into both channels on the host side: events through the stream handler,
    // calls through serve(). Both handlers keep a pointer to this object, so it must not be moved
    // or outlive the host.
    explicit FakeIosEmitHost(testsupport::FakeHost& host)
        : m_host(host)
    {
        engine::EventChannel(&host.hostSide(), QStringLiteral("ios_emit")).setStreamHandler(this);
        serve();
    }
    // Removes both handlers while the host is still alive; left in place, they would point at a
    // destroyed object.
    ~FakeIosEmitHost() override
    {
        engine::EventChannel(&m_host.hostSide(), QStringLiteral("ios_emit")).setStreamHandler(nullptr);
        engine::MethodChannel(&m_host.hostSide(), QStringLiteral("ios_emit_method")).setMethodCallHandler({});
    }

    // Can be called again after unserve(). Calls are recorded before they are answered, and
    // isOkReply is read at the time of the call, so a test can change the reply without
    // registering anew.
    void serve()
    {
        m_host.serve(
            QStringLiteral("ios_emit_method"), [this](const engine::MethodCall& call, const engine::MethodResult& r) {
                calls.append(call);
                if (call.method == QLatin1String("isOk"))
                    r.success(isOkReply);
                else
                    r.success();
            });
    }
    // Takes away only the method handler, so calls find nobody to answer while events can still be
    // sent.
    void unserve()
    {
        engine::MethodChannel(&m_host.hostSide(), QStringLiteral("ios_emit_method")).setMethodCallHandler({});
    }

    // An event sent while nobody listens is dropped without a sign. The event loop runs before
    // returning, so a test can check the effect on its next line.
    void send(const QCborValue& event)
    {
        if (m_sink)
            m_sink->success(event);
        QCoreApplication::processEvents();
    }
    // A "transcribe_data" event; confidence < 0 leaves it out.
    void sendResult(const QString& text, double timestamp = 0, double confidence = -1)
    {
        QCborMap word;
        // The list holds just one word, the text up to its first space: "hello there" gives
        // "hello", and an empty text gives an empty word.
        word.insert(QStringLiteral("text"), text.section(QLatin1Char(' '), 0, 0));
        word.insert(QStringLiteral("timestamp"), timestamp);
        word.insert(QStringLiteral("duration"), 0.3);
        // Confidence is what separates the two kinds of result in these tests: segments sent
        // without it come out pending, those with it final.
        if (confidence >= 0)
            word.insert(QStringLiteral("confidence"), confidence);
        QCborMap data;
        data.insert(QStringLiteral("text"), text);
        data.insert(QStringLiteral("words"), QCborArray { word });
        QCborMap event;
        event.insert(QStringLiteral("type"), QStringLiteral("transcribe_data"));
        event.insert(QStringLiteral("data"), data);
        send(event);
    }

    // Keeps the order of arrival, so the first and last entries are the earliest and latest call
    // of that method.
    QList<engine::MethodCall> ofMethod(const QString& method) const
    {
        QList<engine::MethodCall> found;
        for (const engine::MethodCall& call : calls)
            if (call.method == method)
                found.append(call);
        return found;
    }

    std::optional<engine::StreamError> onListen(const QCborValue&, const engine::EventSink& sink) override
    {
        // Keeping the sink is what lets send() deliver; an empty return value accepts the
        // subscription.
        m_sink = sink;
        return std::nullopt;
    }
    std::optional<engine::StreamError> onCancel(const QCborValue&) override
    {
        m_sink.reset();
        return std::nullopt;
    }

    // The reply is JSON held in a string, not a map, so the app side has to parse it.
    QCborValue isOkReply = QStringLiteral(R"({"type":"success","data":true,"message":"success"})");
    QList<engine::MethodCall> calls;

private:
    testsupport::FakeHost& m_host;
    std::optional<engine::EventSink> m_sink;
};

class DeviceRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The channel object is shared by all tests and has to be pointed at this test's host
        // before it is used.
        MethodChannelIosEmit::setMessenger(&host.appSide());
        speech = std::make_shared<WFakeSpeechRecognition>();
        speech->localeList = { { QStringLiteral("en-US"), QStringLiteral("English (US)") },
            { QStringLiteral("fr-FR"), QStringLiteral("French") } };
        WSpeechRecognition::setInstance(speech);
    }
    // Both singletons outlive the fixture, so they must let go of the fake and of the host's
    // messenger before the members are destroyed.
    void TearDown() override
    {
        WSpeechRecognition::setInstance(nullptr);
        MethodChannelIosEmit::setMessenger(nullptr);
    }

    // Work handled in one pass can post more for the next, such as a reply that resumes a waiting
    // coroutine, so a single pass may not be enough.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The callbacks write into the fixture. `stop` stays empty until the road registers its stop
    // function, which lets a test tell whether it ever did.
    LiveTranscribeRequest request(QString language = QStringLiteral("en-US"))
    {
        LiveTranscribeRequest r;
        r.languageCode = std::move(language);
        r.registerStop = [this](LiveTranscribeRequest::StopFn fn) { stop = std::move(fn); };
        r.onTranscript = [this](const AudioTranscript& segment) { segments.append(segment); };
        return r;
    }

    testsupport::ManualClock clock;
    testsupport::FakeHost host;
    // Has to be declared after host: it is built from it, and members are destroyed in reverse
    // order, so its destructor still finds the host alive.
    FakeIosEmitHost native { host };
    std::shared_ptr<WFakeSpeechRecognition> speech;
    QList<AudioTranscript> segments;
    LiveTranscribeRequest::StopFn stop;
};

TEST_F(DeviceRoadTest, IsOkReadsOnlyABooleanTrueFromAJsonReply)
{
    struct Case {
        const char* name;
        std::optional<QCborValue> reply; // none: no native handler
        bool expected;
        bool logged; // a failure, told on the console
    };
    // Only a malformed or failed exchange is logged. "data as text" is a well-formed reply that
    // does not hold a boolean true, so it gives false quietly, whereas a missing message field
    // makes the reply invalid and is told on the console.
    const Case cases[] = {
        { "success", QCborValue(QStringLiteral(R"({"type":"success","data":true,"message":"success"})")), true, false },
        { "data as text", QCborValue(QStringLiteral(R"({"type":"success","data":"true","message":"success"})")), false,
            false },
        { "message missing", QCborValue(QStringLiteral(R"({"type":"success","data":true})")), false, true },
        { "not JSON", QCborValue(QStringLiteral("ok")), false, true },
        { "no handler", std::nullopt, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            native.serve();
            native.isOkReply = *c.reply;
        } else {
            native.unserve();
        }
        // The capture must be in place before the call, as the failure is printed while the call
        // runs.
        testsupport::StreamCapture console(stderr, 2);
        EXPECT_EQ(await(MethodChannelIosEmit::instance().isOk(Json { { "locale", "fr-FR" } })), c.expected);
        const QString lines = console.text();
        EXPECT_EQ(lines.contains(QStringLiteral("ios_emit.isOk: ")), c.logged) << lines.toStdString();
    }
    // The last case left no handler, so it is put back before the arguments are looked at.
    native.serve();
    await(MethodChannelIosEmit::instance().isOk(Json { { "locale", "fr-FR" } }));
    const QCborMap sent = native.ofMethod(QStringLiteral("isOk")).last().arguments.toMap();
    // The caller passed just the locale; the other two values are filled in by the channel.
    EXPECT_EQ(sent.value(QStringLiteral("requestDevice")).toBool(), true);
    EXPECT_EQ(sent.value(QStringLiteral("autoPunctuation")).toBool(), true);
    EXPECT_EQ(sent.value(QStringLiteral("locale")).toString(), QStringLiteral("fr-FR"));
}

TEST_F(DeviceRoadTest, EveryListenerGetsEveryEventButLogs)
{
    MethodChannelIosEmit& channel = MethodChannelIosEmit::instance();
    QStringList first;
    QStringList second;
    channel.listen(QStringLiteral("a"), [&](const ListenerPayload& p) { first.append(p.type); });
    channel.listen(QStringLiteral("b"), [&](const ListenerPayload& p) { second.append(p.type); });
    // The subscription has to reach the native side first, or the events below would find no sink
    // and be dropped.
    settle();
    native.sendResult(QStringLiteral("hello"));
    native.send(QCborMap { { QStringLiteral("type"), QStringLiteral("log") }, { QStringLiteral("data"), 1 } });
    native.send(QStringLiteral("not a map"));
    // A type that is not text is turned into text, so 7 arrives as "7". The key "b" does not
    // narrow delivery: listener "a" gets this event too.
    native.send(QCborMap { { QStringLiteral("type"), 7 }, { QStringLiteral("key"), QStringLiteral("b") } });
    // Of the four events sent, the log and the one that is not a map are held back.
    EXPECT_EQ(first, (QStringList { "transcribe_data", "7" }));
    EXPECT_EQ(second, first);

    channel.stopListen(QStringLiteral("a"));
    native.sendResult(QStringLiteral("again"));
    EXPECT_EQ(first.size(), 2);
    EXPECT_EQ(second.size(), 3);
    channel.clearListener();
    native.sendResult(QStringLiteral("nobody"));
    EXPECT_EQ(second.size(), 3);
}

TEST_F(DeviceRoadTest, ChunksGoOutInJoinedPairs)
{
    const LiveTranscribeConnection connection = await(DeviceRoad().start(request()));
    settle();
    // value(0) yields an empty call if init was never sent, so the checks fail instead of reading
    // past the end.
    const QCborMap init = native.ofMethod(QStringLiteral("init")).value(0).arguments.toMap();
    EXPECT_EQ(init.value(QStringLiteral("key")).toString(), connection.id);
    // The fallback is true, so a missing entry fails this check just as a wrong one does.
    EXPECT_EQ(init.value(QStringLiteral("requestDevice")).toBool(true), false);
    EXPECT_EQ(init.value(QStringLiteral("locale")).toString(), QStringLiteral("en-US"));

    QList<QByteArray> chunks;
    // Five chunks, 'a' to 'e', each ending in 0xff. That byte is not valid UTF-8, so the data must
    // travel as raw bytes to arrive unchanged.
    for (char c = 'a'; c < 'f'; ++c)
        chunks.append(QByteArray(4, c) + QByteArray(1, char(0xff)));
    for (const QByteArray& chunk : chunks)
        connection.sink->add(chunk);
    await(connection.sink->close());
    settle();
    const QList<engine::MethodCall> sent = native.ofMethod(QStringLiteral("transcribe"));
    // Five chunks make two pairs; the fifth has no partner and is not sent, even when the sink
    // closes.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].arguments.toMap().value(QStringLiteral("data")).toByteArray(), chunks[0] + chunks[1]);
    EXPECT_EQ(sent[1].arguments.toMap().value(QStringLiteral("data")).toByteArray(), chunks[2] + chunks[3]);
}

TEST_F(DeviceRoadTest, PartialsShareTheTimeTheFirstArrivedAndFinalsKeepTheirOwn)
{
    const LiveTranscribeConnection connection = await(DeviceRoad().start(request()));
    settle();
    // The clock reads 2300, 2900 and 3400 ms after the start when the three partials arrive, yet
    // all of them carry the 2300 of the first.
    clock.advance(std::chrono::milliseconds(2300));
    native.sendResult(QStringLiteral("hello"));
    clock.advance(std::chrono::milliseconds(600));
    native.sendResult(QStringLiteral("hello there"));
    clock.advance(std::chrono::milliseconds(500));
    native.sendResult(QStringLiteral("hello there you"));
    // This final brings its own timestamp: 2.6 s gives a start of 3, not the 2 of the partials
    // before it.
    native.sendResult(QStringLiteral("hello there you"), 2.6, 0.8);
    clock.advance(std::chrono::milliseconds(1000));
    native.sendResult(QStringLiteral("next"));
    native.sendResult(QStringLiteral(""), 0, 0.5); // empty: nothing passed on
    native.sendResult(QStringLiteral("next one"), 0, 0.5);

    // Seven results were sent and the empty one is dropped, which leaves six.
    ASSERT_EQ(segments.size(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(segments[i].start_ms, 2300);
        EXPECT_EQ(segments[i].start, 2);
        EXPECT_EQ(segments[i].is_pending, true);
    }
    EXPECT_EQ(segments[3].is_pending, false);
    EXPECT_EQ(segments[3].start, 3) << "its own start";
    // 2300 + 600 + 500 + 1000 = 4400: the final before it ended the shared time, so this partial
    // takes its own arrival.
    EXPECT_EQ(segments[4].start_ms, 4400) << "a new utterance times afresh";
    // Third final, with start 0: it takes the previous segment's start.
    EXPECT_EQ(segments[5].is_pending, false);
    EXPECT_EQ(segments[5].start, segments[4].start);
    EXPECT_EQ(segments[5].start_ms, segments[4].start_ms);
}

TEST_F(DeviceRoadTest, StopSendsDisposeOneSecondLaterAndDropsTheListener)
{
    const LiveTranscribeConnection connection = await(DeviceRoad().start(request()));
    settle();
    ASSERT_TRUE(stop);
    bool stopped = false;
    // The coroutine reaches its captures through the lambda object, so `stopping` must live until
    // it has finished; a temporary lambda would leave them dangling.
    auto stopping = [&]() -> QCoro::Task<void> {
        co_await stop();
        stopped = true;
    };
    // The task is held and not awaited, because it can finish only after the clock is moved below.
    QCoro::Task<void> running = stopping();
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(native.ofMethod(QStringLiteral("dispose")).isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(native.ofMethod(QStringLiteral("dispose")).size(), 1);
    // A final with text would normally be passed on, so an empty list shows that the listener is
    // gone.
    native.sendResult(QStringLiteral("late"), 1, 0.9);
    EXPECT_TRUE(segments.isEmpty());
}

TEST_F(DeviceRoadTest, RefusedPermissionStartsNothingAndDropsThePcm)
{
    speech->permission = false;
    speech->initializeResult = false;
    const LiveTranscribeConnection connection = await(DeviceRoad().start(request()));
    // Two chunks make a full pair, which would be sent at once if the road had started; with one,
    // the check for "transcribe" would prove nothing.
    connection.sink->add(QByteArray(8, 'x'));
    connection.sink->add(QByteArray(8, 'y'));
    settle();
    // The caller still gets a connection with an id and a usable sink, but no stop function is
    // registered.
    EXPECT_FALSE(connection.id.isEmpty());
    EXPECT_FALSE(stop);
    EXPECT_TRUE(native.ofMethod(QStringLiteral("init")).isEmpty());
    EXPECT_TRUE(native.ofMethod(QStringLiteral("transcribe")).isEmpty());
}

TEST_F(DeviceRoadTest, LocaleTable)
{
    struct Case {
        QList<WSpeechLocaleName> locales;
        bool fails;
        const char* code;
        const char* expected;
    };
    const QList<WSpeechLocaleName> withGb { { QStringLiteral("fr-FR"), {} }, { QStringLiteral("en-GB"), {} } };
    const QList<WSpeechLocaleName> none { { QStringLiteral("ja-JP"), {} } };
    // An exact match wins. Without one, de-DE falls to en-GB where that is offered, and to en-US
    // when the list has nothing suitable or is empty. If the list cannot be read, the asked code
    // comes back unchanged, even though en-GB is in it.
    const Case cases[] = {
        { withGb, false, "fr-FR", "fr-FR" },
        { withGb, false, "de-DE", "en-GB" },
        { none, false, "de-DE", "en-US" },
        { {}, false, "de-DE", "en-US" },
        { withGb, true, "de-DE", "de-DE" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        speech->localeList = c.locales;
        speech->localesError = c.fails ? std::optional<QString>(QStringLiteral("down")) : std::nullopt;
        // A new road for each case keeps anything held by the previous object out of the result.
        DeviceRoad road;
        EXPECT_EQ(
            await(road._getTranscribeWithAppleLocale(QString::fromLatin1(c.code))), QString::fromLatin1(c.expected));
    }
}

} // namespace
