#include "note_media_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "notes/media/note_utils.h"
#include "notes/model/note_share_links.h"
#include "shell/services/note_services.h"
#include "shell/w_event_emitter_extension.h"
#include "support/web_host_in_force.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

// Records the events a job-made note announces.
class NoteMediaCreateTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        const QString name = NoteUtils::eNoteRefreshBrainrot;
        WEventEmitter::global().on(name, [this, name](const std::any& value) {
            events.append({ name, std::any_cast<NoteModel>(value) });
        });
        WEventEmitterExtension::onAddedNote(
            QStringLiteral("noteMediaTest"), [this](const NoteModel& note) { added.append(note); });
    }
    void TearDown() override
    {
        WEventEmitter::global().off(NoteUtils::eNoteRefreshBrainrot);
        WEventEmitterExtension::offAddedNote(QStringLiteral("noteMediaTest"));
        NoteMediaFixture::TearDown();
    }

    static NoteModel prepared()
    {
        NoteModel note = noteOf(R"({"key":1750000000000,"nid":5})");
        return note;
    }
    static NotebookModel notebookFive()
    {
        NotebookModel model = notebook(5);
        model.title = QStringLiteral("Biology");
        return model;
    }

    QList<std::pair<QString, NoteModel>> events;
    QList<NoteModel> added;
};

} // namespace

TEST_F(NoteMediaCreateTest, NothingToCreateFromShowsTheToastAndSendsNothing)
{
    SourceModel image = textSource(72, 5, "");
    image.type = QStringLiteral("image");
    const struct {
        const char* name;
        std::optional<SourceModel> first;
    } cases[] = { { "no source", std::nullopt }, { "an image source", image } };
    for (const auto& c : cases) {
        sources->firstSources.clear();
        if (c.first)
            sources->firstSources.insert(5, *c.first);
        await(NoteUtils::_handleCreateBrainrot(host, "brainrot", prepared(), notebookFive()));
        EXPECT_TRUE(toastShown(wTr("handlers.note_source.nothing_to_create_brainrot"))) << c.name;
    }
    EXPECT_EQ(outputs->brainrotAsked, 0);
    EXPECT_TRUE(server.requests().isEmpty());

    // A dismissed options sheet ends it quietly.
    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    outputs->brainrotOptions.reset();
    await(NoteUtils::_handleCreateBrainrot(host, "brainrot", prepared(), notebookFive()));
    EXPECT_EQ(outputs->brainrotAsked, 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NoteMediaCreateTest, ShortVideoStoresALoadingNoteBeforeItsJob)
{
    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    outputs->brainrotOptions = OutputServices::Options { { "voice_id", "v1" }, { "video_id", "bg2" }, { "no_watermark", true } };
    await(NoteUtils::_handleCreateBrainrot(host, "brainrot", prepared(), notebookFive()));

    const QList<LoggedRequest> posts = server.requests();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(0).path, "/rest/zub_notes");
    const Json created = posts.at(0).json;
    EXPECT_EQ(Json::parse(created.at("content").get<std::string>()).at("status"), "loading");
    EXPECT_EQ(posts.at(1).path, "/rest/zub_brainrot_async");
    const Json job = posts.at(1).json;
    NoteModel stored = provider->list().value(0);
    ASSERT_TRUE(stored.id.has_value());
    EXPECT_GT(*stored.id, 0);
    EXPECT_EQ(job.at("note_id"), *stored.id);
    EXPECT_EQ(job.at("sid"), 71);
    EXPECT_EQ(job.at("nid"), 5);
    EXPECT_EQ(job.at("voice_id"), "v1");
    EXPECT_EQ(job.at("no_watermark"), true);
    const QString storageKey = QString::fromStdString(job.at("storage_key"));
    EXPECT_TRUE(storageKey.contains("/source/brainrot/video_")) << storageKey.toStdString();
    EXPECT_EQ(QString::fromStdString(job.at("video_storage_key")), storageKey.chopped(5) + ".mp4");
    EXPECT_TRUE(NME::isBrainrot(stored));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).first, NoteUtils::eNoteRefreshBrainrot);
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(server.count("/rest/zub_notes/" + QString::number(*stored.id), "DELETE"), 0);
}

