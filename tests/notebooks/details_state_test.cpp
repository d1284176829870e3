/*
 * Checks how open notebook pages respond to state they share with the rest of the app: the
 * recording session, the output pollers, app-wide events, other pages and the stored notebook. A
 * test typically opens one or two pages on notebook 101, changes the shared state, and then reads
 * the page and the server's request log. Held or scripted replies and a clock moved by hand fix
 * the order of events. With two pages open, the one opened last receives the events and clears the
 * shared stores when it closes.
 */
#include "details_fixture.h"

#include "data/extensions/note_stat.h"
#include "data/extensions/notebook_model_extension.h"
#include "notebooks/notebook_services_impl.h"
#include "sources/actions/source_events.h"
#include "outputs/output_jobs.h"
#include "outputs/outputs_services_impl.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace detailstest {
namespace {

// A live recording of notebook 101 that has not reached the server: a sync candidate.
const char* const kUnsyncedRecording = R"({"id": 11, "nid": 101, "type": "audio2", "title": "Rec",
    "payload": {"is_live": true, "is_sync": false, "duration": 25, "file_name": "rec11.m4a", "url": "source/transcript/t11.txt"},
    "audio_transcript": [{"start": 0, "speaker": "A", "content": "We agreed to ship the new planner on Friday."}]})";

// A notebook of age zero on the test clock, young enough for the page to ask for its title.
NotebookModel createdNow(qint64 id)
{
    NotebookModel model = notebook(id);
    model.created_time = WDateTime::fromMillisecondsSinceEpoch(testNowMs());
    return model;
}

NoteModel podcastNote(qint64 id, const char* storageKey)
{
    NoteModel note;
    note.id = id;
    note.nid = 101;
    note.stat = NoteStat::podcast;
    // The key is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes. The loading status is what makes an opening page refresh the note.
    note.content = QStringLiteral(R"({"status":"loading","storage_key":"%1"})").arg(QString::fromLatin1(storageKey));
    return note;
}

using DetailsStateTest = DetailsFixture;

TEST(DetailsRecordBarTable, OnlyThisNotebooksRunningSessionCounts)
{
    struct Case {
        const char* id;
        const char* state;
        bool active;
    };
    // A session counts when its id begins with the notebook's id and an underscore and its state
    // is record or pause. "101" lacks the second part, and "1010_7" starts with the same digits
    // but belongs to another notebook, so both are refused.
    const Case cases[] = { { "101_7", "record", true }, { "101_7", "pause", true }, { "102_7", "record", false },
        { "101", "record", false }, { "101_7", "stop", false }, { "1010_7", "record", false } };
    for (const Case& c : cases) {
        RecordingAt recording;
        recording.m_id = QString::fromLatin1(c.id);
        recording.m_state = QString::fromLatin1(c.state);
        EXPECT_EQ(DetailsController::isActiveRecording(notebook(101), recording), c.active) << c.id << " " << c.state;
    }
}

TEST_F(DetailsStateTest, TheRecordingBarFollowsTheSession)
{
    SpyDetails* page = openPage(serverNotebook(101));
    EXPECT_FALSE(page->recordBarVisible());
    // A paused session still belongs to the notebook, so the bar has to be there as it is while
    // recording.
    record(QStringLiteral("101_7"), QStringLiteral("pause"));
    EXPECT_TRUE(page->isRecording());
    EXPECT_TRUE(page->recordBarVisible());
    // A session of another notebook takes the bar away while the page stays open.
    record(QStringLiteral("102_7"));
    EXPECT_FALSE(page->recordBarVisible());
    record(QStringLiteral("101_7"), QStringLiteral("stop"));
    EXPECT_FALSE(page->isRecording());
}

