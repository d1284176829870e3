// The short-video preview dialog and export sheet: what plays, download and share, the export
// choices and their buttons, and the banner.
#include "notes/note_media_fixture.h"

#include "data/extensions/brainrot_model_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "notes/model/note_share_links.h"
#include "outputs/brainrot/brainrot_export_sheet.h"
#include "outputs/brainrot/brainrot_preview_dialog.h"
#include "outputs/export_sheet_mixin.h"
#include "outputs/outputs_services_impl.h"
#include "support/fake_video_player.h"
#include "support/navigator_taps.h"
#include "support/snapshot.h"
#include "support/web_host_in_force.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/third_party_list.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace notemediatest;
using Json = nlohmann::ordered_json;
namespace NME = NoteModelExtension;

namespace {

// A theme store that keeps nothing: it reports no saved mode and drops what it is given. Snapshots
// hands it to the switcher that turns dark mode on, so the choice is not written anywhere through
// it.
class BrainrotPreviewModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Each test takes job and note ids of its own. A file stored for a job changes what a preview of
// that job plays, and a banner once closed stays closed for its note, so a shared id would let one
// check decide the result of another.
class BrainrotPreviewTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
        // The cache is static and outlives the fixture, so without this a test would start with
        // what an earlier one in the same process left there.
        ExportSheetMixin::clearCacheForTests();
    }

    BrainrotModel video(const char* job)
    {
        BrainrotModel made;
        made.job_id = QString::fromLatin1(job);
        made.url = server.baseUrl() + QStringLiteral("/files/v/") + made.job_id.value() + QStringLiteral(".mp4");
        made.status = QStringLiteral("success");
        made.video_id = QStringLiteral("minecraft");
        return made;
    }
    // The key is derived from the id, so different ids also give different keys: 61 becomes
    // 1700000000061. The video is attached to the note itself, so code that is handed just the
    // note, such as the export sheet, can reach it.
    NoteModel brainrotNote(qint64 id, const BrainrotModel& made)
    {
        NoteModel note = NoteModel::fromJson(
            Json { { "id", id }, { "key", 1700000000000 + id }, { "nid", 5 }, { "title", "Cells, explained" } });
        NME::setStatByType(note, QStringLiteral("brainrot"));
        NME::setLazyBrainrot(note, made);
        return note;
    }
};

// A red 360x640 clip with a tone, as the server makes it.
QByteArray brainrotPreviewClip()
{
    // The folder is deleted when the function returns, so the clip goes back as bytes and not as a
    // path.
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=360x640:d=2:r=30", "-f",
            "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-shortest", path });
    // Also true when ffmpeg is not installed or takes over a minute. The caller then gets an empty
    // array, which the download test asserts against before using it.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ffprobe's codec and size of the first video stream: "h264 360x640".
QString brainrotProbe(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height", "-of",
            "csv=p=0:s=x", path });
    // The exit code is not looked at. A file ffprobe cannot read prints nothing, which splits into
    // a single part and so still ends as an empty string.
    if (!probe.waitForFinished(30000))
        return {};
    // ffprobe is told to join the fields with "x", so the output reads "h264x360x640" and splits
    // into three parts. A codec name with an "x" of its own would give more parts and come back as
    // an empty string.
    const QStringList parts = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('x');
    return parts.size() == 3 ? parts[0] + ' ' + parts[1] + 'x' + parts[2] : QString();
}

} // namespace

TEST_F(BrainrotPreviewTest, ALocalCopyPlaysWithoutARequestElseTheSignedUrl)
{
    // Must exist before the dialogs do, since it records the players they make. last() is the
    // newest one, so it means the online dialog's player here and the offline dialog's further
    // down.
    testsupport::FakeVideoPlayers players;
    const BrainrotModel remote = video("job1");
    BrainrotPreviewDialog online(remote, brainrotNote(61, remote));
    ASSERT_TRUE(players.last());
    EXPECT_EQ(players.last()->url(), QUrl(*remote.url));
    EXPECT_EQ(BrainrotPreviewDialog::sourceOf(remote), *remote.url);

    const BrainrotModel kept = video("job2");
    const QString local = BrainrotModelExtension::localFilePath(kept);
    // QFile creates the file but not its folder, so the folder has to be there first.
    QDir().mkpath(BrainrotModelExtension::storageDir());
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not a playable video. The choice of source depends on the file being there, and the fake
    // player accepts any content.
    file.write("video");
    file.close();
    BrainrotPreviewDialog offline(kept, brainrotNote(62, kept));
    EXPECT_EQ(players.last()->url(), QUrl::fromLocalFile(local));
    // The fake decodes nothing, so the test itself reports that the video is ready. Looping and
    // playing are checked after that report.
    players.last()->reportInitialized(2000);
    EXPECT_TRUE(players.last()->looping);
    EXPECT_TRUE(players.last()->isPlaying());
    EXPECT_EQ(server.count("/files/v/job2.mp4", "GET"), 0);
}

