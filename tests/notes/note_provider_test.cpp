/*
 * Checks how NoteProvider keeps three places in step: its list in memory, the notebook's store on
 * disk and the REST server. A typical test seeds the store or the server, starts the provider on a
 * notebook, changes notes and then compares list(), stored() and the server's request log. The
 * started notebook decides what may enter the list, so start() comes before the changes that are
 * expected there. Time comes from nowMs, which the tests move by hand, so that keys, temporary ids
 * and update times can be predicted. Work that goes on after an awaited call returns is waited for
 * with waitUntil or moved along with a manual clock.
 */
#include "note_store_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "kit/store/w_storage_utils.h"
#include "notes/note_services_impl.h"
#include "notes/store/latest_note_provider.h"
#include "shell/services/note_services.h"
#include "support/manual_clock.h"

#include <QSignalSpy>

using namespace notestoretest;

namespace {

class NoteProviderTest : public NoteStoreFixture {
protected:
    void SetUp() override
    {
        NoteStoreFixture::SetUp();
        provider = std::make_unique<NoteProvider>();
        WKeys::instance().mount(provider.get());
    }
    // Takes things down in the reverse order of SetUp: the provider goes first, while what the
    // base fixture set up is still in place.
    void TearDown() override
    {
        provider.reset();
        NoteStoreFixture::TearDown();
    }

    int requests(const QString& path, const QString& method) { return server.count(path, method); }

    // The fixture owns the provider. WKeys is only given the bare pointer.
    std::unique_ptr<NoteProvider> provider;
};

TEST_F(NoteProviderTest, StartReadsTheStoreOnceUntilResetOrStop)
{
    store(5,
        { noteOf(R"({"id":1,"nid":5,"updated_time":"2025-01-01T10:00:00"})"),
            noteOf(R"({"id":2,"nid":5,"updated_time":"2025-01-02T10:00:00"})") });
    QSignalSpy changed(provider.get(), &NoteProvider::changed);
    // The second argument allows a fetch when the store is empty, and the third forces a fresh
    // read even if this notebook is already loaded.
    await(provider->start(notebook(5), true, false));
    // The list is ordered by update time with the newest first, so id 2 of January 2nd comes
    // before id 1.
    EXPECT_EQ(recordIds(provider->list()), (QList<std::optional<qint64>> { 2, 1 }));
    EXPECT_EQ(changed.count(), 1);

    // A record written behind the provider's back shows only after a reset.
    await(NoteProvider::makeStore(5)->setItem(noteOf(R"({"id":3,"nid":5,"updated_time":"2025-01-03T10:00:00"})")));
    // Same notebook and no reset: the loaded list is kept, so the third record isn't seen yet.
    await(provider->start(notebook(5), true, false));
    EXPECT_EQ(provider->list().size(), 2);
    await(provider->start(notebook(5), true, true));
    EXPECT_EQ(recordIds(provider->list()), (QList<std::optional<qint64>> { 3, 2, 1 }));
    // Fetching was allowed each time, but the store had notes, so the server was not asked.
    EXPECT_EQ(requests("/rest/zub_notes", "GET"), 0);

    // A fresh spy is used because the first one already holds signals. With false, stop() clears
    // the list and the notebook without announcing it.
    QSignalSpy quiet(provider.get(), &NoteProvider::changed);
    await(provider->stop(false));
    EXPECT_EQ(quiet.count(), 0);
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(provider->currentNotebook());
}

TEST_F(NoteProviderTest, AnEmptyStoreFetchesOnlyWhenAllowed)
{
    server.addRecord(QStringLiteral("zub_notes"), { { "id", 41 }, { "nid", 5 }, { "title", "From the server" } });
    server.addRecord(QStringLiteral("zub_notes"), { { "id", 42 }, { "nid", 6 }, { "title", "Other notebook" } });

    await(provider->start(notebook(6), false, false));
    EXPECT_TRUE(provider->list().isEmpty());
    // The store of notebook 6 is empty and the server has a note for it, yet without permission to
    // fetch the list just stays empty.
    EXPECT_EQ(requests("/rest/zub_notes", "GET"), 0);

    await(provider->start(notebook(5), true, false));
    ASSERT_EQ(requests("/rest/zub_notes", "GET"), 1);
    // The request is narrowed to the notebook, which is why note 42 of notebook 6 doesn't arrive.
    EXPECT_EQ(server.last("/rest/zub_notes", "GET").queryValue("nid"), QStringLiteral("5"));
    EXPECT_EQ(recordIds(provider->list()), (QList<std::optional<qint64>> { 41 }));
    // Fetched notes are written to the store as well as listed.
    EXPECT_EQ(recordIds(stored(5)), (QList<std::optional<qint64>> { 41 }));
    await(provider->start(notebook(5), true, false));
    EXPECT_EQ(requests("/rest/zub_notes", "GET"), 1);
}

TEST_F(NoteProviderTest, AFailedListIsReturnedAgainUntilReset)
{
    // Only one request is scripted to fail. A second request would succeed, so the second failing
    // start below must come from the remembered result.
    server.script("GET", "/rest/zub_notes", Scripted::http(500).times(1));
    EXPECT_TRUE(resttest::fails(provider->start(notebook(5), true, false)));
    EXPECT_TRUE(resttest::fails(provider->start(notebook(5), true, false)));
    EXPECT_EQ(requests("/rest/zub_notes", "GET"), 1);
    // The reset drops the remembered failure and asks the server again, which makes the second
    // request.
    await(provider->start(notebook(5), true, true));
    EXPECT_EQ(requests("/rest/zub_notes", "GET"), 2);
}

TEST_F(NoteProviderTest, ALoadThatEndsAfterStopLeavesTheListAlone)
{
    server.addRecord(QStringLiteral("zub_notes"), { { "id", 41 }, { "nid", 5 } });
    server.script("GET", "/rest/zub_notes", Scripted::delay(50).times(1));
    auto loading = testsupport::watch(provider->start(notebook(5), true, false));
    // The stop has to land between the request and its answer, so the test waits until the request
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return requests("/rest/zub_notes", "GET") == 1; }));
    await(provider->stop());
    // The late answer must have been handled before the list is checked. Otherwise an empty list
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return loading->done; }));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(provider->currentNotebook());
}

