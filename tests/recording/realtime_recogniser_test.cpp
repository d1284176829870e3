// The realtime websocket road against the stand-in realtime peer (a secure websocket whose
// certificate the test process trusts; nothing ignores certificate errors).
#include "recording/recognisers/e_realtime_transcriber.h"
#include "recording/recognisers/realtime_recogniser.h"
#include "recording/recognisers/event_stream_recogniser.h"

#include "recogniser_fixture.h"

using namespace recordingtest;
using testserver::LoggedRequest;
using testserver::Scripted;
using testserver::StandInRealtimePeer;
using testsupport::await;
using testsupport::awaitFailure;
using testsupport::waitUntil;

namespace {

class RealtimeRecogniserTest : public RecogniserFixture {
protected:
    // The request's callbacks hold a reference to into, so it must outlive the connection returned
    // here.
    LiveTranscribeConnection open(Reported& into, const QString& language = QStringLiteral("en-US"))
    {
        return await(road->start(requestFor(into, language)));
    }

    // Must stay declared before road: members are initialised in declaration order, and road's
    // initialiser reads this one.
    std::shared_ptr<EventStreamRecogniser> fallback = std::make_shared<EventStreamRecogniser>();
    std::shared_ptr<RealtimeRecogniser> road = std::make_shared<RealtimeRecogniser>(fallback);
    Reported reported;
};

} // namespace

TEST_F(RealtimeRecogniserTest, ASessionStreamsPcmAndTurnsBecomeSegments)
{
    // Three turns are scripted but two segments are expected below: the middle turn, unfinished
    // and given no words, must not reach onTranscript.
    realtime.turns = {
        StandInRealtimePeer::turn(QStringLiteral("hel"), false, { StandInRealtimePeer::word(1520, 1800, 0.93, "hel") }),
        StandInRealtimePeer::turn(QStringLiteral(""), false),
        StandInRealtimePeer::turn(QStringLiteral("hello world"), true,
            { StandInRealtimePeer::word(1520, 1800, 0.93, "hello"), StandInRealtimePeer::word(1900, 2300, 0.8, "world") }),
    };
    const LiveTranscribeConnection connection = open(reported);
    EXPECT_EQ(connection.id, "");
    EXPECT_EQ(reported.stopsRegistered, 1);
    const LoggedRequest setup = server.last(QStringLiteral("/rest/zub_realtime"), QStringLiteral("POST"));
    EXPECT_EQ(setup.json["v"], 2);
    EXPECT_EQ(setup.json["language"], "en-US");

    ASSERT_EQ(realtime.connections.size(), 1);
    const QUrlQuery& query = realtime.connections[0].query;
    QStringList keys;
    for (const auto& [key, value] : query.queryItems())
        keys << key;
    // List equality also checks order and completeness, so this fails if an en-US session gains a
    // parameter such as speech_model or encoding, which the multilingual case below does carry.
    EXPECT_EQ(keys, (QStringList { "sample_rate", "token", "format_turns", "end_of_turn_confidence_threshold",
                        "min_end_of_turn_silence_when_confident", "max_turn_silence" }));
    EXPECT_EQ(query.queryItemValue("sample_rate"), "48000");
    EXPECT_EQ(query.queryItemValue("format_turns"), "true");
    EXPECT_EQ(query.queryItemValue("end_of_turn_confidence_threshold"), "0.7");
    EXPECT_EQ(query.queryItemValue("min_end_of_turn_silence_when_confident"), "1000");
    EXPECT_EQ(query.queryItemValue("max_turn_silence"), "2400");

    const QByteArray pcm(4096, '\x05');
    connection.sink->add(pcm);
    connection.sink->add(pcm);
    // Audio and turns travel independently, so both are awaited together: two chunks of 4096 bytes
    // make 8192 at the peer.
    ASSERT_TRUE(waitUntil([&] { return reported.segments.size() == 2 && realtime.connections[0].pcmBytes == 8192; }));
    EXPECT_EQ(reported.segments[0].content, "hel");
    EXPECT_EQ(reported.segments[0].is_pending, true);
    EXPECT_EQ(reported.segments[0].start_ms, 1520);
    EXPECT_EQ(reported.segments[1].content, "hello world");
    EXPECT_EQ(reported.segments[1].is_pending, false);
    // The segment's start comes from its first word: words at 1520 and 1900 give 1520.
    EXPECT_EQ(reported.segments[1].start_ms, 1520);
    EXPECT_EQ(reported.segments[1].words->size(), 2);

    // Stop: "Terminate", the peer's "Termination", then the client closes with 1000.
    await(reported.stop());
    ASSERT_TRUE(waitUntil([&] { return realtime.connections[0].closed; }));
    EXPECT_EQ(realtime.connections[0].terminates, 1);
    EXPECT_EQ(realtime.connections[0].closeCode, 1000);
    // The sink outlives the session. A chunk added after the stop must be dropped without
    // throwing, so the peer's total stays at 8192 instead of reaching 12288.
    connection.sink->add(pcm);
    settle();
    EXPECT_EQ(realtime.connections[0].pcmBytes, 8192);
    EXPECT_EQ(reported.done, 0) << "an end the stop caused is not reported";
    EXPECT_TRUE(reported.errors.isEmpty());
}

