// The source views' player bar: what it plays and how its taps stay with it.
#include "sources/files/source_files.h"
#include "sources/views/player_wrapper.h"
#include "platform/media/w_media_audio_player.h"
#include "ui_kit/media/player.h"

#include "support/pulse_audio_server.h"

#include "support/fake_audio_player.h"
#include "source_views_fixture.h"
#include "sources_fixture.h"

using namespace sourcestest;
using namespace sourceviewstest;

namespace {

// A private PulseAudio with a null sink for the whole suite, named before any player is made:
// the real players below play into it, so nothing is heard. None when it cannot start.
class PlayerBarPulse : public ::testing::Environment {
public:
    void SetUp() override
    {
        auto pulse = std::make_unique<testsupport::PulseAudioServer>();
        QString error;
        if (!pulse->start(&error))
            return;
        qputenv("PULSE_SERVER", pulse->address().toLocal8Bit());
        server = std::move(pulse);
    }
    void TearDown() override { server.reset(); }
    static inline std::unique_ptr<testsupport::PulseAudioServer> server;
};
[[maybe_unused]] ::testing::Environment* const kPlayerBarPulse = ::testing::AddGlobalTestEnvironment(new PlayerBarPulse);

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

TEST_F(PlayerBarTest, FullFormPlaysThePublicUrlWhereTheCardShowsNothing)
{
    FakeAudioPlayers players;
    const SourceModel source = playerSource(QStringLiteral("https://cdn.example/rec.m4a"));
    PlayerWrapper full(source);
    ASSERT_TRUE(testsupport::waitUntil([&] { return full.location().has_value(); }));
    EXPECT_EQ(*full.location(), QStringLiteral("https://cdn.example/rec.m4a"));
    ASSERT_NE(full.bar(), nullptr);
    EXPECT_EQ(full.bar()->timeText(), QStringLiteral("0:00 / 1:00:00"));
    EXPECT_EQ(full.bar()->color(), myColorTheme().neutral7);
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
    const QString local = SourceTraits::getLocalAudioPath(source);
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
    QWidget* button = wrapper->bar()->playButton();
    SourceViewsUi::tap(button, button->rect().center());
    SourceViewsUi::tap(wrapper->bar(), QPoint(wrapper->bar()->width() - 2, 2));
    EXPECT_EQ(card->taps, 0);
    EXPECT_EQ(player.calls.last(), QStringLiteral("resume"));
    delete frame;
}

// Slow: real files through Qt Multimedia into the null sink of the private PulseAudio.
TEST_F(PlayerBarTest, SlowRealFilesLoadPlaySeekAndTakeTurns)
{
    if (!PlayerBarPulse::server || !WMediaAudioPlayer::hasAudioOutput())
        GTEST_SKIP() << "no private audio server on this machine";
    const QString tone = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(sine(tone, 2));
    Player local(std::nullopt, tone);
    // The length is known before playing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return local.durationMs() > 0; }, 20000));
    EXPECT_NEAR(double(local.durationMs()), 2000.0, 150.0);
    EXPECT_FALSE(local.isPlaying());
    local.play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return local.positionMs() > 300; }, 20000));
    // At the end: stopped, back at the start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return local.isStopped(); }, 20000));
    EXPECT_EQ(local.positionMs(), 0);

    // A stand-in address (answering byte ranges): a seek lands where the bar says.
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("source/podcast/p.wav"), file.readAll(), "audio/wav");
    Player remote(std::nullopt, server.baseUrl() + QStringLiteral("/files/source/podcast/p.wav"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return remote.durationMs() > 0; }, 20000));
    remote.seekTo(500); // half of two seconds
    ASSERT_TRUE(testsupport::waitUntil([&] { return remote.positionMs() >= 900; }, 20000));

    // Starting one pauses the other.
    local.play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return local.isPlaying(); }, 20000));
    remote.play();
    EXPECT_TRUE(local.isPaused());
    ASSERT_TRUE(testsupport::waitUntil([&] { return remote.positionMs() > 1000; }, 20000));
}