TEST_F(DetailsStateTest, ANewNotebookResumesNothingButSetsUpTheReviewAndStillTitles)
{
    struct Case {
        bool isCreate;
    };
    for (const Case c : { Case { true }, Case { false } }) {
        SCOPED_TRACE(c.isCreate ? "created" : "opened");
        // The log, the review and the title state outlast a round, so they are cleared for the
        // counts of the second round to start from nothing.
        server.clearLog();
        ReviewUtilsExtension::clearSetupReview();
        DetailsController::resetForTests();
        const NotebookModel model = createdNow(101);
        server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
        await(provider->addToLocal(model));
        SourceModel source = addSource(kUnsyncedRecording);
        server.addRecord(QStringLiteral("zub_source"), source.toJson());
        // The first source, which the title is asked for.
        SourceModel text = addSource(R"({"id": 12, "nid": 101, "type": "text2", "payload": {"url": "t12.txt", "text_length": 400}})");
        SpyDetails* page = openPage(model, c.isCreate);
        // Both rounds ask for a title, so waiting for it shows that the opening has got going.
        // Only then does a count of zero uploads mean something.
        ASSERT_TRUE(testsupport::waitUntil([&] { return count(QStringLiteral("/rest/zub_title")) == 1; }));
        // Only the opened notebook syncs its recording, and that run has to end before its uploads
        // are counted.
        if (!c.isCreate) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !page->syncingSource(); }));
        }
        kittest::drainEvents();
        EXPECT_EQ(ReviewUtilsExtension::isActive(), c.isCreate);
        // The sync uploads the transcript first; a new notebook sends nothing of its sources.
        EXPECT_EQ(count(QStringLiteral("/rest/zub_gcp_upload")), c.isCreate ? 0 : 1);
        // Waiting for the title to arrive keeps this round's reply from landing in the next one.
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->item().title == QStringLiteral("t12"); }));
        closePage(page);
        // Both sources are removed, so the next round can add them again under the same ids.
        await(sources->deleteList({ source, text }));
    }
}

TEST_F(DetailsStateTest, PollersFollowTheNewestNoteAndStopAtTheirThirtiethTick)
{
    Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
    OutputJobs& jobs = OutputJobs::instance();
    // With an interval of 1, each advance(1) below is one tick of the poller.
    jobs.setIntervalForTests(OutputKind::podcast, 1);
    const NotebookModel model = serverNotebook(101);
    await(notes->start(model, false, false));
    for (const NoteModel& note : { podcastNote(501, "k1"), podcastNote(502, "k2") }) {
        server.addRecord(QStringLiteral("zub_notes"), note.toJson());
        await(notes->addToLocal(note));
    }
    // The job never finishes on the server.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/rest/zub_podcast_async_v2"), [](const LoggedRequest& r) {
        // The reply repeats the id that was asked for and stays at loading, so no answer can end
        // the polling and only the limit on ticks remains.
        Json note = { { "id", std::stoll(r.queryValue(QStringLiteral("note_id")).toStdString()) }, { "nid", 101 },
            { "stat", NoteStat::podcast }, { "content", R"({"status":"loading"})" } };
        return testserver::Reply::ok(note);
    });
    openPage(model, false);
    // Opening refreshes both loading podcasts once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET")) == 2; }));
    kittest::drainEvents();
    // The requests made by opening the page are left out below with mid(before), so only the
    // poller's own are examined.
    const int before = count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET"));
    jobs.follow(OutputKind::podcast, podcastNote(501, "k1"));
    EXPECT_EQ(jobs.pollKey(OutputKind::podcast), QStringLiteral("501"));
    // Following a second note of the same kind replaces the first instead of adding a poller, so
    // the key changes from 501 to 502.
    jobs.follow(OutputKind::podcast, podcastNote(502, "k2"));
    EXPECT_EQ(jobs.pollKey(OutputKind::podcast), QStringLiteral("502"));
    ASSERT_TRUE(jobs.polling(OutputKind::podcast));
    // The poller runs on the kit's clock: 29 refreshing ticks, cleared on the 30th.
    for (int tick = 1; tick < 30; ++tick) {
        advance(1);
        ASSERT_TRUE(jobs.polling(OutputKind::podcast)) << tick;
    }
    advance(1);
    EXPECT_FALSE(jobs.polling(OutputKind::podcast));
    // OutputJobs is a singleton, so the short interval is taken back or it would carry over into
    // later tests.
    jobs.setIntervalForTests(OutputKind::podcast, std::nullopt);
    kittest::drainEvents();
    const QList<LoggedRequest> polls = server.requests(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET")).mid(before);
    // At least one poll is required, or the loop over the ids below would have nothing to check.
    // The upper limit is one request for each of the 29 refreshing ticks.
    EXPECT_GE(polls.size(), 1);
    EXPECT_LE(polls.size(), 29);
    for (const LoggedRequest& poll : polls)
        EXPECT_EQ(poll.queryValue(QStringLiteral("note_id")), QStringLiteral("502"));
}

