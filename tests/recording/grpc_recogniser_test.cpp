// The gRPC cloud road against the stand-in speech service: the request stream, results into
// segments, the end and errors, and a recording that runs on it.
#include "recording/recognisers/external_apis_transcriber.h"
#include "recording/recognisers/grpc_recogniser.h"
#include "recording/session/record_provider.h"

#include "stand_in_speech_grpc.h"

#include "recogniser_fixture.h"

using namespace recordingtest;
using testserver::StandInSpeechGrpc;
using testsupport::await;
using testsupport::awaitFailure;
using testsupport::waitUntil;

namespace {

using Step = StandInSpeechGrpc::Step;

// Drives the gRPC recogniser against a local speech service that plays a list of steps: results,
// empty responses, an end or an error status. The fixture points the global settings at that
// service and installs an enciphered key document, so a test that wants another credential or
// endpoint replaces it before the start. The tests then compare the configuration and audio the
// service received with the segments, ends and errors gathered in reported. The last one runs a
// whole recording over the same road.
Step grpcResult(const QString& text, bool final, double start)
{
    Step step;
    step.transcript = text;
    step.isFinal = final;
    step.startSeconds = start;
    return step;
}

// Makes the steps that carry no transcript. afterAudio holds a step back until the service has had
// that many audio requests; with 0 it plays without any audio being sent.
Step grpcStep(Step::Kind kind, int afterAudio = 0)
{
    Step step;
    step.kind = kind;
    step.afterAudioRequests = afterAudio;
    return step;
}

class GrpcRecogniserTest : public RecogniserFixture {
protected:
    void SetUp() override
    {
        // The service has to be running before its endpoint is read. If it does not start, the
        // fatal check leaves SetUp and the test body is skipped, while TearDown still runs.
        RecogniserFixture::SetUp();
        ASSERT_TRUE(speech.start());
        RecogniserSettings::setGoogleSpeechEndpoint(speech.endpoint());
        RecogniserSettings::setGoogleSpeechRootCertificates(StandInSpeechGrpc::rootCertificate());
        useCredential(speech.keyDocument());
    }
    void TearDown() override
    {
        // These settings are global, so they are cleared or later tests would still point at this
        // test's service.
        RecogniserSettings::setGoogleSpeechEndpoint(std::nullopt);
        RecogniserSettings::setGoogleSpeechRootCertificates({});
        RecogniserFixture::TearDown();
    }

    // The key document enciphered as the configuration carries it: salt and IV in stored order.
    void useCredential(const std::optional<QByteArray>& document, Json extra = Json::object())
    {
        const QByteArray key = "0123456789abcdefghijklmnopqrstuv";
        const QByteArray iv = "fedcba9876543210";
        Json values = extra;
        // Without a document the three credential values are left out, which is how a test gets a
        // configuration with no credential.
        if (document) {
            QByteArray bytes = *document;
            // Pads to whole 16-byte blocks, each added byte holding the pad length: 30 bytes get 2
            // more, and 32 bytes get a full block of 16, so there is always padding to take off.
            const int pad = 16 - int(bytes.size() % 16);
            bytes.append(QByteArray(pad, char(pad)));
            values["google_credential"] = WCryptoPrimitives::aesCtr(key, iv, bytes).toBase64().toStdString();
            values["google_credential_salt"] = key.toStdString();
            values["google_credential_iv"] = iv.toStdString();
        }
        // Replaces the instance for the whole process, so a second call in a test overrides the
        // credential from SetUp.
        ExternalApis::setInstanceForTests(std::make_unique<ExternalApis>(ConfigProviderExtension(values)));
    }

    LiveTranscribeConnection open()
    {
        // The recogniser is a temporary that is gone once the start has been awaited, so the
        // running stream must not depend on it.
        return await(GrpcRecogniser().start(requestFor(reported, QStringLiteral("en-US"))));
    }

    // Writes each segment as text@start, with a star while it is pending: "one@3*" is an interim
    // result starting at second 3. A missing start shows as -1.
    QStringList seen() const
    {
        QStringList out;
        for (const AudioTranscript& s : reported.segments)
            out << s.content.value_or(QString()) + QStringLiteral("@") + QString::number(s.start.value_or(-1))
                    + (s.is_pending.value_or(false) ? QStringLiteral("*") : QString());
        return out;
    }

