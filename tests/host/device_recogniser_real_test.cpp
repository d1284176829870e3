// A recording transcribed live by this machine's offline recogniser: the fake recorder's PCM (flite
// speech) through RecordProvider and the device road to the real "ios_emit" plug-in.
#include "recording/recording_fixture.h"

#include "host/speech/w_ios_emit_plugin.h"
#include "platform/fake/w_fake_speech_recognition.h"
#include "recording/recognisers/device_road.h"
#include "recording/recognisers/method_channel_ios_emit.h"
#include "recording/session/record_provider.h"
#include "support/flite_speech.h"

using namespace recordingtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Joins the real plug-in on the host side of the fixture's channel to the app's messenger on the
// other side, so a test's calls cross the channel as in the app. Only the recorder and the
// dictation service are fakes.
class DeviceRecogniserRealTest : public RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        plugin = std::make_unique<WIosEmitPlugin>(host.hostSide());
        MethodChannelIosEmit::setMessenger(&host.appSide());
        // Permission and the locale list come from the dictation service.
        speech = std::make_shared<WFakeSpeechRecognition>();
        speech->localeList = { { QStringLiteral("en-US"), QStringLiteral("en-US") } };
        WSpeechRecognition::setInstance(speech);
        LiveTranscription::setTranscriber({});
        mountConfig();
        provider = std::make_unique<RecordProvider>();
    }
    void TearDown() override
    {
        // The provider goes first, while the channel and plug-in it may still use are there. The
        // model folder variable is cleared so that the path set by one test does not reach the
        // next.
        provider.reset();
        WSpeechRecognition::setInstance(nullptr);
        MethodChannelIosEmit::setMessenger(nullptr);
        plugin.reset();
        qunsetenv("OSTREL_SPEECH_MODEL_DIR");
        RecordingFixture::TearDown();
    }

    std::unique_ptr<WIosEmitPlugin> plugin;
    std::shared_ptr<WFakeSpeechRecognition> speech;
    std::unique_ptr<RecordProvider> provider;
};

TEST_F(DeviceRecogniserRealTest, IsOkFollowsTheModel)
{
    DeviceRoad road;
    EXPECT_TRUE(await(road.isOk(QStringLiteral("en-US"))));
    // Reset by hand first: assigning the new plug-in directly would build it while the old one was
    // still attached to the same host side.
    plugin.reset();
    qputenv("OSTREL_SPEECH_MODEL_DIR", "/nonexistent/speech-model");
    plugin = std::make_unique<WIosEmitPlugin>(host.hostSide());
    EXPECT_FALSE(await(road.isOk(QStringLiteral("en-US"))));
}

TEST_F(DeviceRecogniserRealTest, ARecordingOnTheDeviceRecogniserHoldsTheSpokenSentence)
{
    const QString sentence = QStringLiteral("please call me back tomorrow morning");
    const QByteArray speechPcm = testsupport::fliteSpeech(sentence);
    ASSERT_FALSE(speechPcm.isEmpty());
    // The silence in front and behind keeps the first and last words off the edges of the
    // recording, and the two seconds at the end give the recogniser a pause after the sentence.
    recorder->pcmSource = testsupport::silencePcm(0.5) + speechPcm + testsupport::silencePcm(2);
    // The division rounds down, so a last partial chunk is not sent; it lies at the end of the
    // silence.
    const int chunks = int(recorder->pcmSource.size() / testsupport::FakeRecorderHost::kChunkBytes);

    RecordProvider::StartOptions o;
    o.id = QStringLiteral("12_34");
    o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
    o.startTranscribe = true;
    o.useDeviceTranscribe = true;
    o.from = QStringLiteral("en-US");
    ASSERT_TRUE(await(provider->start(std::move(o))));
    settle();
    // The model loads on the recogniser's own thread, in real time.
    ASSERT_TRUE(waitUntil([&] {
        // The UI clock is moved on by 20 at each poll, so work that depends on it can proceed
        // while the model loads in real time.
        WUiClock::instance().advance(20);
        return provider->hasTranscribeSink();
    }));
    // Sent only once the sink exists, so the start of the sentence is not emitted before anything
    // can transcribe it.
    recorder->emitPcmChunks(chunks);

    // Gives the first segment that is explicitly not pending. A segment without the flag counts as
    // pending, and an empty string means there is no final text yet.
    const auto finalText = [&] {
        for (const AudioTranscript& segment : provider->liveTranscript().transcripts()) {
            if (!segment.is_pending.value_or(true))
                return segment.content.value_or(QString());
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !finalText().isEmpty(); }));
    EXPECT_TRUE(testsupport::wordsMatch(sentence, finalText())) << finalText().toStdString();
    EXPECT_EQ(provider->liveTranscript().transcripts().size(), 1) << "the partials merged into the final";
    EXPECT_TRUE(ticking(provider->stop()));
}

} // namespace
