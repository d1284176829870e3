// A video source's details: from the source, the store or one shared oEmbed request per video.
#include "sources/video/w_youtube_utils.h"
#include "sources/video/youtube_details.h"
#include "sources/views/youtube_details_builder.h"

#include "kit/store/w_key_value_store.h"

#include "video_fixture.h"

#include <QDesktopServices>
#include <QLabel>

using namespace videotest;

namespace {

const QString kDetailsVideo = QStringLiteral("dQw4w9WgXcQ");
// The key-value store keeps its in-memory copy for the process, so the failure has its own video.
const QString kFailedVideo = QStringLiteral("fAiLeD_0001");

// Collects the addresses QDesktopServices hands over.
class YoutubeOpenCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot and
    // keep its name.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

SourceModel videoSource(const QString& url, std::optional<QString> title = std::nullopt,
    std::optional<QString> thumbnail = std::nullopt)
{
    SourceModel source;
    source.id = 7;
    source.title = std::move(title);
    SourceModel::Payload payload;
    payload.url = url;
    payload.thumbnail_url = std::move(thumbnail);
    payload.author_name = QStringLiteral("Channel");
    source.payload = payload;
    return source;
}

} // namespace

class YoutubeDetailsTest : public VideoSiteFixture {
protected:
    void SetUp() override
    {
        VideoSiteFixture::SetUp();
        // Details and failures remembered from an earlier test would otherwise answer in place of
        // the server and upset the request counts.
        YoutubeDetails::resetForTests();
        server.setHandler(QStringLiteral("GET"), QStringLiteral("/oembed"), [this](const LoggedRequest&) {
            // Read when a request arrives, so a test can switch between failure and success
            // without registering a new handler.
            if (m_fail)
                return Reply::raw("busy", "text/plain", 500);
            return Reply::raw(R"({"title":"Stand-in video","author_name":"Stand-in channel",)"
                              R"("thumbnail_url":"https://i.example/t.jpg","width":200})",
                "application/json");
        });
    }
    void TearDown() override
    {
        YoutubeDetails::resetForTests();
        VideoSiteFixture::TearDown();
    }

    // A builder view whose calls are recorded.
    YoutubeDetailsBuilder* builderFor(const SourceModel& source)
    {
        // The view gets m_host as its last argument, and the tests never delete it themselves.
        return new YoutubeDetailsBuilder(
            source,
            [this](QWidget* parent, const std::optional<YoutubeDetailModel>& details) -> QWidget* {
                // Recorded on each call, nullopt included, so the size of m_calls tells how often
                // a view was built and its entries tell with what.
                m_calls.append(details);
                return new QLabel(details ? details->title.value_or(QString()) : QStringLiteral("none"), parent);
            },
            &m_host);
    }
    int oembedCount() const { return server.count(QStringLiteral("/oembed")); }
    static QString watchUrl(const QString& id = kDetailsVideo) { return QStringLiteral("https://www.youtube.com/watch?v=") + id; }

    bool m_fail = false;
    QWidget m_host;
    QList<std::optional<YoutubeDetailModel>> m_calls;
};

TEST_F(YoutubeDetailsTest, ASourceWithTitleAndThumbnailLooksNothingUp)
{
    builderFor(videoSource(watchUrl(), QStringLiteral("Own title"), QStringLiteral("https://i.example/own.jpg")));
    // The callback has already run when the constructor returns; no event loop was needed.
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls[0]->title, QStringLiteral("Own title"));
    EXPECT_EQ(m_calls[0]->author_name, QStringLiteral("Channel"));
    EXPECT_EQ(m_calls[0]->thumbnail_url, QStringLiteral("https://i.example/own.jpg"));
    // The source has no width to give, so a value here would mean that oEmbed details had been
    // mixed in.
    EXPECT_FALSE(m_calls[0]->width.has_value());
    // Gives a request that was merely queued the chance to go out before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(oembedCount(), 0);
    EXPECT_FALSE(WKeyValueStore::instance()[QStringLiteral("ytb_") + kDetailsVideo].has_value());
}

