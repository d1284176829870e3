/*
 * Tests the notebook store against a scripted server and a local box: adding, updating, pinning,
 * deleting, loading at start and loading a large library in stages. Most operations change the
 * list and the box first and finish the request later, so tests await the call, check the local
 * state and then wait for the request. Deletion also passes through the source, chat and note
 * stores, and recording services log what was left in one store when the next was reached. Stores
 * are found through the shared key registry, so a fixture mounts them before use and destroys them
 * before the base fixture goes.
 */
#include "notebooks_fixture.h"

#include "chat/chat_install.h"
#include "chat/chat_services_impl.h"
#include "chat/store/chat_provider.h"
#include "data/db/w_db_extension.h"
#include "kit/theme/app_theme.h"
#include "kit/user/w_user_provider.h"
#include "notebooks/card/t_notebook_card.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/notebooks_install.h"
#include "notes/note_services_impl.h"
#include "notes/notes_install.h"
#include "notes/store/note_provider.h"
#include "shell/services/folder_services.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "support/stderr_capture.h"

#include <QSignalSpy>

using namespace notebookstest;

namespace {

// Path of the notebook collection; a single notebook's path adds a slash and its id.
const QString kNotebooks = QStringLiteral("/rest/zub_notebook");

// Does nothing: the installation test needs a step to order, not to run.
QCoro::Task<void> noStep()
{
    co_return;
}

// What the cascade saw of the stores before it at each step.
QStringList& cascadeLog()
{
    // Static, so it outlives a test; the fixture empties it before each one.
    static QStringList log;
    return log;
}

// Reads the chat box itself rather than the chat provider, so it shows what is really stored.
int chatEntries(qint64 nid)
{
    return await(ChatProvider::getStoreByNotebook(notebook(nid)).length());
}

// Writes a log line before handing over to the real service. The count in the line therefore
// describes the stores as the cascade left them just before the chats are deleted.
class OrderedChats : public ChatServicesImpl {
public:
    QCoro::Task<void> deleteByNotebook(NotebookModel model) override
    {
        // The pointer is used unchecked, so a source store must be mounted before a deletion runs
        // with this service.
        const SourceProvider* sources = WKeys::instance().holder<SourceProvider>();
        cascadeLog().append(QStringLiteral("chat, sources left %1").arg(sources->getSourcesByNotebook(model).size()));
        co_await ChatServicesImpl::deleteByNotebook(model);
    }
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> models) override
    {
        cascadeLog().append(
            QStringLiteral("chats, sources left %1").arg(WKeys::instance().holder<SourceProvider>()->list().size()));
        co_await ChatServicesImpl::deleteByNotebooks(models);
    }
};

int noteEntries(qint64 nid)
{
    return await(NoteProvider::makeStore(nid)->length());
}

// The note subsystem's stores, watched as the cascade reaches them.
class OrderedNotes : public NoteServicesImpl {
public:
    QCoro::Task<void> deleteByNotebook(NotebookModel model) override
    {
        // Zero chat entries here proves that the chat was deleted before the notes. The line needs
        // a notebook with an id.
        cascadeLog().append(QStringLiteral("notes, chat entries %1").arg(chatEntries(*model.id)));
        co_await NoteServicesImpl::deleteByNotebook(model);
    }
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> models) override
    {
        cascadeLog().append(QStringLiteral("notes of %1").arg(models.size()));
        co_await NoteServicesImpl::deleteByNotebooks(models);
    }
    QCoro::Task<void> deleteLatestByNotebook(NotebookModel model) override
    {
        // Logged ahead of the deletion of the latest notes, so zero shows that the notebook's own
        // notes have already gone.
        cascadeLog().append(QStringLiteral("latest notes, note entries %1").arg(noteEntries(*model.id)));
        co_await NoteServicesImpl::deleteLatestByNotebook(model);
    }
    QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel> models) override
    {
        cascadeLog().append(QStringLiteral("latest notes of %1").arg(models.size()));
        co_await NoteServicesImpl::deleteLatestByNotebooks(models);
    }
};

class NotebookProviderTest : public NotebooksFixture {
protected:
    void SetUp() override
    {
        NotebooksFixture::SetUp();
        cascadeLog().clear();
        provider = std::make_unique<NotebookProvider>();
        WKeys::instance().mount(provider.get());
    }
    void TearDown() override
    {
        // Stores are destroyed before the root registrations are cleared and before the base
        // fixture is torn down.
        provider.reset();
        sources.reset();
        RootHolders::instance().clear();
        NotebooksFixture::TearDown();
    }

