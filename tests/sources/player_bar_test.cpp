// The source views' player bar: what it plays and how its taps stay with it.
#include "sources/files/source_files.h"
#include "sources/views/player_wrapper.h"
#include "ui_kit/media/player.h"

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
    QWidget* button = wrapper->bar()->playButton();
    SourceViewsUi::tap(button, button->rect().center());
    SourceViewsUi::tap(wrapper->bar(), QPoint(wrapper->bar()->width() - 2, 2));
    EXPECT_EQ(card->taps, 0);
    EXPECT_EQ(player.calls.last(), QStringLiteral("resume"));
    delete frame;
}
