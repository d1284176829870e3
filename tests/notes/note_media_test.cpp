/*
 * Checks how a short video is downloaded, kept in a local folder, saved to the gallery or shared
 * as a link. The server's GET counts tell a real download from a reuse of the local file, the fake
 * gallery and share sheet record what they were handed, and the overlay's current request shows
 * what the user is told. The steps of the first test build on each other, since its first download
 * decides how the later ones behave.
 */
#include "data/catalog/app_message_keys.h"
#include "note_media_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "notes/media/note_utils.h"
#include "notes/model/note_share_links.h"
#include "shell/w_event_emitter_extension.h"
#include "support/web_host_in_force.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

using NoteMediaDownloadTest = NoteMediaFixture;

BrainrotModel noteMediaVideo(const QString& baseUrl, const char* job)
{
    BrainrotModel video;
    video.job_id = QString::fromUtf8(job);
    // An object put as "v/job7.mp4" is served at /files/v/job7.mp4, so job id, object name and
    // counted path must agree.
    video.url = baseUrl + QStringLiteral("/files/v/") + video.job_id.value() + QStringLiteral(".mp4");
    video.status = QStringLiteral("success");
    return video;
}

} // namespace

TEST_F(NoteMediaDownloadTest, AVideoDownloadedInThisRunIsSavedAgainWithoutASecondDownload)
{
    // A video left by an earlier run is cleared at the first download, once.
    const QString folder = NoteUtils::brainrotStorageDir();
    // Nothing has been downloaded yet, so the folder may not exist and opening the file would
    // fail.
    QDir().mkpath(folder);
    QFile stale(folder + "/old.mp4");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    server.putObject("v/job7.mp4", "video bytes", "video/mp4");
    const BrainrotModel video = noteMediaVideo(server.baseUrl(), "job7");
    const NoteModel note = noteOf(R"({"id":45,"key":1700000000045,"nid":5,"stat":32768,"title":"Cell tour"})");
    await(NoteUtils::handleBrainrotDownload(video, note));
    const QString file = NoteUtils::brainrotLocalFilePath(video);
    EXPECT_EQ(file, folder + "/brainrot_job7.mp4");
    ASSERT_EQ(gallery->saved.size(), 1u);
    EXPECT_EQ(gallery->saved.at(0), file);
    // Saved under the note's name (no notebook is open here), not the cache's job-based one.
    EXPECT_EQ(gallery->names.at(0), QStringLiteral("Cell tour"));
    EXPECT_FALSE(QFile::exists(folder + "/old.mp4"));
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, WOverlayRequest::Kind::success);
    EXPECT_EQ(shown->text, QStringLiteral("Video saved to /home/ann/Videos")) << "the folder the video is in";

    // Puts the stale file back. The clean-up has already run and is rearmed only in the fixture's
    // SetUp, so this time the file must survive.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    await(NoteUtils::handleBrainrotDownload(video, note));
    EXPECT_EQ(gallery->saved.size(), 2u);
    EXPECT_EQ(server.count("/files/v/job7.mp4", "GET"), 1);
    // A job with no local copy forces a real download, which proves that downloading again does
    // not clear the folder either.
    server.putObject("v/job8.mp4", "other bytes", "video/mp4");
    await(NoteUtils::handleBrainrotDownload(noteMediaVideo(server.baseUrl(), "job8"), note));
    EXPECT_TRUE(QFile::exists(folder + "/old.mp4"));
    EXPECT_EQ(gallery->saved.size(), 3u);
}

TEST_F(NoteMediaDownloadTest, FailuresAreToastsAndALinkIsSharedInsteadOfTheFile)
{
    const BrainrotModel missing = noteMediaVideo(server.baseUrl(), "gone");
    const std::optional<QString> none = await(NoteUtils::_brainrotDownload(missing));
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(WLoadingOverlay::instance().currentRequest()->kind == WOverlayRequest::Kind::toast);
    EXPECT_FALSE(QFile::exists(NoteUtils::brainrotLocalFilePath(missing)));

    // A job id that is no plain file name never leaves the folder.
    BrainrotModel escaping = noteMediaVideo(server.baseUrl(), "job9");
    // Only the job id changes; the address still names job9. The GET count of 0 below therefore
    // shows that the id is refused before a request is made.
    escaping.job_id = QStringLiteral("../job9");
    EXPECT_FALSE(await(NoteUtils::_brainrotDownload(escaping)).has_value());
    EXPECT_EQ(server.count("/files/v/job9.mp4", "GET"), 0);

    // A short-video note shares its web link, never the file; without a web host, only the reason.
    NoteModel note = noteOf(R"({"id":44,"key":1700000000044,"nid":5,"stat":32768})");
    for (const QString& webHost : { server.baseUrl(), QString() }) {
        const testsupport::WebHostInForce inForce(webHost);
        // Cleared in each pass, or the link from the first would still be there when the second
        // expects no text.
        QApplication::clipboard()->clear();
        await(NoteUtils::handleBrainrotShare(noteMediaVideo(server.baseUrl(), "job7"), note));
        // The conditional keeps getVideoShareLink, whose result is dereferenced, from being called
        // without a web host.
        EXPECT_EQ(
            QApplication::clipboard()->text(), webHost.isEmpty() ? QString() : *NoteSharing::getVideoShareLink(note));
        if (webHost.isEmpty()) {
            EXPECT_TRUE(toastShown(wTr(Msg::sheetShareWebLinksUnavailable)));
        }
        EXPECT_EQ(server.count("/files/v/job7.mp4", "GET"), 0);
        EXPECT_TRUE(share->requests.empty());
    }
}
