// The short-video options sheet: its starting map, the cards, voices and switch, what it answers
// and what the note-creation flow sends with it.
#include "notes/note_media_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_navigator_utils.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/brainrot/brainrot_road.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/podcast/podcast_data.h"
#include "outputs/podcast/t_audio_option.h"
#include "sources/wizard/upload_audio_sheet.h"
#include "support/fake_audio_player.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace notemediatest;
using Json = nlohmann::ordered_json;

namespace {

// Remembers nothing: loading reports no saved mode and saving is dropped. A theme switcher built
// on it therefore gets no stored mode to restore and leaves none behind for other tests.
class BrainrotSheetModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Adds fake audio players and the real output services to the note fixture. The base is set up
// first and torn down last, so the players exist only while the base's surroundings do.
class BrainrotConfigSheetTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        players = std::make_unique<sourcestest::FakeAudioPlayers>();
        // Registered after the base set-up, so that this implementation is the one in place when a
        // test body starts.
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
    }
    void TearDown() override
    {
        players.reset();
        NoteMediaFixture::TearDown();
    }
    // Waits for a T somewhere below the navigator, moving the kit clock 16 ms per try so that work
    // timed by it can go on. It returns null if the wait gives up, so callers assert the result.
    // It takes the first match, which means an earlier sheet of the same type has to be gone
    // before the next is looked for.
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
    std::unique_ptr<sourcestest::FakeAudioPlayers> players;
};

void brainrotSheetClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

} // namespace

TEST_F(BrainrotConfigSheetTest, ContinuingUntouchedAnswersTheDefaults)
{
    // Starts the question without waiting for it. The answer comes only once the sheet is closed,
    // so the await has to follow the click; the other way round it would wait for a click that
    // comes after it.
    auto asking = BrainrotConfigSheet::show(host);
    BrainrotConfigSheet* sheet = shown<BrainrotConfigSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actionSheet()->buttonText(), wTr(Msg::commonContinue));
    brainrotSheetClick(sheet->actionSheet()->button());
    const std::optional<OutputServices::Options> options = await(std::move(asking));
    ASSERT_TRUE(options);
    // The whole map is compared, so an extra or missing key fails the test as well as a wrong
    // value.
    EXPECT_EQ(*options, (Json { { "voice_id", "Callirrhoe" }, { "video_id", "minecraft" }, { "no_watermark", false } }));
}

TEST_F(BrainrotConfigSheetTest, OneCardHighlightedVisibleVoicesOnlyAndTheSwitch)
{
    BrainrotConfigSheet sheet;
    testsupport::showOffscreen(&sheet, QSize(560, 1100));
    ASSERT_EQ(sheet.cards().size(), 6);
    EXPECT_EQ(sheet.highlightedCards(), QStringList { "minecraft" });
    // Index 4 is the fifth background, soap. The highlight has to move there from the starting
    // card, which is why the whole list of highlighted cards is compared and not just the new one.
    brainrotSheetClick(sheet.cards().at(4));
    EXPECT_EQ(sheet.text("video_id"), "soap");
    EXPECT_EQ(sheet.highlightedCards(), QStringList { "soap" });

    // The voices are the visible podcast voices, the starting one among them and chosen.
    const QList<PodcastRole> visible = PodcastData::instance().visibleRoles();
    // This has to stop the test on a mismatch, since the loops below use one index for both lists.
    ASSERT_EQ(sheet.voiceTiles().size(), visible.size());
    int selected = 0;
    for (int i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(sheet.voiceTiles().at(i)->voiceName(), visible.at(i).name);
        // The selected tiles are counted because the id check below runs only for a selected tile,
        // and would pass unnoticed if none were. A count of exactly 1 closes that gap.
        selected += sheet.voiceTiles().at(i)->isSelected() ? 1 : 0;
        if (sheet.voiceTiles().at(i)->isSelected()) {
            EXPECT_EQ(visible.at(i).id, "Callirrhoe");
        }
    }
    EXPECT_EQ(selected, 1);
    // A value set from code has to reach the tiles just as a click does, and the former choice has
    // to be cleared, so every tile is compared.
    sheet.setValue("voice_id", "Orus");
    for (int i = 0; i < visible.size(); ++i)
        EXPECT_EQ(sheet.voiceTiles().at(i)->isSelected(), visible.at(i).id == "Orus") << i;

    ASSERT_TRUE(sheet.watermarkSwitch());
    EXPECT_FALSE(sheet.watermarkSwitch()->value());
    brainrotSheetClick(sheet.watermarkSwitch());
    EXPECT_EQ(sheet.data().at("no_watermark"), true);
    EXPECT_TRUE(sheet.watermarkSwitch()->value());
}