    // The source store with one server source for each notebook, the chat store as the app
    // registers it (built on first lookup) with a chat of two records per notebook, and the
    // note stores.
    void mountNeighbours(const QList<qint64>& nids)
    {
        sources = std::make_unique<SourceProvider>();
        WKeys::instance().mount(sources.get());
        for (qint64 nid : nids) {
            SourceModel source;
            // Ids derive from the notebook's: notebook 5 gets source 50 and note 500, so records
            // of different notebooks cannot collide in the source box.
            source.id = nid * 10;
            source.nid = nid;
            source.type = QStringLiteral("text2");
            await(sources->addToLocal(source));
            NoteModel note;
            note.id = nid * 100;
            note.nid = nid;
            await(NoteProvider::makeStore(nid)->setItem(note));
            ChatStore box = ChatProvider::getStoreByNotebook(notebook(nid));
            for (qint64 key : { 1, 2 }) {
                ChatRecordModel record;
                record.key = key;
                await(box.setItem(record));
            }
        }
        // Starts from an empty register, so the holders mounted below come from the two installs
        // that follow.
        RootHolders::instance().clear();
        notes::install();
        chat::install();
        // Set after the installs, so the recording services are the ones in force whatever the
        // installs registered.
        Services::set<ChatServices>(std::make_shared<OrderedChats>());
        Services::set<NoteServices>(std::make_shared<OrderedNotes>());
        RootHolders::instance().mount(nullptr);
    }

    // Puts the same record on the server and in the local store, the state of a notebook that is
    // already synced.
    NotebookModel serverNotebook(qint64 id)
    {
        NotebookModel model = notebook(id, QStringLiteral("N%1").arg(id));
        server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
        await(provider->addToLocal(model));
        return model;
    }

    std::unique_ptr<NotebookProvider> provider;
    std::unique_ptr<SourceProvider> sources;
};

} // namespace

TEST_F(NotebookProviderTest, AddsLocalOnlyWithoutServerAndServerOnesByPost)
{
    QSignalSpy changes(provider.get(), &NotebookProvider::changed);
    NotebookModel local = notebook(std::nullopt, QStringLiteral("On device"));
    local.is_local = true;
    const NotebookModel added = await(provider->add(local));
    // A local-only notebook gets the negated current time as its id, which keeps it apart from the
    // positive ids the server hands out.
    EXPECT_EQ(added.id, -testNowMs());
    EXPECT_EQ(server.count(kNotebooks), 0);

    NotebookModel fresh = notebook(std::nullopt, QStringLiteral("Fresh"));
    fresh.stat = 2;
    const NotebookModel created = await(provider->add(fresh));
    ASSERT_TRUE(created.id && *created.id > 0);
    const LoggedRequest post = server.last(kNotebooks, QStringLiteral("POST"));
    EXPECT_EQ(post.json.value("title", Json()), Json("Fresh"));
    EXPECT_FALSE(post.json.contains("id")) << post.json.dump();
    // Null fields are left out of the body rather than sent as null.
    for (const auto& item : post.json.items())
        EXPECT_FALSE(item.value().is_null()) << item.key();

    // The later addition comes first, and each of the two additions announced exactly one change.
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { created.id, added.id }));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(provider->getNotebookById(*created.id)->title, QStringLiteral("Fresh"));

    // A failed creation stores nothing.
    server.script(QStringLiteral("POST"), kNotebooks, Scripted::http(500));
    // The creation fails before anything is kept, so the list still has the two earlier notebooks.
    EXPECT_TRUE(testsupport::awaitFailure(provider->add(notebook(std::nullopt))));
    EXPECT_EQ(provider->list().size(), 2);
}

