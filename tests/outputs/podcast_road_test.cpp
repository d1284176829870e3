// The podcast's road against the stand-in server: the options sheet, the job request, the stored
// note, the poller that follows it, the refresh, and a notebook closed while the job is asked for.
#include "data/catalog/app_message_keys.h"
#include "notes/note_media_fixture.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/ui/w_navigator_utils.h"
#include "outputs/output_jobs.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "outputs/podcast/podcast_road.h"
#include "shell/w_event_emitter_extension.h"

#include <QRegularExpression>

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

// One note in different states: id, key and storage key stay the same, so an answer built here
// addresses the note already stored.
Json podcastRoadNote(const char* status)
{
    return Json { { "id", 41 }, { "key", 1700000000041 }, { "nid", 5 }, { "title", "Pod" },
        { "content", Json { { "status", status }, { "storage_key", "u/source/podcast/data_x.json" } }.dump() } };
}

// Runs the real output services with a short polling interval and records every note announced as
// added.
class PodcastRoadTest : public NoteMediaFixture {
protected:
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
        // The jobs object is shared by the whole process, so a poller left by an earlier test
        // would add its own requests to the counts.
        OutputJobs::instance().stopAll();
        OutputJobs::instance().setIntervalForTests(OutputKind::podcast, kIntervalMs);
        addedWatch = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNote,
            [this](const NoteModel& note) { added.append(note); });
    }
    void TearDown() override
    {
        // The lambda captures the fixture and was connected without a context object, so Qt would
        // not drop it by itself; a later announcement would reach a destroyed test.
        QObject::disconnect(addedWatch);
        OutputJobs::instance().stopAll();
        // Takes the test interval back, as the shared object would carry it into later tests.
        OutputJobs::instance().setIntervalForTests(OutputKind::podcast, std::nullopt);
        NoteMediaFixture::TearDown();
    }

    // Only a key and a notebook, no id: the stored note's id comes with the server's answer.
    static NoteModel prepared() { return noteOf(R"({"key":1750000000000,"nid":5})"); }
    static NotebookModel notebookFive()
    {
        NotebookModel model = notebook(5);
        model.title = QStringLiteral("Biology");
        return model;
    }
    // Steps the frozen clock by 16 ms a turn until the sheet is found. Returns null if it never
    // appears, so callers assert before using it.
    PodcastConfigSheet* sheet()
    {
        PodcastConfigSheet* view = nullptr;
        waitUntil([&] {
            WUiClock::instance().advance(16);
            view = navigator->findChild<PodcastConfigSheet*>();
            return view != nullptr;
        });
        return view;
    }
    // Creating and polling share one path, so the method tells them apart: POST starts a job, GET
    // asks about it.
    int polls() const { return server.count("/rest/zub_podcast_async_v2", "GET"); }

    static constexpr qint64 kIntervalMs = 50;
    QList<NoteModel> added;
    QMetaObject::Connection addedWatch;
};

} // namespace

