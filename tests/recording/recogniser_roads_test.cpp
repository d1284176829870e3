// Which road serves a live-transcription connection, with fake roads; and the real stubs and the
// account rule against the stand-in recognisers.
#include "recording/recognisers/external_apis_transcriber.h"
#include "recording/recognisers/device_road.h"
#include "recording/recognisers/live_recogniser.h"
#include "recording/recognisers/recogniser_language.h"

#include "fake_transcriber.h"
#include "recogniser_fixture.h"

using namespace recordingtest;
using testserver::LoggedRequest;
using testserver::Scripted;
using testsupport::await;
using testsupport::awaitFailure;

namespace {

// A road that notes its starts and opens (or fails) at once.
class FakeRoad : public DeviceRoad {
public:
    explicit FakeRoad(QString name)
        : m_name(std::move(name))
    { }
    // The request is noted before the failure check, so failed starts count too. As this is a
    // coroutine, the throw surfaces when the task is awaited, not at the call.
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override
    {
        starts.append(request);
        if (failWith)
            throw *failWith;
        // The road's name doubles as the connection id, which is how served() tells who took the
        // request.
        co_return LiveTranscribeConnection { m_name, std::make_shared<RecordingSink>() };
    }
    QCoro::Task<bool> isOk(QString languageCode) override
    {
        asked.append(languageCode);
        co_return available;
    }
    QCoro::Task<void> reset() override
    {
        ++resets;
        co_return;
    }

    QList<LiveTranscribeRequest> starts;
    QStringList asked;
    std::optional<WException> failWith;
    bool available = false;
    int resets = 0;

private:
    QString m_name;
};

class RecogniserRoadsTest : public RecogniserFixture {
protected:
    // The initialiser is positional, so it must keep the order of the Roads members: device, gRPC,
    // realtime, event stream.
    void SetUp() override
    {
        RecogniserFixture::SetUp();
        roads = { device, grpc, realtimeRoad, eventStreamRoad };
    }

    // Returns the name of the fake road that took the request. A new dispatcher is built for each
    // call, but the fakes and reported are shared, so their counts add up within a test.
    QString served(const QString& language, bool speakerLabels, bool useDevice = false)
    {
        LiveTranscribeRequest request = requestFor(reported, language, speakerLabels);
        request.useDeviceTranscribe = useDevice;
        ExternalApisTranscriber dispatcher(roads);
        return await(dispatcher.transcribe(std::move(request))).id;
    }

    std::shared_ptr<FakeRoad> device = std::make_shared<FakeRoad>(QStringLiteral("device"));
    std::shared_ptr<FakeRoad> grpc = std::make_shared<FakeRoad>(QStringLiteral("grpc"));
    std::shared_ptr<FakeRoad> realtimeRoad = std::make_shared<FakeRoad>(QStringLiteral("realtime"));
    std::shared_ptr<FakeRoad> eventStreamRoad = std::make_shared<FakeRoad>(QStringLiteral("event-stream"));
    ExternalApisTranscriber::Roads roads;
    Reported reported;
};

} // namespace

TEST_F(RecogniserRoadsTest, TheRoadFollowsLanguageLabelsDeviceAndConfiguration)
{
    mountConfig();
    struct Case {
        const char* language;
        bool labels;
        bool useDevice;
        bool deviceOk;
        const char* road;
    };
    // Each row differs from a neighbour in few inputs: labels move en-US off the realtime road,
    // ja-JP goes to the event stream even without labels, and an available device recogniser wins
    // even when labels are asked for.
    const Case cases[] = {
        { "en-US", false, false, false, "realtime" },
        { "en-US", true, false, false, "event-stream" },
        { "ja-JP", false, false, false, "event-stream" },
        { "fr-FR", false, false, false, "realtime" },
        { "en-US", false, true, false, "realtime" }, // no device recogniser on this host
        { "en-US", true, true, true, "device" },
    };
    for (const Case& c : cases) {
        device->available = c.deviceOk;
        EXPECT_EQ(served(QString::fromLatin1(c.language), c.labels, c.useDevice), QString::fromLatin1(c.road))
            << c.language << " labels " << c.labels << " device " << c.useDevice;
    }
    // One reset for each of the six rows, including those that never ask for the device.
    EXPECT_EQ(device->resets, int(std::size(cases))) << "every start clears the device channel first";
    // Only the two rows with useDevice set may query the device road, so the other four leave no
    // entry.
    EXPECT_EQ(device->asked, (QStringList { "en-US", "en-US" }));
    // requestFor always sets this callback, so an empty one here shows that the dispatcher removed
    // it before handing the request to the device road.
    EXPECT_FALSE(device->starts.last().onTranscribeDone) << "the device road reports no end";

    // The configuration moves sessions without a release.
    mountConfig(Json { { "assembly_transcript_enabled", false } });
    EXPECT_EQ(served(QStringLiteral("en-US"), false), "event-stream");
    mountConfig(Json { { "assembly_language_support_list", Json::array() } });
    EXPECT_EQ(served(QStringLiteral("en-US"), false), "event-stream");
    // Differs from the requested en-US in letter case alone, and that is enough to leave the
    // realtime road.
    mountConfig(Json { { "assembly_language_support_list", { "EN-us" } } });
    EXPECT_EQ(served(QStringLiteral("en-US"), false), "event-stream") << "the match is exact";
    mountConfig(Json { { "use_google_transcribe_v2", true } });
    // The earlier calls wrote to the same Reported, so it is cleared to make the count below cover
    // the gRPC call alone.
    reported = {};
    EXPECT_EQ(served(QStringLiteral("en-US"), false), "grpc");
    EXPECT_EQ(reported.stopsRegistered, 0) << "the gRPC road has no stop operation";
}

