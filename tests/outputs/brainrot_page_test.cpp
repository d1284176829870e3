// The short-video post page against the stand-in server: the making screen and its polling on
// the kit's clock, the failed and playing states, and sharing the link and the video.
#include "export/publish_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/w_day_utils.h"
#include "kit/w_path_utils.h"
#include "notebooks/content/progress_bar.h"
#include "outputs/brainrot/brainrot_page.h"
#include "platform/media/w_media_audio_player.h"
#include "shell/layout/page_layout.h"
#include "support/fake_video_player.h"
#include "support/pixels.h"
#include "support/pulse_audio_server.h"
#include "support/snapshot.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

using namespace publishtest;
using testsupport::waitUntil;
using testsupport::watch;

namespace {

// A private PulseAudio with a null sink for the suite: real videos play their sound into it.
class BrainrotPulse : public ::testing::Environment {
public:
    // Runs once before the first test. If the server can't start, nothing fails: the static
    // pointer stays null, and the snapshot test reads that as having no real sound.
    void SetUp() override
    {
        auto pulse = std::make_unique<testsupport::PulseAudioServer>();
        QString error;
        if (!pulse->start(&error))
            return;
        // PulseAudio clients in this process look here for their server. It is set only after a
        // successful start, so a failed one leaves the environment as it was.
        qputenv("PULSE_SERVER", pulse->address().toLocal8Bit());
        server = std::move(pulse);
    }
    void TearDown() override { server.reset(); }
    static inline std::unique_ptr<testsupport::PulseAudioServer> server;
};
// The initialiser registers the environment before the tests run. GoogleTest takes ownership of
// the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kBrainrotPulse = ::testing::AddGlobalTestEnvironment(new BrainrotPulse);

// A red upright clip with a tone, as the server makes short videos.
QByteArray brainrotClip(double seconds = 3)
{
    // The folder is removed on return, so the clip is read into memory before that and its path is
    // never handed out.
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QProcess ffmpeg;
    // Two generated inputs, a red 360 by 640 picture at 30 frames a second and a 440 Hz tone, are
    // encoded into one MP4 that ends with the shorter of them.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=c=red:s=360x640:d=%1:r=30").arg(seconds), "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-shortest", path });
    // A program that can't be started, one that takes over a minute and one that fails all give
    // empty bytes, so callers see an empty clip and not an error.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the page under two separate clocks. The calendar clock reads nowMs, which advance does not
// touch, while advance moves the kit clock that drives the polling. A making post can therefore be
// polled for minutes while its age, and so its progress, stands still.
class BrainrotPageTest : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        // The lambda reads the fixture's own field, so TearDown has to remove it before the
        // fixture goes.
        WDayUtils::setClockForTesting([this] { return nowMs; });
        WScreenUtil::instance().setTabletLayout(true);
        WPathUtils::instance().setDirectoriesForTesting(appDir.path(), tempDir.path());
        share = std::make_shared<WFakeShareSheet>();
        WPlatformServices::setShareSheet(share);
        overlayWindow = std::make_unique<QWidget>();
        // init() returns a function, called here at once with the window, that gives back the
        // widget to show loading views in.
        overlayHost = WLoadingUtils::init()(overlayWindow.get());
        overlayHost->setAttribute(Qt::WA_DontShowOnScreen, true);
        overlayHost->resize(900, 700);
        overlayHost->show();
        // With -1 a making post stays unfinished however often it is asked for. The polling test
        // later sets 0, which makes the next answer a finished post.
        server.store().postLoadingPolls = -1;
        mountConfig({ { "publish_post_share_link_template", "https://site.example/{slug}/p/{id}" } });
    }
    void TearDown() override
    {
        // Dismissed first, while the window that holds the loading view still exists.
        WLoadingUtils::dismiss();
        overlayWindow.reset();
        WPlatformServices::reset();
        WDayUtils::setClockForTesting({});
        WScreenUtil::instance().setTabletLayout(false);
        PublishFixture::TearDown();
    }

