// The podcast page and its export sheet: the player once the audio exists, the transcript as one
// document following the note store, the export buttons, the sheet's tiles and banner.
#include "data/catalog/app_message_keys.h"
#include "notes/note_media_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "outputs/export_sheet_mixin.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/podcast/podcast_export_sheet.h"
#include "outputs/podcast/podcast_page.h"
#include "support/fake_audio_player.h"
#include "support/navigator_taps.h"
#include "support/snapshot.h"
#include "ui_kit/media/player.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/third_party_list.h"

#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

using namespace notemediatest;
using Json = nlohmann::ordered_json;
namespace NME = NoteModelExtension;

namespace {

// A theme store that remembers nothing: it reports no saved mode and drops what it is given, so
// the dark snapshots neither depend on a stored choice nor leave one behind.
class PodcastPageModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Adds fake audio players, the real output services and an empty export cache to the note fixture,
// and builds podcast notes directly in the local store.
class PodcastPageTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        players = std::make_unique<sourcestest::FakeAudioPlayers>();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
        // The cache is static and outlives a single test, so it is emptied each time lest a test
        // start with what an earlier one left.
        ExportSheetMixin::clearCacheForTests();
    }
    void TearDown() override
    {
        // The fakes were made after the base was set up and go before it is torn down. They sit in
        // a unique_ptr so that this order can be forced here.
        players.reset();
        NoteMediaFixture::TearDown();
    }

    // A podcast note in notebook 5's store; `audio` empty while the job runs.
    NoteModel podcastNote(qint64 id, const QString& audio, QStringList lines, const char* status = "success")
    {
        // These two voices decide the names in the transcript: Callirrhoe shows as Elia for
        // speaker 1 and Orus as Leo for speaker 2.
        Json content = { { "status", status }, { "speaker_1_voice", "Callirrhoe" }, { "speaker_2_voice", "Orus" },
            { "transcript_list", Json::array() } };
        // Without audio the key is left out altogether rather than sent as an empty address.
        if (!audio.isEmpty())
            content["audio_url"] = audio.toStdString();
        for (const QString& line : lines)
            content["transcript_list"].push_back(line.toStdString());
        // The content is JSON text inside the note's JSON, hence the dump(). The key is derived
        // from the id, 41 giving 1700000000041, so notes with different ids never share a key.
        NoteModel note = NoteModel::fromJson(Json { { "id", id }, { "key", 1700000000000 + id }, { "nid", 5 },
            { "title", "Cells, explained" }, { "content", content.dump() } });
        NME::setStatByType(note, QStringLiteral("podcast"));
        // Returns the note as the store gave it back, which is the one the tests copy and update.
        return await(provider->addToLocal(note));
    }
    QString audioUrl() const { return server.baseUrl() + QStringLiteral("/files/source/podcast/p.mp3"); }

    std::unique_ptr<sourcestest::FakeAudioPlayers> players;
};

// Reads the document paragraph by paragraph. A speaker's name and the spoken text are separate
// blocks, so one transcript line yields two entries.
QStringList podcastBlocks(QTextDocument* document)
{
    QStringList blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks;
}

} // namespace

