// The video player: where its source comes from, its states, the tap flash on the kit clock,
// looping and rewinding, one player at a time, and real clips played into a null sink.
#include "controls_fixture.h"

#include "kit/ui/w_loading.h"
#include "platform/media/w_media_audio_player.h"
#include "stand_in_server.h"
#include "support/fake_audio_player.h"
#include "support/fake_video_player.h"
#include "support/manual_clock.h"
#include "support/pixels.h"
#include "support/pulse_audio_server.h"
#include "support/wait.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/media/player.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/widgets/w_text.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using testsupport::FakeVideoPlayer;
using testsupport::FakeVideoPlayers;

namespace {

// A private PulseAudio with a null sink for the suite: the real clips' sound goes nowhere.
class VideoPlayerPulse : public ::testing::Environment {
public:
    // Runs before the first test. If the server does not start, nothing is reported as failed: the
    // pointer stays null and videoRealPlayback() makes the slow test skip.
    void SetUp() override
    {
        auto pulse = std::make_unique<testsupport::PulseAudioServer>();
        QString error;
        if (!pulse->start(&error))
            return;
        // Set once the server is up and before a test opens an audio connection, so later clients
        // in this process find the private server.
        qputenv("PULSE_SERVER", pulse->address().toLocal8Bit());
        server = std::move(pulse);
    }
    void TearDown() override { server.reset(); }
    // Static, so that videoRealPlayback() can look at it without having the environment object.
    static inline std::unique_ptr<testsupport::PulseAudioServer> server;
};
// The initialiser does the work: it registers the environment before main() runs the tests.
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kVideoPlayerPulse
    = ::testing::AddGlobalTestEnvironment(new VideoPlayerPulse);

class VideoPlayerTest : public ControlsTest {
protected:
    WVideoPlayer::Params params(const QString& url, bool looping = false)
    {
        // The ratio is that of the box, 180 / 320 = 0.5625, so the clip fills it exactly.
        return { .width = 180, .height = 320, .url = url, .aspectRatio = 0.5625, .looping = looping };
    }
    QString errorText(const WVideoPlayer& player) const
    {
        // Gives an empty string when there is no state view, as after a successful load, or when
        // the view shows something other than an error.
        const WText* text = player.stateView() ? player.stateView()->findChild<WText*>("videoErrorText") : nullptr;
        return text ? text->text() : QString();
    }
};

// A clip of `seconds` made by ffmpeg: a plain `colour` picture with a tone.
bool videoClip(const QString& path, const QString& colour, double seconds, QSize size = { 360, 640 })
{
    // Gives false if ffmpeg cannot be started, needs more than 60 seconds or exits with an error,
    // so callers assert on the result before using the file.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=c=%1:s=%2x%3:d=%4:r=30").arg(colour).arg(size.width()).arg(size.height()).arg(seconds),
            "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264",
            "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path });
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

bool videoRealPlayback()
{
    // Both are needed: the private server for the sound to go to, and an output that the audio
    // player reports as present.
    return VideoPlayerPulse::server && WMediaAudioPlayer::hasAudioOutput();
}

} // namespace

TEST_F(VideoPlayerTest, SourcesStatesAndFailures)
{
    // Has to exist before a player is made, so that the player gets a fake. last() then gives the
    // fake of the player made most recently, which is why it is fetched right after each
    // construction.
    FakeVideoPlayers players;
    // Assets, remote addresses and files.
    EXPECT_EQ(WVideoPlayer::resolveUrl("videos/a.mp4"), QUrl("qrc:/assets/videos/a.mp4"));
    EXPECT_EQ(WVideoPlayer::resolveUrl("https://cdn.example/v.mp4?s=1"), QUrl("https://cdn.example/v.mp4?s=1"));
    EXPECT_EQ(WVideoPlayer::resolveUrl("/tmp/v.mp4"), QUrl::fromLocalFile("/tmp/v.mp4"));

    WVideoPlayer view({ .width = 180, .height = 320, .url = "/tmp/v.mp4", .looping = true, .volume = 0.5 });
    FakeVideoPlayer* fake = players.last();
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->url(), QUrl::fromLocalFile("/tmp/v.mp4"));
    EXPECT_EQ(view.loadState(), WStat::loading);
    EXPECT_FALSE(view.isReady());
    ASSERT_NE(view.stateView(), nullptr);
    EXPECT_EQ(view.stateView()->objectName(), "videoLoading");
    // This one report moves the player from loading to success and takes the indicator away. The
    // volume and looping settings have reached the fake by then.
    fake->reportInitialized(3000);
    EXPECT_EQ(view.loadState(), WStat::success);
    EXPECT_TRUE(view.isReady());
    EXPECT_EQ(view.stateView(), nullptr);
    EXPECT_TRUE(fake->calls.contains("volume 0.5"));
    EXPECT_TRUE(fake->looping);
    // Nothing plays until asked.
    EXPECT_FALSE(fake->calls.contains("play"));

