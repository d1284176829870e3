// The player view and its bar over a fake platform player: one playing at a time, resuming,
// the delayed loading state, the seek bar and the failure texts.
#include "controls_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_event_emitter.h"
#include "kit/w_i18n.h"
#include "support/fake_audio_player.h"
#include "support/manual_clock.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/media/player.h"
#include "ui_kit/tiles/t_expansion_tile.h"

#include <QVBoxLayout>

using namespace std::chrono_literals;
using sourcestest::FakeAudioPlayer;

namespace {

// Every test drives playback by hand: a fake audio player records the calls it gets and reports
// states back, while time moves only through the clock. Toasts and event names live in
// process-wide objects, so what one test leaves there can be seen by the next.
class PlayerTest : public ControlsTest {
protected:
    void TearDown() override
    {
        // The overlay is a single shared instance. A toast left showing would break a later check
        // that no request is present.
        WLoadingUtils::dismiss();
        ControlsTest::TearDown();
    }
    // True only for a toast with exactly this text; with no current request, or one of another
    // kind, it is false.
    static bool toastShown(const QString& text)
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        return shown && shown->kind == WOverlayRequest::Kind::toast && shown->text == text;
    }
    testsupport::ManualClock clock;
};

} // namespace

TEST_F(PlayerTest, StartingOnePausesTheOther)
{
    // The fakes are declared before the players so that they outlive them: a player still calls
    // stop on the one it was given while being destroyed.
    FakeAudioPlayer first;
    FakeAudioPlayer second;
    Player a(std::nullopt, QStringLiteral("/a.mp3"), std::nullopt, &first);
    Player b(std::nullopt, QStringLiteral("/b.mp3"), std::nullopt, &second);
    EXPECT_TRUE(WEventEmitter::global().names().contains(BasePlayer::kEventPrefix + a.identifier()));

    a.handleTapButton();
    EXPECT_TRUE(a.isPlaying());
    b.handleTapButton();
    EXPECT_TRUE(b.isPlaying());
    EXPECT_TRUE(a.isPaused());
    // Checks that the pause reached the audio player and did not just change the state of the
    // view.
    EXPECT_EQ(first.calls.last(), QStringLiteral("pause"));
    a.handleTapButton();
    EXPECT_TRUE(a.isPlaying());
    EXPECT_TRUE(b.isPaused());

    // A player that starts on its own (a time link of a transcript) also pauses the others.
    second.reportState(IAudioPlayer::State::playing);
    EXPECT_TRUE(a.isPaused());
}

TEST_F(PlayerTest, ResumesWherePausedAndRestartsAfterTheEnd)
{
    FakeAudioPlayer audio;
    Player bar(std::nullopt, QStringLiteral("/a.mp3"), std::nullopt, &audio);
    bar.handleTapButton();
    audio.reportPosition(42000);
    bar.handleTapButton();
    EXPECT_TRUE(bar.isPaused());
    // Emptied so that the list below holds the calls of the next tap alone, in order: the seek has
    // to come before the resume.
    audio.calls.clear();
    bar.handleTapButton();
    EXPECT_EQ(audio.calls, (QStringList { QStringLiteral("seek 42000"), QStringLiteral("resume") }));

    // Completion puts the position back to 0, so the next tap seeks to 0 rather than to 42000.
    audio.reportCompleted();
    EXPECT_TRUE(bar.isStopped());
    EXPECT_EQ(bar.positionMs(), 0);
    EXPECT_FALSE(bar.showsPauseIcon());
    audio.calls.clear();
    bar.handleTapButton();
    EXPECT_EQ(audio.calls, (QStringList { QStringLiteral("seek 0"), QStringLiteral("resume") }));
}

TEST_F(PlayerTest, LoadingShowsOnlyAfterTheDelay)
{
    FakeAudioPlayer quick;
    Player fast(std::nullopt, QStringLiteral("https://cdn.example/a.mp3"), 5000, &quick);
    EXPECT_EQ(quick.calls, QStringList { QStringLiteral("source https://cdn.example/a.mp3") });
    EXPECT_EQ(fast.timeText(), QStringLiteral("0:00 / 0:05")); // the initial duration
    // One millisecond short of the 600 ms delay. The further 10 ms after the load reach 609 ms,
    // where a delay still running would show the loading state.
    clock.advance(599ms);
    quick.reportDuration(200000);
    quick.reportLoaded();
    clock.advance(10ms);
    EXPECT_EQ(fast.loadState(), WStat::success);
    EXPECT_FALSE(fast.showsLoading());
    // The reported 200000 ms replace the initial 5000 ms.
    EXPECT_EQ(fast.timeText(), QStringLiteral("0:00 / 3:20"));

    FakeAudioPlayer slow;
    Player late(std::nullopt, QStringLiteral("https://cdn.example/b.mp3"), std::nullopt, &slow);
    clock.advance(600ms);
    EXPECT_TRUE(late.showsLoading());
    // With no duration known, nothing follows the slash.
    EXPECT_EQ(late.timeText(), QStringLiteral("0:00 / "));
    late.handleTapButton(); // nothing while loading
    // The one call is the source set on construction; the tap added none.
    EXPECT_EQ(slow.calls.size(), 1);
    slow.reportLoaded();
    EXPECT_FALSE(late.showsLoading());
}

