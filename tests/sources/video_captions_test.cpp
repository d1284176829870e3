// A video's captions from the product server or, tried again on failure, from the video site.
#include "kit/kit_message_keys.h"
#include "sources/video/external_apis_captions.h"

#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "kit/w_timer.h"

#include "support/manual_clock.h"
#include "support/task_outcome.h"

#include "video_fixture.h"

using namespace videotest;

namespace {

const QString kVideo = QStringLiteral("dQw4w9WgXcQ");

} // namespace

class VideoCaptionsTest : public VideoSiteFixture {
protected:
    // Switches the product server off in the configuration, which sends the read to the watch
    // page.
    void watchPageRoad() { mountConfig(Json { { "fetch_youtube_transcript_from_remote", false } }); }

    // Runs the captions read on the injected clock, moving it on by the retry delay whenever the
    // read waits for it.
    std::shared_ptr<testsupport::TaskOutcome<QList<AudioTranscript>>> readOnClock(testsupport::ManualClock& clock)
    {
        // The clock must already exist when the read starts, because the retry waits are counted
        // on WUiClock.
        auto outcome = testsupport::watch(ExternalApisCaptions::getYoutubeTranscription(kVideo));
        while (!outcome->done) {
            // Replies arrive in real time while the retry waits run on the manual clock. Moving
            // the clock before a wait is pending would add a second that releases nothing, and the
            // total that the tests check would be wrong.
            EXPECT_TRUE(
                testsupport::waitUntil([&] { return outcome->done || WUiClock::instance().pendingCount() > 0; }));
            // The wait above also ends when the read is done. Moving the clock then would count
            // one second too many.
            if (!outcome->done)
                clock.advance(std::chrono::milliseconds(1000));
        }
        return outcome;
    }
};

// An empty configuration is still a configuration, and with it the server is asked and the site is
// left alone.
TEST_F(VideoCaptionsTest, FromTheServerWhenConfigured)
{
    mountConfig(Json::object()); // the default is the server
    const QList<AudioTranscript> segments = testsupport::await(ExternalApisCaptions::getYoutubeTranscription(kVideo));
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].content, QStringLiteral("Stand-in captions of dQw4w9WgXcQ"));
    EXPECT_EQ(segments[1].start_ms, 4000);
    const LoggedRequest asked = server.last(QStringLiteral("/rest/zub_youtube"), QStringLiteral("GET"));
    EXPECT_EQ(asked.queryValue(QStringLiteral("type")), QStringLiteral("transcript"));
    EXPECT_EQ(asked.queryValue(QStringLiteral("vid")), kVideo);
    EXPECT_EQ(server.count(QStringLiteral("/watch")), 0);
}

// A missing list, a list of the wrong kind and data that is no object at all are read as "no
// captions" and not as an error. A video without captions must not look like a failed request.
TEST_F(VideoCaptionsTest, AServerAnswerWithoutAListIsEmpty)
{
    mountConfig(Json::object());
    for (const char* data : { "{}", "{\"list\":null}", "{\"list\":\"none\"}", "{\"list\":{}}", "null", "[]" }) {
        site().setServerCaptions(kVideo, Json::parse(data));
        EXPECT_TRUE(testsupport::await(ExternalApisCaptions::getYoutubeTranscription(kVideo)).isEmpty()) << data;
    }
    site().setServerCaptions(kVideo, Json::parse(R"({"list":[]})"));
    EXPECT_TRUE(testsupport::await(ExternalApisCaptions::getYoutubeTranscription(kVideo)).isEmpty());
}

// An error answered by the product server is final: it is neither tried again nor replaced by a
// read from the site.
TEST_F(VideoCaptionsTest, ServerFailuresReachTheCallerOnce)
{
    mountConfig(Json::object());
    server.script(QStringLiteral("/rest/zub_youtube"), Scripted::apiError(-3, QStringLiteral("quota exceeded")));
    const WException refused = exceptionOf(ExternalApisCaptions::getYoutubeTranscription(kVideo));
    EXPECT_EQ(refused.message, QStringLiteral("quota exceeded"));
    // The numeric code -3 is carried as text in the type of the exception.
    EXPECT_EQ(refused.type, QStringLiteral("-3"));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_youtube")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/watch")), 0);
}