    // A source that fails shows the warning and the error, never the indicator.
    WVideoPlayer failing(params("https://cdn.example/missing.mp4"));
    players.last()->reportFailed("Not Found");
    EXPECT_EQ(failing.loadState(), WStat::error);
    ASSERT_NE(failing.stateView(), nullptr);
    EXPECT_EQ(failing.stateView()->objectName(), "videoError");
    EXPECT_EQ(errorText(failing), "Error: Not Found");
    EXPECT_EQ(failing.stateView()->findChild<WLoading*>(), nullptr);
}

TEST_F(VideoPlayerTest, TapFlashOnTheKitClockAndTheTapCallback)
{
    // The flash is timed by this clock, so the test steps to the exact millisecond without
    // waiting.
    testsupport::ManualClock clock;
    FakeVideoPlayers players;
    WVideoPlayer view(params("/tmp/v.mp4"));
    players.last()->reportInitialized(10000);

    view.toggle();
    EXPECT_TRUE(view.isPlaying());
    EXPECT_TRUE(view.iconShown());
    clock.advance(400ms);
    // The second tap starts the 600 ms afresh: the first flash would have ended at 600, yet the
    // icon is still there at 999 and goes at 1000.
    view.toggle();
    EXPECT_FALSE(view.isPlaying());
    EXPECT_TRUE(view.iconShown());
    clock.advance(599ms);
    EXPECT_TRUE(view.iconShown());
    // Read one millisecond before the end, so the rise by one belongs to the icon's disappearance.
    const int counter = view.iconCounter();
    clock.advance(1ms);
    EXPECT_FALSE(view.iconShown());
    EXPECT_EQ(view.iconCounter(), counter + 1);

    int taps = 0;
    // With a tap callback the tap belongs to the caller: the player gets no call, no icon flashes
    // and the counter stays at 0.
    WVideoPlayer tapped({ .width = 180, .height = 320, .url = "/tmp/v.mp4", .onTap = [&] { ++taps; } });
    FakeVideoPlayer* fake = players.last();
    fake->reportInitialized(10000);
    fake->calls.clear();
    tapped.toggle();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(fake->calls.isEmpty());
    EXPECT_FALSE(tapped.iconShown());
    EXPECT_EQ(tapped.iconCounter(), 0);
}