TEST_F(NoteProviderTest, OfflineAddKeepsTheNoteUnderItsKey)
{
    await(provider->start(notebook(5), false, false));
    await(provider->addToLocal(noteOf(R"({"id":9,"nid":5,"title":"Older"})")));
    // Without times() the failure also covers the retry, so this note gets no id from the server.
    server.script("POST", "/rest/zub_notes", Scripted::http(500));

    const NoteModel added = await(provider->add(noteOf(R"({"nid":5,"title":"Offline","stat":8})")));
    // The key is the current time and the temporary id is its negative: at time 1000 the key would
    // be 1000 and the id -1000. A negative id therefore marks a note the server has not numbered.
    EXPECT_EQ(added.key, nowMs);
    EXPECT_EQ(added.id, -nowMs);
    // A note is stored under its key if it has one, otherwise under its id.
    EXPECT_EQ(NoteProvider::storeKey(added), QString::number(nowMs));
    EXPECT_EQ(requests("/rest/zub_notes", "POST"), 2); // one retry
    // The pause before the retry is recorded as one wait of 1000 ms.
    EXPECT_EQ(delays, (std::vector<int> { 1000 }));
    EXPECT_EQ(recordIds(provider->list()), (QList<std::optional<qint64>> { -nowMs, 9 }));

    // A new provider over the same folders reads it back.
    provider.reset();
    // The old provider is already gone at this point, so the new one can only know what was
    // written to storage.
    restart();
    await(WStorageUtils::init());
    NoteProvider again;
    await(again.start(notebook(5), true, false));
    ASSERT_EQ(again.list().size(), 2);
    const std::optional<NoteModel> back = again.getItemByKey(QString::number(nowMs));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, -nowMs);
    EXPECT_EQ(back->title, QStringLiteral("Offline"));
}