TEST_F(BrainrotConfigSheetTest, CardLooksFollowTheTheme)
{
    // The look is worked out from the chosen flag and the current theme alone, so no sheet has to
    // be built here.
    const BrainrotConfigSheet::CardLook chosen = BrainrotConfigSheet::resolveCardLook(true);
    const BrainrotConfigSheet::CardLook plain = BrainrotConfigSheet::resolveCardLook(false);
    EXPECT_EQ(chosen.background, WColors::white);
    EXPECT_EQ(chosen.border, myColorTheme().text);
    EXPECT_EQ(plain.border, WColors::white);
    EXPECT_EQ(chosen.borderWidth, 2);
    EXPECT_EQ(chosen.radius, 16);
    ASSERT_EQ(chosen.shadows.size(), 2u);
    EXPECT_EQ(chosen.shadows.at(0).color, WColor(0x0C000000));
    EXPECT_EQ(chosen.shadows.at(1).offset, QPointF(0, 4));
    // The looks taken above are values and keep the colours of the earlier theme. The calls below
    // ask again while this switcher is alive and so get the dark ones.
    WThemeModeSwitcher dark(WThemeMode::dark, std::make_shared<BrainrotSheetModeStore>());
    EXPECT_EQ(BrainrotConfigSheet::resolveCardLook(false).border, WColor(0xFF1C1C1E));
    EXPECT_EQ(BrainrotConfigSheet::resolveCardLook(false).background, myColorTheme().text.withOpacity(0.1));
}

TEST_F(BrainrotConfigSheetTest, TheJobCarriesTheMapAndADismissalSendsNothing)
{
    // The source is filed under 5, which is also the note's nid and the notebook's id. Keep the
    // three equal when changing the data.
    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    NoteModel note = NoteModel::fromJson(Json { { "key", 1750000000000 }, { "nid", 5 } });
    NotebookModel notebook;
    notebook.id = 5;
    notebook.title = QStringLiteral("Biology");

    auto dismissed = BrainrotRoad::create(host, note, notebook);
    BrainrotConfigSheet* sheet = shown<BrainrotConfigSheet>();
    ASSERT_TRUE(sheet);
    // Closes the sheet without an answer. The awaited creation must still come to an end, and with
    // no job sent.
    WNavigatorUtils::safePop(sheet);
    await(std::move(dismissed));
    EXPECT_EQ(server.count("/rest/zub_brainrot_async", "POST"), 0);
    // Gives the closed sheet time to leave the tree, since shown returns the first match and could
    // otherwise hand back the old one.
    WUiClock::instance().advance(400);

    auto creating = BrainrotRoad::create(host, note, notebook);
    sheet = shown<BrainrotConfigSheet>();
    ASSERT_TRUE(sheet);
    // All three values differ from the defaults (minecraft, Callirrhoe, false), so a job sent with
    // the starting map would fail the checks below.
    sheet->setValue("video_id", "subway");
    sheet->setValue("voice_id", "Aoede");
    sheet->setValue("no_watermark", true);
    sheet->handleSubmit();
    await(std::move(creating));
    // The end of the creation doesn't by itself show that the server has logged the job, so the
    // count is waited for before the request is read.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_brainrot_async", "POST") == 1; }));
    const Json request = server.last("/rest/zub_brainrot_async", "POST").json;
    EXPECT_EQ(request.at("voice_id"), "Aoede");
    EXPECT_EQ(request.at("video_id"), "subway");
    EXPECT_EQ(request.at("no_watermark"), true);
}