TEST_F(VideoPlayerTest, WithoutLoopingTheLastSecondRewindsAndPausesAndProgressIsTold)
{
    FakeVideoPlayers players;
    QList<std::pair<qint64, qint64>> told;
    WVideoPlayer view({ .width = 180,
        .height = 320,
        .url = "/tmp/v.mp4",
        .onProgress = [&](qint64 position, qint64 duration) { told.append({ position, duration }); } });
    FakeVideoPlayer* fake = players.last();
    fake->reportInitialized(10400);
    view.play();
    // Seen in whole seconds this is 9 of a 10 second clip, so it plays on; 10000 reaches 10 and
    // ends it with 400 ms still left.
    fake->reportPosition(9990);
    EXPECT_TRUE(view.isPlaying());
    fake->calls.clear();
    fake->reportPosition(10000);
    // The list was cleared after play(), so it holds just the reaction to this position. The order
    // counts too: back to the start first, then the pause.
    EXPECT_EQ(fake->calls, (QStringList { "seek 0", "pause" }));
    EXPECT_FALSE(view.isPlaying());
    ASSERT_FALSE(told.isEmpty());
    // The position that triggers the rewind is passed on to the callback as well.
    EXPECT_TRUE(told.contains(std::pair<qint64, qint64>(10000, 10400)));

    // Looping: the end is the player's business.
    WVideoPlayer looping(params("/tmp/v.mp4", true));
    FakeVideoPlayer* loop = players.last();
    loop->reportInitialized(10400);
    looping.play();
    // Cleared after play() so that a rewind or pause caused by the next report would be the sole
    // entry.
    loop->calls.clear();
    loop->reportPosition(10000);
    EXPECT_TRUE(loop->calls.isEmpty());
    EXPECT_TRUE(looping.isPlaying());
}

TEST_F(VideoPlayerTest, AVideoStartingPausesAudioAndAudioStartingPausesTheVideo)
{
    FakeVideoPlayers players;
    sourcestest::FakeAudioPlayer audio;
    // The bar works on the fake it is given by pointer; the fake is declared first and so outlives
    // it.
    Player bar(std::nullopt, QStringLiteral("/a.mp3"), std::nullopt, &audio);
    WVideoPlayer view(params("/tmp/v.mp4"));
    FakeVideoPlayer* fake = players.last();
    fake->reportInitialized(5000);

    bar.handleTapButton();
    EXPECT_TRUE(bar.isPlaying());
    // No call links the two objects here: starting one is enough to pause the other, and the lines
    // below check the opposite direction.
    view.play();
    EXPECT_TRUE(view.isPlaying());
    EXPECT_TRUE(bar.isPaused());
    bar.handleTapButton();
    EXPECT_TRUE(bar.isPlaying());
    EXPECT_FALSE(view.isPlaying());
    EXPECT_EQ(fake->calls.last(), "pause");
}

TEST_F(VideoPlayerTest, SnapshotsOfTheErrorState)
{
    FakeVideoPlayers players;
    // The lambda builds the widget for the snapshot helper. It captures the fakes by reference, so
    // they must live until the helper returns.
    snapshotBoth(
        QStringLiteral("video_player_error"),
        [&] {
            auto* box = new QWidget;
            box->setFixedSize(220, 360);
            // The screens that show videos put them on black.
            auto* stage = new QWidget(box);
            stage->setGeometry(10, 10, 200, 340);
            stage->setAutoFillBackground(true);
            QPalette black = stage->palette();
            black.setColor(QPalette::Window, Qt::black);
            stage->setPalette(black);
            // Parented to the stage, which belongs to the box, so deleting the returned box
            // removes the whole tree.
            auto* view = new WVideoPlayer(params("https://cdn.example/missing.mp4"), stage);
            view->move(10, 10);
            // Reported before the box is handed over, so the picture shows the error and not the
            // loading indicator.
            players.last()->reportFailed("Resource not found");
            EXPECT_EQ(view->loadState(), WStat::error);
            EXPECT_TRUE(view->stateView()->findChild<WIcon*>());
            return box;
        },
        QSize(220, 360));
}