TEST_F(DetailsStateTest, NotesLoadedWhileThisNotebookRecordsDoNothing)
{
    const NotebookModel model = serverNotebook(101);
    addSource(R"({"id": 11, "nid": 101, "type": "audio2", "payload": {"is_sync": true, "url": "t.txt"},
        "audio_transcript": [{"start": 0, "speaker": "A", "content": "hello there"}]})");
    // All that would normally start work is in place: a synced transcript, cached rough notes and
    // a loading podcast. The running recording is what holds it back.
    putCache(QStringLiteral("zub_rough_101"), QStringLiteral("typed while recording"));
    await(notes->start(model, false, false));
    record(QStringLiteral("101_11"));
    SpyDetails* page = openPage(model);
    ASSERT_TRUE(page->isRecording());
    WEventEmitterExtension::emitInitializedNotes({ podcastNote(501, "k1") });
    // Moves the clock past any delay first, so that the zero counts below are not merely early.
    advance(1000);
    EXPECT_EQ(count(QStringLiteral("/rest/zub_rough_notes")), 0);
    EXPECT_EQ(count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET")), 0);
    EXPECT_TRUE(notes->list().isEmpty());
    // Unlike a notebook without rough notes, this one stays unsettled, because its text has not
    // been dealt with yet.
    EXPECT_FALSE(page->roughNotesSettled());
}

TEST_F(DetailsStateTest, AClosedPageLetsItsSyncFinishAndTheNewestPageKeepsThePlainEvents)
{
    const NotebookModel model = serverNotebook(101);
    SourceModel source = addSource(kUnsyncedRecording);
    server.addRecord(QStringLiteral("zub_source"), source.toJson());
    // Holding the upload stops the first page's sync halfway, so the second page is certain to
    // open while it is still running.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), Scripted::hold());
    SpyDetails* first = openPage(model);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(first->syncingSource());
    SpyDetails* second = openPage(model);
    first->close();
    // The second page is already open, so the first is no longer the newest and must not stop the
    // chat when it closes.
    EXPECT_EQ(first->chatStops, 0);
    closePage(first);
    // The older page leaves the open notebook's stores to the newer one.
    ASSERT_TRUE(sources->currentNotebook());
    EXPECT_EQ(sources->currentNotebook()->id, 101);
    // The script is removed before the held reply is released, so that a later upload is not held
    // as well.
    server.clearScripts();
    server.releaseHeld();
    // The closed page's run still sends the source's final update.
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(QStringLiteral("/rest/zub_source/11"), QStringLiteral("PUT")) >= 1; }));
    NotebookServicesImpl().askChat(QStringLiteral("Summarise"));
    // The chat request reaches the page with a delay on the test clock, which therefore has to be
    // moved before the chats are read.
    advance(200);
    ASSERT_EQ(second->chats.size(), 1);
    EXPECT_EQ(second->chats.first().initialMessage, QStringLiteral("Summarise"));
    EXPECT_TRUE(second->chats.first().submitWhenInit);
    second->close();
    // As the newest page, this one does clean up on closing: it stops the chat and leaves no
    // current notebook.
    EXPECT_EQ(second->chatStops, 1);
    EXPECT_FALSE(sources->currentNotebook());
    closePage(second);
}