TEST_F(NoteProviderTest, AddCreatesOnTheServerAndLocalOnlyNotesStayHere)
{
    await(provider->start(notebook(5), false, false));
    const NoteModel created = await(provider->add(noteOf(R"({"nid":5,"title":"Made","uid":null})")));
    ASSERT_TRUE(created.id);
    EXPECT_GT(*created.id, 0);
    const LoggedRequest post = server.last("/rest/zub_notes", "POST");
    // The time-based key is sent with the new note, while the id comes from the server's answer.
    EXPECT_EQ(post.json["key"], nowMs);
    EXPECT_FALSE(post.json.contains("uid")); // empty values are left out
    // The server's answer must not leave a second record beside the one for the new note.
    EXPECT_EQ(stored(5).size(), 1);

    // Temporary ids come from the clock, so moving it gives the next note a time of its own.
    nowMs += 10;
    const NoteModel local = await(provider->add(noteOf(R"({"nid":5,"title":"Mine","is_local":true})")));
    // A local-only note gets the negative id but no key, so it is stored under that id.
    EXPECT_EQ(local.id, -nowMs);
    EXPECT_FALSE(local.key);
    EXPECT_EQ(requests("/rest/zub_notes", "POST"), 1);
    EXPECT_EQ(recordIds(provider->list()), (QList<std::optional<qint64>> { -nowMs, created.id }));
}

TEST_F(NoteProviderTest, ANoteOfAnotherNotebookLandsInItsOwnStoreOnly)
{
    await(provider->start(notebook(6), false, false));
    QSignalSpy changed(provider.get(), &NoteProvider::changed);
    const NoteModel late = await(provider->add(noteOf(R"({"nid":5,"title":"Late answer"})")));
    EXPECT_TRUE(provider->list().isEmpty());
    // The list on screen belongs to notebook 6 and did not change, so nothing is announced.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(stored(6).isEmpty());
    ASSERT_EQ(stored(5).size(), 1);
    EXPECT_EQ(stored(5).first().id, late.id);

    // Stored twice under one key: one record, one entry.
    await(provider->addToLocal(noteOf(R"({"id":70,"nid":6,"title":"a"})")));
    await(provider->addToLocal(noteOf(R"({"id":70,"nid":6,"title":"b"})")));
    ASSERT_EQ(provider->list().size(), 1);
    EXPECT_EQ(provider->list().first().title, QStringLiteral("b"));
    EXPECT_EQ(stored(6).size(), 1);
}