TEST_F(RealtimeRecogniserTest, TheSessionAnswerTunesTheAddress)
{
    // These fields join the setup answer, and the address must take them over the defaults seen in
    // the previous test, for example 0.55 in place of 0.7 and 16000 in place of 48000.
    realtime.sessionExtra = { { "format_turns", false }, { "end_of_turn_confidence_threshold", 0.55 },
        { "max_turn_silence", 3000 }, { "sample_rate", 16000 }, { "encoding", "pcm_s16le" } };
    Reported french;
    open(french, QStringLiteral("fr-FR"));
    ASSERT_EQ(realtime.connections.size(), 1);
    const QUrlQuery& query = realtime.connections[0].query;
    // The setup answer names no model, so this value follows from the language: fr-FR gets it,
    // while en-GB below must not.
    EXPECT_EQ(query.queryItemValue("speech_model"), "universal-streaming-multilingual");
    EXPECT_EQ(query.queryItemValue("format_turns"), "false");
    EXPECT_EQ(query.queryItemValue("end_of_turn_confidence_threshold"), "0.55");
    EXPECT_EQ(query.queryItemValue("sample_rate"), "16000");
    EXPECT_EQ(query.queryItemValue("encoding"), "pcm_s16le");

    // A new session closes the one before it.
    Reported british;
    // Cleared before the second start so that the French session's tuning does not carry over into
    // the British one.
    realtime.sessionExtra = Json::object();
    open(british, QStringLiteral("en-GB"));
    ASSERT_TRUE(waitUntil([&] { return realtime.connections.size() == 2 && realtime.connections[0].closed; }));
    EXPECT_FALSE(realtime.connections[1].query.hasQueryItem("speech_model"));
    // The first session's socket is already closed by now, and its stop must still complete.
    await(french.stop());
    await(british.stop());
}

TEST_F(RealtimeRecogniserTest, ARefusedOrFailedSetupFallsBackWithoutLabelsOrAnErrorCallback)
{
    // Reported lives inside the loop so that its counts start at zero for each kind of refusal,
    // while the event-stream peer keeps its connections across rounds, hence last() below.
    for (const StandInRealtimePeer::Setup setup : { StandInRealtimePeer::Setup::Disabled, StandInRealtimePeer::Setup::Failure }) {
        realtime.setup = setup;
        Reported fellBack;
        LiveTranscribeRequest request = requestFor(fellBack, QStringLiteral("en-US"));
        // Labels are asked for on purpose: the query check below shows that the fallback turns
        // them off.
        request.showSpeakerLabel = true;
        const LiveTranscribeConnection connection = await(road->start(std::move(request)));
        EXPECT_TRUE(connection.sink);
        EXPECT_TRUE(fellBack.errors.isEmpty());
        // The realtime road registers the first stop and the fallback the second. The later one
        // replaces the earlier in fellBack.stop, so the stop awaited below is the event-stream
        // road's.
        EXPECT_EQ(fellBack.stopsRegistered, 2) << "the event-stream road hands over its own stop";
        ASSERT_FALSE(eventStream.connections.isEmpty());
        EXPECT_EQ(eventStream.connections.last().rejected, "");
        EXPECT_EQ(eventStream.connections.last().query.queryItemValue("show-speaker-label"), "false");
        await(fellBack.stop());
    }
    EXPECT_TRUE(realtime.connections.isEmpty());
}

// Unlike a refused setup, a bad address does not lead to the fallback: the same message arrives
// both as the thrown failure and through onTranscribeError, and neither peer sees a connection.
TEST_F(RealtimeRecogniserTest, AnAddressThatIsNotWssFailsTheStartWithAnError)
{
    realtime.sessionExtra = { { "realtime_url", testserver::toStd(realtime.url().replace("wss://", "ws://")) } };
    const std::exception_ptr failure = awaitFailure(road->start(requestFor(reported, QStringLiteral("en-US"))));
    ASSERT_TRUE(failure);
    EXPECT_EQ(WException::from(failure).message, "Invalid protocol, must be wss");
    EXPECT_EQ(reported.errors, QStringList { "Invalid protocol, must be wss" });
    EXPECT_TRUE(eventStream.connections.isEmpty());
    EXPECT_TRUE(realtime.connections.isEmpty());
}