// A saved image and an output page's "ask the chat" reach only the page that opened last, and no
// page once that one closed.
TEST_F(DetailsStateTest, ImagesAndChatRequestsReachOnlyTheNewestPageWhileItIsOpen)
{
    const NotebookModel model = serverNotebook(101);
    SourceModel source;
    source.id = 12;
    SpyDetails* first = openPage(model);
    SpyDetails* second = openPage(model);
    // Lets delayed work from opening finish before the spies are attached, so they count just what
    // the events below cause.
    advance(200);
    QSignalSpy firstChanged(first, &DetailsController::changed);
    QSignalSpy secondChanged(second, &DetailsController::changed);
    SourceEvents::instance().announceImagesUpdated(source);
    EXPECT_EQ(firstChanged.count(), 0);
    EXPECT_EQ(secondChanged.count(), 1);
    NotebookServicesImpl().askChat(QStringLiteral("Why?"));
    advance(200);
    EXPECT_TRUE(first->chats.isEmpty());
    ASSERT_EQ(second->chats.size(), 1);
    EXPECT_EQ(second->chats.first().initialMessage, QStringLiteral("Why?"));

    // Closing the newest page does not hand the events back to the older one, although that is
    // still open; both are sent again to show it.
    closePage(second);
    firstChanged.clear();
    SourceEvents::instance().announceImagesUpdated(source);
    NotebookServicesImpl().askChat(QStringLiteral("Again?"));
    advance(200);
    EXPECT_EQ(firstChanged.count(), 0);
    EXPECT_TRUE(first->chats.isEmpty());
    closePage(first);
}

// What a user met: a hashtag saved on the hashtag page did not show on the open notebook page,
// and a later action of that page (a pin) wrote its older copy back, so the hashtag was gone after
// a restart. The page follows the store, and a change goes over the stored copy.
TEST_F(DetailsStateTest, AHashtagSavedElsewhereShowsOnTheOpenPageAndSurvivesItsLaterActions)
{
    NotebookModel opened = serverNotebook(101);
    NotebookModelExtension::setTagList(opened, { QStringLiteral("#weekly") });
    // The page opens the copy that the store returned. The variable is not updated after this, so
    // it later serves as the outdated copy given to togglePin().
    opened = await(provider->addToLocal(opened));
    SpyDetails* page = openPage(opened);
    QSignalSpy redraws(page, &DetailsController::changed);

    NotebookModel tagged = provider->getLatest(opened);
    NotebookModelExtension::setTagList(tagged, { QStringLiteral("#weekly"), QStringLiteral("#roadmap") });
    nlohmann::ordered_json change = nlohmann::ordered_json::object();
    // The change carries the tags alone, in the form the request uses, so the update names no
    // other field.
    change["tags"] = NotebookModelExtension::toRequest(tagged).value("tags", nlohmann::ordered_json(""));
    await(provider->partialUpdate(tagged, change));
    kittest::drainEvents();
    // Nobody passed the new tags to the page itself; it has to pick them up from the store's
    // change.
    EXPECT_EQ(page->item().tag_list, QStringList({ "#weekly", "#roadmap" }));
    EXPECT_GE(redraws.count(), 1);

    // An action that still holds the copy from before the tag (as the page's menu did).
    await(provider->togglePin(opened));
    kittest::drainEvents();
    // The copy handed to togglePin() lists only #weekly. Had it been written back whole, #roadmap
    // would be missing here.
    EXPECT_EQ(provider->getLatest(opened).tag_list, QStringList({ "#weekly", "#roadmap" }));
    EXPECT_TRUE(NotebookModelExtension::isPinned(provider->getLatest(opened)));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The stand-in's copy holds a null until the update reaches it.
        const std::optional<Json> stored = server.record(QStringLiteral("zub_notebook"), 101);
        return stored && stored->contains("tags") && (*stored)["tags"] == "#weekly,#roadmap";
    }));

    // A restart reads it back.
    NotebookProvider restarted;
    // A new provider has nothing in memory yet, so the tags it returns must have been read back
    // from storage.
    await(restarted.init(false));
    EXPECT_EQ(restarted.getLatest(opened).tag_list, QStringList({ "#weekly", "#roadmap" }));
}

} // namespace
} // namespace detailstest
