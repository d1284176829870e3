// The event-stream road against the stand-in peer, which checks the presigned address and every
// frame's CRCs and counts the PCM it receives.
#include "recording/recognisers/event_stream_recogniser.h"

#include "recogniser_fixture.h"

using namespace recordingtest;
using testserver::LoggedRequest;
using testserver::Scripted;
using testserver::StandInEventStreamPeer;
using testsupport::await;
using testsupport::awaitFailure;
using testsupport::waitUntil;

namespace {

// Runs the recogniser against a scripted peer and checks both sides: what the peer received and
// what the request's callbacks collected in a Reported. A test sets the peer's script before it
// opens the connection, feeds PCM to the returned sink and then waits for the callbacks, which
// arrive later. Tests that use the shared reported await its stop before they end; those that need
// several outcomes make a Reported for each. The last test checks, without a connection, how
// addresses are cleaned for the log.
class EventStreamRecogniserTest : public RecogniserFixture {
protected:
    LiveTranscribeConnection open(bool speakerLabels, const QString& language = QStringLiteral("en-US"))
    {
        return await(road.start(requestFor(reported, language, speakerLabels)));
    }

    EventStreamRecogniser road;
    Reported reported;
};

} // namespace

TEST_F(EventStreamRecogniserTest, PcmGoesOutAsAudioEventsAndTheFirstResultOfEachEventComesBack)
{
    // Four events give two segments. "ignored" is the second result of its event, the next event
    // has an empty result list, and the third has no list at all. A segment from any of these
    // would sit ahead of "hello there" and break the checks by index below.
    eventStream.script = {
        StandInEventStreamPeer::results({ StandInEventStreamPeer::result(1.25, true, QStringLiteral("hel"), { "0" }),
            StandInEventStreamPeer::result(9, false, QStringLiteral("ignored")) }),
        StandInEventStreamPeer::results({}),
        StandInEventStreamPeer::transcriptEvent(Json { { "Transcript", Json::object() } }),
        StandInEventStreamPeer::results(
            { StandInEventStreamPeer::result(1.25, false, QStringLiteral("hello there"), { "1", "0", "1" }) }),
    };
    const LiveTranscribeConnection connection = open(true);
    EXPECT_EQ(reported.stopsRegistered, 1);
    ASSERT_EQ(eventStream.connections.size(), 1);
    const StandInEventStreamPeer::Connection& peer = eventStream.connections[0];
    EXPECT_EQ(peer.rejected, "") << "the presigned address checks out";
    EXPECT_EQ(peer.query.queryItemValue("language-code"), "en-US");
    EXPECT_EQ(peer.query.queryItemValue("show-speaker-label"), "true");

    const QByteArray pcm = testsupport::FakeRecorderHost::lavfiPcm(QStringLiteral("sine=frequency=440:duration=0.5"));
    ASSERT_FALSE(pcm.isEmpty());
    qint64 written = 0;
    for (qsizetype at = 0; at < pcm.size(); at += 4096) {
        connection.sink->add(pcm.mid(at, 4096));
        // The last slice may be shorter than 4096 bytes, so the real length is added up; the
        // peer's byte count must match it exactly.
        written += pcm.mid(at, 4096).size();
    }
    ASSERT_TRUE(waitUntil([&] { return reported.segments.size() == 2; }));
    EXPECT_EQ(reported.segments[0].content, "hel");
    EXPECT_EQ(reported.segments[0].is_pending, true);
    EXPECT_FALSE(reported.segments[0].speaker) << "partial results carry no speaker";
    // Times arrive in seconds and are kept in milliseconds: 1.25 becomes 1250.
    EXPECT_EQ(reported.segments[0].start_ms, 1250);
    EXPECT_EQ(reported.segments[1].content, "hello there");
    // Labels count from 0 and names from 1, so label "1" becomes "Speaker 2". In "1", "0", "1" it
    // is both the first label and the most frequent.
    EXPECT_EQ(reported.segments[1].speaker, "Speaker 2");

    // Closing the sink ends the input; the peer finishes and the end is reported.
    await(connection.sink->close());
    // The peer's close and the reported end are separate events, so the wait needs both before the
    // counts are read.
    ASSERT_TRUE(waitUntil([&] { return eventStream.connections[0].closed && reported.done == 1; }));
    EXPECT_TRUE(eventStream.connections[0].inputEnded);
    EXPECT_EQ(eventStream.connections[0].pcmBytes, written);
    EXPECT_EQ(eventStream.connections[0].closeCode, 1000);
    EXPECT_TRUE(reported.errors.isEmpty());
    EXPECT_EQ(eventStream.connections[0].rejected, "") << "every frame's CRCs checked out";
    await(reported.stop());
}

TEST_F(EventStreamRecogniserTest, WithoutLabelsNoSegmentHasASpeaker)
{
    // The peer sends a label although none was asked for; the segment must still have no speaker.
    // The start of 0.4999 s falls in second 0 of the whole-second field.
    eventStream.script = { StandInEventStreamPeer::results(
        { StandInEventStreamPeer::result(0.4999, false, QStringLiteral("a"), { "0" }) }) };
    const LiveTranscribeConnection connection = open(false, QStringLiteral("ja-JP"));
    EXPECT_EQ(eventStream.connections[0].query.queryItemValue("language-code"), "ja-JP");
    connection.sink->add(QByteArray(960, '\x02'));
    ASSERT_TRUE(waitUntil([&] { return reported.segments.size() == 1; }));
    EXPECT_FALSE(reported.segments[0].speaker);
    EXPECT_EQ(reported.segments[0].start, 0);
    await(reported.stop());
}