TEST_F(NotebookProviderTest, StartupBufferAndInitFetchWhenEmpty)
{
    server.addRecord(QStringLiteral("zub_notebook"), notebook(31, "a").toJson());
    // Without permission to fetch, an empty list stays empty and no request goes out, although the
    // server has a notebook.
    await(provider->init(false));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_EQ(server.count(kNotebooks), 0);
    // Now the empty list is filled from the server, and the result is written to the box as well.
    await(provider->init(true));
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 31 }));
    EXPECT_EQ(idsOf(stored()), (QList<std::optional<qint64>> { 31 }));

    // The next store built takes the list prepared at start-up.
    await(NotebookProvider::prepare());
    NotebookProvider next;
    EXPECT_EQ(idsOf(next.list()), (QList<std::optional<qint64>> { 31 }));
    // The prepared list is handed over once: the first store built takes it and the second starts
    // empty.
    NotebookProvider after;
    // Notebook 32 goes into the box through another store, so the length of the list tells whether
    // the box was read: one entry means the prepared list, two mean the box.
    EXPECT_TRUE(after.list().isEmpty());
    // Its first load sorts that list rather than read the box again; a later one reads the box.
    await(provider->addToLocal(notebook(32, "b")));
    QSignalSpy nextChanged(&next, &NotebookProvider::changed);
    await(next.init(false));
    EXPECT_EQ(idsOf(next.list()), (QList<std::optional<qint64>> { 31 }));
    EXPECT_EQ(nextChanged.count(), 1);
    await(next.init(false));
    EXPECT_EQ(next.list().size(), 2);
}

TEST_F(NotebookProviderTest, PartialUpdateWithoutTimeStampSendsTheOldTime)
{
    NotebookModel model = notebook(5, QStringLiteral("Old"));
    model.updated_time = localTime(2026, 1, 2);
    server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
    await(provider->addToLocal(model));

    bool completed = false;
    NotebookUpdateOptions options;
    // The record keeps its January time, and the request states that time explicitly.
    options.updateUpdatedTime = false;
    options.onCompleted = [&completed] { completed = true; };
    const NotebookModel updated = await(provider->partialUpdate(model, Json { { "fid", 9 } }, options));
    EXPECT_EQ(updated.fid, 9);
    EXPECT_EQ(updated.updated_time, model.updated_time);
    EXPECT_EQ(provider->list().first().fid, 9);
    EXPECT_EQ(stored().first().fid, 9);
    // The awaited call returns the changed record; the request ends later. Waiting here also keeps
    // the callback from running after the flag it refers to is gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    const LoggedRequest put = server.last(kNotebooks + "/5", QStringLiteral("PUT"));
    EXPECT_EQ(put.json.value("id", Json()), Json(5));
    EXPECT_EQ(put.json.value("fid", Json()), Json(9));
    EXPECT_EQ(put.json.value("updated_time", Json()), Json(model.updated_time->toIso8601String().toStdString()));

    // With the time stamp the record is stamped now and the request does not carry it.
    const NotebookModel retitled = await(provider->partialUpdate(updated, Json { { "title", "New" } }));
    EXPECT_EQ(retitled.updated_time, WDateTime::fromMillisecondsSinceEpoch(testNowMs()));
    // The count includes the PUT from the first update, hence 2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kNotebooks + "/5", QStringLiteral("PUT")) == 2; }));
    EXPECT_FALSE(server.last(kNotebooks + "/5", QStringLiteral("PUT")).json.contains("updated_time"));
}

TEST_F(NotebookProviderTest, FailedUpdateIsLoggedAndStillCompletes)
{
    const NotebookModel model = serverNotebook(6);
    // There is no limit on how often this answers, so every PUT fails, including the one to the
    // notebook's own path.
    server.script(QStringLiteral("PUT"), kNotebooks, Scripted::http(500));
    testsupport::StderrCapture capture;
    bool completed = false;
    NotebookUpdateOptions options;
    options.onCompleted = [&completed] { completed = true; };
    await(provider->partialUpdate(model, Json { { "title", "Kept" } }, options));
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    EXPECT_TRUE(capture.text().contains(QStringLiteral("failed to update notebook 6:")))
        << capture.text().toStdString();
    // A failed request does not undo the local change: the new title stays in the list and in the
    // box.
    EXPECT_EQ(provider->list().first().title, QStringLiteral("Kept"));
    EXPECT_EQ(stored().first().title, QStringLiteral("Kept"));

    // A local-only notebook makes no request and does not complete.
    NotebookModel local = notebook(-3);
    local.is_local = true;
    await(provider->addToLocal(local));
    bool localCompleted = false;
    options.onCompleted = [&localCompleted] { localCompleted = true; };
    // The PUT above is already in the log, so the check compares with this count instead of zero.
    const int before = server.count(kNotebooks);
    await(provider->partialUpdate(local, Json { { "title", "x" } }, options));
    // Gives a request or a late callback the chance to happen before the test says there was none.
    kittest::drainEvents();
    EXPECT_EQ(server.count(kNotebooks), before);
    EXPECT_FALSE(localCompleted);
}