TEST_F(PlayerTest, SeekBarValuesAndDrags)
{
    // The slider runs from 0 to 1000 and works on whole seconds: 100900 of 200999 counts as 100 of
    // 200, giving 500 and not about 502. A duration under one second, such as 900, counts as zero
    // and gives 0 instead of a division by zero.
    const struct {
        qint64 position;
        qint64 duration;
        double value;
    } cases[] = { { 100000, 200000, 500 }, { 0, 200000, 0 }, { 100900, 200999, 500 }, { 400, 900, 0 },
        { 0, 0, 0 }, { 200000, 200000, 1000 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Player::sliderValue(c.position, c.duration), c.value) << c.position << " of " << c.duration;
    // The way back from slider to time: 250 of 1000 is a quarter of 200000 ms.
    EXPECT_EQ(Player::seekTargetMs(250, 200000), 50000);

    FakeAudioPlayer audio;
    Player bar(std::nullopt, QStringLiteral("/a.mp3"), std::nullopt, &audio);
    audio.reportDuration(200000);
    audio.reportPosition(100000);
    EXPECT_DOUBLE_EQ(bar.slider()->params().value, 500);
    bar.seekTo(250);
    EXPECT_EQ(audio.calls.last(), QStringLiteral("seek 50000"));
    EXPECT_DOUBLE_EQ(bar.slider()->params().value, 250);
}

// Without a sound output a tap says so; the player does not pretend to play.
TEST_F(PlayerTest, NoSoundOutputSaysSoAndDoesNotPlay)
{
    FakeAudioPlayer silent;
    // Set before the player is built, since construction can already hand over the source.
    silent.output = false;
    silent.loadOnSource = true;
    Player bar(std::nullopt, QStringLiteral("/a.mp3"), 90000, &silent);
    silent.calls.clear();
    bar.handleTapButton();
    EXPECT_TRUE(toastShown(wTr(Msg::widgetsPlayerNoSoundOutput)));
    EXPECT_FALSE(bar.isPlaying());
    EXPECT_FALSE(bar.showsPauseIcon());
    EXPECT_FALSE(silent.calls.contains(QStringLiteral("resume")));
    EXPECT_EQ(bar.timeText(), QStringLiteral("0:00 / 1:30"));
}

TEST_F(PlayerTest, FailuresToPlayAreToastsAndFailedLoadsAreQuiet)
{
    FakeAudioPlayer refusing;
    refusing.rejectSource = true;
    Player preloaded(std::nullopt, QStringLiteral("https://cdn.example/gone.mp3"), std::nullopt, &refusing);
    EXPECT_EQ(preloaded.loadState(), WStat::error);
    // A load that fails during construction only sets the error state; the toast waits until
    // someone asks to play.
    EXPECT_FALSE(WLoadingOverlay::instance().currentRequest().has_value());

    // The same player, now from the button: the rejected source is named.
    refusing.calls.clear();
    preloaded.play();
    EXPECT_EQ(preloaded.loadState(), WStat::error);
    EXPECT_TRUE(toastShown(QStringLiteral("Error: Invalid file or network error.")));
    WLoadingUtils::dismiss();

    FakeAudioPlayer breaking;
    Player playing(std::nullopt, QStringLiteral("/a.mp3"), std::nullopt, &breaking);
    playing.handleTapButton();
    // The failure arrives after playback began. The toast has a fixed text, without the reported
    // reason.
    breaking.reportFailed(QStringLiteral("play: device lost"));
    EXPECT_TRUE(toastShown(QStringLiteral("Error: Something error when play audio ):")));
    EXPECT_FALSE(playing.isPlaying());
}

TEST_F(PlayerTest, LeavingStopsThePlayerItWasGivenAndReleasesItsOwn)
{
    FakeAudioPlayer given;
    // Kept outside the block, because the name is looked up after the player is gone.
    QString id;
    {
        Player bar(std::nullopt, QStringLiteral("/a.mp3"), std::nullopt, &given);
        id = bar.identifier();
        bar.handleTapButton();
    }
    EXPECT_EQ(given.calls.last(), QStringLiteral("stop"));
    EXPECT_FALSE(given.calls.contains(QStringLiteral("release")));
    EXPECT_FALSE(WEventEmitter::global().names().contains(BasePlayer::kEventPrefix + id));

    // Has to exist before the bar, which is passed no player and so has one made for it, counted
    // here.
    sourcestest::FakeAudioPlayers made;
    { TPlayer bar(QStringLiteral("audios/intro.mp3")); }
    ASSERT_EQ(made.created, 1);
}

TEST_F(PlayerTest, SnapshotsIdleAndPlaying)
{
    // Both fakes live outside the builder because the widgets it returns go on using them after it
    // ends.
    FakeAudioPlayer idle;
    FakeAudioPlayer active;
    snapshotBoth(
        QStringLiteral("player_bar"),
        [&] {
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(20, 20, 20, 20);
            layout->addWidget(new TPlayer(QStringLiteral("/a.m4a"), std::nullopt, 3600000, &idle));
            auto* bar = new TPlayer(QStringLiteral("/b.m4a"), std::nullopt, std::nullopt, &active);
            layout->addWidget(bar);
            active.reportDuration(300000);
            active.reportPosition(75000);
            bar->handleTapButton();
            // Checked inside the builder, the only place where the bar is at hand; 75000 ms of
            // 300000 reads as 1:15 of 5:00.
            EXPECT_TRUE(bar->showsPauseIcon());
            EXPECT_EQ(bar->timeText(), QStringLiteral("1:15 / 5:00"));
            return column;
        },
        QSize(640, 180));
}