    StandInSpeechGrpc speech;
    Reported reported;
};

TEST_F(GrpcRecogniserTest, TheConfigurationGoesFirstThenThePcm)
{
    const LiveTranscribeConnection connection = open();
    QByteArray sent;
    for (int i = 0; i < 3; ++i) {
        // Each chunk is filled with its own letter, so a lost, repeated or swapped chunk would
        // make the audio comparison fail.
        const QByteArray chunk(4096, char('a' + i));
        connection.sink->add(chunk);
        sent += chunk;
    }
    await(connection.sink->close());
    ASSERT_TRUE(waitUntil([&] { return speech.inputEnded(); }));
    const std::optional<StandInSpeechGrpc::Config> config = speech.firstConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->encoding, 1) << "LINEAR16";
    EXPECT_EQ(config->sampleRateHertz, 48000);
    EXPECT_EQ(config->audioChannelCount, 1);
    EXPECT_FALSE(config->separateRecognitionPerChannel);
    EXPECT_EQ(config->languageCode, QStringLiteral("en-US"));
    EXPECT_EQ(config->maxAlternatives, 1);
    EXPECT_FALSE(config->profanityFilter);
    EXPECT_EQ(config->speechContexts, 0);
    EXPECT_TRUE(config->wordTimeOffsets);
    EXPECT_TRUE(config->automaticPunctuation);
    EXPECT_EQ(config->model, QStringLiteral("default"));
    EXPECT_FALSE(config->useEnhanced);
    EXPECT_TRUE(config->interimResults);
    EXPECT_FALSE(config->singleUtterance);
    EXPECT_EQ(speech.audio(), sent);
    // One add makes one request; the configuration is not counted as audio.
    EXPECT_EQ(speech.audioRequests(), 3);
    ASSERT_TRUE(waitUntil([&] { return reported.done == 1; }));
    EXPECT_TRUE(speech.refusals().isEmpty());
}

TEST_F(GrpcRecogniserTest, InterimResultsShareTheStartOfTheFirst)
{
    speech.setScript(
        { grpcResult("one", false, 3), grpcResult("one two", false, 4), grpcResult("one two three", false, 5),
            grpcResult("one two three.", true, 3.2), grpcStep(Step::Kind::Empty), grpcResult(" ", false, 8),
            grpcResult("next", false, 10), grpcResult("next one.", true, 10), grpcStep(Step::Kind::End) });
    const LiveTranscribeConnection connection = open();
    ASSERT_TRUE(waitUntil([&] { return reported.done == 1; }));
    EXPECT_EQ(seen(),
        (QStringList { "one@3*", "one two@3*", "one two three@3*", "one two three.@3", "next@9*", "next one.@10" }))
        << "a blank interim result still starts the utterance; a response without results says nothing";
}

TEST_F(GrpcRecogniserTest, TheEndOfTheStreamIsReportedOnceAndClosesTheInputASecondLater)
{
    speech.setScript({ grpcStep(Step::Kind::End, 1) });
    const LiveTranscribeConnection connection = open();
    connection.sink->add(QByteArray(4096, 'x'));
    ASSERT_TRUE(waitUntil([&] { return reported.done == 1; }));
    // The cast gives access to isClosed(), which shows the delayed close without sending anything.
    const auto* sink = dynamic_cast<const GrpcPcmSink*>(connection.sink.get());
    ASSERT_NE(sink, nullptr);
    EXPECT_FALSE(sink->isClosed());
    // The close waits on the kit's clock, which moves by hand here: at 999 ms the sink is still
    // open, and the 1000th closes it.
    WUiClock::instance().advance(999);
    EXPECT_FALSE(sink->isClosed());
    WUiClock::instance().advance(1);
    EXPECT_TRUE(sink->isClosed());
    connection.sink->add(QByteArray(4096, 'y')); // dropped, not thrown
    settle();
    // Neither the later close nor the dropped chunk may report the end a second time.
    EXPECT_EQ(reported.done, 1);
    EXPECT_TRUE(reported.errors.isEmpty());
}

TEST_F(GrpcRecogniserTest, AnErrorStatusClosesTheInputThenReportsIt)
{
    Step fail = grpcStep(Step::Kind::Fail, 1);
    fail.code = 8;
    fail.message = QStringLiteral("quota exhausted");
    speech.setScript({ fail });
    LiveTranscribeRequest request = requestFor(reported, QStringLiteral("en-US"));
    std::shared_ptr<WPcmSink> held;
    bool closedFirst = false;
    // This handler takes the place of the one from requestFor, so it has to record the error
    // itself. It looks at the sink at the moment of the call, which is what proves that the close
    // came first.
    request.onTranscribeError = [&](std::exception_ptr error) {
        reported.errors.append(WException::from(error).message);
        const auto* sink = dynamic_cast<const GrpcPcmSink*>(held.get());
        closedFirst = sink && sink->isClosed();
    };
    const LiveTranscribeConnection connection = await(GrpcRecogniser().start(std::move(request)));
    // The handler reads held, which is empty until now. The failing step waits for one audio
    // request, so the error cannot arrive before the chunk below is added.
    held = connection.sink;
    connection.sink->add(QByteArray(4096, 'x'));
    ASSERT_TRUE(waitUntil([&] { return !reported.errors.isEmpty(); }));
    EXPECT_TRUE(reported.errors.first().contains(QStringLiteral("quota exhausted")));
    EXPECT_TRUE(closedFirst);
    EXPECT_EQ(reported.done, 0);
}