TEST_F(NoteProviderTest, PartialUpdateSendsOnlyTheChanges)
{
    await(provider->start(notebook(5), false, false));
    // This note is created on the server, so it has a real id and its changes can be sent.
    NoteModel note = await(provider->add(noteOf(R"({"nid":5,"title":"Old","updated_time":"2025-01-01T10:00:00"})")));
    const std::optional<WDateTime> before = note.updated_time;

    bool completed = false;
    NotePartialUpdateOptions options;
    // With the time stamp switched off, the update time stays as it was in the note and is left
    // out of the request.
    options.updateTimeStamp = false;
    options.onCompleted = [&] { completed = true; };
    const NoteModel updated = await(provider->partialUpdate(note, Json { { "title", "New" } }, options));
    EXPECT_EQ(updated.title, QStringLiteral("New"));
    EXPECT_EQ(updated.updated_time, before);
    EXPECT_EQ(provider->list().first().title, QStringLiteral("New"));
    EXPECT_EQ(stored(5).first().title, QStringLiteral("New"));
    // The awaited result is the locally changed note. The callback is waited for separately,
    // before the request log is read.
    ASSERT_TRUE(waitUntil([&] { return completed; }));
    const QString path = QStringLiteral("/rest/zub_notes/") + QString::number(*note.id);
    ASSERT_EQ(server.count(path, "PUT"), 1);
    const Json body = server.last(path, "PUT").json;
    EXPECT_EQ(body["id"], *note.id);
    EXPECT_EQ(body["title"], "New");
    // The body holds the id and the changed fields only. Sending unchanged ones could overwrite
    // newer values on the server.
    EXPECT_FALSE(body.contains("updated_time"));
    EXPECT_FALSE(body.contains("nid"));

    // By default a change stamps the note with the current time, so after five more seconds the
    // note must carry exactly the new time.
    nowMs += 5000;
    const NoteModel stamped = await(provider->partialUpdate(updated, Json { { "stat", 1 } }));
    EXPECT_EQ(stamped.updated_time->millisecondsSinceEpoch(), nowMs);

    // A local-only note completes at once and sends nothing.
    const NoteModel local = await(provider->add(noteOf(R"({"nid":5,"is_local":true})")));
    // The flag is still true from the first update and would hide a missing callback.
    completed = false;
    NotePartialUpdateOptions localOptions;
    localOptions.onCompleted = [&] { completed = true; };
    await(provider->partialUpdate(local, Json { { "title", "x" } }, localOptions));
    // Checked without waiting: with no request to wait for, the callback has run by the time the
    // call returns.
    EXPECT_TRUE(completed);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes/") + QString::number(*local.id), "PUT"), 0);
}

TEST_F(NoteProviderTest, DeleteRemovesLocallyThenOnTheServer)
{
    await(provider->start(notebook(5), false, false));
    // The create fails for good, so the note keeps its negative id and the deletion can be tested
    // with it.
    server.script("POST", "/rest/zub_notes", Scripted::http(500));
    const NoteModel offline = await(provider->add(noteOf(R"({"nid":5,"title":"Gone"})")));
    // Both notes take their id from the clock. Without this step they would share one id and one
    // delete path.
    nowMs += 10;
    const NoteModel local = await(provider->add(noteOf(R"({"nid":5,"is_local":true})")));

    await(provider->deleteNote(offline));
    await(provider->deleteNote(local));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_TRUE(stored(5).isEmpty());
    // The negative id is sent all the same, with the note as body; the local one never.
    const QString path = QStringLiteral("/rest/zub_notes/") + QString::number(*offline.id);
    // The local removal is finished when deleteNote returns, but the request may still be on its
    // way.
    ASSERT_TRUE(waitUntil([&] { return server.count(path, "DELETE") == 1; }));
    EXPECT_EQ(server.last(path, "DELETE").json["title"], "Gone");
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes/") + QString::number(*local.id), "DELETE"), 0);
}