TEST_F(BrainrotPreviewTest, DownloadSavesTheServersVideoAndShareGivesTheNotesLink)
{
    testsupport::FakeVideoPlayers players;
    const QByteArray clip = brainrotPreviewClip();
    ASSERT_FALSE(clip.isEmpty());
    // The key matches the address video("job3") builds, so the download finds these bytes.
    server.putObject("v/job3.mp4", clip, "video/mp4");
    const BrainrotModel made = video("job3");
    const NoteModel note = brainrotNote(63, made);
    BrainrotPreviewDialog dialog(made, note);
    // Shown and sized before the first tap, because tapCentre needs buttons that have been laid
    // out.
    testsupport::showOffscreen(&dialog, QSize(420, 760));

    testsupport::tapCentre(dialog.downloadButton());
    ASSERT_TRUE(waitUntil([&] { return gallery->saved.size() == 1u; }));
    EXPECT_EQ(brainrotProbe(gallery->saved.at(0)), "h264 360x640");

    // Stays in force to the end of the test, so the link the dialog copies and the one built for
    // the comparison use the same host.
    const testsupport::WebHostInForce site(server.baseUrl());
    // Emptied first, so the wait below can end only on text this tap has put there.
    QApplication::clipboard()->clear();
    testsupport::tapCentre(dialog.shareButton());
    ASSERT_TRUE(waitUntil([&] { return !QApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), *NoteSharing::getVideoShareLink(note));
    // The dialog's share button copies the link and does not open the platform's share sheet.
    EXPECT_TRUE(share->requests.empty());
}

TEST_F(BrainrotPreviewTest, ExportChoicesTheirButtonsAndTheBanner)
{
    const BrainrotModel made = video("job4");
    const NoteModel note = brainrotNote(64, made);
    // Declared before the sheets whose callbacks append to it, so it outlives them.
    QList<std::pair<QString, std::optional<QString>>> chosen;
    auto make = [&](const NoteModel& of) {
        return new BrainrotExportSheet(of, ThirdPartyList::instance().pick({ "video" }),
            [&](const WOptionItem& target, const std::optional<QString>& sub) { chosen.append({ target.id, sub }); });
    };
    std::unique_ptr<BrainrotExportSheet> sheet(make(note));
    ASSERT_EQ(sheet->shareSheet()->tiles().size(), 1);
    testsupport::showOffscreen(sheet.get(), QSize(560, 700));
    testsupport::tapCentre(sheet->linkButtons().at(0));
    testsupport::tapCentre(sheet->downloadButtons().at(0));
    // Two taps must leave exactly two entries. If a tap also reached the tile beneath its button,
    // a further entry without a sub-choice would appear in the list.
    EXPECT_EQ(chosen,
        (QList<std::pair<QString, std::optional<QString>>> {
            { "video", QStringLiteral("link") }, { "video", QStringLiteral("download") } }))
        << "the buttons never reach the choice under them";
    // A tap on the tile itself reports the target with no sub-choice.
    testsupport::tapCentre(sheet->shareSheet()->tiles().at(0));
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.last(), (std::pair<QString, std::optional<QString>>("video", std::nullopt)));

    ASSERT_TRUE(sheet->banner());
    // The sheet forgets its banner as soon as it is closed, while the widget lives on to fade. The
    // QPointer keeps it in view and turns null when it is deleted.
    QPointer<ExportSheetBanner> leaving = sheet->banner();
    sheet->handleClose();
    EXPECT_EQ(sheet->banner(), nullptr);
    // It fades out on the kit clock, then leaves the sheet.
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isDismissing());
    // Halfway through the fade. The bounds of 0.2 and 0.8 are wide enough not to depend on the
    // exact curve.
    WUiClock::instance().advance(ExportSheetBanner::kFadeMs / 2);
    ASSERT_TRUE(leaving);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_GT(fade->opacity(), 0.2);
    EXPECT_LT(fade->opacity(), 0.8);
    // One and a half fade lengths have now passed, so the fade is over. The banner is hidden but
    // not yet deleted.
    WUiClock::instance().advance(ExportSheetBanner::kFadeMs);
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isHidden());
    // A deferred delete waits for the event loop, so the test delivers it by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.isNull());
    // Closing is remembered by note, not by sheet or video: a new sheet for note 64 has no banner,
    // while note 65 with the same video still gets one.
    sheet.reset(make(note));
    EXPECT_EQ(sheet->banner(), nullptr);
    sheet.reset(make(brainrotNote(65, made)));
    EXPECT_NE(sheet->banner(), nullptr);
}

