// The podcast settings sheet: its starting values, the choices, the voices check, what it
// answers and what the note-creation flow sends with it.
#include "notes/note_media_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_locale_utils.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "outputs/podcast/podcast_road.h"
#include "outputs/podcast/t_audio_option.h"
#include "support/fake_audio_player.h"
#include "support/snapshot.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/media/base_player.h"
#include "ui_kit/sheets/config_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QTextDocument>

using namespace notemediatest;
using Json = nlohmann::ordered_json;

namespace {

// Reports no saved mode and drops what it is told to save, so switching the theme in a test leaves
// nothing behind for later ones.
class PodcastSheetModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

class PodcastConfigSheetTest : public NoteMediaFixture {
protected:
    // The base set-up goes first, so the OutputServicesImpl registered afterwards is the one in
    // force. The fake players are in place before a test builds a sheet, because the sheet creates
    // its players while being built.
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        players = std::make_unique<sourcestest::FakeAudioPlayers>();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
    }
    void TearDown() override
    {
        // The locale object is shared by the whole process, so a language set by one test has to
        // be undone here.
        WLocaleUtils::instance().resetForTesting();
        players.reset();
        NoteMediaFixture::TearDown();
    }
    // Polls in 16 ms steps until a view of this type is found under the navigator, and gives null
    // if none turns up. It finds a view that is still closing too, so callers let an old one go
    // before waiting for its successor.
    template <class T> T* shown()
    {
        T* view = nullptr;
        waitUntil([&] {
            WUiClock::instance().advance(16);
            view = navigator->findChild<T*>();
            return view != nullptr;
        });
        return view;
    }
    // Makes the given locale the start locale, with no stored language, a fixed en-US device and a
    // store step that does nothing. The lambdas capture nothing, so they stay valid after this
    // returns. Blocks until the locale is set.
    static void useInterfaceLanguage(const char* language, const char* region)
    {
        WLocaleUtils& locales = WLocaleUtils::instance();
        locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(); },
            .storeLanguage = [](const QString&) {},
            .deviceLocale = [] { return WLocale("en", "US"); } });
        QCoro::waitFor(locales.setStartLocale(WLocale(language, region)));
    }
    std::unique_ptr<sourcestest::FakeAudioPlayers> players;
};

} // namespace

TEST_F(PodcastConfigSheetTest, StartsOnTheDefaultsAndTheInterfacesLanguage)
{
    PodcastConfigSheet sheet;
    // An ordered_json object compares its keys in order too, so the expected entries have to stand
    // in the order in which data() lists them.
    EXPECT_EQ(sheet.data(),
        (Json { { "speaker_1_voice", "Callirrhoe" }, { "speaker_2_voice", "Algenib" }, { "length", "short" },
            { "format", "deepdive" }, { "language", "en-US" }, { "input", "" } }));
    EXPECT_EQ(sheet.title(), wTr(Msg::detailsNoteTitlesPodcast));
    EXPECT_EQ(sheet.styleCards()->ids(), (QStringList { "deepdive", "brief", "critique", "debate" }));
    EXPECT_EQ(sheet.lengthLabel(), LengthData::label(LengthData::instance().options().first()));
    EXPECT_FALSE(sheet.instruction()->isExpanded());
    ASSERT_EQ(sheet.voiceTiles(1).size(), 6);
    // Collected speaker by speaker, so the first name belongs to speaker 1. The tiles carry
    // display names while the map holds voice ids: Elia stands for Callirrhoe and Maren for
    // Algenib. A second selected tile for either speaker would lengthen the list and fail the
    // comparison.
    QStringList selected;
    for (int speaker : { 1, 2 })
        for (TAudioOption* tile : sheet.voiceTiles(speaker))
            if (tile->isSelected())
                selected << tile->voiceName();
    EXPECT_EQ(selected, (QStringList { "Elia", "Maren" }));
    // The samples wait to be played.
    EXPECT_EQ(players->created, 12);
    EXPECT_TRUE(players->latest->calls.isEmpty());

    // The last row is the fallback case: a Korean interface starts the podcast in en-US, while the
    // other three get their own language.
    const struct {
        const char* language;
        const char* region;
        const char* podcast;
    } languages[] = { { "de", "DE", "de-DE" }, { "ja", "JP", "ja-JP" }, { "fr", "FR", "fr-FR" }, { "ko", "KR", "en-US" } };
    for (const auto& c : languages) {
        useInterfaceLanguage(c.language, c.region);
        EXPECT_EQ(PodcastConfigSheet::initialData().at("language"), c.podcast) << c.language;
    }
}