TEST_F(EventStreamRecogniserTest, NoCallbackAfterStop)
{
    eventStream.script = { StandInEventStreamPeer::results({ StandInEventStreamPeer::result(1, false, QStringLiteral("late")) }) };
    const LiveTranscribeConnection connection = open(false);
    connection.sink->add(QByteArray(960, '\x02'));
    await(reported.stop()); // before the peer's answer can be read
    ASSERT_TRUE(waitUntil([&] { return eventStream.connections[0].closed; }));
    // Pending work gets a chance to run here, so a late callback would show up before the checks
    // that nothing arrived. A stop asked for by the caller is not reported as an end either, so
    // done stays 0.
    settle();
    EXPECT_TRUE(reported.segments.isEmpty());
    EXPECT_EQ(reported.done, 0);
    EXPECT_TRUE(reported.errors.isEmpty());
    EXPECT_TRUE(eventStream.connections[0].inputEnded) << "the stop closes the input";
}

TEST_F(EventStreamRecogniserTest, AnExceptionFrameReachesTheErrorHandlerAndClosesTheSink)
{
    eventStream.script = { StandInEventStreamPeer::exception("BadRequestException", QStringLiteral("Your request timed out")) };
    const LiveTranscribeConnection connection = open(false);
    connection.sink->add(QByteArray(960, '\x02'));
    ASSERT_TRUE(waitUntil([&] { return reported.errors.size() == 1 && eventStream.connections[0].closed; }));
    // The error text joins the frame's exception type and its message with a colon.
    EXPECT_EQ(reported.errors[0], "BadRequestException: Your request timed out");
    EXPECT_EQ(reported.done, 0);
    // The failed stream has closed the sink, so this chunk is dropped without throwing and the
    // peer's count stays at the first 960 bytes.
    connection.sink->add(QByteArray(960, '\x02'));
    settle();
    EXPECT_EQ(eventStream.connections[0].pcmBytes, 960);
    await(reported.stop());
}

TEST_F(EventStreamRecogniserTest, ACorruptFrameOrADroppedConnectionIsAStreamError)
{
    const StandInEventStreamPeer::Frame good
        = StandInEventStreamPeer::results({ StandInEventStreamPeer::result(1, false, QStringLiteral("x")) });
    StandInEventStreamPeer::Frame corrupt;
    corrupt.raw = StandInEventStreamPeer::encode(good);
    // Ten bytes from the end is inside the payload, ahead of the 4-byte message CRC. The lengths
    // stay right, so the frame can still be cut out and it is the checksum that fails.
    corrupt.raw[corrupt.raw.size() - 10] = char(corrupt.raw[corrupt.raw.size() - 10] ^ 0x40);
    struct Case {
        const char* name;
        std::vector<StandInEventStreamPeer::Frame> script;
        bool drop;
        int segments;
    };
    // After a corrupt frame the good one behind it must not be delivered, hence 0 segments. With a
    // dropped connection the good frame came first, so its segment stays and the error follows.
    const Case cases[] = { { "corrupt frame", { corrupt, good }, false, 0 }, { "dropped", { good }, true, 1 } };
    for (const Case& c : cases) {
        eventStream.script = c.script;
        eventStream.dropAfterScript = c.drop;
        // A new Reported for each case keeps the counts of one from adding to the next.
        Reported failed;
        const LiveTranscribeConnection connection = await(road.start(requestFor(failed, QStringLiteral("en-US"))));
        connection.sink->add(QByteArray(960, '\x02'));
        ASSERT_TRUE(waitUntil([&] { return failed.errors.size() == 1; })) << c.name;
        settle();
        EXPECT_EQ(failed.segments.size(), c.segments) << c.name;
        // Checked again after settling, since the closing connection could otherwise add a second
        // error to the first.
        EXPECT_EQ(failed.errors.size(), 1) << c.name;
        await(failed.stop());
    }
}

TEST_F(EventStreamRecogniserTest, AWrongSignatureIsRefusedByThePeerAndNoStartLeaksAQuery)
{
    eventStream.secretAccessKey = QStringLiteral("another secret");
    Reported refused;
    // The start succeeds even with the wrong secret: the peer accepts the connection, then checks
    // the signature and closes it.
    const LiveTranscribeConnection connection = await(road.start(requestFor(refused, QStringLiteral("en-US"))));
    ASSERT_TRUE(waitUntil([&] { return eventStream.connections.size() == 1 && eventStream.connections[0].closed; }));
    EXPECT_EQ(eventStream.connections[0].rejected, "signature does not match");
    await(refused.stop());

    // A host that does not answer: the start reports and fails, and the error names no signature.
    RecogniserSettings::setTranscribeStreamingHost(QStringLiteral("127.0.0.1:1"));
    Reported unreachable;
    const std::exception_ptr failure = awaitFailure(road.start(requestFor(unreachable, QStringLiteral("en-US"))));
    ASSERT_TRUE(failure);
    // A failed start shows up twice for the caller, as the exception of the awaited start and as
    // one call of the error handler.
    ASSERT_EQ(unreachable.errors.size(), 1);
    EXPECT_FALSE(unreachable.errors[0].contains(QLatin1String("X-Amz-Signature")));
    await(unreachable.stop());
}

TEST(RecogniserLogs, QueriesAreStrippedFromLoggedErrors)
{
    // The query is cut from its question mark up to the next space, so the full stop after "sig=2"
    // goes with it. A question mark outside an address, as in the second check, stays.
    EXPECT_EQ(RecogniserSettings::loggable(
                  QStringLiteral("create error: wss://h:1/v3/ws?token=secret&x=1 refused; see https://a/b?sig=2.")),
        "create error: wss://h:1/v3/ws refused; see https://a/b");
    EXPECT_EQ(RecogniserSettings::loggable(QStringLiteral("plain text? yes")), "plain text? yes");
}