TEST_F(NoteProviderTest, AChangeInPlaceNamesItsNoteAndKeepsTheListRevision)
{
    store(5,
        { noteOf(R"({"id":1,"nid":5,"title":"One","updated_time":"2025-01-01T10:00:00"})"),
            noteOf(R"({"id":2,"nid":5,"title":"Two","updated_time":"2025-01-02T10:00:00"})"),
            noteOf(R"({"key":77,"id":3,"nid":5,"title":"Three","updated_time":"2025-01-03T10:00:00"})") });
    await(provider->start(notebook(5), false, false));
    // Note 3 appears as "77" because its key goes before its id. The other two have no key and
    // appear under their ids.
    EXPECT_EQ(provider->listKeys(), (QStringList { "77", "2", "1" }));
    // The revision stands for which notes are listed and in what order, not for their content. The
    // checks below compare it before and after each kind of change.
    const quint64 loaded = provider->listRevision();
    QSignalSpy named(provider.get(), &NoteProvider::noteChanged);
    QSignalSpy changed(provider.get(), &NoteProvider::changed);

    // updateLocal and partialUpdate replace the note where it stands and name it.
    NoteModel two = *provider->getItemByKey(QStringLiteral("2"));
    // This is a copy, so the listed note stays as it is until updateLocal is given the new
    // version.
    two.title = QStringLiteral("Two, renamed");
    provider->updateLocal(two);
    NoteModel three = *provider->getItemByKey(QStringLiteral("77"));
    await(provider->partialUpdate(three, Json { { "title", "Three, renamed" } }));
    ASSERT_EQ(named.count(), 2);
    EXPECT_EQ(named.at(0).at(0).toString(), QStringLiteral("2"));
    EXPECT_EQ(named.at(1).at(0).toString(), QStringLiteral("77"));
    // Each change in place sends the general signal as well as the one that names the note.
    EXPECT_EQ(changed.count(), 2);
    // Two titles changed but no note joined, left or moved, so the revision is the same.
    EXPECT_EQ(provider->listRevision(), loaded);
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("2"))->title, QStringLiteral("Two, renamed"));
    EXPECT_EQ(provider->list().at(1).title, QStringLiteral("Two, renamed"));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("77"))->title, QStringLiteral("Three, renamed"));

    // A note of another notebook or one not listed names nothing.
    provider->updateLocal(noteOf(R"({"id":9,"nid":6,"title":"Elsewhere"})"));
    // updateLocal replaces a listed note but doesn't add one, even if it belongs to the current
    // notebook.
    provider->updateLocal(noteOf(R"({"id":8,"nid":5,"title":"Not listed"})"));
    EXPECT_EQ(named.count(), 2);
    EXPECT_FALSE(provider->getItemByKey(QStringLiteral("8")));

    // Notes that join, leave or move change the revision, and the keys follow.
    nowMs += 1000;
    const NoteModel added = await(provider->addToLocal(noteOf(R"({"id":4,"nid":5,"title":"Four"})")));
    const quint64 afterAdd = provider->listRevision();
    EXPECT_NE(afterAdd, loaded);
    EXPECT_EQ(provider->listKeys(), (QStringList { "4", "77", "2", "1" }));
    // The older copy is enough for the deletion, because the note is found by its key.
    await(provider->deleteNote(two));
    EXPECT_NE(provider->listRevision(), afterAdd);
    EXPECT_EQ(provider->listKeys(), (QStringList { "4", "77", "1" }));
    EXPECT_FALSE(provider->getItemByKey(QStringLiteral("2")));
    // The removal shifts note 1 from the fourth place to the third. A lookup by key must follow
    // that shift and still return the right note.
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("1"))->title, QStringLiteral("One"));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("4"))->id, added.id);
    // Adding and deleting don't name a note. The count is still the two changes in place.
    EXPECT_EQ(named.count(), 2);
}