TEST_F(PodcastPageTest, WithoutAudioTheTranscriptAndExportRowThenThePlayerWhenTheJobEnds)
{
    NoteModel note = podcastNote(41, {}, { "speaker-1: Hello", "speaker-2: Hi there" }, "loading");
    PodcastPage page(note);
    testsupport::showOffscreen(&page, QSize(900, 700));
    EXPECT_EQ(page.player(), nullptr);
    // No player was even created, so the missing one is not merely hidden.
    EXPECT_EQ(players->created, 0);
    EXPECT_EQ(podcastBlocks(page.transcript()->document()), (QStringList { "Elia", "Hello", "Leo", "Hi there" }));
    EXPECT_TRUE(page.exportAudioButton()->isVisible());
    EXPECT_TRUE(page.exportVideoButton()->isVisible());
    EXPECT_EQ(page.exportAudioButton()->width(), page.exportVideoButton()->width());
    EXPECT_TRUE(page.transcript()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // An unrelated change of the store leaves the document alone.
    const int builds = page.transcript()->builds();
    // Another podcast enters the same store while the page shows note 41; the page hears of the
    // change but has nothing new to draw.
    podcastNote(42, {}, { "speaker-1: Other" });
    EXPECT_EQ(page.transcript()->builds(), builds);

    // The job ends while the page is open: the player appears with the audio.
    NoteModel done = note;
    // Starts from the stored content so that the voices and the first two lines stay, and only the
    // status, the audio and one line change.
    Json content = Json::parse(note.content->toStdString());
    content["status"] = "success";
    content["audio_url"] = audioUrl().toStdString();
    content["transcript_list"].push_back("speaker-1: Bye");
    done.content = QString::fromStdString(content.dump());
    // The copy also carries what was already parsed from the old content. Both parsed fields are
    // cleared so that the new content text is what gets read.
    done.podcast.reset();
    done.podcast_list = {};
    provider->updateLocal(done);
    // There is no waiting here: the page must have followed the store by the time updateLocal
    // returns.
    ASSERT_NE(page.player(), nullptr);
    EXPECT_EQ(page.player()->source(), audioUrl());
    // Exactly one rebuild, although status, audio and transcript changed together.
    EXPECT_EQ(page.transcript()->builds(), builds + 1);
    EXPECT_EQ(page.transcript()->lines().size(), 3);
}

// "Export audio" fetches the recording with its progress, hands the file on, named after the
// notebook and the podcast, and ends with where it was saved; a recording that cannot be fetched
// says so instead of nothing.
TEST_F(PodcastPageTest, ExportAudioSharesTheRecordingAndSaysWhereItWentOrThatItFailed)
{
    // The key is the part of audioUrl() after "/files/", so the note's address leads to these
    // bytes.
    server.putObject(QStringLiteral("source/podcast/p.mp3"), "MP3 BYTES", "audio/mpeg");
    NoteModel note = podcastNote(47, audioUrl(), { "speaker-1: Hello" });
    // The colon in this title is there for the file name check below, which expects an underscore
    // in its place.
    sources->current = NotebookModel::fromJson(Json { { "id", 5 }, { "title", "Biology: week 3" } });
    // Holds the share request open until release(), so the fetched file can be inspected while the
    // export is still under way.
    share->hold = true;
    // Watched rather than awaited, because the export cannot end until the test itself answers the
    // held share request.
    auto exporting = testsupport::watch(mixin->handleExportPodcastAudio(note));
    // The kit clock is frozen here: moved on while the download and its dialog end.
    const auto moved = [](const std::function<bool()>& done) {
        return waitUntil([&] {
            WUiClock::instance().advance(50);
            return done();
        });
    };
    ASSERT_TRUE(moved([&] { return !share->pending.empty(); }));
    ASSERT_EQ(share->requests.back().files.size(), 1);
    QFile fetched(share->requests.back().files.first());
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), QByteArray("MP3 BYTES"));
    // Notebook title, " - ", podcast title and the ending: "Biology: week 3" becomes "Biology_
    // week 3", while the comma in "Cells, explained" is kept.
    EXPECT_EQ(QFileInfo(fetched).fileName(), QStringLiteral("Biology_ week 3 - Cells, explained.mp3"));
    share->release({ WShareStatus::success, QStringLiteral("save"), QStringLiteral("/home/ann/Music/b.mp3") });
    ASSERT_TRUE(moved([&] { return exporting->done; }));
    EXPECT_FALSE(exporting->failure);
    const std::optional<WOverlayRequest> told = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->kind, WOverlayRequest::Kind::success);
    EXPECT_EQ(told->text, QStringLiteral("Saved to /home/ann/Music/b.mp3"));

    // Clears the success message so that the failing half does not start with it still showing.
    WLoadingUtils::dismiss();
    server.script(QStringLiteral("GET"), QStringLiteral("/files/source/podcast/p.mp3"), Scripted::http(404));
    auto failing = testsupport::watch(mixin->handleExportPodcastAudio(note));
    ASSERT_TRUE(moved([&] { return failing->done; }));
    EXPECT_FALSE(failing->failure) << "told here, not passed to a button that waits for nothing";
    EXPECT_TRUE(toastShown(wTr(Msg::mixinNoteFailedToExportAudio)));
    // Still the one request from the first export: the failed download never got as far as
    // sharing.
    EXPECT_EQ(share->requests.size(), 1u);
}

// A long transcript opens at its first line, and stays where the reader is when lines are added.
TEST_F(PodcastPageTest, ALongTranscriptOpensAtItsFirstLineAndKeepsItsPlaceWhenItGrows)
{
    QStringList lines;
    // Speakers alternate, since i % 2 + 1 gives 1, 2, 1, 2, and 200 lines are far more than a page
    // 640 high can show.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("speaker-%1: Line %2 of the conversation about cells.").arg(i % 2 + 1).arg(i);
    NoteModel note = podcastNote(45, audioUrl(), lines);
    PodcastPage page(note);
    testsupport::showOffscreen(&page, QSize(900, 640));
    QScrollBar* bar = page.transcript()->verticalScrollBar();
    // Without something to scroll, the position checks below would hold whatever the page did.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // At the first line nothing is hidden above and much is hidden below, so only the lower edge
    // fades.
    EXPECT_FALSE(page.transcript()->fadesTop());
    EXPECT_TRUE(page.transcript()->fadesBottom());

    // A third of the way down is neither end, so a jump to the top or to the bottom would both be
    // noticed.
    bar->setValue(bar->maximum() / 3);
    const int place = bar->value();
    NoteModel grown = note;
    Json content = Json::parse(note.content->toStdString());
    content["transcript_list"].push_back("speaker-2: One more line.");
    grown.content = QString::fromStdString(content.dump());
    grown.podcast.reset();
    grown.podcast_list = {};
    provider->updateLocal(grown);
    // Lets queued layout and scroll events run first; a position lost only in a later event would
    // otherwise be missed.
    QApplication::processEvents();
    // Proves that the added line reached the transcript, without which the unchanged position
    // would mean nothing.
    EXPECT_EQ(page.transcript()->lines().size(), 201);
    EXPECT_EQ(bar->value(), place);
}

