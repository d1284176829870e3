// The short video's road against the stand-in server: the options sheet, the loading note stored
// before its job, the cancel and failures that delete it again, the poller that follows it, and a
// notebook closed while the job is asked for.
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "notes/note_media_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/brainrot/brainrot_road.h"
#include "outputs/output_jobs.h"
#include "outputs/outputs_services_impl.h"
#include "shell/w_event_emitter_extension.h"

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

// Runs the road with a poller that ticks every 50 ms of kit time. The job poller and the event
// emitter are shared by the whole process, so what SetUp changes in them TearDown has to undo.
class BrainrotRoadTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
        // Ends any polling an earlier test left behind, which would otherwise add to the counts of
        // this one.
        OutputJobs::instance().stopAll();
        OutputJobs::instance().setIntervalForTests(OutputKind::brainrot, kIntervalMs);
        // The lambda captures the fixture but the connection has no context object, so Qt will not
        // drop it by itself. TearDown must disconnect it before the fixture is destroyed.
        addedWatch = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNote,
            [this](const NoteModel& note) { added.append(note); });
        // Notebook 5 gets a text source, number 71, to make a video from. The job request is later
        // expected to carry that number as its sid.
        sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    }
    void TearDown() override
    {
        QObject::disconnect(addedWatch);
        OutputJobs::instance().stopAll();
        OutputJobs::instance().setIntervalForTests(OutputKind::brainrot, std::nullopt);
        NoteMediaFixture::TearDown();
    }

    // A note with a key but no id yet. The id comes with the stored note.
    static NoteModel prepared() { return noteOf(R"({"key":1750000000000,"nid":5})"); }
    static NotebookModel notebookFive()
    {
        NotebookModel model = notebook(5);
        model.title = QStringLiteral("Biology");
        return model;
    }
    // Waits for the options sheet and answers it with a video, a voice and no watermark.
    bool submitSheet()
    {
        // Returns false when no sheet came up, so callers assert on it and stop there rather than
        // wait for a road that cannot go on.
        BrainrotConfigSheet* sheet = nullptr;
        waitUntil([&] {
            WUiClock::instance().advance(16);
            sheet = navigator->findChild<BrainrotConfigSheet*>();
            return sheet != nullptr;
        });
        if (!sheet)
            return false;
        sheet->setValue("video_id", "subway");
        sheet->setValue("voice_id", "Aoede");
        sheet->setValue("no_watermark", true);
        sheet->handleSubmit();
        return true;
    }
    // Counts over the whole test, so a test with several parts expects 1, then 2, then 3. The
    // prefix is compared because the rest of the path differs from note to note.
    int deletes() const
    {
        int n = 0;
        for (const LoggedRequest& request : server.requests())
            n += request.method == "DELETE" && request.path.startsWith("/rest/zub_notes/");
        return n;
    }
    // The job is started with a POST to this same path, so the method is what tells a poll from a
    // start.
    int polls() const { return server.count("/rest/zub_brainrot_async", "GET"); }

    static constexpr qint64 kIntervalMs = 50;
    QList<NoteModel> added;
    QMetaObject::Connection addedWatch;
};

} // namespace

