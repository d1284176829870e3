// A recording transcribed live end to end: the fake recorder host's PCM through RecordProvider and
// the dispatcher to the stand-in realtime peer, and the merged transcript that comes back.
#include "recording/session/record_provider.h"

#include "recogniser_fixture.h"

using namespace recordingtest;
using testserver::LoggedRequest;
using testserver::Scripted;
using testserver::StandInRealtimePeer;
using testsupport::await;
using testsupport::waitUntil;

namespace {

class LiveRecordingTest : public RecogniserFixture {
protected:
    void SetUp() override
    {
        RecogniserFixture::SetUp();
        RecordProvider::setTranscriber({}); // the recognisers' dispatcher
        mountConfig();
        provider = std::make_unique<RecordProvider>();
    }

    void TearDown() override
    {
        provider.reset();
        RecogniserFixture::TearDown();
    }

    void startRecording()
    {
        RecordProvider::StartOptions o;
        o.id = QStringLiteral("12_34");
        o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
        o.startTranscribe = true;
        o.from = QStringLiteral("en-US");
        ASSERT_TRUE(await(provider->start(std::move(o))));
        settle();
        ASSERT_TRUE(tickUntil([&] { return provider->hasTranscribeSink(); }));
    }

    QStringList contents() const
    {
        QStringList out;
        for (const AudioTranscript& s : provider->transcripts())
            out << s.content.value_or(QString()) + QStringLiteral("@") + QString::number(s.start_ms.value_or(-1))
                    + (s.is_pending.value_or(false) ? QStringLiteral("*") : QString());
        return out;
    }

    std::unique_ptr<RecordProvider> provider;
};

} // namespace

TEST_F(LiveRecordingTest, ARecordingOnTheRealtimePeerEndsWithTheMergedSegments)
{
    realtime.turns = {
        StandInRealtimePeer::turn(QStringLiteral("hel"), false, { StandInRealtimePeer::word(500, 700, 0.9, "hel") }),
        StandInRealtimePeer::turn(QStringLiteral("hello"), true, { StandInRealtimePeer::word(500, 900, 0.9, "hello") }),
        StandInRealtimePeer::turn(QStringLiteral("how are"), false, { StandInRealtimePeer::word(7200, 7500, 0.9, "how") }),
    };
    startRecording();
    recorder->emitPcmChunks(3);
    ASSERT_TRUE(waitUntil([&] { return provider->transcripts().size() == 2; }));
    EXPECT_EQ(contents(), (QStringList { "hello@500", "how are@7200*" }));
    ASSERT_TRUE(waitUntil([&] { return realtime.connections[0].pcmBytes == 3 * testsupport::FakeRecorderHost::kChunkBytes; }));

    EXPECT_TRUE(ticking(provider->stop()));
    EXPECT_EQ(contents(), (QStringList { "hello@500", "how are@7200" })) << "the pending segment is closed";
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
    recorder->setDuration(61.5);
    recorder->sendState(QStringLiteral("record"), 61.5);
    settle();
    recorder->emitPcmChunks(1);
    ASSERT_TRUE(waitUntil([&] { return provider->transcripts().size() == 1; }));
    // The drop is handled (and logged) before the kit's clock moves on: the restart takes 61.5 s.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/app_log")) > 0; }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/app_log")).json["type"], "assembly_error");
    realtime.turns = { StandInRealtimePeer::turn(QStringLiteral("second"), true, { StandInRealtimePeer::word(2000, 2400, 0.9, "second") }) };
    realtime.afterTurns = StandInRealtimePeer::AfterTurns::Stay;

    ASSERT_TRUE(tickUntil([&] { return realtime.connections.size() == 2 && provider->hasTranscribeSink(); }));
    EXPECT_TRUE(realtime.connections[0].closed);
    recorder->emitPcmChunks(1);
    ASSERT_TRUE(waitUntil([&] { return provider->transcripts().size() == 2; }));
    EXPECT_EQ(contents(), (QStringList { "first@1000", "second@63500" }));
    EXPECT_EQ(provider->transcripts().last().start, 63);
    EXPECT_TRUE(ticking(provider->stop()));
}
