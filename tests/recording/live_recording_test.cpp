// A recording transcribed live end to end: the fake recorder host's PCM through RecordProvider and
// the dispatcher to the stand-in realtime peer, and the merged transcript that comes back.
#include "recording/session/record_provider.h"

#include "recogniser_fixture.h"

using namespace recordingtest;
using testserver::LoggedRequest;
using testserver::Scripted;
using testserver::StandInLiveSpeech;
using testserver::StandInRealtimePeer;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Records through a RecordProvider with the real dispatcher, so PCM from the fake recorder travels
// to a peer and its answers come back as one merged transcript. startRecording brings the provider
// to the point where audio can flow; tests then emit chunks and compare contents() with the
// expected lines. Waiting comes in two kinds: waitUntil for the peers' traffic, and tickUntil or
// ticking where the kit's clock must move, as for connecting, restarting and stopping.
class LiveRecordingTest : public RecogniserFixture {
protected:
    void SetUp() override
    {
        RecogniserFixture::SetUp();
        LiveTranscription::setTranscriber({}); // the recognisers' dispatcher
        mountConfig();
        provider = std::make_unique<RecordProvider>();
    }

    void TearDown() override
    {
        // The provider goes first, while the fixture it was working with is still in place.
        provider.reset();
        RecogniserFixture::TearDown();
    }

    void startRecording(bool speakerLabels = false)
    {
        RecordProvider::StartOptions o;
        o.id = QStringLiteral("12_34");
        o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
        o.startTranscribe = true;
        o.showSpeakerLabel = speakerLabels;
        o.from = QStringLiteral("en-US");
        // A failed check here leaves this helper but not the calling test, which would go on
        // without a sink.
        ASSERT_TRUE(await(provider->start(std::move(o))));
        settle();
        ASSERT_TRUE(tickUntil([&] { return provider->hasTranscribeSink(); }));
    }

    // Writes each segment as text@milliseconds, with a star while it is pending and, if asked, the
    // speaker after a space: "hello@500" or "how are@7200*". A missing start shows as -1.
    QStringList contents(bool withSpeakers = false) const
    {
        QStringList out;
        for (const AudioTranscript& s : provider->liveTranscript().transcripts())
            out << s.content.value_or(QString()) + QStringLiteral("@") + QString::number(s.start_ms.value_or(-1))
                    + (s.is_pending.value_or(false) ? QStringLiteral("*") : QString())
                    + (withSpeakers && s.speaker ? QStringLiteral(" ") + *s.speaker : QString());
        return out;
    }

    std::unique_ptr<RecordProvider> provider;
};

} // namespace

TEST_F(LiveRecordingTest, ARecordingOnTheRealtimePeerEndsWithTheMergedSegments)
{
    // "hel" and "hello" both start at 500 ms, so the final turn replaces the partial one and three
    // turns leave two segments.
    realtime.turns = {
        StandInRealtimePeer::turn(QStringLiteral("hel"), false, { StandInRealtimePeer::word(500, 700, 0.9, "hel") }),
        StandInRealtimePeer::turn(QStringLiteral("hello"), true, { StandInRealtimePeer::word(500, 900, 0.9, "hello") }),
        StandInRealtimePeer::turn(QStringLiteral("how are"), false, { StandInRealtimePeer::word(7200, 7500, 0.9, "how") }),
    };
    startRecording();
    recorder->emitPcmChunks(3);
    ASSERT_TRUE(waitUntil([&] { return provider->liveTranscript().transcripts().size() == 2; }));
    EXPECT_EQ(contents(), (QStringList { "hello@500", "how are@7200*" }));
    ASSERT_TRUE(waitUntil([&] { return realtime.connections[0].pcmBytes == 3 * testsupport::FakeRecorderHost::kChunkBytes; }));

    EXPECT_TRUE(ticking(provider->stop()));
    EXPECT_EQ(contents(), (QStringList { "hello@500" })) << "the words the peer never confirmed are dropped";
    ASSERT_TRUE(tickUntil([&] { return realtime.connections[0].closed; }));
    EXPECT_EQ(realtime.connections[0].terminates, 1);
    EXPECT_EQ(realtime.connections[0].closeCode, 1000);
    EXPECT_EQ(realtime.connections.size(), 1) << "the stop's end caused no restart";
}

TEST_F(LiveRecordingTest, ADroppedPeerRestartsAtTheRecordedOffset)
{
    realtime.turns = { StandInRealtimePeer::turn(QStringLiteral("first"), true, { StandInRealtimePeer::word(1000, 1400, 0.9, "first") }) };
    realtime.afterTurns = StandInRealtimePeer::AfterTurns::Drop;
    startRecording();
    // The recorder's duration is the offset for the next connection. The word at 2000 ms then
    // lands at 61500 + 2000 = 63500, while the first segment keeps its 1000 from a connection that
    // began at 0.
    recorder->setDuration(61.5);
    recorder->sendState(QStringLiteral("record"), 61.5);
    settle();
    recorder->emitPcmChunks(1);
    ASSERT_TRUE(waitUntil([&] { return provider->liveTranscript().transcripts().size() == 1; }));
    // The drop is handled (and logged) before the kit's clock moves on: the restart takes 61.5 s.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/app_log")) > 0; }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/app_log")).json["type"], "assembly_error");
    // The new turns go in after the drop has been handled and before the clock moves, so it is the
    // second connection that plays them.
    realtime.turns = { StandInRealtimePeer::turn(QStringLiteral("second"), true, { StandInRealtimePeer::word(2000, 2400, 0.9, "second") }) };
    realtime.afterTurns = StandInRealtimePeer::AfterTurns::Stay;

    ASSERT_TRUE(tickUntil([&] { return realtime.connections.size() == 2 && provider->hasTranscribeSink(); }));
    EXPECT_TRUE(realtime.connections[0].closed);
    recorder->emitPcmChunks(1);
    ASSERT_TRUE(waitUntil([&] { return provider->liveTranscript().transcripts().size() == 2; }));
    EXPECT_EQ(contents(), (QStringList { "first@1000", "second@63500" }));
    // The whole-second field cuts 63.5 down to 63 and does not round it to 64.
    EXPECT_EQ(provider->liveTranscript().transcripts().last().start, 63);
    EXPECT_TRUE(ticking(provider->stop()));
}

