// Time links into a video, the video-URL parser, and captions read from the video site's
// watch page and caption tracks (against the stand-in site).
#include "data/catalog/app_message_keys.h"
#include "kit/w_i18n.h"
#include "sources/video/w_youtube_utils.h"
#include "sources/video/you_tube_errors.h"
#include "sources/video/you_tube_utils_extension.h"
#include "sources/video/youtube_video_url.h"

#include "video_fixture.h"

#include <QRegularExpression>

using namespace videotest;

// The path decides the parameter: embed links take "start", the others here take "t". A value
// already there is replaced where it stands, otherwise the parameter goes to the end, after "?" or
// "&" depending on whether the link has a query.
TEST(YoutubeTimeLinks, AddTimestampSetsTOrStartInPlace)
{
    // Zero is written out as t=0 and not dropped, and 3661 stays in plain seconds. The %26 in the
    // list value must stay encoded, because a bare & would split the value into two parameters.
    const struct {
        const char* url;
        qint64 seconds;
        const char* expected;
    } cases[] = {
        { "https://www.youtube.com/watch?v=abc", 75, "https://www.youtube.com/watch?v=abc&t=75" },
        { "https://www.youtube.com/embed/abc", 75, "https://www.youtube.com/embed/abc?start=75" },
        { "https://www.youtube.com/embed/abc?start=3&rel=0", 75, "https://www.youtube.com/embed/abc?start=75&rel=0" },
        { "https://www.youtube.com/watch?t=9&v=abc", 0, "https://www.youtube.com/watch?t=0&v=abc" },
        { "https://youtu.be/abc", 3661, "https://youtu.be/abc?t=3661" },
        { "https://www.youtube.com/watch?v=abc&list=a%26b", 5, "https://www.youtube.com/watch?v=abc&list=a%26b&t=5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            WYoutubeUtils::addTimestampToUrl(QString::fromLatin1(c.url), c.seconds), QString::fromLatin1(c.expected))
            << c.url;

    // Applied to its own result, the value is replaced instead of added again.
    const QString once = WYoutubeUtils::addTimestampToUrl(QStringLiteral("https://www.youtube.com/watch?v=abc"), 75);
    EXPECT_EQ(WYoutubeUtils::addTimestampToUrl(once, 80), QStringLiteral("https://www.youtube.com/watch?v=abc&t=80"));
    // The same for the embed form, where "start" has to be found again and not joined by a second
    // one.
    const QString embed = WYoutubeUtils::addTimestampToUrl(QStringLiteral("https://www.youtube.com/embed/abc"), 75);
    EXPECT_EQ(
        WYoutubeUtils::addTimestampToUrl(embed, 80), QStringLiteral("https://www.youtube.com/embed/abc?start=80"));
}

// The seconds come from the label and not from the old target, which may be wrong or out of range.
TEST(YoutubeTimeLinks, NormalizePointsEveryTimeLinkAtTheVideo)
{
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    const WYoutubeUtils& utils = WYoutubeUtils::instance();
    // 01:15 is 60 + 15 = 75 seconds, although the old target said 00:00.
    EXPECT_EQ(utils.normalize(QStringLiteral("[(01:15)](00:00)"), url),
        QStringLiteral("[(01:15)](https://www.youtube.com/watch?v=abc&t=75)"));
    // 01:02:03 is 3600 + 120 + 3 = 3723 seconds. Both links in the text are rewritten, the words
    // around them stay, and the impossible target 99:99 does no harm because it is not read.
    EXPECT_EQ(utils.normalize(QStringLiteral("See [(01:02:03)](00:00:00) and [(00:05)](99:99)."), url),
        QStringLiteral("See [(01:02:03)](https://www.youtube.com/watch?v=abc&t=3723) and "
                       "[(00:05)](https://www.youtube.com/watch?v=abc&t=5)."));
    // One-digit parts and plain links are no time links.
    for (const char* text : { "[(1:15)](1:15)", "[(01:15)](1:15)", "[label](00:10)", "(01:15)", "" })
        EXPECT_EQ(utils.normalize(QString::fromLatin1(text), url), QString::fromLatin1(text)) << text;
}

// Accepted links may lack a scheme, have spaces around them or carry further parameters before or
// after the id.
TEST(YoutubeVideoUrl, ParsesTheSiteLinkForms)
{
    // The id must fit as a whole. "short" has too few characters, and the %26x after a good id
    // makes it too long, which refuses the link instead of cutting the id. Channel and playlist
    // pages, other hosts and the ftp scheme are refused even where the text contains an id.
    const struct {
        const char* url;
        const char* id; // nullptr: not a video link
    } cases[] = {
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://m.youtube.com/watch?feature=share&v=dQw4w9WgXcQ&t=10", "dQw4w9WgXcQ" },
        { "youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { " https://youtu.be/dQw4w9WgXcQ?si=x ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/embed/dQw4w9WgXcQ?start=3", "dQw4w9WgXcQ" },
        { "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/live/dQw4w9WgXcQ?feature=shared", "dQw4w9WgXcQ" },
        { "https://www.youtube.com/watch?v=short", nullptr },
        { "https://www.youtube.com/watch?v=dQw4w9WgXcQ%26x", nullptr },
        { "https://www.youtube.com/channel/UCdQw4w9WgXcQ", nullptr },
        { "https://www.youtube.com/playlist?list=PL1234567890", nullptr },
        { "https://example.com/watch?v=dQw4w9WgXcQ", nullptr },
        { "https://youtu.be/", nullptr },
        { "ftp://youtu.be/dQw4w9WgXcQ", nullptr },
        { "not a link", nullptr },
    };
    for (const auto& c : cases) {
        const std::optional<QString> id = YoutubeVideoUrl::parseVideoId(QString::fromLatin1(c.url));
        // The failure text reads the id only when the check has failed, and in that case there is
        // one.
        if (c.id)
            EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.url;
        else
            EXPECT_FALSE(id.has_value()) << c.url << " gave " << id->toStdString();
    }
}

TEST(YoutubeVideoUrl, KnowsTheConfiguredHosts)
{
    ExternalApis::setVideoSiteBase(QStringLiteral("http://127.0.0.1:8123"));
    ExternalApis::setVideoShortLinkBase(QStringLiteral("http://short.test"));
    EXPECT_EQ(YoutubeVideoUrl::parseVideoId(QStringLiteral("http://127.0.0.1:8123/watch?v=dQw4w9WgXcQ")),
        QStringLiteral("dQw4w9WgXcQ"));
    // On the short-link host the id is the path itself, as with youtu.be.
    EXPECT_EQ(
        YoutubeVideoUrl::parseVideoId(QStringLiteral("http://short.test/dQw4w9WgXcQ")), QStringLiteral("dQw4w9WgXcQ"));
    // The port belongs to the address: 8124 is refused where 8123 was accepted.
    EXPECT_FALSE(YoutubeVideoUrl::parseVideoId(QStringLiteral("http://127.0.0.1:8124/watch?v=dQw4w9WgXcQ")));
    // There is no fixture here to reset the addresses, and they would carry over into later tests.
    // The checks above are EXPECTs, so a failed one does not skip these lines.
    ExternalApis::setVideoSiteBase(std::nullopt);
    ExternalApis::setVideoShortLinkBase(std::nullopt);
}

// The caption text can be escaped twice, so "&amp;" is resolved before the other entities, and
// each entity gets a single pass.
TEST(YoutubeCaptionXml, TextsAreDecodedOnePassPerEntity)
{
    // "it&amp;#39;s" becomes "it&#39;s" and then "it's". "a &amp;amp; b" becomes "a &amp; b" and
    // stays so, because the pass for "&amp;" is over by then. A line break inside a text becomes a
    // space.
    const QByteArray xml = StandInVideoSite::captionXml({
        { QStringLiteral("12.9"), QStringLiteral("Tom &amp; Jerry") },
        { QStringLiteral("13"), QStringLiteral("it&amp;#39;s") },
        { QStringLiteral("14.999"), QStringLiteral("a &amp;amp; b") },
        { QStringLiteral("15"), QStringLiteral("&amp;quot;q&amp;quot; &lt;b&gt; &apos;x&apos; &quot;y&quot;\nnext") },
        { QStringLiteral("0.2"), QString() },
    });
    const QList<AudioTranscript> segments = YouTubeUtilsExtension::segmentsFromXml(QString::fromUtf8(xml));
    // The caption without text still counts as a segment, with empty content.
    ASSERT_EQ(segments.size(), 5);
    EXPECT_EQ(segments[0].start, 12);
    // The milliseconds are made from the cut seconds: 12.9 gives 12 and then 12000, not 12900.
    EXPECT_EQ(segments[0].start_ms, 12000);
    EXPECT_EQ(segments[0].content, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(segments[1].content, QStringLiteral("it's"));
    EXPECT_EQ(segments[2].start, 14); // cut, not rounded
    EXPECT_EQ(segments[2].content, QStringLiteral("a &amp; b"));
    EXPECT_EQ(segments[3].content, QStringLiteral("\"q\" <b> 'x' \"y\" next"));
    // 0.2 is cut to 0 like the other starts.
    EXPECT_EQ(segments[4].start_ms, 0);
    EXPECT_EQ(segments[4].content, QString());
    EXPECT_FALSE(segments[0].speaker.has_value());

    // A start that is not a number fails the whole read.
    for (const char* start : { "abc", "", "nan", "1e30" }) {
        // A readable caption stands before the bad one, so the check shows that no partial list is
        // returned. "nan" and "1e30" can be read as floating-point numbers but have no usable
        // value in whole seconds.
        const QByteArray bad = StandInVideoSite::captionXml(
            { { QStringLiteral("1"), QStringLiteral("fine") }, { QString::fromLatin1(start), QStringLiteral("x") } });
        EXPECT_ANY_THROW(YouTubeUtilsExtension::segmentsFromXml(QString::fromUtf8(bad))) << start;
    }
}

// None is returned both when the pattern is not found and when it is found but has no group.
TEST(YoutubeCaptionXml, MatchGivesGroupOneOrNone)
{
    const QString text = QStringLiteral("var a = 1; var b = 2;");
    EXPECT_EQ(YouTubeUtilsExtension::match(text, QRegularExpression(QStringLiteral(R"(var b = (\d);)"))),
        QStringLiteral("2"));
    EXPECT_FALSE(YouTubeUtilsExtension::match(text, QRegularExpression(QStringLiteral(R"(var c = (\d);)"))));
    // "var a" does occur in the text, but the pattern has no group one to give.
    EXPECT_FALSE(YouTubeUtilsExtension::match(text, QRegularExpression(QStringLiteral("var a"))));
}

namespace {

using Tracks = QList<StandInCaptionTrack>;

QString watchUrl(const char* id)
{
    return QStringLiteral("https://www.youtube.com/watch?v=") + QString::fromLatin1(id);
}

} // namespace

class YoutubeCaptionsTest : public VideoSiteFixture { };

// Tracks in a preferred language are all read, in page order, and then the choice is made among
// those with text. The order of the preferred languages comes first, and a manual track beats an
// asr one within the same language.
TEST_F(YoutubeCaptionsTest, ChoosesTheTrackByLanguage)
{
    // A track of kind "asr" is reported as "auto", one with an empty kind as "manual". The list of
    // fetched positions shows what was read and not only what was chosen: with { "fr", "en",
    // "en-US" } the tracks 0 and 2 are read, and the "en" asr track wins over the manual "en-US"
    // one because "en" stands earlier in the list.
    const struct {
        const char* name;
        Tracks tracks;
        QStringList preferred;
        const char* language;
        const char* type;
        const char* content;
        QList<int> fetched;
    } cases[] = {
        { "no preferred track: only the last one is read", { track("de", "asr", "Hallo"), track("fr", "", "Bonjour") },
            { "en", "en-US" }, "fr", "manual", "Bonjour", { 1 } },
        { "manual beats asr, asr first", { track("en", "asr", "auto"), track("en", "", "manual") }, { "en" }, "en",
            "manual", "manual", { 0, 1 } },
        { "manual beats asr, manual first", { track("en", "", "manual"), track("en", "asr", "auto") }, { "en" }, "en",
            "manual", "manual", { 0, 1 } },
        { "a single track in any language", { track("ja", "asr", "konnichiwa") }, { "en", "en-US" }, "ja", "auto",
            "konnichiwa", { 0 } },
        { "only preferred tracks are read, the first preferred wins",
            { track("en-US", "", "us"), track("de", "", "de"), track("en", "asr", "en") }, { "fr", "en", "en-US" },
            "en", "auto", "en", { 0, 2 } },
        { "a preferred track without text falls to the next preferred",
            { { "en", "", StandInVideoSite::captionXml({}) }, track("en-US", "asr", "us"), track("de", "", "de") },
            { "en", "en-US" }, "en-US", "auto", "us", { 0, 1 } },
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh id for each case keeps the pages apart. "vid0abcdefg" has the eleven characters
        // that the parser asks for, and left(11) holds that length if the number grows to two
        // digits.
        const QString id = QStringLiteral("vid%1abcdefg").arg(n++).left(11);
        site().addVideo(id, c.tracks);
        // The counts and positions below are read from the log, so the requests of the previous
        // case must not be in it.
        server.clearLog();
        const YouTubeTranscription result = testsupport::await(
            YouTubeUtilsExtension::getTranscript(QStringLiteral("https://youtu.be/") + id, c.preferred));
        EXPECT_EQ(result.language, QString::fromLatin1(c.language)) << c.name;
        EXPECT_EQ(result.type, QString::fromLatin1(c.type)) << c.name;
        ASSERT_TRUE(result.data && result.data->size() == 1) << c.name;
        EXPECT_EQ(result.data->first().content, QString::fromUtf8(c.content)) << c.name;
        EXPECT_EQ(fetchedTracks(), c.fetched) << c.name;
        // The page is read once, however many tracks are fetched from it.
        EXPECT_EQ(server.count(QStringLiteral("/watch")), 1) << c.name;
    }
}

// Covers the headers of both requests and, on the way, the JSON form of the result.
TEST_F(YoutubeCaptionsTest, ThePageAndCaptionRequestsLookLikeABrowser)
{
    site().addVideo(QStringLiteral("dQw4w9WgXcQ"), { track("en", "", "hello") });
    const YouTubeTranscription result
        = testsupport::await(YouTubeUtilsExtension::getTranscript(watchUrl("dQw4w9WgXcQ"), { QStringLiteral("en") }));
    const Json json = result.toJson();
    EXPECT_EQ(json["language"], "en");
    EXPECT_EQ(json["type"], "manual");
    // The track starts at 1.5 seconds, cut to 1 before the milliseconds are made.
    EXPECT_EQ(json["data"][0]["start_ms"], 1000);
    EXPECT_EQ(json["data"][0]["start"], 1);
    EXPECT_EQ(json["data"][0]["content"], "hello");
    // Reading the JSON back must give an equal result, so a field lost in either direction shows
    // up here.
    EXPECT_EQ(YouTubeTranscription::fromJson(json), result);
    const LoggedRequest page = server.last(QStringLiteral("/watch"));
    EXPECT_EQ(page.queryValue(QStringLiteral("v")), QStringLiteral("dQw4w9WgXcQ"));
    for (const LoggedRequest& r : { page, server.last(QStringLiteral("/api/timedtext")) }) {
        EXPECT_EQ(r.header("user-agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_4) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/85.0.4183.83 Safari/537.36,gzip(gfe)");
        EXPECT_EQ(r.header("accept-language"), "en-US");
        // The login_id parameter must not be sent along to the video site.
        EXPECT_FALSE(r.hasQuery(QStringLiteral("login_id")));
    }
}

// The ids are padded to eleven characters, as a shorter one would be refused by the URL parser
// before a page is asked for.
TEST_F(YoutubeCaptionsTest, PageFailuresHaveTheirOwnErrors)
{
    const QString disabled = wTr(Msg::utilsYoutubeTranscriptsAreDisabled);
    site().addVideo(QStringLiteral("captcha0000"), {}, StandInVideoSite::Page::Captcha);
    site().addVideo(QStringLiteral("private0000"), {}, StandInVideoSite::Page::PrivateVideo);
    site().addVideo(QStringLiteral("nometric000"), {}, StandInVideoSite::Page::WithoutPlayerResponse);
    // A normal page without tracks. It ends in the same message as a preferred track that has no
    // text.
    site().addVideo(QStringLiteral("nocaptions0"), {});
    site().addVideo(
        QStringLiteral("emptyxml000"), { { "en", "", StandInVideoSite::captionXml({}) }, track("fr", "", "x") });
    // "unknown0000" was not added above, so it stands for a video the site does not know.
    const struct {
        const char* id;
        QString message;
    } cases[] = {
        { "captcha0000", QStringLiteral("Too many requests") },
        { "unknown0000", QStringLiteral("Video is unavailable") },
        { "private0000",
            QStringLiteral("This video is private and cannot be accessed. Please upload a public video.") },
        { "nometric000", QStringLiteral("Metric is not available for this video") },
        { "nocaptions0", disabled },
        // The preferred track has no text: other languages are not read instead.
        { "emptyxml000", disabled },
    };
    for (const auto& c : cases) {
        const WException error = exceptionOf(
            YouTubeUtilsExtension::getTranscript(watchUrl(c.id), { QStringLiteral("en"), QStringLiteral("en-US") }));
        EXPECT_EQ(error.type, QStringLiteral("error")) << c.id;
        EXPECT_EQ(error.message, c.message) << c.id;
    }
    // Only the last case gets as far as a caption request. Position 0 is its empty English track,
    // and the French one at position 1 is left unread.
    EXPECT_EQ(fetchedTracks(), QList<int>({ 0 }));
}

// getTranscript makes a single attempt: each failure is scripted for one request, so a retry
// inside it would succeed and the checks for failure would not hold. The retries belong to
// getYoutubeTranscription.
TEST_F(YoutubeCaptionsTest, TransportFailuresComeBackAsKitErrors)
{
    site().addVideo(QStringLiteral("dQw4w9WgXcQ"), { track("en", "", "hello") });
    server.script(QStringLiteral("/watch"), Scripted::http(503).times(1));
    EXPECT_TRUE(
        resttest::fails(YouTubeUtilsExtension::getTranscript(watchUrl("dQw4w9WgXcQ"), { QStringLiteral("en") })));
    // The script for the page is used up, so this time the page is read and the request for the
    // captions fails.
    server.script(QStringLiteral("/api/timedtext"), Scripted::http(500).times(1));
    EXPECT_TRUE(
        resttest::fails(YouTubeUtilsExtension::getTranscript(watchUrl("dQw4w9WgXcQ"), { QStringLiteral("en") })));
    // Both scripts are used up, so the same call now goes through: the earlier failures leave
    // nothing behind.
    EXPECT_EQ(
        testsupport::await(YouTubeUtilsExtension::getTranscript(watchUrl("dQw4w9WgXcQ"), { QStringLiteral("en") }))
            .language,
        QStringLiteral("en"));
}

TEST_F(YoutubeCaptionsTest, OnlyWebAddressesOfTheCaptionTracksAreRead)
{
    // The page is outside input: a track naming a local file is not read, a relative one is read
    // from the site.
    site().addVideo(QStringLiteral("dQw4w9WgXcQ"), { track("en", "", "relative") });
    // Both tracks are English. The one naming a local file has no kind and would win as the manual
    // track if it were read, so it stands first to make a wrong choice visible.
    const QByteArray page
        = "<script>var ytInitialPlayerResponse = {\"playabilityStatus\":{\"status\":\"OK\"},"
          "\"captions\":{\"playerCaptionsTracklistRenderer\":{\"captionTracks\":["
          "{\"baseUrl\":\"file:///etc/hostname\",\"languageCode\":\"en\"},"
          "{\"baseUrl\":\"/api/timedtext?v=dQw4w9WgXcQ&i=0\",\"languageCode\":\"en\",\"kind\":\"asr\"}"
          "]}}};</script><script>var ytInitialData = {};</script>";
    // Only the watch page is replaced. The caption request is still answered from the video added
    // above.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/watch"),
        [page](const LoggedRequest&) { return Reply::raw(page, "text/html"); });
    const YouTubeTranscription result
        = testsupport::await(YouTubeUtilsExtension::getTranscript(watchUrl("dQw4w9WgXcQ"), { QStringLiteral("en") }));
    // "auto" shows that the asr track was used and the local file was passed over.
    EXPECT_EQ(result.type, QStringLiteral("auto"));
    EXPECT_EQ(result.data->first().content, QStringLiteral("relative"));
    // The 0 comes from "i=0" in the relative address, not from the place in this page's list,
    // where that track is second.
    EXPECT_EQ(fetchedTracks(), QList<int>({ 0 }));
}