TEST_F(PodcastConfigSheetTest, ChoicesChangeTheMapAndBlankInstructionsAreEmpty)
{
    PodcastConfigSheet sheet(QStringLiteral("Podcast post"), PodcastConfigMode::simple);
    EXPECT_EQ(sheet.title(), QStringLiteral("Podcast post"));
    sheet.setValue("format", "debate");
    EXPECT_EQ(sheet.styleCards()->ids().size(), 4);
    // Choosing Leo for speaker 2 through its tile.
    TAudioOption* leo = sheet.voiceTiles(2).at(1);
    EXPECT_EQ(leo->voiceName(), QStringLiteral("Leo"));
    // The tile is only read; the choice goes in through setValue() with the id Orus, which is the
    // voice shown as Leo. The pointer was fetched before the change, so the sheet has to update
    // its tiles in place rather than rebuild them.
    sheet.setValue("speaker_2_voice", "Orus");
    EXPECT_TRUE(leo->isSelected());
    EXPECT_FALSE(sheet.voiceTiles(2).at(3)->isSelected());

    // data() reads the document when called and trims both ends, including tabs and newlines, so
    // blank text becomes an empty string while the spaces between words stay.
    sheet.document()->setPlainText(QStringLiteral("  \n\t  "));
    EXPECT_EQ(sheet.data().at("input"), "");
    sheet.document()->setPlainText(QStringLiteral("  Keep it light  "));
    EXPECT_EQ(sheet.data().at("input"), "Keep it light");
    EXPECT_EQ(sheet.data().at("format"), "debate");

    // A language outside the list shows English, the stand-in.
    sheet.setValue("language", "xx-YY");
    EXPECT_EQ(sheet.languageLabel(), LanguageData::instance().fallbackLanguage().name);
    EXPECT_EQ(sheet.languageSelect()->findChild<WText*>()->text(), sheet.languageLabel());
}

TEST_F(PodcastConfigSheetTest, EqualVoicesAreRefusedThenTheMapIsAnswered)
{
    // The task finishes only when the sheet is answered or closed, so it is kept and awaited
    // later; awaiting it here would leave nobody to press submit.
    auto asking = PodcastConfigSheet::show(host);
    PodcastConfigSheet* sheet = shown<PodcastConfigSheet>();
    ASSERT_TRUE(sheet);
    // Speaker 1 still has its default, Callirrhoe, so this makes the two voices equal.
    sheet->setValue("speaker_2_voice", "Callirrhoe");
    sheet->handleSubmit();
    WIosAlertView* alert = shown<WIosAlertView>();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->findChild<QLabel*>(QStringLiteral("title")));
    EXPECT_EQ(alert->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Opps! 🙁"));
    EXPECT_EQ(alert->findChild<QLabel*>(QStringLiteral("message"))->text(), wTr(Msg::sheetPodcastConfigDifferentVoices));
    EXPECT_TRUE(navigator->findChild<PodcastConfigSheet*>()); // still open
    WNavigatorUtils::safePop(alert);
    // Lets the alert finish closing before the sheet is used again.
    WUiClock::instance().advance(400);

    sheet->setValue("speaker_2_voice", "Umbriel");
    sheet->handleSubmit();
    // The refused submit left the task pending, so this one task delivers the answer of the second
    // submit.
    const std::optional<OutputServices::Options> options = await(std::move(asking));
    ASSERT_TRUE(options);
    EXPECT_EQ(*options,
        (Json { { "speaker_1_voice", "Callirrhoe" }, { "speaker_2_voice", "Umbriel" }, { "length", "short" },
            { "format", "deepdive" }, { "language", "en-US" }, { "input", "" } }));
}