TEST_F(PodcastPageTest, ExportSheetTilesButtonsAndTheBannerPerNote)
{
    NoteModel note = podcastNote(43, audioUrl(), { "speaker-1: Hello" });
    QList<std::pair<QString, std::optional<QString>>> chosen;
    auto make = [&](const NoteModel& of) {
        // The caller owns the sheet, and each result goes straight into the unique_ptr. The
        // callback refers to `chosen`, which is declared first and so outlives every sheet.
        return new PodcastExportSheet(of, ThirdPartyList::instance().pick({ "audio", "video" }),
            [&](const WOptionItem& target, const std::optional<QString>& sub) { chosen.append({ target.id, sub }); });
    };
    std::unique_ptr<PodcastExportSheet> sheet(make(note));
    ASSERT_EQ(sheet->shareSheet()->tiles().size(), 2);
    ASSERT_TRUE(sheet->banner());
    testsupport::showOffscreen(sheet.get(), QSize(560, 700));
    // Index 0 is audio and 1 is video, in the order picked above. The taps are uneven on purpose
    // of the check: a swapped tile or a swapped link and download would change the recorded list.
    testsupport::tapCentre(sheet->linkButtons().at(1));
    testsupport::tapCentre(sheet->downloadButtons().at(1));
    testsupport::tapCentre(sheet->downloadButtons().at(0));
    EXPECT_EQ(chosen,
        (QList<std::pair<QString, std::optional<QString>>> {
            { "video", QStringLiteral("link") }, { "video", QStringLiteral("download") }, { "audio", QStringLiteral("download") } }));

    // This closes the banner and not the sheet, which is still asked for its banner on the next
    // line.
    sheet->handleClose();
    EXPECT_EQ(sheet->banner(), nullptr);
    sheet.reset(make(note));
    EXPECT_EQ(sheet->banner(), nullptr); // closed for this note, this run
    // A second note shows that the closing is remembered per note and not for all podcasts.
    NoteModel other = podcastNote(44, audioUrl(), {});
    sheet.reset(make(other));
    EXPECT_NE(sheet->banner(), nullptr);
    NoteModel unsaved = note;
    unsaved.id.reset();
    sheet.reset(make(unsaved));
    sheet->handleClose();
    sheet.reset(make(unsaved));
    EXPECT_NE(sheet->banner(), nullptr); // a new random key each time
}

TEST_F(PodcastPageTest, Snapshots)
{
    // Declared outside the loop so that the switcher lasts through the whole dark round. Light has
    // to come first, since nothing switches back before the test ends.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PodcastPageModeStore>());
        const QString mode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool withAudio : { false, true }) {
            NoteModel note = podcastNote(isDark ? 51 : 52, withAudio ? audioUrl() : QString(),
                { "speaker-1: Welcome back. Today we look at how cells make energy.",
                    "speaker-2: And why mitochondria matter so much.", "speaker-1: Let us start with the basics." });
            PodcastPage page(note);
            testsupport::showOffscreen(&page, QSize(900, 640));
            WUiClock::instance().advance(16);
            EXPECT_EQ(page.player() != nullptr, withAudio);
            EXPECT_FALSE(testsupport::writeSnapshot(&page,
                QStringLiteral("podcast_page_%1_%2").arg(withAudio ? "player" : "no_player", mode), QSize(900, 640))
                             .isNull());
        }
        // Ids of their own, 54 for light and 53 for dark: a closed banner is remembered per note,
        // and this sheet must still have one.
        NoteModel note = podcastNote(isDark ? 53 : 54, audioUrl(), {});
        PodcastExportSheet sheet(note, ThirdPartyList::instance().pick({ "audio", "video" }), {});
        ASSERT_TRUE(sheet.banner());
        testsupport::showOffscreen(&sheet, QSize(560, 720));
        EXPECT_FALSE(
            testsupport::writeSnapshot(&sheet, QStringLiteral("podcast_export_sheet_%1").arg(mode), QSize(560, 720)).isNull());
    }
}