TEST_F(RealtimeRecogniserTest, CloseWaitsForTerminationAtMostThreeSecondsOfTheKitClock)
{
    // With the peer silent on "Terminate", only the timeout can close the socket. The stop itself
    // still completes before that, as the socket is open until the clock moves.
    realtime.answerTerminate = false;
    open(reported);
    await(reported.stop());
    // The clock may move only once "Terminate" has arrived; advanced earlier, the time could pass
    // before the wait has begun.
    ASSERT_TRUE(waitUntil([&] { return realtime.connections[0].terminates == 1; }));
    WUiClock::instance().advance(2900);
    settle();
    EXPECT_FALSE(realtime.connections[0].closed);
    // 2900 + 100 reaches exactly 3000 ms, so the two steps pin the limit from both sides.
    WUiClock::instance().advance(100);
    ASSERT_TRUE(waitUntil([&] { return realtime.connections[0].closed; }));
    EXPECT_EQ(realtime.connections[0].closeCode, 1000);

    // Without waiting: "Terminate" and the close go out together.
    ERealtimeTranscriber transcriber;
    // The transcriber is used directly, without a road. The peer still does not answer "Terminate"
    // and the clock is not advanced, so neither can be what closes this connection.
    await(transcriber.create(QStringLiteral("en-US")));
    await(transcriber.close(false));
    ASSERT_TRUE(waitUntil([&] { return realtime.connections.size() == 2 && realtime.connections[1].closed; }));
    EXPECT_EQ(realtime.connections[1].terminates, 1);
    // The transcriber itself throws once closed, whereas the sink a road hands out drops late
    // audio quietly.
    EXPECT_THROW(transcriber.sendAudio("x"), WException);
}

TEST_F(RealtimeRecogniserTest, AStopDuringSetupOpensNoFallback)
{
    // The delayed answer keeps the start suspended inside its setup request, leaving time for the
    // stop to arrive.
    server.script(QStringLiteral("/rest/zub_realtime"), Scripted::delay(2000));
    // Three states: no value while the start is running, a null pointer after success, a non-null
    // one after failure.
    std::optional<std::exception_ptr> outcome;
    // The coroutine reaches its captures through the lambda object, so the lambda needs a name and
    // must outlive the task; a temporary would leave them dangling at the first suspension.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await road->start(requestFor(reported, QStringLiteral("en-US")));
            outcome = nullptr;
        } catch (...) {
            outcome = std::current_exception();
        }
    };
    // Held but not awaited, because the test has to go on and call stop while the start is
    // pending.
    QCoro::Task<void> running = run();
    // Once the request is at the server, the stop must already be registered, since the next line
    // calls it.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_realtime")) == 1; }));
    await(reported.stop());
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome) << "the start fails";
    EXPECT_TRUE(reported.errors.isEmpty());
    // A second registration would mean that the fallback had been started after all.
    EXPECT_EQ(reported.stopsRegistered, 1);
    settle();
    EXPECT_TRUE(eventStream.connections.isEmpty());
    EXPECT_TRUE(realtime.connections.isEmpty());
}

TEST_F(RealtimeRecogniserTest, ADroppedSocketReportsTheErrorAndLogsIt)
{
    realtime.turns = { StandInRealtimePeer::turn(QStringLiteral("hi"), true) };
    // The peer drops the socket after its turns, so this end is not one the client asked for. It
    // must yield both an error and a done callback, where a requested stop yields neither.
    realtime.afterTurns = StandInRealtimePeer::AfterTurns::Drop;
    const LiveTranscribeConnection connection = open(reported);
    connection.sink->add(QByteArray(2048, '\x01'));
    ASSERT_TRUE(waitUntil([&] { return !reported.errors.isEmpty() && reported.done == 1; }));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/app_log")) > 0; }));
    const LoggedRequest logged = server.last(QStringLiteral("/rest/app_log"));
    EXPECT_EQ(logged.json["type"], "assembly_error");
    // The token is part of the websocket address, so an error text that quoted the address would
    // carry it into the log.
    EXPECT_FALSE(QString::fromStdString(logged.json["error"].dump()).contains(QLatin1String(StandInRealtimePeer::kToken)));
    connection.sink->add(QByteArray(2048, '\x01')); // closed by the error: dropped quietly
    await(reported.stop());
}