TEST_F(BrainrotRoadTest, NothingToMakeItFromIsAToastAndSendsNothing)
{
    SourceModel image = textSource(72, 5, "");
    image.type = QStringLiteral("image");
    const struct {
        const char* name;
        std::optional<SourceModel> first;
    } cases[] = { { "no source", std::nullopt }, { "an image source", image } };
    for (const auto& c : cases) {
        // Removes the text source SetUp added, so the first case really has none.
        sources->firstSources.clear();
        if (c.first)
            sources->firstSources.insert(5, *c.first);
        // Can be awaited without an answer, because no options sheet opens in these cases.
        await(BrainrotRoad::create(host, prepared(), notebookFive()));
        EXPECT_TRUE(toastShown(wTr(Msg::handlersNoteSourceNothingToCreateBrainrot))) << c.name;
        EXPECT_EQ(navigator->findChild<BrainrotConfigSheet*>(), nullptr) << c.name;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BrainrotRoadTest, TheLoadingNoteIsStoredBeforeItsJobAndFollowed)
{
    // Goes through the service, which shows that this kind of output is led to the road the other
    // tests call directly.
    auto creating = Services::get<OutputServices>().create(host, OutputKind::brainrot, prepared(), notebookFive());
    // The sheet has to be answered before the await, since the road waits for that answer.
    ASSERT_TRUE(submitSheet());
    await(std::move(creating));

    const QList<LoggedRequest> posts = server.requests();
    // Exactly two requests, in this order: the note first, because the job has to name its id.
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(0).path, "/rest/zub_notes");
    const Json created = posts.at(0).json;
    // The content field is a JSON text inside the JSON record, so it is parsed a second time.
    EXPECT_EQ(Json::parse(created.at("content").get<std::string>()).at("status"), "loading");
    EXPECT_EQ(posts.at(1).path, "/rest/zub_brainrot_async");
    const Json job = posts.at(1).json;
    // value(0) gives an empty note when the list is empty, so the next line fails as an assertion
    // and does not read out of range.
    NoteModel stored = provider->list().value(0);
    ASSERT_TRUE(stored.id.has_value());
    EXPECT_GT(*stored.id, 0);
    EXPECT_EQ(job.at("note_id"), *stored.id);
    EXPECT_EQ(job.at("sid"), 71);
    EXPECT_EQ(job.at("nid"), 5);
    EXPECT_EQ(job.at("voice_id"), "Aoede");
    EXPECT_EQ(job.at("no_watermark"), true);
    const QString storageKey = QString::fromStdString(job.at("storage_key"));
    EXPECT_TRUE(storageKey.contains("/source/brainrot/video_")) << storageKey.toStdString();
    // Both keys share one stem. Dropping the last five characters of the storage key and adding
    // ".mp4" gives the video's key.
    EXPECT_EQ(QString::fromStdString(job.at("video_storage_key")), storageKey.chopped(5) + ".mp4");
    EXPECT_TRUE(NME::isBrainrot(stored));
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(deletes(), 0);

    // The poller asks for the stored note while it loads.
    EXPECT_TRUE(OutputJobs::instance().polling(OutputKind::brainrot));
    EXPECT_EQ(OutputJobs::instance().pollKey(OutputKind::brainrot), NoteProvider::storeKey(stored));
    // One interval on the kit clock brings one poll.
    WUiClock::instance().advance(kIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return polls() == 1; }));
    EXPECT_EQ(server.last("/rest/zub_brainrot_async", "GET").queryValue("note_id"), QString::number(*stored.id));
}

TEST_F(BrainrotRoadTest, ACancelOrAFailedJobDeletesTheLoadingNote)
{
    // Cancelled while the job request runs.
    server.script("POST", "/rest/zub_brainrot_async", Scripted::delay(60000).times(1));
    auto running = testsupport::watch(BrainrotRoad::create(host, prepared(), notebookFive()));
    ASSERT_TRUE(submitSheet());
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_brainrot_async", "POST") == 1; }));
    // The overlay offers its cancel button only after this delay.
    ASSERT_TRUE(cancelOverlay(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs));
    ASSERT_TRUE(waitUntil([&] { return running->done && deletes() == 1; }));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(toastShown(wTr(Msg::commonCancelled)));
    WUiClock::instance().advance(400);

    // Cancelled before the note is made: the note that arrives later goes again.
    server.script("POST", "/rest/zub_notes", Scripted::delay(1500).times(1));
    running = testsupport::watch(BrainrotRoad::create(host, prepared(), notebookFive()));
    ASSERT_TRUE(submitSheet());
    ASSERT_TRUE(cancelOverlay(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs));
    ASSERT_TRUE(waitUntil([&] { return running->done && deletes() == 2; }, 10000));
    EXPECT_TRUE(provider->list().isEmpty());
    WUiClock::instance().advance(400);

    // A failing job request: the note goes and the error is shown.
    server.script("POST", "/rest/zub_brainrot_async", Scripted::apiError(9, "video service busy").times(1));
    auto failing = BrainrotRoad::create(host, prepared(), notebookFive());
    ASSERT_TRUE(submitSheet());
    await(std::move(failing));
    ASSERT_TRUE(waitUntil([&] { return deletes() == 3; }));
    EXPECT_TRUE(toastShown("video service busy"));
    EXPECT_TRUE(provider->list().isEmpty());
}

TEST_F(BrainrotRoadTest, ClosingTheNotebookWhileTheJobIsAskedForLeavesNothingPolling)
{
    // A page of its own as the host, so the test can delete it while the fixture's host stays
    // alive.
    auto* page = new QLabel(QStringLiteral("notebook"), host);
    server.script("POST", "/rest/zub_brainrot_async", Scripted::hold());
    auto creating = testsupport::watch(BrainrotRoad::create(page, prepared(), notebookFive()));
    ASSERT_TRUE(submitSheet());
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_brainrot_async", "POST") == 1; }));

    // The notebook page goes and its note store stops, as when the page closes.
    delete page;
    // The store is stopped before the held answer is released, so the job's success arrives when
    // nobody holds the note any more.
    await(provider->stop(false));
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return creating->done; }));

    // No tick asks the server for a note no open notebook holds.
    for (int tick = 0; tick < 3; ++tick)
        WUiClock::instance().advance(kIntervalMs);
    // Lets a request that a tick may have started reach the server before the count is read.
    kittest::drainEvents();
    EXPECT_EQ(polls(), 0);
    EXPECT_FALSE(OutputJobs::instance().polling(OutputKind::brainrot));
}