TEST_F(NotebookProviderTest, QuickPinTogglesCancelTheFirstRequest)
{
    const NotebookModel model = serverNotebook(7);
    // The first request hangs until it is cancelled; the second is answered at once.
    server.script(QStringLiteral("PUT"), kNotebooks, Scripted::delay(600000).times(1));
    const NotebookModel pinned = await(provider->togglePin(model));
    EXPECT_EQ(pinned.stat, 1);
    // Kept in hand because the second toggle puts its own token under the same notebook.
    const WCancelTokenPtr first = provider->pinTokens().get(model);
    ASSERT_TRUE(first);
    // The first request must have reached the server before the second toggle; otherwise it could
    // be cancelled unsent and the count of two below would not hold.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kNotebooks + "/7", QStringLiteral("PUT")) == 1; }));

    // Passes the record the first toggle returned. Toggling the original model again would compute
    // 1 a second time instead of 0.
    const NotebookModel unpinned = await(provider->togglePin(pinned));
    EXPECT_EQ(unpinned.stat, 0);
    EXPECT_TRUE(first->isCancelled());
    // The token is dropped once the request has finished, so its absence marks the end of the
    // second one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !provider->pinTokens().get(model); }));
    EXPECT_EQ(server.count(kNotebooks + "/7", QStringLiteral("PUT")), 2);
    EXPECT_EQ(server.record(QStringLiteral("zub_notebook"), 7)->value("stat", Json()), Json(0));
    EXPECT_EQ(provider->list().first().stat, 0);
}

TEST_F(NotebookProviderTest, DeleteCascadesInOrderAndRetriesOnce)
{
    mountNeighbours({ 5, 6 });
    const NotebookModel five = serverNotebook(5);
    serverNotebook(6);
    // A rough note typed for notebook 5, stored under its own key, which the deletion has to clear
    // too.
    await(WDbExtension::createCache(db, QStringLiteral("zub_rough_5"), QStringLiteral("typed")));
    // Looking the chat store up is what builds it, so it exists before the deletion starts.
    ASSERT_EQ(WKeys::instance().holder<ChatProvider>() != nullptr, true);
    // Fails once and then lets the server answer normally, so the first retry succeeds.
    server.script(QStringLiteral("DELETE"), kNotebooks + "/5", Scripted::http(500).times(1));

    await(provider->remove(five));
    // The zeros give the order: sources went before the chat, the chat before the notes, and the
    // notes before the latest notes.
    EXPECT_EQ(cascadeLog(),
        (QStringList { "chat, sources left 0", "notes, chat entries 0", "latest notes, note entries 0" }));
    EXPECT_EQ(chatEntries(6), 2) << "other notebooks keep their chat";
    EXPECT_EQ(noteEntries(6), 1) << "and their notes";
    EXPECT_EQ(sources->getSourcesByNotebook(notebook(6)).size(), 1);
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 6 }));
    EXPECT_EQ(idsOf(stored()), (QList<std::optional<qint64>> { 6 }));
    EXPECT_FALSE(provider->getNotebookById(5));

    // One failed attempt and one retry.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kNotebooks + "/5", QStringLiteral("DELETE")) == 2; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.record(QStringLiteral("zub_notebook"), 5); }));
    // The request carries the deleted record in its body, not just its id in the path.
    EXPECT_EQ(server.last(kNotebooks + "/5", QStringLiteral("DELETE")).json.value("title", Json()), Json("N5"));
    // This 500 is a wait recorded between the attempts, not the HTTP status scripted above.
    EXPECT_NE(std::find(delays.begin(), delays.end(), 500), delays.end());
    kittest::drainEvents();
    EXPECT_FALSE(await(WDbExtension::getCache(db, QStringLiteral("zub_rough_5"))));
}

TEST_F(NotebookProviderTest, LocalOnlyDeleteSendsNothingAndMarksTheUser)
{
    NotebookModel local = notebook(-8);
    local.is_local = true;
    await(provider->addToLocal(local));
    await(provider->remove(local));
    // The user record is updated after the deletion has returned, so the test waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_users->user() && m_users->user()->status == WNum(3); }));
    EXPECT_EQ(server.count(kNotebooks), 0);
    EXPECT_TRUE(provider->list().isEmpty());
}