TEST_F(YoutubeDetailsTest, TwoViewsShareOneRequestAndTheDetailsAreStored)
{
    // An empty title asks, even with a thumbnail.
    YoutubeDetailsBuilder* first = builderFor(videoSource(watchUrl(), QString(), QStringLiteral("https://i.example/x")));
    // A different form of link with the same video id: requests are shared by id, not by address.
    YoutubeDetailsBuilder* second = builderFor(videoSource(QStringLiteral("https://youtu.be/") + kDetailsVideo));
    EXPECT_FALSE(first->details().has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->details() && second->details(); }));
    EXPECT_EQ(first->details()->title, QStringLiteral("Stand-in video"));
    EXPECT_EQ(oembedCount(), 1);
    const std::optional<QString> stored = testsupport::await(WKeyValueStore::instance().getItem(QStringLiteral("ytb_") + kDetailsVideo));
    ASSERT_TRUE(stored.has_value());
    // The width comes only from the server's reply, so 200 shows that the reply itself was stored
    // and can be read back.
    EXPECT_EQ(YoutubeDetailModel::fromRawJson(*stored).width, 200);

    // A later view finds them in memory at once.
    m_calls.clear();
    YoutubeDetailsBuilder* third = builderFor(videoSource(watchUrl()));
    // Checked without running the event loop: a single call that already has the details, with no
    // earlier call for a waiting state.
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(third->details()->title, QStringLiteral("Stand-in video"));
}

TEST_F(YoutubeDetailsTest, AFailedRequestIsNotRepeatedUntilRestart)
{
    m_fail = true;
    const std::optional<YoutubeDetailModel> failed = testsupport::await(YoutubeDetails::request(kFailedVideo));
    EXPECT_FALSE(failed.has_value());
    // From here on the server would answer properly, so the empty results below can only come from
    // the remembered failure.
    m_fail = false;
    YoutubeDetailsBuilder* later = builderFor(videoSource(watchUrl(kFailedVideo)));
    EXPECT_FALSE(testsupport::await(YoutubeDetails::request(kFailedVideo)).has_value());
    EXPECT_FALSE(later->details().has_value());
    EXPECT_EQ(oembedCount(), 1);
    // The failure is not written to the store, so it does not outlast the process.
    EXPECT_FALSE(WKeyValueStore::instance()[QStringLiteral("ytb_") + kFailedVideo].has_value());
}

TEST_F(YoutubeDetailsTest, ABadStoredValueIsAskedForAgainAndALinkWithoutIdShowsNone)
{
    // Text that cannot be parsed counts as nothing stored: the view goes on to ask the server and
    // ends up with details.
    testsupport::await(WKeyValueStore::instance().setItem(QStringLiteral("ytb_") + kDetailsVideo, QStringLiteral("{not json")));
    YoutubeDetailsBuilder* view = builderFor(videoSource(watchUrl()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->details().has_value(); }));
    EXPECT_EQ(oembedCount(), 1);

    m_calls.clear();
    builderFor(videoSource(QStringLiteral("https://example.org/page")));
    ASSERT_EQ(m_calls.size(), 1);
    // With no video id there is nothing to look up, so the callback gets nullopt at once.
    EXPECT_FALSE(m_calls[0].has_value());
}

TEST_F(YoutubeDetailsTest, OpenSetsTheTimeAndKeepsTheRest)
{
    YoutubeOpenCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=") + kDetailsVideo + QStringLiteral("&t=5");
    // The 90 replaces the link's own t=5 instead of adding a second t; without a time the link
    // goes out unchanged.
    testsupport::await(WYoutubeUtils::instance().open(link, 90));
    testsupport::await(WYoutubeUtils::instance().open(link));
    // The handler is registered for the whole process and the catcher is a local, so it is removed
    // before the ASSERT below, which can leave the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://www.youtube.com/watch?v=") + kDetailsVideo + QStringLiteral("&t=90")));
    EXPECT_EQ(catcher.urls[1], QUrl(link));
}

#include "youtube_details_test.moc"