TEST_F(BrainrotConfigSheetTest, Snapshots)
{
    // Declared outside the loop and filled only in the second pass: the first pass runs without a
    // dark switcher, and the dark one outlives the sheet built under it.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<BrainrotSheetModeStore>());
        BrainrotConfigSheet sheet;
        // The choice is made before the sheet is first shown, so the highlight has to be right
        // from the first layout.
        sheet.setValue("video_id", "sand");
        testsupport::showOffscreen(&sheet, QSize(560, 1100));
        WUiClock::instance().advance(16);
        EXPECT_EQ(sheet.highlightedCards(), QStringList { "sand" });
        // Cards in one row, in catalogue order; voice tiles in two equal columns.
        EXPECT_LT(sheet.cards().at(0)->x(), sheet.cards().at(1)->x());
        EXPECT_EQ(sheet.cards().at(0)->y(), sheet.cards().at(1)->y());
        EXPECT_EQ(sheet.voiceTiles().at(0)->width(), sheet.voiceTiles().at(1)->width());
        // Every card shows its background's picture, which the app ships: no grey box stands in.
        // The picture box is rounded: its corner shows the card, its body the picture.
        const QColor grey = WImage::placeholderColor().toQColor();
        for (QWidget* card : sheet.cards()) {
            auto* picture = card->findChild<WImage*>();
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->state(), WImage::State::loaded) << picture->params().source.toStdString();
            const QImage cardImage = card->grab().toImage();
            // The grab covers the whole card, so the picture's corner is mapped into card
            // coordinates first. For a picture of 100 by 80 the samples then lie at (50, 20) and
            // (1, 1) from that corner.
            const QPoint at = picture->mapTo(card, QPoint(0, 0));
            const QColor body = cardImage.pixelColor(at + QPoint(picture->width() / 2, picture->height() / 4));
            EXPECT_NE(body, grey);
            EXPECT_NE(cardImage.pixelColor(at + QPoint(1, 1)), body) << "a rounded corner";
        }
        // Each heading starts where its section's content does, 16 units in from the sheet's edge.
        QWidget* body = sheet.findChild<QScrollArea*>(QStringLiteral("brainrotScroll"))->widget();
        // Design units are scaled to the screen and rounded, because the widget positions compared
        // with it are whole pixels.
        const int inset = qRound(WScreenUtil::instance().w(16));
        const QList<FormSection*> sections = body->findChildren<FormSection*>();
        ASSERT_EQ(sections.size(), 3);
        // Positions are taken relative to the scrolled content and not the viewport, so the scroll
        // position doesn't enter into them.
        for (FormSection* section : sections)
            EXPECT_EQ(section->titleView()->mapTo(body, QPoint()).x(), inset)
                << section->titleView()->text().toStdString();
        EXPECT_EQ(sheet.cards().first()->mapTo(body, QPoint()).x(), inset);
        EXPECT_EQ(sheet.voiceTiles().first()->mapTo(body, QPoint()).x(), inset);
        // The row's scroll bar is the thin one in the theme's colours, not the platform's.
        auto* row = sheet.findChild<QScrollArea*>(QStringLiteral("backgroundScroll"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->horizontalScrollBar()->height(), WScrollBar2::kThickness);
        EXPECT_FALSE(testsupport::writeSnapshot(&sheet, isDark ? QStringLiteral("brainrot_config_sheet_dark")
                                                                : QStringLiteral("brainrot_config_sheet_light"),
                         QSize(560, 1100))
                         .isNull());
    }
}