    // Moves the kit clock and then runs the events this has queued. Answers from the server may
    // still be on their way, so tests that need them also use waitUntil.
    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }
    // Stores a post on the server and returns it as the app's model. In these tests stat 1 is a
    // finished post, 3 one still being made and -1 a failed one. The address and message enter the
    // payload only when given, so a test can also cover their absence.
    PostModel addPost(qint64 stat, std::optional<QString> videoUrl = std::nullopt,
        std::optional<QString> message = std::nullopt, std::optional<qint64> createdMs = std::nullopt)
    {
        Json payload { { "type", 5 }, { "images", Json::array() } };
        if (videoUrl)
            payload["video_url"] = videoUrl->toStdString();
        if (message)
            payload["message"] = message->toStdString();
        Json record { { "uid", kUserId }, { "type", 5 }, { "stat", stat }, { "title", "Clip" }, { "payload", payload } };
        PostModel post = PostModel::fromJson(server.addRecord("zub_posts", record));
        // Set on the returned model only, after parsing, so the age the page shows depends on the
        // test's clock and not on the server's record.
        post.created_time = WDateTime::fromMillisecondsSinceEpoch(createdMs.value_or(nowMs));
        return post;
    }
    int polls() const
    {
        int count = 0;
        // The path is compared once more, so only requests for exactly this address count as
        // polls.
        for (const LoggedRequest& logged : server.requests("/rest/zub_posts/0", "GET"))
            count += logged.path == QLatin1String("/rest/zub_posts/0") ? 1 : 0;
        return count;
    }
    BrainrotPage* open(const PostModel& post)
    {
        auto* page = push(new BrainrotPage(post));
        advance(16);
        return page;
    }
    // Counts requests and not events: a body that holds the name twice counts once, and a longer
    // name that contains it counts too.
    int tracked(const char* type) const
    {
        int count = 0;
        for (const LoggedRequest& logged : server.requests("/rest/zub_track", "POST"))
            count += logged.body.contains(type) ? 1 : 0;
        return count;
    }
    // Stores a fresh clip under the key and returns its address on the server. If the clip
    // couldn't be made, the stored object is empty.
    QString putClip(const QString& key)
    {
        const QByteArray bytes = brainrotClip();
        server.putObject(key, bytes, "video/mp4");
        return server.baseUrl() + QStringLiteral("/files/") + key;
    }

    qint64 nowMs = 1'750'000'000'000;
    QTemporaryDir appDir;
    QTemporaryDir tempDir;
    std::shared_ptr<WFakeShareSheet> share;
    std::unique_ptr<QWidget> overlayWindow;
    // A plain pointer that owns nothing. TearDown destroys the window, so it must not be used
    // after that.
    QWidget* overlayHost = nullptr;
};

} // namespace