TEST_F(PodcastRoadTest, TheJobCarriesTheConfigTableStoresTheServersNoteAndFollowsIt)
{
    sources->firstSources.insert(5, textSource(71, 5, "  Cell biology  "));
    // Not awaited yet: creation stops at the options sheet and goes on only once that is submitted
    // below.
    auto creating = Services::get<OutputServices>().create(host, OutputKind::podcast, prepared(), notebookFive());
    PodcastConfigSheet* options = sheet();
    ASSERT_TRUE(options);
    options->setValue("speaker_1_voice", "Aoede");
    options->setValue("length", "short");
    options->handleSubmit();
    await(std::move(creating));

    ASSERT_EQ(server.count("/rest/zub_podcast_async_v2", "POST"), 1);
    const Json body = server.last("/rest/zub_podcast_async_v2", "POST").json;
    const Json& config = body.at("config");
    // The JSON type keeps the order in which keys were sent, so the order itself can be compared;
    // sorted keys would begin with audio_storage_key. speaker_2_voice is present although the test
    // never sets it.
    QStringList keys;
    for (auto it = config.begin(); it != config.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The road's own keys first, the sheet's after them in its order, the storage keys last.
    EXPECT_EQ(keys,
        QStringList({ "sid", "nid", "original_text", "speaker_1_voice", "speaker_2_voice", "length", "format",
            "language", "input", "audio_storage_key", "storage_key" }));
    EXPECT_EQ(config.at("sid"), 71);
    EXPECT_EQ(config.at("nid"), 5);
    // The source is copied as for the clipboard: header first, only the ends trimmed.
    EXPECT_EQ(config.at("original_text"),
        (ConfigProviderExtension::inForce().copyHeader() + "\n\n  Cell biology").toStdString());
    EXPECT_EQ(config.at("speaker_1_voice"), "Aoede");
    EXPECT_EQ(config.at("length"), "short");
    const QString storageId = WUserProvider::find()->storageId();
    // Anchored at both ends. The time is written with hyphens instead of colons, as in
    // audio_2024-01-31T09-05-00.mp3.
    const QRegularExpression audioKey(
        "^" + storageId + "/source/podcast/audio_\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.mp3$");
    EXPECT_TRUE(audioKey.match(QString::fromStdString(config.at("audio_storage_key"))).hasMatch())
        << config.at("audio_storage_key");
    EXPECT_TRUE(QString::fromStdString(config.at("storage_key")).startsWith(storageId + "/source/podcast/data_"));
    EXPECT_TRUE(QString::fromStdString(config.at("storage_key")).endsWith(".json"));
    EXPECT_EQ(body.at("note").at("nid"), 5);
    // The expected title is worked out from a copy marked as a podcast, because the display title
    // is taken after the kind has been set.
    NoteModel kind = prepared();
    NME::setStatByType(kind, "podcast");
    EXPECT_EQ(body.at("note").at("title"), NME::detailsDisplayTitle(kind).toStdString());
    EXPECT_EQ(body.at("note").at("stat"), *kind.stat);

    // Stored as the server answered, announced once, followed by the poller; no second create.
    ASSERT_EQ(added.size(), 1);
    NoteModel stored = added.at(0);
    EXPECT_TRUE(NME::isPodcast(stored));
    EXPECT_TRUE(NME::isPodcastLoading(stored));
    EXPECT_TRUE(provider->getItemByKey(NoteProvider::storeKey(stored)).has_value());
    EXPECT_TRUE(OutputJobs::instance().polling(OutputKind::podcast));
    EXPECT_EQ(OutputJobs::instance().pollKey(OutputKind::podcast), NoteProvider::storeKey(stored));
    EXPECT_EQ(server.count("/rest/zub_notes", "POST"), 0);
    EXPECT_FALSE(WLoadingUtils::isShowing());

    // Each tick asks for the note while it loads; the finished note replaces the stored one.
    WUiClock::instance().advance(kIntervalMs);
    // The clock was moved by exactly one interval, so one request is due; the wait is only for it
    // to reach the server.
    ASSERT_TRUE(waitUntil([&] { return polls() == 1; }));
    EXPECT_EQ(server.last("/rest/zub_podcast_async_v2", "GET").queryValue("note_id"), QString::number(*stored.id));
}

TEST_F(PodcastRoadTest, NothingToMakeItFromIsAToastAndAFailedJobStoresNothing)
{
    // A source exists here but is an image with no text, which must count as nothing to work from
    // just like no source.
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
        // Can be awaited at once since no sheet opens; with one open, this would wait for a submit
        // that never comes.
        await(PodcastRoad::create(host, prepared(), notebookFive()));
        EXPECT_TRUE(toastShown(wTr(Msg::handlersNoteSourceNothingToCreatePodcast))) << c.name;
        EXPECT_EQ(navigator->findChild<PodcastConfigSheet*>(), nullptr) << c.name;
    }
    // Both cases are turned down before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());

    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    server.script("POST", "/rest/zub_podcast_async_v2", Scripted::apiError(7, "podcast quota reached"));
    auto creating = PodcastRoad::create(host, prepared(), notebookFive());
    PodcastConfigSheet* options = sheet();
    ASSERT_TRUE(options);
    options->handleSubmit();
    // The server's refusal ends the creation normally: its message is shown as a toast and no
    // exception reaches the caller.
    await(std::move(creating));
    EXPECT_TRUE(toastShown("podcast quota reached"));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(OutputJobs::instance().polling(OutputKind::podcast));
}