TEST_F(NoteProviderTest, AGeneratedNoteIsStoredOncePerSpanAndItsFinalTextAtOnce)
{
    // The delayed write runs on this clock, so the test can stop one millisecond before it is due.
    testsupport::ManualClock clock;
    store(5, { noteOf(R"({"id":1,"nid":5,"title":"Draft","updated_time":"2025-01-01T10:00:00"})") });
    await(provider->start(notebook(5), false, false));
    NoteModel note = provider->list().first();
    note.ws = true;
    note.ws_status = QStringLiteral("creating");
    note.ws_output = QString();
    // The clock stands still during the loop, so all forty updates fall into one span and share a
    // single write.
    for (int i = 0; i < 40; ++i) {
        note.ws_output->append(QStringLiteral("word "));
        provider->updateLocal(note);
    }
    // Listed at once, stored only when the span is over, with its latest state.
    EXPECT_EQ(provider->list().first().ws_output, note.ws_output);
    // The stored draft has no status yet, which makes the missing status the sign that nothing has
    // been written.
    EXPECT_FALSE(stored(5).first().ws_status);
    // One millisecond short of the span, the write must still be held back.
    clock.advance(std::chrono::milliseconds(NoteProvider::kStreamWriteDelayMs - 1));
    EXPECT_FALSE(stored(5).first().ws_status);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(stored(5).first().ws_status, QStringLiteral("creating"));

    // The stream ends: the finished note is stored at once and no held-back write follows it.
    note.ws_output->append(QStringLiteral("end"));
    // This leaves another write waiting that still says "creating".
    provider->updateLocal(note);
    NoteModel finished = note;
    // The finished note carries its text as content, and the fields used during streaming are
    // cleared.
    NoteModelExtension::setLazyContent(finished, *note.ws_output);
    finished.ws = false;
    finished.ws_status.reset();
    finished.ws_output.reset();
    // Storing the finished note must also drop the waiting write. If that one ran later, it would
    // put the "creating" state back over the final text.
    provider->updateLocal(finished);
    clock.advance(std::chrono::milliseconds(NoteProvider::kStreamWriteDelayMs * 2));
    NoteModel kept = stored(5).first();
    EXPECT_FALSE(kept.ws_status);
    // Forty times "word " and then "end" make 203 characters, so no piece of the stream was lost.
    EXPECT_EQ(NoteModelExtension::lazyContent(kept), QStringLiteral("word ").repeated(40) + QStringLiteral("end"));

    // Stopping writes what is held back; a deleted note is not written again.
    note.ws_output = QStringLiteral("again");
    provider->updateLocal(note);
    // Nothing has moved the clock since the update, so only stop() can have caused the write that
    // is checked next.
    await(provider->stop());
    EXPECT_EQ(stored(5).first().ws_status, QStringLiteral("creating"));
    await(provider->start(notebook(5), false, false));
    provider->updateLocal(note);
    // The deletion has to cancel the waiting write too, or the note would return to the store when
    // the span ends.
    await(provider->deleteNote(note));
    clock.advance(std::chrono::milliseconds(NoteProvider::kStreamWriteDelayMs * 2));
    EXPECT_TRUE(stored(5).isEmpty());
}

TEST_F(NoteProviderTest, ToggleExpandTwiceLeavesNoEntry)
{
    const NoteModel note = noteOf(R"({"id":12,"nid":5})");
    provider->toggleExpand(note);
    // A note counts as expanded until it is toggled, so the first toggle collapses it.
    EXPECT_FALSE(provider->isExpanded(note));
    // The entry's name joins the notebook id, "_e" and the note: notebook 5 and note 12 give
    // "5_e12".
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("node_context")).value(), Json({ { "5_e12", false } }));
    provider->toggleExpand(note);
    EXPECT_TRUE(provider->isExpanded(note));
    // Expanding again removes the entry instead of storing true, so the map only holds collapsed
    // notes and doesn't keep growing.
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("node_context")).value(), Json::object());
    // A new provider starts from the stored map.
    provider->toggleExpand(note);
    EXPECT_FALSE(NoteProvider().isExpanded(note));
}

TEST_F(NoteProviderTest, SortingPutsPinnedFirstThenNewest)
{
    const auto listed = [](const char* nid) {
        // arg() fills the lowest marker left, so the notebook id goes in first. Each note then
        // supplies its id, stat and time in that order.
        const QString day = QStringLiteral(R"({"id":%2,"nid":%1,"stat":%3,"updated_time":"%4"})").arg(nid);
        return QList<NoteModel> {
            noteOf(day.arg(1).arg(0).arg("2025-03-01T10:00:00").toUtf8().constData()),
            noteOf(day.arg(2).arg(1).arg("2025-01-01T10:00:00").toUtf8().constData()), // pinned, months older
            noteOf(day.arg(3).arg(8).arg("2025-03-02T10:00:00").toUtf8().constData()),
            noteOf(R"({"id":4,"nid":5})"), // no update time
        };
    };
    // Note 2 is pinned and leads despite its age. Notes 3 and 1 follow by date, and note 4 without
    // a time comes last.
    EXPECT_EQ(recordIds(NoteProvider::sortList(listed("5"))), (QList<std::optional<qint64>> { 2, 3, 1, 4 }));
    // A notebook the collection does not list keeps the stored order.
    EXPECT_EQ(recordIds(NoteProvider::sortList(listed("77"))), (QList<std::optional<qint64>> { 1, 2, 3, 4 }));
    EXPECT_TRUE(NoteProvider::sortList({}).isEmpty());
}