TEST_F(BrainrotPreviewTest, TheNoteExportLinksAndDownloadsThroughTheSheet)
{
    testsupport::FakeVideoPlayers players;
    const QByteArray clip = brainrotPreviewClip();
    server.putObject("v/job5.mp4", clip, "video/mp4");
    const BrainrotModel made = video("job5");
    NoteModel note = brainrotNote(66, made);
    note.share_stat = 1; // already shared on the web
    // Goes on with the note as the provider returns it after storing.
    note = await(provider->addToLocal(note));
    const testsupport::WebHostInForce site(server.baseUrl());

    // Watched rather than awaited, since the export needs the taps below before the test can see
    // its results.
    auto exporting = testsupport::watch(mixin->handleNoteExport(note));
    BrainrotExportSheet* sheet = nullptr;
    // The kit clock moves only when the test steps it, so the wait advances it in each round until
    // the sheet has appeared.
    ASSERT_TRUE(waitUntil([&] {
        WUiClock::instance().advance(16);
        sheet = navigator->findChild<BrainrotExportSheet*>();
        return sheet != nullptr;
    }));
    testsupport::showOffscreen(sheet, QSize(560, 700));
    QApplication::clipboard()->clear();
    testsupport::tapCentre(sheet->linkButtons().at(0));
    ASSERT_TRUE(waitUntil([&] { return !QApplication::clipboard()->text().isEmpty(); }));
    // The same sheet still takes a download after the link was copied.
    testsupport::tapCentre(sheet->downloadButtons().at(0));
    ASSERT_TRUE(waitUntil([&] { return gallery->saved.size() == 1u; }));
    EXPECT_EQ(brainrotProbe(gallery->saved.at(0)), "h264 360x640");
}

TEST_F(BrainrotPreviewTest, Snapshots)
{
    testsupport::FakeVideoPlayers players;
    // Lives outside the loop so that dark mode lasts for the whole second pass. The light pass has
    // to come first, while no switcher exists yet.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<BrainrotPreviewModeStore>());
        const QString mode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
        const BrainrotModel made = video(isDark ? "job6" : "job7");
        BrainrotPreviewDialog dialog(made, brainrotNote(isDark ? 67 : 68, made));
        QImage frame(360, 640, QImage::Format_RGB32);
        frame.fill(QColor(200, 30, 30));
        // A flat red frame stands in for the video, so the snapshot shows a picture without any
        // decoding.
        players.last()->reportInitialized(4000);
        players.last()->reportFrame(frame);
        testsupport::showOffscreen(&dialog, QSize(420, 780));
        // The close button sits over the video's top-left corner; the actions under it.
        EXPECT_LT(dialog.closeButton()->mapTo(&dialog, QPoint()).x(), dialog.player()->x() + 30);
        EXPECT_GT(dialog.shareButton()->mapTo(&dialog, QPoint()).y(), dialog.player()->geometry().bottom());
        EXPECT_GT(dialog.shareButton()->width(), dialog.downloadButton()->width());
        EXPECT_FALSE(
            testsupport::writeSnapshot(&dialog, QStringLiteral("brainrot_preview_dialog_%1").arg(mode), QSize(420, 780))
                .isNull());

        // The callback is empty because nothing is tapped here. The notes are new ones, so their
        // banners have not been closed and appear in the picture.
        BrainrotExportSheet sheet(brainrotNote(isDark ? 69 : 70, made), ThirdPartyList::instance().pick({ "video" }), {});
        ASSERT_TRUE(sheet.banner());
        testsupport::showOffscreen(&sheet, QSize(560, 640));
        EXPECT_FALSE(
            testsupport::writeSnapshot(&sheet, QStringLiteral("brainrot_export_sheet_%1").arg(mode), QSize(560, 640)).isNull());
    }
}