TEST_F(BrainrotPageTest, ProgressAndStageFollowTheTimeSinceCreation)
{
    struct Case {
        qint64 offsetMs;
        double progress;
        const char* stage;
    };
    // Progress is the distance in time divided by 60 s and kept between 0.04 and 0.99: 15 s gives
    // 0.25, 0 s is raised to 0.04, and 600 s would give 10 and is cut to 0.99. Exactly 0.5 still
    // belongs to the second stage, while 31 / 60, about 0.517, is already in the third.
    const Case cases[] = {
        { 0, 0.04, "sheet.slide_config.loading.extracting_key_points" },
        { 15'000, 0.25, "sheet.slide_config.loading.extracting_key_points" },
        { 30'000, 0.5, "sheet.slide_config.loading.structuring_storyline" },
        { 31'000, 31.0 / 60, "sheet.slide_config.loading.generating_video" },
        { 59'400, 0.99, "sheet.slide_config.loading.generating_video" },
        { 600'000, 0.99, "sheet.slide_config.loading.generating_video" },
        // A creation time in the future counts by its distance.
        { -30'000, 0.5, "sheet.slide_config.loading.structuring_storyline" },
    };
    for (const Case& c : cases) {
        const auto created = WDateTime::fromMillisecondsSinceEpoch(nowMs - c.offsetMs);
        const double progress = BrainrotPage::progressOf(created, nowMs);
        EXPECT_NEAR(progress, c.progress, 1e-9) << c.offsetMs;
        EXPECT_EQ(BrainrotPage::stageKeyOf(progress), QString::fromLatin1(c.stage)) << c.offsetMs;
    }
    // A post without a creation time counts as just made and gets the lower limit.
    EXPECT_NEAR(BrainrotPage::progressOf(std::nullopt, nowMs), 0.04, 1e-9);

    // The page shows it: 30 s after creation, half way.
    BrainrotPage* page = open(addPost(3, std::nullopt, std::nullopt, nowMs - 30'000));
    ASSERT_TRUE(page->stageText());
    EXPECT_EQ(page->stageText()->text(), wTr(Msg::sheetSlideConfigLoadingStructuringStoryline));
    EXPECT_NEAR(page->progressBar()->value(), 0.5, 1e-9);
    EXPECT_EQ(page->frame()->findChild<WText*>() != nullptr, true);
}

TEST_F(BrainrotPageTest, ADonePostIsNeverFetchedAStuckOneLastAt170s)
{
    testsupport::FakeVideoPlayers players;
    // A finished post starts no polling. The 5 s step below is one full polling interval, so a
    // wrongly started timer would show up as a request.
    BrainrotPage* done = open(addPost(1, QStringLiteral("https://cdn.example/v.mp4")));
    advance(5000);
    QApplication::processEvents();
    EXPECT_FALSE(done->isPolling());
    EXPECT_EQ(polls(), 0);
    WNavigatorUtils::safePop(done);
    advance(500);

    BrainrotPage* page = open(addPost(3));
    // One fetch every 5 s makes 34 x 5 = 170 s. The loop goes on to 40 ticks, 200 s, to show that
    // six further intervals bring no request.
    for (int tick = 1; tick <= 40; ++tick) {
        advance(5000);
        if (tick <= 34) {
            // Each fetch is waited for before the next tick, so a slow answer can't run into the
            // following interval and upset the count.
            ASSERT_TRUE(waitUntil([&] { return polls() == tick; })) << tick;
        }
        if (tick == 34) {
            EXPECT_TRUE(page->isPolling()) << "the last fetch comes at 170 s";
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(polls(), 34);
    EXPECT_FALSE(page->isPolling());
    ASSERT_TRUE(page->refreshButton());

    // "common.refresh" still asks, and its answer replaces the post.
    server.store().postLoadingPolls = 0;
    // The refresh is watched and not awaited, because the kit clock has to keep moving while it
    // runs.
    auto refreshing = watch(page->refresh());
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return refreshing->done;
    }, 20000));
    // Exactly one more request than the 34 polls: a refresh fetches once and doesn't start the
    // polling again.
    EXPECT_EQ(polls(), 35);
    EXPECT_EQ(page->post().stat, 1);
    ASSERT_TRUE(page->player());
    ASSERT_TRUE(players.last());
    EXPECT_EQ(players.last()->url().path(), QStringLiteral("/files/source/brainrot/stand-in.mp4"));
}

TEST_F(BrainrotPageTest, AFailedPostSaysWhyAndAMadeOnePlaysItsVideo)
{
    testsupport::FakeVideoPlayers players;
    BrainrotPage* failed = open(addPost(-1, std::nullopt, QStringLiteral("Too long")));
    ASSERT_TRUE(failed->errorText());
    EXPECT_EQ(failed->errorText()->text(), QStringLiteral("Error: Too long"));
    // Without a message from the server, the same error line is filled with the general text.
    BrainrotPage* plain = open(addPost(-1));
    ASSERT_TRUE(plain->errorText());
    EXPECT_EQ(plain->errorText()->text(), wTr(Msg::messagesErrorX, { { "x", wTr(Msg::messageTmpError) } }));
    // Neither failed page may create a player, which also makes the count of 1 below belong to the
    // finished post alone.
    EXPECT_EQ(players.made.size(), 0);

    const QString url = server.baseUrl() + QStringLiteral("/files/v/clip.mp4");
    BrainrotPage* ready = open(addPost(1, url));
    ASSERT_TRUE(ready->player());
    ASSERT_EQ(players.made.size(), 1);
    EXPECT_EQ(players.last()->url(), QUrl(url));
    EXPECT_TRUE(players.last()->calls.contains("open " + url));
    // The test plays the backend's part here by reporting a loaded video of 3000 ms. Looping and
    // playing are checked only after this.
    players.last()->reportInitialized(3000);
    EXPECT_TRUE(players.last()->looping);
    EXPECT_TRUE(players.last()->isPlaying()) << "the page plays on its own";
    // The limit is in scaled design units, and the extra pixel allows for rounding.
    EXPECT_LE(ready->player()->width(), int(440_w) + 1);
    // A finished post may lack an address; the result is then an empty string.
    EXPECT_EQ(BrainrotPage::videoUrl(addPost(1)), QString());
}

TEST_F(BrainrotPageTest, TheLinkIsSharedOnceCopiedByThePillAndTheVideoSharedAsAFile)
{
    testsupport::FakeVideoPlayers players;
    // The link needs the slug, so the profile is set before anything is shared. The template's
    // {slug} becomes ann and its {id} the post's id.
    await(provider->setProfile(PublishProfileModel::fromJson({ { "slug", "ann" } })));
    const QString url = putClip(QStringLiteral("v/share.mp4"));
    const PostModel post = addPost(1, url);
    BrainrotPage* page = open(post);
    const QString link = QStringLiteral("https://site.example/ann/p/%1").arg(*post.id);

    const QList<CommonShareItem> items = BrainrotPage::shareItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).id, "link");
    EXPECT_EQ(items.at(0).icon, QStringLiteral("💻"));
    EXPECT_EQ(items.at(1).id, "video");
    EXPECT_EQ(items.at(1).title, wTr(Msg::dataThirdPartyListVideo));
    EXPECT_EQ(items.at(1).iconSize, 40);

    await(page->shareLink());
    await(page->shareLink());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    // Waits only for the first event to arrive. The further second gives a wrong second event time
    // to show up before the exact count is checked.
    ASSERT_TRUE(waitUntil([&] { return tracked("pt_share_link") >= 1; }));
    advance(1000);
    EXPECT_EQ(tracked("pt_share_link"), 1) << "one event for identical shares";

    testsupport::tapCentre(page->shareButton());
    advance(400);
    auto* sheet = navigator->findChild<CommonShareSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->tiles().size(), 2);
    auto* pill = sheet->findChild<QWidget*>(QStringLiteral("copyLink"));
    ASSERT_TRUE(pill);
    // The two shares above left this same link on the clipboard. Without clearing it, the check
    // below would pass even if the pill copied nothing.
    QGuiApplication::clipboard()->clear();
    testsupport::tapCentre(pill);
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == link; }));
    ASSERT_TRUE(waitUntil([&] { return tracked("pt_copy_link") == 1; }));

    // The video goes to the share sheet as the stand-in's bytes.
    auto sharing = watch(page->shareVideo());
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !share->requests.empty();
    }));
    // If the request holds no file this gives an empty name, and opening it fails the assertion
    // below.
    const QString file = share->requests.back().files.value(0);
    QFile shared(file);
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_EQ(shared.readAll(), server.object(QStringLiteral("v/share.mp4")).value_or(QByteArray()));
    // The name comes from the post's title, Clip, and not from the stored object, which is called
    // share.mp4.
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Clip.mp4")) << "named after the post";
}