// Slow: real clips through Qt Multimedia, the sound into the null sink of the private PulseAudio.
TEST_F(VideoPlayerTest, SlowRealClipsPaintLoopRewindAndFail)
{
    // Checked before a clip is made, so a machine without the audio server skips at once and does
    // not run ffmpeg.
    if (!videoRealPlayback())
        GTEST_SKIP() << "no private audio server on this machine";
    QTemporaryDir dir;
    const QString red = dir.filePath("red.mp4");
    ASSERT_TRUE(videoClip(red, "red", 2.4));

    // A local file: the picture is the clip's red.
    QList<qint64> positions;
    WVideoPlayer local({ .width = 180,
        .height = 320,
        .url = red,
        .aspectRatio = 0.5625,
        .onProgress = [&](qint64 position, qint64) { positions.append(position); },
        .autoPlay = true });
    showOffscreen(&local);
    ASSERT_TRUE(testsupport::waitUntil([&] { return local.isReady() && local.player()->position() > 300; }, 30000));
    // A running position does not prove that a picture has arrived, so the frame is waited for
    // separately before the grab.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !local.player()->currentFrame().isNull(); }, 30000));
    const QImage shot = local.grab().toImage();
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 3);
    // Video coding shifts colours slightly, so the red is compared with a tolerance rather than
    // exactly.
    EXPECT_LE(testsupport::channelDistance(centre, QColor(254, 0, 0)), 40) << centre.name().toStdString();
    EXPECT_GT(local.framesPainted(), 0);
    // Not looping: at 2 s it goes back to the start and pauses.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !local.isPlaying(); }, 30000));
    // Tells a rewind from a plain pause: a player merely stopped near the end would stand at about
    // 2000.
    EXPECT_LT(local.player()->position(), 1000);
    const qint64 furthest = *std::max_element(positions.begin(), positions.end());
    EXPECT_GE(furthest, 2000);
    // The 2.4 s clip ends for the player once whole second 2 is reached, so the furthest position
    // told lies between 2000 and the full length.
    EXPECT_LT(furthest, 2400);

    // Looping: the position wraps while it goes on playing.
    const QString shortClip = dir.filePath("short.mp4");
    ASSERT_TRUE(videoClip(shortClip, "blue", 1.0, { 90, 160 }));
    WVideoPlayer looping({ .width = 90, .height = 160, .url = shortClip, .looping = true, .autoPlay = true });
    ASSERT_TRUE(testsupport::waitUntil([&] { return looping.isReady() && looping.player()->position() > 600; }, 30000));
    // The wait for a position over 600 has to come first; otherwise the start of the first round
    // would already satisfy this one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return looping.player()->position() < 400; }, 30000));
    EXPECT_TRUE(looping.isPlaying());

    // An application asset and a stand-in address play too.
    WVideoPlayer asset(params("videos/red_clip.mp4"));
    // Waits for loading to end either way, so a failure shows up at the next line with its message
    // and not as a timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] { return asset.loadState() != WStat::loading; }, 30000));
    EXPECT_EQ(asset.loadState(), WStat::success) << asset.errorMessage().toStdString();
    // Declared before the players that fetch from it, so it is still running when they are
    // destroyed.
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    QFile bytes(red);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // Serves the same red clip that played from disk, so a failure below points to fetching and
    // not to the clip.
    server.putObject("v/red.mp4", bytes.readAll(), "video/mp4");
    WVideoPlayer remote(params(server.baseUrl() + "/files/v/red.mp4"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return remote.loadState() != WStat::loading; }, 30000));
    EXPECT_EQ(remote.loadState(), WStat::success) << remote.errorMessage().toStdString();

    // A missing file and a 404: the error, never the indicator for ever.
    WVideoPlayer missing(params(dir.filePath("gone.mp4")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return missing.loadState() == WStat::error; }, 30000));
    EXPECT_TRUE(errorText(missing).startsWith("Error: "));
    // The server is up but was never given this object, so the error comes from its answer and not
    // from a failed connection.
    WVideoPlayer notFound(params(server.baseUrl() + "/files/v/none.mp4"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notFound.loadState() != WStat::loading; }, 30000));
    EXPECT_EQ(notFound.loadState(), WStat::error);
    EXPECT_TRUE(errorText(notFound).startsWith("Error: ")) << errorText(notFound).toStdString();
}