TEST_F(PodcastRoadTest, ClosingTheNotebookWhileTheJobIsAskedForLeavesNothingPolling)
{
    sources->firstSources.insert(5, textSource(71, 5, "Cell biology"));
    // A plain label plays the notebook page, so that it can be deleted while the host lives on.
    auto* page = new QLabel(QStringLiteral("notebook"), host);
    // The request arrives but its answer is held back, which leaves time to close the notebook in
    // between.
    server.script("POST", "/rest/zub_podcast_async_v2", Scripted::hold());
    auto creating = testsupport::watch(PodcastRoad::create(page, prepared(), notebookFive()));
    PodcastConfigSheet* options = sheet();
    ASSERT_TRUE(options);
    options->handleSubmit();
    // The request must be on its way before the page is deleted, or the test would cover closing
    // before the job was asked for.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_podcast_async_v2", "POST") == 1; }));

    // The notebook page goes and its note store stops, as when the page closes.
    delete page;
    await(provider->stop(false));
    // The answer comes only now, with page and store both gone, and the creation still has to run
    // to its end.
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return creating->done; }));
    // The indicator the job request showed has gone.
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    // Some other message may be showing; only a loading indicator would block the app with nobody
    // left to dismiss it.
    EXPECT_TRUE(!shown || shown->kind != WOverlayRequest::Kind::loading);

    // No tick asks the server for a note no open notebook holds.
    for (int tick = 0; tick < 3; ++tick)
        WUiClock::instance().advance(kIntervalMs);
    // Three intervals have passed, 150 ms in all; draining lets a request started by any of them
    // arrive before the count.
    kittest::drainEvents();
    EXPECT_EQ(polls(), 0);
    EXPECT_FALSE(OutputJobs::instance().polling(OutputKind::podcast));
}

TEST_F(PodcastRoadTest, ConcurrentRefreshesSendOneRequestAndALoadingAnswerChangesNothing)
{
    NoteModel note = NoteModel::fromJson(podcastRoadNote("loading"));
    NME::setStatByType(note, QStringLiteral("podcast"));
    note = await(provider->addToLocal(note));

    // The changed title is a marker: it would turn up in the store if an answer that is still
    // loading were saved.
    Json loading = podcastRoadNote("loading");
    loading["title"] = "Changed while loading";
    server.setData("GET", "/rest/zub_podcast_async_v2", loading);
    auto first = testsupport::watch(PodcastRoad::refresh(host, note));
    // Started while the first is still under way, so it has to join that request instead of
    // sending its own.
    auto second = testsupport::watch(PodcastRoad::refresh(host, note));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(server.last("/rest/zub_podcast_async_v2", "GET").queryValue("storage_key"),
        QStringLiteral("u/source/podcast/data_x.json"));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("1700000000041"))->title, QStringLiteral("Pod"));

    Json done = podcastRoadNote("done");
    done["title"] = "Finished";
    server.setData("GET", "/rest/zub_podcast_async_v2", done);
    // A refresh begun after the shared one has ended sends a new request, and an answer that is no
    // longer loading replaces the stored note under the same key.
    await(PodcastRoad::refresh(host, note));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("1700000000041"))->title, QStringLiteral("Finished"));

    // A failure is silent without the loading overlay and ends the refresh all the same.
    server.script("GET", "/rest/zub_podcast_async_v2", Scripted::http(500));
    await(PodcastRoad::refresh(host, note));
    // Had the failed refresh stayed marked as running, this one would join it and send nothing.
    await(PodcastRoad::refresh(host, note));
    // One for the shared pair, one for the finished note and one for each failure: 1 + 1 + 2 = 4.
    EXPECT_EQ(polls(), 4);
}