TEST_F(NoteMediaCreateTest, ShortVideoCancelOrFailedJobDeletesTheLoadingNote)
{
    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    const auto deletes = [&] {
        int n = 0;
        for (const LoggedRequest& request : server.requests())
            n += request.method == "DELETE" && request.path.startsWith("/rest/zub_notes/");
        return n;
    };

    // Cancelled while the job request runs.
    server.script("POST", "/rest/zub_brainrot_async", Scripted::delay(60000).times(1));
    auto running = testsupport::watch(NoteUtils::_handleCreateBrainrot(host, "brainrot", prepared(), notebookFive()));
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_brainrot_async", "POST") == 1; }));
    ASSERT_TRUE(cancelOverlay(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs));
    ASSERT_TRUE(waitUntil([&] { return running->done && deletes() == 1; }));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(toastShown(wTr("common.cancelled")));

    // Cancelled before the note is made: the note that arrives later goes again.
    server.script("POST", "/rest/zub_notes", Scripted::delay(1500).times(1));
    running = testsupport::watch(NoteUtils::_handleCreateBrainrot(host, "brainrot", prepared(), notebookFive()));
    ASSERT_TRUE(cancelOverlay(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs));
    ASSERT_TRUE(waitUntil([&] { return running->done && deletes() == 2; }, 10000));
    EXPECT_TRUE(provider->list().isEmpty());

    // A failing job request: the note goes and the error is shown.
    server.script("POST", "/rest/zub_brainrot_async", Scripted::apiError(9, "video service busy").times(1));
    await(NoteUtils::_handleCreateBrainrot(host, "brainrot", prepared(), notebookFive()));
    ASSERT_TRUE(waitUntil([&] { return deletes() == 3; }));
    EXPECT_TRUE(toastShown("video service busy"));
    EXPECT_TRUE(provider->list().isEmpty());
}

TEST(NoteServicesDefault, CreationFailsWithAnErrorUntilInstalled)
{
    NoteServices fallback;
    await(fallback.createPodcastNote(nullptr, "podcast", NoteModel(), NotebookModel()));
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, WOverlayRequest::Kind::error);
    WLoadingUtils::dismiss();
}

namespace {

using NoteMediaDownloadTest = NoteMediaFixture;

BrainrotModel noteMediaVideo(const QString& baseUrl, const char* job)
{
    BrainrotModel video;
    video.job_id = QString::fromUtf8(job);
    video.url = baseUrl + QStringLiteral("/files/v/") + video.job_id.value() + QStringLiteral(".mp4");
    video.status = QStringLiteral("success");
    return video;
}

} // namespace

TEST_F(NoteMediaDownloadTest, AVideoDownloadedInThisRunIsSavedAgainWithoutASecondDownload)
{
    // A video left by an earlier run is cleared at the first download, once.
    const QString folder = NoteUtils::brainrotStorageDir();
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
    EXPECT_EQ(shown->text, wTr("mixin.note.video_saved_to_photos"));

    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    await(NoteUtils::handleBrainrotDownload(video, note));
    EXPECT_EQ(gallery->saved.size(), 2u);
    EXPECT_EQ(server.count("/files/v/job7.mp4", "GET"), 1);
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
    escaping.job_id = QStringLiteral("../job9");
    EXPECT_FALSE(await(NoteUtils::_brainrotDownload(escaping)).has_value());
    EXPECT_EQ(server.count("/files/v/job9.mp4", "GET"), 0);

    // A short-video note shares its web link, never the file; without a web host, only the reason.
    NoteModel note = noteOf(R"({"id":44,"key":1700000000044,"nid":5,"stat":32768})");
    for (const QString& webHost : { server.baseUrl(), QString() }) {
        const testsupport::WebHostInForce inForce(webHost);
        QApplication::clipboard()->clear();
        await(NoteUtils::handleBrainrotShare(noteMediaVideo(server.baseUrl(), "job7"), note));
        EXPECT_EQ(QApplication::clipboard()->text(), webHost.isEmpty() ? QString() : *NME::getVideoShareLink(note));
        if (webHost.isEmpty()) {
            EXPECT_TRUE(toastShown(wTr("sheet.share.web_links_unavailable")));
        }
        EXPECT_EQ(server.count("/files/v/job7.mp4", "GET"), 0);
        EXPECT_TRUE(share->requests.empty());
    }
}