TEST_F(NotebookProviderTest, FailingDeleteIsReportedAndTheLocalDeletionStands)
{
    const NotebookModel model = serverNotebook(9);
    // Every attempt fails this time, so the single retry is used up as well.
    server.script(QStringLiteral("DELETE"), kNotebooks, Scripted::http(500));
    // Both recorders have to exist before the deletion, since its error surfaces in the background
    // and not from the awaited call.
    kittest::UncaughtRecorder uncaught;
    testsupport::StderrCapture capture;
    await(provider->remove(model));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !uncaught.tags.empty(); }));
    EXPECT_EQ(server.count(kNotebooks + "/9", QStringLiteral("DELETE")), 2);
    EXPECT_EQ(uncaught.tags.front(), QStringLiteral("NotebookProvider.delete"));
    EXPECT_TRUE(capture.text().contains(QStringLiteral("failed to delete notebook 9:")))
        << capture.text().toStdString();
    // The notebook is not brought back when the server refuses.
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(NotebookProviderTest, DeleteAllEmptiesEveryStore)
{
    mountNeighbours({ 1, 2 });
    serverNotebook(1);
    serverNotebook(2);
    // It has no source, chat or note of its own, but it counts in the cascade, hence the 3 in the
    // log below.
    NotebookModel local = notebook(-4);
    local.is_local = true;
    await(provider->addToLocal(local));

    await(provider->deleteAll());
    EXPECT_EQ(cascadeLog(), (QStringList { "chats, sources left 0", "notes of 3", "latest notes of 3" }));
    EXPECT_EQ(chatEntries(1) + chatEntries(2), 0);
    EXPECT_EQ(noteEntries(1) + noteEntries(2), 0);
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(provider->getNotebookById(1));
    // One request on the collection clears the server, rather than one for each notebook.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kNotebooks, QStringLiteral("DELETE")) == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.records(QStringLiteral("zub_notebook")).empty(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_users->user() && m_users->user()->status == WNum(3); }));
}

TEST_F(NotebookProviderTest, InstallPutsItsStepFirstAndAnswersForTheServices)
{
    // A copy of the registered steps, put back further down. The checks in between do not end the
    // test, so a mismatch still reaches the line that restores them.
    const StartSteps savedSteps = StartSteps::instance();
    StartSteps::resetForTests();
    RootHolders::instance().clear();
    // A source step registered first still runs after the notebook list.
    StartSteps::instance().add(
        { PrepareStep::sourceList, StartPhase::readStores, { PrepareStep::notebookList }, noStep });
    notebooks::install();
    // A second install must change nothing: below, each step and each store type appears just
    // once.
    notebooks::install();
    QList<PrepareStep> steps;
    for (const StartSteps::Step& step : StartSteps::instance().ordered())
        steps.append(step.id);
    EXPECT_EQ(
        steps, (QList<PrepareStep> { PrepareStep::notebookList, PrepareStep::sourceList, PrepareStep::database }));
    StartSteps::instance() = savedSteps;
    // The notebook store, then the folder store.
    EXPECT_EQ(RootHolders::instance().lazyTypes(),
        (QList<const QMetaObject*> { &NotebookProvider::staticMetaObject, &FolderProvider::staticMetaObject }));

    // The services answer from the store the root builds on first lookup, which takes the list
    // prepared at start, and announce its changes.
    await(provider->addToLocal(notebook(4, "Stored")));
    // The old store is destroyed after it has filled the box, so the list the services return can
    // come only from the box.
    provider.reset();
    await(NotebookProvider::prepare());
    RootHolders::instance().mount(nullptr);
    NotebookServices& services = Services::get<NotebookServices>();
    QSignalSpy changed(&services, &NotebookServices::changed);
    // This first question makes the root build the store; until then there is none.
    EXPECT_EQ(idsOf(services.list()), (QList<std::optional<qint64>> { 4 }));
    NotebookProvider* built = WKeys::instance().holder<NotebookProvider>();
    ASSERT_NE(built, nullptr);
    await(built->addToLocal(notebook(5, "New")));
    // The change was made on the store, and the services passed it on to their own listeners.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(idsOf(services.list()), (QList<std::optional<qint64>> { 5, 4 }));
    // The home library's cards are the notebook subsystem's.
    AppTheme::instance().init(true);
    NotebookServices::NotebookCardParams card;
    card.notebook = notebook(7, "Card");
    // The card is built without a parent, so the pointer owns it and deletes it.
    std::unique_ptr<QWidget> view(services.buildNotebookCard(card, nullptr));
    EXPECT_NE(qobject_cast<TNotebookCard*>(view.get()), nullptr);

    FolderServices& folderServices = Services::get<FolderServices>();
    QSignalSpy folderChanges(&folderServices, &FolderServices::changed);
    await(folderServices.init());
    FolderProvider* folders = WKeys::instance().holder<FolderProvider>();
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(folderChanges.count(), 1);
    // The test destroys the stores that were built on lookup. Afterwards the services answer with
    // an empty list instead of reaching for a store that is gone.
    delete built;
    delete folders;
    EXPECT_TRUE(services.list().isEmpty());
}