TEST_F(LiveRecordingTest, TheStandInRecognisersAnswerTheAudioTheyHearWithPacedSegments)
{
    // The event-stream road signs with the account the stand-in's configuration hands out.
    ExternalApis::setInstanceForTests(
        std::make_unique<ExternalApis>(ConfigProviderExtension(eventStream.accountConfig())));
    realtime.speech.secondsPerSegment = 1;
    eventStream.speech.secondsPerSegment = 1;
    const QString first = StandInLiveSpeech::transcript(0, true);
    const QString second = StandInLiveSpeech::transcript(1, true);
    const QString partial = StandInLiveSpeech::transcript(2, false);
    struct Road {
        const char* name;
        bool speakerLabels;
        QStringList expected;
    };
    // Asking for speaker labels is what selects the event-stream road. Its confirmed segments
    // carry "Speaker 1", while its partial one has no speaker yet.
    for (const Road& road : { Road { "realtime", false, { first + "@0", second + "@1000", partial + "@2000*" } },
             Road {
                 "event stream", true, { first + "@0 Speaker 1", second + "@1000 Speaker 1", partial + "@2000*" } } }) {
        SCOPED_TRACE(road.name);
        // Connections pile up over the loop, so each pass compares the growth and not the total.
        const qsizetype realtimeBefore = realtime.connections.size();
        const qsizetype eventStreamBefore = eventStream.connections.size();
        startRecording(road.speakerLabels);
        EXPECT_EQ(realtime.connections.size() - realtimeBefore, road.speakerLabels ? 0 : 1);
        EXPECT_EQ(eventStream.connections.size() - eventStreamBefore, road.speakerLabels ? 1 : 0);
        // Under a second of audio: nothing is heard yet.
        recorder->emitPcmChunks(11);
        // 11 chunks of 2048 frames are 22528 frames, about 0.47 s. That is just under half a
        // segment, so not even a partial result is due.
        settle();
        EXPECT_TRUE(provider->liveTranscript().transcripts().isEmpty());
        // 60 chunks of 2048 frames are 2.56 s at 48000 Hz: two whole segments and half of the third.
        recorder->emitPcmChunks(49);
        ASSERT_TRUE(waitUntil([&] { return contents(true) == road.expected; }))
            << contents(true).join(" | ").toStdString();
        EXPECT_TRUE(ticking(provider->stop()));
        // Both passes share one provider, so the finished recording is cleared away before the
        // next one starts.
        provider->destroy();
        settle();
    }
}

// What a user met: a recording paused mid-sentence kept the half-sentence shown at the pause as a
// line of its own, and the same again at the stop. Only the words the peer confirmed stay.
TEST_F(LiveRecordingTest, APauseAndAStopKeepNoHalfSentence)
{
    realtime.speech.secondsPerSegment = 1;
    const QString first = StandInLiveSpeech::transcript(0, true);
    const QString half = StandInLiveSpeech::transcript(1, false);
    startRecording();
    // 36 chunks of 2048 frames are 1.536 s: one whole segment and half of the next.
    recorder->emitPcmChunks(36);
    ASSERT_TRUE(waitUntil([&] { return contents() == QStringList({ first + "@0", half + "@1000*" }); }))
        << contents().join(" | ").toStdString();

    EXPECT_TRUE(ticking(provider->pause()));
    // The pause drops the pending half, and the confirmed segment keeps its place.
    EXPECT_EQ(contents(), QStringList({ first + "@0" }));

    // The resumed connection counts from the recorder's duration and not from the 1.536 s of audio
    // sent, so its first segment lands at 2000 ms.
    recorder->setDuration(2);
    EXPECT_TRUE(await(provider->resume()));
    ASSERT_TRUE(tickUntil([&] { return realtime.connections.size() == 2 && provider->hasTranscribeSink(); }));
    recorder->emitPcmChunks(36);
    // The new connection starts its script from the beginning, which is why the first text is
    // expected twice, and the new half stands at 2000 + 1000 = 3000.
    ASSERT_TRUE(waitUntil([&] { return contents() == QStringList({ first + "@0", first + "@2000", half + "@3000*" }); }))
        << contents().join(" | ").toStdString();

    EXPECT_TRUE(ticking(provider->stop()));
    EXPECT_EQ(contents(), QStringList({ first + "@0", first + "@2000" }));
}