TEST_F(NoteProviderTest, PinnedNotesComeFromTheListOrTheStore)
{
    // Note 3 lies in this store but names notebook 7, so it must be left out although it is
    // pinned.
    store(6,
        { noteOf(R"({"id":1,"nid":6,"stat":1})"), noteOf(R"({"id":2,"nid":6,"stat":8})"),
            noteOf(R"({"id":3,"nid":7,"stat":1})") });
    // The provider has not been started, so the answer has to come from the store.
    EXPECT_EQ(recordIds(await(provider->getPinnedNotesByNotebook(notebook(6)))), (QList<std::optional<qint64>> { 1 }));
    await(provider->start(notebook(5), false, false));
    await(provider->addToLocal(noteOf(R"({"id":8,"nid":5,"stat":9})")));
    await(provider->addToLocal(noteOf(R"({"id":9,"nid":5,"stat":8})")));
    // Notebook 5 is loaded, so its list is used. A note is pinned when the lowest bit of stat is
    // set: 9 is 8 + 1 and counts, 8 alone does not.
    EXPECT_EQ(recordIds(await(provider->getPinnedNotesByNotebook(notebook(5)))), (QList<std::optional<qint64>> { 8 }));
}

TEST_F(NoteProviderTest, DeletingANotebookThroughTheServicesClearsItsNotes)
{
    Services::set<NoteServices>(std::make_shared<NoteServicesImpl>());
    store(6, { noteOf(R"({"id":1,"nid":6})") });
    await(provider->start(notebook(5), false, false));
    await(provider->addToLocal(noteOf(R"({"id":2,"nid":5})")));
    provider->toggleExpand(noteOf(R"({"id":2,"nid":5})"));
    // Notebook 50 is here because its entry also begins with a 5. Clearing notebook 5 must match
    // "5_e" and not just the digit.
    provider->toggleExpand(noteOf(R"({"id":3,"nid":50})"));
    provider->toggleExpand(noteOf(R"({"id":1,"nid":6})"));
    QSignalSpy changed(provider.get(), &NoteProvider::changed);

    // The log is emptied so that the final count covers only the service calls.
    server.clearLog();
    NoteServices& services = Services::get<NoteServices>();
    await(services.deleteByNotebook(notebook(5)));
    EXPECT_EQ(changed.count(), 1);
    // The deleted notebook was the loaded one, so the provider lets go of it as well.
    EXPECT_FALSE(provider->currentNotebook());
    EXPECT_TRUE(stored(5).isEmpty());
    EXPECT_EQ(stored(6).size(), 1);
    // Only the entry of notebook 5 is gone. Those of 50 and 6 remain.
    EXPECT_EQ(
        WStorageUtils::getMap(QStringLiteral("node_context")).value(), Json({ { "50_e3", false }, { "6_e1", false } }));

    await(services.removeLocalAndCleanByNotebook(notebook(6)));
    EXPECT_TRUE(stored(6).isEmpty());
    // The store is filled again so that the next call has something to remove.
    store(6, { noteOf(R"({"id":1,"nid":6})") });
    // Notebook 5 has already been cleared, so the list form must also cope with a notebook that
    // has no notes left.
    await(services.deleteByNotebooks({ notebook(6), notebook(5) }));
    EXPECT_TRUE(stored(6).isEmpty());
    EXPECT_EQ(server.requests().size(), 0); // none of it goes to the server
}

} // namespace
