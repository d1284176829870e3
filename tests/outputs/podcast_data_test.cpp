// The podcast voices, lengths and transcript lines: catalogue order, visible voices, the names
// shown for a line's speaker and the voice option tile.
#include "study_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/podcast/podcast_data.h"
#include "outputs/podcast/t_audio_option.h"
#include "support/fake_audio_player.h"
#include "ui_kit/media/base_player.h"

#include <nlohmann/json.hpp>

using namespace studytest;

namespace {

using PodcastDataTest = StudyFixture;

// Name and id are joined because two roles share the name Nova; only the id tells "Nova/Sulafat"
// from "Nova/nova" when a comparison fails.
QStringList podcastNames(const QList<PodcastRole>& roles)
{
    QStringList names;
    for (const PodcastRole& role : roles)
        names << role.name + QLatin1Char('/') + role.id;
    return names;
}

} // namespace

TEST_F(PodcastDataTest, CatalogueOrderVisibleRolesAndSamples)
{
    const PodcastData data(QStringLiteral("http://store.example/files"));
    // The expected order runs by name, and of the two Novas the one with the capitalised id comes
    // first. A role added to the catalogue has to be entered here at its place.
    EXPECT_EQ(podcastNames(data.roles()),
        (QStringList { "Alloy/alloy", "Echo/echo", "Elia/Callirrhoe", "Fable/fable", "Leo/Orus", "Liora/Aoede",
            "Maren/Algenib", "Noah/Umbriel", "Nova/Sulafat", "Nova/nova", "Onyx/onyx", "Shimmer/shimmer" }));
    // Six of the twelve roles are hidden, and the others keep their catalogue order. The hidden
    // ones stay in roles(), so a line spoken by such a voice can still be given its name, as the
    // speaker test expects for Echo and Alloy.
    EXPECT_EQ(podcastNames(data.visibleRoles()),
        (QStringList { "Elia/Callirrhoe", "Leo/Orus", "Liora/Aoede", "Maren/Algenib", "Noah/Umbriel", "Nova/Sulafat" }));
    // The lookup ignores case: "aoede" finds the role whose id is Aoede. The sample's address is
    // the base passed to the constructor followed by the role's own path, which is a value of its
    // own and not the id with an ending.
    EXPECT_EQ(data.findByVoice(QStringLiteral("aoede"))->preview_audio,
        QStringLiteral("http://store.example/files/zub/podcast/aoeda.wav"));

    const PodcastRole read = PodcastRole::fromJson(
        nlohmann::ordered_json { { "id", "Orus" }, { "name", "Leo" }, { "preview_audio", "u" }, { "hide", true } });
    EXPECT_EQ(read, (PodcastRole { "Orus", "Leo", "u", true }));
    // An id of the wrong JSON type is refused with the app's own exception; the number 3 is not
    // turned into the text "3".
    EXPECT_THROW(PodcastRole::fromJson(nlohmann::ordered_json { { "id", 3 }, { "name", "Leo" }, { "preview_audio", "u" } }),
        WException);
}