TEST_F(BrainrotPageTest, SnapshotsMakingFailedAndPlaying)
{
    // Real playback needs both the private sound server and an audio output. Without them no clip
    // is made and only the playing shot is left out; the making and failed shots are still
    // written.
    const bool realVideo = BrainrotPulse::server && WMediaAudioPlayer::hasAudioOutput();
    const QString url = realVideo ? putClip(QStringLiteral("v/snap.mp4")) : QString();
    for (const bool dark : { false, true }) {
        // Declared inside the loop, so each pass ends with its own switcher destroyed. It comes
        // before the navigator is opened, so the pages are built in the right theme.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PublishModeStore>());
        openNavigator();
        const QString suffix = dark ? ".dark" : ".light";
        // 20 s of 60 is about 0.33, which falls in the second stage.
        BrainrotPage* making = open(addPost(3, std::nullopt, std::nullopt, nowMs - 20'000));
        ASSERT_TRUE(making->progressBar());
        EXPECT_EQ(making->stageText()->text(), wTr(Msg::sheetSlideConfigLoadingStructuringStoryline));
        EXPECT_FALSE(testsupport::writeSnapshot(making, "brainrot_page_making" + suffix, QSize(900, 700)).isNull());
        BrainrotPage* failed = open(addPost(-1, std::nullopt, QStringLiteral("The clip could not be made")));
        EXPECT_FALSE(testsupport::writeSnapshot(failed, "brainrot_page_failed" + suffix, QSize(900, 700)).isNull());
        if (!realVideo)
            continue;
        BrainrotPage* playing = open(addPost(1, url));
        ASSERT_TRUE(playing->player());
        // Real decoding doesn't follow the kit clock, so the first frame is waited for in real
        // time, up to 30 s, before the shot is taken.
        ASSERT_TRUE(waitUntil([&] { return !playing->player()->player()->currentFrame().isNull(); }, 30000));
        const QImage shot = testsupport::writeSnapshot(playing, "brainrot_page_playing" + suffix, QSize(900, 700));
        // The player's centre is mapped into the page's coordinates, which are those of the shot.
        const QPoint centre = playing->player()->mapTo(playing, playing->player()->rect().center());
        // Compression and colour conversion shift the red slightly, so a distance of up to 40 is
        // accepted.
        EXPECT_LE(testsupport::channelDistance(shot.pixelColor(centre), QColor(254, 0, 0)), 40);
    }
}