// A start reads the library's head first when the last run saved one: the notebooks the home
// page shows first, with their sources; the rest comes in steps after the first frame, or at once
// when something needs it sooner.
class StagedLibraryTest : public NotebookProviderTest {
protected:
    // Inside this class the name is a count and hides the path of the same name above. Being 30
    // over the head size, it guarantees a remainder to load.
    static constexpr int kNotebooks = NotebookProvider::kHeadSize + 30;

    // A library larger than a head, each notebook with one source; the pinned one comes first.
    void storeLibrary()
    {
        std::vector<NotebookModel> notebooks;
        std::vector<SourceModel> sourceRecords;
        for (qint64 id = 1; id <= kNotebooks; ++id) {
            NotebookModel model = notebook(id, QStringLiteral("N%1").arg(id));
            // Each notebook is one minute older than the one before, so 1 is the newest. The last
            // is the oldest, and only its pin brings it into the head.
            model.updated_time = WDateTime::fromMillisecondsSinceEpoch(testNowMs() - id * 60000);
            if (id == kNotebooks)
                model.stat = 1;
            notebooks.push_back(model);
            SourceModel source;
            source.id = id * 10;
            source.nid = id;
            source.type = QStringLiteral("text2");
            source.content = QStringLiteral("S%1").arg(id);
            sourceRecords.push_back(source);
        }
        // Writes straight into the boxes with the same names and keys as the two stores use. No
        // notebook store has run yet, so there is no saved head at this point.
        WDiskStore<SourceModel> sourceBox(
            QStringLiteral("source"), [](const SourceModel& s) { return NoteSourceModelExtension::toRequest(s); },
            [](const Json& json) { return NoteSourceModelExtension::fromRequest(json); }, &SourceProvider::getKey);
        await(sourceBox.setList(std::move(sourceRecords)));
        WDiskStore<NotebookModel> notebookBox(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& json) { return NotebookModel::fromJson(json); }, &NotebookProvider::getKey);
        await(notebookBox.setList(std::move(notebooks)));
    }

    // A start as the app makes it: the prepare steps, then the stores, then their first load.
    void start()
    {
        // Ends the previous run first, so nothing held in memory carries over into this start.
        provider.reset();
        sources.reset();
        await(NotebookProvider::prepare());
        await(SourceProvider::prepare());
        sources = std::make_unique<SourceProvider>();
        WKeys::instance().mount(sources.get());
        provider = std::make_unique<NotebookProvider>();
        WKeys::instance().mount(provider.get());
        // Loads without the server, so what appears comes from the boxes.
        await(provider->init(false));
    }

    // The ids in display order of a whole read of the library.
    QList<std::optional<qint64>> wholeOrder()
    {
        // The pinned last notebook leads, followed by 1, 2 and so on from newest to oldest.
        QList<std::optional<qint64>> ids { kNotebooks };
        for (qint64 id = 1; id < kNotebooks; ++id)
            ids.append(id);
        return ids;
    }
};

