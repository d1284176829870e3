// The source player bar, what it plays and how its taps stay with it; a real-player smoke run.
#include "sources/files/source_files.h"
#include "sources/player/source_player_bar.h"
#include "sources/player/w_media_audio_player.h"
#include "sources/views/player_wrapper.h"

#include "support/fake_audio_player.h"
#include "source_views_fixture.h"
#include "sources_fixture.h"

using namespace sourcestest;
using namespace sourceviewstest;

namespace {

SourceModel playerSource(std::optional<QString> publicUrl = std::nullopt, std::optional<qint64> duration = 3600)
{
    SourceModel source;
    source.id = 31;
    source.nid = 7;
    source.type = QStringLiteral("audio2");
    SourceModel::Payload payload;
    payload.file_name = QStringLiteral("rec.m4a");
    payload.public_url = std::move(publicUrl);
    payload.duration = duration;
    source.payload = payload;
    return source;
}

// Counts the taps that reach it, as a tappable card would.
class PlayerBarCard : public QWidget {
public:
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++taps; }
};

} // namespace

class PlayerBarTest : public SourcesFixture {
protected:
    void SetUp() override
    {
        ui.SetUp();
        SourcesFixture::SetUp();
    }
    void TearDown() override
    {
        SourcesFixture::TearDown();
        ui.TearDown();
    }

    SourceViewsUi ui;
};

TEST_F(PlayerBarTest, TimesAndControls)
{
    const std::pair<std::optional<qint64>, const char*> times[] = { { 0, "0:00" }, { 75000, "1:15" },
        { 3599000, "59:59" }, { 3600000, "1:00:00" }, { 3725999, "1:02:05" }, { std::nullopt, "--:--" } };
    for (const auto& [ms, text] : times)
        EXPECT_EQ(SourcePlayerBar::formatTime(ms), QString::fromLatin1(text));

    FakeAudioPlayer player;
    auto* bar = new SourcePlayerBar(&player, QStringLiteral("/music/a.m4a"), 3600);
    QWidget* frame = sourceViewsFrame(bar, QSize(600, 120));
    EXPECT_EQ(player.calls, QStringList { QStringLiteral("source /music/a.m4a") });
    EXPECT_EQ(bar->timeText(), QStringLiteral("0:00 / 1:00:00")); // before the media says anything
    player.reportDuration(5000);
    player.reportPosition(2000);
    EXPECT_EQ(bar->timeText(), QStringLiteral("0:02 / 0:05"));

    SourceViewsUi::tap(bar, bar->playArea().center().toPoint());
    EXPECT_TRUE(bar->isPlaying());
    SourceViewsUi::tap(bar, bar->playArea().center().toPoint());
    EXPECT_FALSE(bar->isPlaying());
    EXPECT_EQ(player.calls.mid(1), (QStringList { QStringLiteral("resume"), QStringLiteral("pause") }));
    delete frame;
}

TEST_F(PlayerBarTest, FullFormPlaysThePublicUrlWhereTheCardShowsNothing)
{
    FakeAudioPlayers players;
    const SourceModel source = playerSource(QStringLiteral("https://cdn.example/rec.m4a"));
    PlayerWrapper full(source);
    ASSERT_TRUE(testsupport::waitUntil([&] { return full.location().has_value(); }));
    EXPECT_EQ(*full.location(), QStringLiteral("https://cdn.example/rec.m4a"));
    ASSERT_NE(full.bar(), nullptr);
    EXPECT_EQ(full.bar()->timeText(), QStringLiteral("0:00 / 1:00:00"));
    EXPECT_EQ(players.created, 1);
    EXPECT_EQ(players.latest->source(), QStringLiteral("https://cdn.example/rec.m4a"));

    FakeAudioPlayer cardPlayer;
    CardPlayerWrapper card(&cardPlayer, source);
    EXPECT_EQ(card.bar(), nullptr);
    EXPECT_TRUE(cardPlayer.calls.isEmpty());

    // Nothing playable: no bar and no space.
    PlayerWrapper none(playerSource());
    ASSERT_TRUE(testsupport::waitUntil([&] { return none.location().has_value(); }));
    EXPECT_TRUE(none.location()->isEmpty());
    EXPECT_EQ(none.bar(), nullptr);
    EXPECT_TRUE(none.isHidden());
}

TEST_F(PlayerBarTest, TheCardsBarKeepsItsTaps)
{
    const SourceModel source = playerSource();
    const QString local = NoteSourceModelExtension::getLocalAudioPath(source);
    QDir().mkpath(QFileInfo(local).absolutePath());
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("m4a");
    file.close();

    FakeAudioPlayer player;
    auto* card = new PlayerBarCard;
    auto* layout = new QVBoxLayout(card);
    auto* wrapper = new CardPlayerWrapper(&player, source, card);
    layout->addWidget(wrapper);
    QWidget* frame = sourceViewsFrame(card, QSize(600, 140));
    ASSERT_NE(wrapper->bar(), nullptr);
    EXPECT_EQ(player.source(), local);
    SourceViewsUi::tap(wrapper->bar(), wrapper->bar()->playArea().center().toPoint());
    SourceViewsUi::tap(wrapper->bar(), QPoint(wrapper->bar()->width() - 5, 5));
    EXPECT_EQ(card->taps, 0);
    EXPECT_EQ(player.calls.last(), QStringLiteral("resume"));
    delete frame;
}

TEST_F(PlayerBarTest, Snapshots)
{
    for (bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? SourceViewsUi::darkMode() : nullptr;
        FakeAudioPlayer player;
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->addWidget(new SourcePlayerBar(&player, QStringLiteral("/a.m4a"), 3600));
        FakeAudioPlayer playing;
        auto* active = new SourcePlayerBar(&playing, QStringLiteral("/b.m4a"), 300);
        playing.reportState(IAudioPlayer::State::playing);
        playing.reportPosition(75000);
        layout->addWidget(active);
        QWidget* frame = sourceViewsFrame(column, QSize(640, 180));
        testsupport::writeSnapshot(frame, dark ? QStringLiteral("player_bar_dark") : QStringLiteral("player_bar_light"));
        delete frame;
    }
}

// Slow: plays a generated tone through Qt Multimedia; skipped where there is no audio output.
TEST_F(PlayerBarTest, SlowRealPlayerSmoke)
{
    if (!WMediaAudioPlayer::hasAudioOutput())
        GTEST_SKIP() << "no audio output on this machine";
    const QString tone = path(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(sine(tone, 1));
    WMediaAudioPlayer player;
    player.setSource(tone);
    player.resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.duration().has_value(); }));
    EXPECT_GT(*player.duration(), 500);
    player.release();
    EXPECT_TRUE(player.source().isEmpty());
}