// mountConfig is left out on purpose of the setup here: with no configuration at all the site is
// asked, while an empty one leads to the server.
TEST_F(VideoCaptionsTest, WithoutAConfigurationTheSiteIsAsked)
{
    site().addVideo(kVideo, { track("en", "", "from the site") });
    const QList<AudioTranscript> segments = testsupport::await(ExternalApisCaptions::getYoutubeTranscription(kVideo));
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].content, QStringLiteral("from the site"));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_youtube")), 0);
}

// One first attempt and five retries are allowed. The script answers 503 five times and is then
// used up, so the sixth request gets the real page.
TEST_F(VideoCaptionsTest, TheSiteRoadSucceedsOnTheSixthAttempt)
{
    testsupport::ManualClock clock;
    watchPageRoad();
    site().addVideo(kVideo, { track("en", "", "at last") });
    server.script(QStringLiteral("/watch"), Scripted::http(503).times(5));
    const auto outcome = readOnClock(clock);
    ASSERT_TRUE(outcome->value) << (outcome->error ? outcome->error->message.toStdString() : "");
    ASSERT_EQ(outcome->value->size(), 1);
    EXPECT_EQ(outcome->value->first().content, QStringLiteral("at last"));
    EXPECT_EQ(server.count(QStringLiteral("/watch")), 6);
    EXPECT_EQ(clock.now(), 5000); // five waits of one second
}

// The captcha page comes back on each attempt, so the attempts run out and the caller gets the
// error of the page, not a general one about retries.
TEST_F(VideoCaptionsTest, TheSiteRoadFailsAfterTheSixthAttempt)
{
    testsupport::ManualClock clock;
    watchPageRoad();
    site().addVideo(kVideo, {}, StandInVideoSite::Page::Captcha);
    const auto outcome = readOnClock(clock);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->message, QStringLiteral("Too many requests"));
    EXPECT_EQ(server.count(QStringLiteral("/watch")), 6);
}

// The order of the list decides, not the order of the tracks on the page.
TEST_F(VideoCaptionsTest, TheSitePrefersTheInterfaceLanguageThenEnglish)
{
    const QStringList preferred = ExternalApisCaptions::preferredLanguages();
    EXPECT_EQ(preferred,
        QStringList({ WLocaleUtils::instance().startLanguageCode(), QStringLiteral("en"), QStringLiteral("en-US"),
            QStringLiteral("en-UK") }));
    watchPageRoad();
    site().addVideo(kVideo, { track("de", "", "Hallo"), track("en-US", "asr", "hi"), track("es", "", "hola") });
    const QList<AudioTranscript> segments = testsupport::await(ExternalApisCaptions::getYoutubeTranscription(kVideo));
    ASSERT_EQ(segments.size(), 1);
    // With German as the interface language the first entry matches. Otherwise "en" finds no track
    // and "en-US" is next, and it is taken although it is an asr track.
    EXPECT_EQ(
        segments[0].content, preferred.first() == QLatin1String("de") ? QStringLiteral("Hallo") : QStringLiteral("hi"));
}

// An error that is not a WException from the kit must not show its raw text to the user.
TEST_F(VideoCaptionsTest, OtherFailuresGetTheUnknownErrorText)
{
    watchPageRoad();
    // The caption text is not readable: not a kit error, so the unknown-error text is shown.
    site().addVideo(
        kVideo, { { "en", "", StandInVideoSite::captionXml({ { QStringLiteral("soon"), QStringLiteral("x") } }) } });
    // Driven by hand so that retry waits, if there are some, do not cost real time.
    testsupport::ManualClock clock;
    const auto outcome = readOnClock(clock);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->type, QStringLiteral("error"));
    EXPECT_EQ(outcome->error->message, wTr(Msg::messageUnknownError));
}