TEST_F(StagedLibraryTest, TheNextStartReadsTheHeadFirstAndTheRestInSteps)
{
    storeLibrary();
    start();
    // A start without a saved head reads everything, then saves the head for the next one.
    EXPECT_TRUE(provider->isWhole());
    EXPECT_EQ(idsOf(provider->listSoFar()), wholeOrder());
    // Lets the pending work run that saves the head; without it the second start would read
    // everything again.
    kittest::drainEvents();

    start();
    const QList<std::optional<qint64>> all = wholeOrder();
    EXPECT_FALSE(provider->isWhole());
    EXPECT_FALSE(sources->isWhole());
    EXPECT_EQ(idsOf(provider->listSoFar()), all.mid(0, NotebookProvider::headSize()));
    // The head's cards have their sources without the rest being read.
    EXPECT_EQ(sources->getSourceByNotebook(notebook(1))->content, QStringLiteral("S1"));
    EXPECT_EQ(sources->getSourcesByNotebook(notebook(kNotebooks)).size(), 1);
    // Looking up the sources of head notebooks must not set off the full read.
    EXPECT_FALSE(sources->isWhole());

    // Attached after the start, so it counts only what the arrival of the rest announces: one
    // change, however many steps it took.
    QSignalSpy changes(provider.get(), &NotebookProvider::changed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return provider->isWhole() && sources->isWhole(); }));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(idsOf(provider->listSoFar()), all);
    EXPECT_EQ(sources->list().size(), kNotebooks);
}

TEST_F(StagedLibraryTest, ANotebookMadeBeforeTheRestIsReadStaysAndTheRestComes)
{
    storeLibrary();
    start();
    kittest::drainEvents();
    start();
    // The test means something only while part of the library is unread.
    ASSERT_FALSE(provider->isWhole());

    NotebookModel fresh = notebook(std::nullopt, QStringLiteral("Fresh"));
    fresh.is_local = true;
    const NotebookModel added = await(provider->add(fresh));
    // Adding is one of the actions that cannot wait: the rest is read at once, before the call
    // returns.
    EXPECT_TRUE(provider->isWhole());
    QList<std::optional<qint64>> expected = wholeOrder();
    // The new notebook stands in front of everything, even the pinned one.
    expected.prepend(added.id);
    EXPECT_EQ(idsOf(provider->list()), expected);
    // Runs the loading steps scheduled at the start. They find the work done and must neither
    // repeat notebooks nor drop the new one.
    kittest::drainEvents();
    EXPECT_EQ(idsOf(provider->list()), expected);
    EXPECT_EQ(stored().size(), kNotebooks + 1);
}

TEST_F(StagedLibraryTest, AHeadIsNotTrustedOnceTheLibraryWasWrittenSince)
{
    storeLibrary();
    start();
    // Lets the first start save a head, so that there is one for the next start to reject.
    kittest::drainEvents();
    // Written by another store of the box since: the next start reads the whole library.
    WDiskStore<NotebookModel> box(
        QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
        [](const Json& json) { return NotebookModel::fromJson(json); }, &NotebookProvider::getKey);
    NotebookModel newest = notebook(999, QStringLiteral("Newest"));
    newest.updated_time = WDateTime::fromMillisecondsSinceEpoch(testNowMs());
    await(box.setItem(newest));
    start();
    EXPECT_TRUE(provider->isWhole());
    QList<std::optional<qint64>> expected = wholeOrder();
    // The newcomer is dated now, a minute later than notebook 1, so it goes second, behind the
    // pinned one.
    expected.insert(1, 999);
    EXPECT_EQ(idsOf(provider->listSoFar()), expected);
}

TEST_F(NotebookProviderTest, ANotebookMadeWhileTheServerListLoadsStays)
{
    server.addRecord(QStringLiteral("zub_notebook"), notebook(31, QStringLiteral("From the server")).toJson());
    server.script(QStringLiteral("GET"), kNotebooks, Scripted::hold());
    // Started but not awaited: the load has to hang on the held answer while the test goes on.
    QCoro::Task<void> loading = provider->init(true);
    // The request must be waiting at the server before the local notebook is made, or the two
    // would not overlap.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    NotebookModel local = notebook(std::nullopt, QStringLiteral("Made meanwhile"));
    local.is_local = true;
    const NotebookModel added = await(provider->add(local));
    server.releaseHeld();
    // The task is moved into the wait, which finishes the load with the released answer.
    await(std::move(loading));
    // Sorting both sides makes the check one of content: neither notebook may be lost, whatever
    // their order.
    const auto sorted = [](QList<std::optional<qint64>> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const QList<std::optional<qint64>> both = sorted({ added.id, 31 });
    EXPECT_EQ(sorted(idsOf(provider->list())), both);
    EXPECT_EQ(sorted(idsOf(stored())), both);
}