TEST_F(RecogniserRoadsTest, AFallbackErrorEscapingTheRealtimeRoadMovesToTheEventStreamWithoutLabels)
{
    mountConfig();
    WException refused(QStringLiteral("error"), QStringLiteral("Realtime API is not enabled"));
    // This flag, not the message, is what lets the dispatcher move on to the event stream; the
    // second error below is built without setting it.
    refused.canFallback = true;
    realtimeRoad->failWith = refused;
    EXPECT_EQ(served(QStringLiteral("en-US"), false), "event-stream");
    EXPECT_FALSE(eventStreamRoad->starts.last().showSpeakerLabel);

    realtimeRoad->failWith = WException(QStringLiteral("error"), QStringLiteral("Invalid protocol, must be wss"));
    ExternalApisTranscriber dispatcher(roads);
    EXPECT_TRUE(awaitFailure(dispatcher.transcribe(requestFor(reported, QStringLiteral("en-US")))));
    // The one start is left from the first half, so the second error added none.
    EXPECT_EQ(eventStreamRoad->starts.size(), 1) << "other errors reach the caller";
}

TEST_F(RecogniserRoadsTest, TheStubRoadsFailCleanly)
{
    // gRPC: a clean failure, no callback, no socket anywhere.
    mountConfig(Json { { "use_google_transcribe_v2", true } });
    // Built without arguments, the dispatcher uses its real roads instead of the fakes.
    ExternalApisTranscriber real;
    const std::exception_ptr failure = awaitFailure(real.transcribe(requestFor(reported, QStringLiteral("en-US"))));
    ASSERT_TRUE(failure);
    EXPECT_EQ(WException::from(failure).message, "No address is configured for the speech service");
    EXPECT_TRUE(reported.errors.isEmpty());
    EXPECT_EQ(reported.stopsRegistered, 0);
    // Shows that a gRPC failure is not followed by an attempt on another road: not even the
    // realtime setup request is sent.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_realtime")), 0);
    EXPECT_TRUE(realtime.connections.isEmpty());
    EXPECT_TRUE(eventStream.connections.isEmpty());

    DeviceRoad deviceRoad;
    EXPECT_FALSE(await(deviceRoad.isOk(QStringLiteral("en-US"))));
    EXPECT_TRUE(reported.errors.isEmpty());
}

// The same dispatcher is used twice, and only the labels differ: without them en-US goes to the
// realtime road and opens, with them it goes to the event stream and fails for lack of an account.
TEST_F(RecogniserRoadsTest, WithoutATranscriptionAccountOnlyTheEventStreamRoadFails)
{
    mountConfig();
    // SetUp has already installed an account, so it has to be taken away before the dispatcher is
    // built.
    useTranscriptionAccount(false);
    ExternalApisTranscriber real;
    const LiveTranscribeConnection connection = await(real.transcribe(requestFor(reported, QStringLiteral("en-US"))));
    EXPECT_TRUE(connection.sink);
    EXPECT_EQ(realtime.connections.size(), 1) << "the realtime road needs no account";
    await(reported.stop());

    Reported labelled;
    EXPECT_TRUE(awaitFailure(real.transcribe(requestFor(labelled, QStringLiteral("en-US"), true))));
    EXPECT_EQ(labelled.errors, QStringList { "The transcription account is not configured" });
    // The stop is registered even though the start fails, so a caller may hold one for a session
    // that never opened.
    EXPECT_EQ(labelled.stopsRegistered, 1);
    EXPECT_TRUE(eventStream.connections.isEmpty());
    await(labelled.stop()) ; // harmless after a failed start
}

// Covers three outcomes: es-MX is mapped to a related code, es-US; the unknown xx-YY falls back to
// en-US; and ja-JP passes through unchanged.
TEST(RecogniserLanguage, TagsBecomeServiceCodes)
{
    EXPECT_EQ(recogniserLanguageCode(QStringLiteral("es-MX")), "es-US");
    EXPECT_EQ(recogniserLanguageCode(QStringLiteral("xx-YY")), "en-US");
    EXPECT_EQ(recogniserLanguageCode(QStringLiteral("ja-JP")), "ja-JP");
}