TEST_F(PodcastDataTest, LinesAndTheNamesOfTheirSpeakers)
{
    // The four cases fix how a line is split: the tag matches in capitals too, spaces around the
    // text are trimmed, words before the tag are dropped, and a line without a tag goes to speaker
    // 1 with an empty text, not with the whole line.
    const struct {
        const char* line;
        const char* speaker;
        const char* text;
    } lines[] = { { "speaker-1: Hello", "1", "Hello" }, { "SPEAKER-2:  Hi there ", "2", "Hi there" },
        { "Intro speaker-2: text", "2", "text" }, { "no tag at all", "1", "" } };
    for (const auto& c : lines) {
        const PodcastItem item = PodcastItem::fromString(QString::fromUtf8(c.line), std::nullopt, std::nullopt);
        EXPECT_EQ(item.speakerId, QString::fromUtf8(c.speaker)) << c.line;
        EXPECT_EQ(item.text, QString::fromUtf8(c.text)) << c.line;
    }

    const PodcastData& data = PodcastData::instance();
    // A voice is matched without regard to case, so "cAlLiRrHoE" gives Elia, and an unknown one is
    // shown capitalised, "xYZ" as Xyz. Speaker 2 without a second voice becomes Echo and does not
    // borrow the first voice; speaker 1 without one becomes Alloy. A speaker-3 line takes the
    // second voice, here Algenib, hence Maren.
    const struct {
        const char* line;
        std::optional<QString> voice1;
        std::optional<QString> voice2;
        const char* name;
    } names[] = {
        { "speaker-1: a", QStringLiteral("cAlLiRrHoE"), std::nullopt, "Elia" },
        { "speaker-1: a", QStringLiteral("xYZ"), std::nullopt, "Xyz" },
        { "speaker-2: a", QStringLiteral("Orus"), std::nullopt, "Echo" },
        { "speaker-1: a", std::nullopt, std::nullopt, "Alloy" },
        { "speaker-3: a", QStringLiteral("Orus"), QStringLiteral("Algenib"), "Maren" },
        { "speaker-2: a", QStringLiteral("Orus"), QStringLiteral("nova"), "Nova" },
    };
    // The service is held to the same table as the catalogue, so the two cannot come to show
    // different names for one line.
    OutputServicesImpl services;
    for (const auto& c : names) {
        const PodcastItem item = PodcastItem::fromString(QString::fromUtf8(c.line), c.voice1, c.voice2);
        EXPECT_EQ(data.speakerDisplayName(item), QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(services.speakerDisplayName(item), QString::fromUtf8(c.name)) << c.line;
    }
}

TEST_F(PodcastDataTest, LengthsInOrder)
{
    const QList<WOptionItem>& options = LengthData::instance().options();
    // Stops the test on a wrong count, since the at() calls below need all three entries.
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options.at(0).id, QStringLiteral("short"));
    EXPECT_EQ(options.at(1).id, QStringLiteral("medium"));
    EXPECT_EQ(options.at(2).id, QStringLiteral("long"));
    // Translated once, when first built: the label joins what was translated then.
    EXPECT_EQ(LengthData::label(options.at(0)), options.at(0).name + " (" + *options.at(0).description + ")");
    // The label check above builds its expected text from the same name, so it would also pass
    // with an empty one; this line rules that out.
    EXPECT_FALSE(options.at(0).name.isEmpty());
}

TEST_F(PodcastDataTest, TheVoiceTileSelectsOrPlaysItsSample)
{
    // The fakes have to be in place before the tiles are built, because each tile makes its player
    // in its constructor and the cast further down relies on getting a fake one.
    sourcestest::FakeAudioPlayers players;
    int selected = 0;
    TAudioOption tile([&] { ++selected; }, false, QStringLiteral("Leo"), QStringLiteral("http://s/orus.wav"));
    TAudioOption other([] {}, true, QStringLiteral("Noah"), QStringLiteral("http://s/umbriel.wav"));
    ASSERT_EQ(players.created, 2);
    // The look depends on the selected flag alone, so it can be checked without a tile.
    EXPECT_EQ(TAudioOption::resolveLook(false).circle, QStringLiteral("svgs/common/uncheck_circle.svg"));
    EXPECT_EQ(TAudioOption::resolveLook(false).circleColor, myColorTheme().text.withOpacity(0.2));
    EXPECT_EQ(TAudioOption::resolveLook(true).circle, QStringLiteral("svgs/common/check_circle.svg"));
    EXPECT_EQ(TAudioOption::resolveLook(true).radius, 16);

    // Nothing loads until played.
    auto* sample = static_cast<sourcestest::FakeAudioPlayer*>(tile.samplePlayer()->player());
    EXPECT_TRUE(sample->calls.isEmpty());
    EXPECT_EQ(tile.controlShown(), QStringLiteral("play"));
    // The first toggle hands the address to the player and then starts it, which is why the source
    // call must be the first one recorded.
    tile.toggleSample();
    EXPECT_EQ(sample->calls.first(), QStringLiteral("source http://s/orus.wav"));
    EXPECT_EQ(tile.controlShown(), QStringLiteral("pause"));
    other.toggleSample();
    EXPECT_EQ(tile.controlShown(), QStringLiteral("play")); // one sample at a time
    // The counter belongs to the first tile's selection callback: playing a sample must not choose
    // the voice.
    EXPECT_EQ(selected, 0);
}