TEST_F(GrpcRecogniserTest, AWrongKeyIsRefusedByTheService)
{
    useCredential(speech.keyDocument(false));
    // The start itself succeeds; the refusal comes back later through the error handler. A missing
    // or unreadable credential, in the next test, already fails the start.
    const LiveTranscribeConnection connection = open();
    ASSERT_TRUE(waitUntil([&] { return !reported.errors.isEmpty(); }));
    EXPECT_EQ(speech.refusals(), QStringList { "bad signature" });
    EXPECT_EQ(reported.done, 0);
}

TEST_F(GrpcRecogniserTest, WithoutCredentialOrEndpointTheStartFailsAndCallsNothing)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> document;
        QString endpoint;
    };
    const Case cases[] = {
        { "no credential", std::nullopt, speech.endpoint() },
        { "not a key document", QByteArray("{\"type\": \"nothing\"}"), speech.endpoint() },
        { "no endpoint", speech.keyDocument(), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useCredential(c.document);
        RecogniserSettings::setGoogleSpeechEndpoint(c.endpoint);
        // These failures reach the caller through the awaited start alone; the error handler stays
        // silent, as checked after the loop.
        EXPECT_TRUE(awaitFailure(GrpcRecogniser().start(requestFor(reported, QStringLiteral("en-US")))));
    }
    RecogniserSettings::setGoogleSpeechEndpoint(speech.endpoint());
    settle();
    EXPECT_TRUE(reported.errors.isEmpty());
    EXPECT_EQ(reported.done, 0);
    EXPECT_EQ(speech.calls(), 0);
}

TEST_F(GrpcRecogniserTest, WithoutItsModuleTheStartFailsAndCallsNothing)
{
    // Building the recogniser with a module name that cannot be loaded does not fail; the error
    // comes from start.
    GrpcRecogniser recogniser(QStringLiteral("libostrel_no_such_module.so"));
    const std::exception_ptr error = awaitFailure(recogniser.start(requestFor(reported, QStringLiteral("en-US"))));
    ASSERT_TRUE(error);
    EXPECT_TRUE(WException::from(error).message.contains(QStringLiteral("module")));
    settle();
    EXPECT_TRUE(reported.errors.isEmpty());
    EXPECT_EQ(speech.calls(), 0);
}

TEST_F(GrpcRecogniserTest, ARecordingOnTheGrpcRoadEndsWithTheMergedSegments)
{
    useCredential(speech.keyDocument(), Json { { "use_google_transcribe_v2", true } });
    mountConfig(Json { { "use_google_transcribe_v2", true } });
    LiveTranscription::setTranscriber({});
    // Three results make two transcripts: the final "hello there." replaces the interim "hello"
    // with the same start, and "how are" is a new one.
    speech.setScript(
        { grpcResult("hello", false, 0.5), grpcResult("hello there.", true, 0.5), grpcResult("how are", false, 7.2) });
    RecordProvider provider;
    RecordProvider::StartOptions o;
    o.id = QStringLiteral("12_34");
    o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
    o.startTranscribe = true;
    o.from = QStringLiteral("en-US");
    ASSERT_TRUE(await(provider.start(std::move(o))));
    settle();
    // The provider's start returns before the transcriber is connected, so the clock is moved on
    // until the sink exists, and then the audio is sent.
    ASSERT_TRUE(tickUntil([&] { return provider.hasTranscribeSink(); }));
    recorder->emitPcmChunks(3);
    ASSERT_TRUE(waitUntil([&] { return provider.liveTranscript().transcripts().size() == 2; }));
    EXPECT_EQ(provider.liveTranscript().transcripts().first().content, QStringLiteral("hello there."));
    EXPECT_EQ(provider.liveTranscript().transcripts().last().content, QStringLiteral("how are"));
    // The scripted results do not wait for audio, so both transcripts may be there before the
    // service has received the three chunks.
    EXPECT_TRUE(waitUntil([&] { return speech.audio().size() == 3 * testsupport::FakeRecorderHost::kChunkBytes; }));
    EXPECT_TRUE(ticking(provider.stop()));
}

} // namespace