TEST_F(PodcastConfigSheetTest, TheJobCarriesTheChosenVoicesAndADismissalSendsNothing)
{
    // The number 5 links all three: the source belongs to notebook 5, the note's nid is 5 and so
    // is the notebook's id.
    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    NoteModel note = NoteModel::fromJson(Json { { "key", 1750000000000 }, { "nid", 5 } });
    NotebookModel notebook;
    notebook.id = 5;
    notebook.title = QStringLiteral("Biology");

    auto dismissed = PodcastRoad::create(host, note, notebook);
    PodcastConfigSheet* sheet = shown<PodcastConfigSheet>();
    ASSERT_TRUE(sheet);
    WNavigatorUtils::safePop(sheet);
    // Waiting for the flow to end comes before the count, otherwise a request sent late would go
    // unnoticed.
    await(std::move(dismissed));
    EXPECT_EQ(server.count("/rest/zub_podcast_async_v2", "POST"), 0);
    // Gives the dismissed sheet time to go, so that the next shown() finds the new sheet and not
    // the old one.
    WUiClock::instance().advance(400);

    auto creating = PodcastRoad::create(host, note, notebook);
    sheet = shown<PodcastConfigSheet>();
    ASSERT_TRUE(sheet);
    sheet->setValue("speaker_1_voice", "Aoede");
    sheet->setValue("speaker_2_voice", "Orus");
    sheet->handleSubmit();
    await(std::move(creating));
    // The count covers the whole test, so 1 also confirms that the dismissed run added nothing. It
    // is fatal because last() below needs a request to read.
    ASSERT_EQ(server.count("/rest/zub_podcast_async_v2", "POST"), 1);
    const Json config = server.last("/rest/zub_podcast_async_v2", "POST").json.at("config");
    EXPECT_EQ(config.at("speaker_1_voice"), "Aoede");
    EXPECT_EQ(config.at("speaker_2_voice"), "Orus");
    // The format was never touched, so the default has to travel along with the changed voices.
    EXPECT_EQ(config.at("format"), "deepdive");
}

TEST_F(PodcastConfigSheetTest, Snapshots)
{
    // Declared outside the loop so that it outlives the sheet built in the dark pass. Light comes
    // first because dark mode, once switched on, lasts until the end of the test.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PodcastSheetModeStore>());
        PodcastConfigSheet sheet;
        // Started before the sheet is shown, so the snapshot catches this tile with its pause
        // control.
        sheet.voiceTiles(1).at(2)->toggleSample(); // a sample playing
        testsupport::showOffscreen(&sheet, QSize(560, 1300));
        WUiClock::instance().advance(16);
        EXPECT_EQ(sheet.voiceTiles(1).at(2)->controlShown(), QStringLiteral("pause"));
        // The voice tiles fill the two columns equally.
        EXPECT_EQ(sheet.voiceTiles(1).at(0)->width(), sheet.voiceTiles(1).at(1)->width());
        // Tile 1 lies to the right of tile 0, and tile 2 is back at the left edge of tile 0, which
        // together make two columns.
        EXPECT_LT(sheet.voiceTiles(1).at(0)->x(), sheet.voiceTiles(1).at(1)->x());
        EXPECT_EQ(sheet.voiceTiles(1).at(0)->x(), sheet.voiceTiles(1).at(2)->x());
        // Only a null result fails here. Each mode has its own name, so the second pass doesn't
        // replace the first picture.
        EXPECT_FALSE(testsupport::writeSnapshot(&sheet, isDark ? QStringLiteral("podcast_config_sheet_dark")
                                                                : QStringLiteral("podcast_config_sheet_light"),
                         QSize(560, 1300))
                         .isNull());
    }
}
