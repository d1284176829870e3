#include "note_store_fixture.h"
#include "support/uncaught_errors.h"

#include "kit/async/spawn.h"
#include "kit/store/w_box_store.h"
#include "notes/catalog/template_list.h"
#include "notes/note_services_impl.h"
#include "notes/notes_install.h"
#include "notes/store/latest_note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/services/note_services.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"

#include <QSignalSpy>

#include <typeinfo>

using namespace notestoretest;

namespace {

class TemplateStoreTest : public NoteStoreFixture {
protected:
    // Reads the persisted records without going through a provider, so a change that stayed in
    // memory shows up as a difference from provider.list(). Copying into a QList gives both
    // sources the same type.
    QList<TemplateModel> storedTemplates()
    {
        const std::vector<TemplateModel> records = await(TemplateProvider::store().getAll());
        return QList<TemplateModel>(records.begin(), records.end());
    }
    // Counts GETs on the collection path, so creating, changing or deleting a template does not
    // raise it.
    int listRequests() { return server.count(QStringLiteral("/rest/zub_templates"), QStringLiteral("GET")); }
};

TEST_F(TemplateStoreTest, StoredTemplatesNeedNoRequest)
{
    // Written before the provider exists: init() has to find these records by itself.
    await(TemplateProvider::store().setList({ templateOf(R"({"id":3,"title":"a"})"), templateOf(R"({"id":9})") }));
    TemplateProvider provider;
    QSignalSpy changed(&provider, &TemplateProvider::changed);
    await(provider.init());
    // Stored as 3, 9 but listed as 9, 3, so callers cannot rely on the order in which records were
    // written.
    EXPECT_EQ(recordIds(provider.list()), (QList<std::optional<qint64>> { 9, 3 }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(TemplateStoreTest, AnEmptyStoreAsksTheServerOnceUntilClear)
{
    TemplateProvider provider;
    await(provider.init());
    // The first answer held no templates, yet this second call sends nothing. What counts is that
    // a fetch succeeded, not whether the list has entries.
    await(provider.init());
    EXPECT_EQ(listRequests(), 1);
    EXPECT_TRUE(provider.fetched());

    // Added after the empty fetch, so these two can reach the provider through a new request and
    // in no other way.
    server.addRecord(QStringLiteral("zub_templates"), { { "id", 4 }, { "title", "Standup" }, { "type", "meeting" } });
    server.addRecord(QStringLiteral("zub_templates"), { { "id", 8 }, { "title", "Lecture" }, { "type", "study" } });
    // clear() also drops the fetched state, which is why the next init() brings the request count
    // from 1 to 2.
    await(provider.clear());
    EXPECT_FALSE(provider.fetched());
    await(provider.init());
    EXPECT_EQ(listRequests(), 2);
    EXPECT_EQ(recordIds(provider.list()), (QList<std::optional<qint64>> { 8, 4 }));
    // The fetched list is persisted as well, in the order in which the provider shows it.
    EXPECT_EQ(recordIds(storedTemplates()), (QList<std::optional<qint64>> { 8, 4 }));

    await(provider.clear());
    EXPECT_TRUE(provider.list().isEmpty());
    EXPECT_TRUE(storedTemplates().isEmpty());
}

TEST_F(TemplateStoreTest, AFailedFetchIsAskedAgain)
{
    // The 500 answers one request; the retry below gets the server's normal answer.
    server.script("GET", "/rest/zub_templates", Scripted::http(500).times(1));
    TemplateProvider provider;
    EXPECT_TRUE(resttest::fails(provider.init()));
    // A failure must not count as fetched, or the second init() would return at once with an empty
    // list.
    EXPECT_FALSE(provider.fetched());
    await(provider.init());
    EXPECT_EQ(listRequests(), 2);
}

TEST_F(TemplateStoreTest, GetByTypePrefersTheUsersTemplate)
{
    TemplateProvider provider;
    // Nothing has been loaded into this provider, so the answer comes from the built-in catalogue.
    const std::optional<TemplateModel> builtIn = provider.getByType(QStringLiteral("meeting"));
    ASSERT_TRUE(builtIn);
    // The whole model is compared, so a built-in template that also carried an id, title or type
    // would fail the test.
    TemplateModel expected;
    // A fresh list: the catalogue's lookup keeps the texts of the language it was first built in.
    for (const ActionItem& item : TemplateList::instance().list())
        if (item.id == QLatin1String("meeting"))
            expected.content = item.prompt;
    EXPECT_FALSE(expected.content->isEmpty());
    EXPECT_EQ(*builtIn, expected); // the prompt only
    EXPECT_FALSE(provider.getByType(QStringLiteral("no_such_kind")));
    EXPECT_FALSE(provider.getByType(QStringLiteral("meet"))); // the id must match exactly

    // From here the provider's own list has a "meeting" entry, and the same lookup yields id 2 in
    // place of the catalogue's prompt.
    provider.setList({ templateOf(R"({"id":5,"type":"study"})"), templateOf(R"({"id":2,"type":"meeting"})") });
    EXPECT_EQ(provider.getByType(QStringLiteral("meeting"))->id, 2);
    EXPECT_EQ(provider.getById(5)->type, QStringLiteral("study"));
    EXPECT_FALSE(provider.getById(6));
}

TEST_F(TemplateStoreTest, ChangesAreStoredFirstAndSent)
{
    TemplateProvider provider;
    const TemplateModel created
        = await(provider.add(templateOf(R"({"title":"Retro","type":"meeting","content":"Summarise","lang":null})")));
    // The model passed in had no id; the returned one does, and the paths below are built from it.
    ASSERT_TRUE(created.id);
    // A null field is left out of the request body instead of being sent as null.
    EXPECT_FALSE(server.last("/rest/zub_templates", "POST").json.contains("lang"));
    EXPECT_EQ(recordIds(storedTemplates()), (QList<std::optional<qint64>> { created.id }));

    TemplateModel renamed = created;
    renamed.title = QStringLiteral("Retrospective");
    // update() takes two things: the full model, which replaces the local entry, and the changed
    // fields, which go to the server.
    await(provider.update(renamed, Json { { "title", "Retrospective" } }));
    EXPECT_EQ(provider.list().first().title, QStringLiteral("Retrospective"));
    EXPECT_EQ(storedTemplates().first().title, QStringLiteral("Retrospective"));
    const QString path = QStringLiteral("/rest/zub_templates/") + QString::number(*created.id);
    // The request may still be on its way when update() has finished, so the test polls for it.
    // The local checks above need no such wait.
    ASSERT_TRUE(waitUntil([&] { return server.count(path, "PUT") == 1; }));
    const Json put = server.last(path, "PUT").json;
    EXPECT_EQ(put["id"], *created.id);
    EXPECT_EQ(put["title"], "Retrospective");
    // The model has the content "Summarise", so its absence here shows that the body is built from
    // the changed fields plus the id.
    EXPECT_FALSE(put.contains("content"));

    await(provider.deleteTemplate(renamed));
    EXPECT_TRUE(provider.list().isEmpty());
    EXPECT_TRUE(storedTemplates().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return server.count(path, "DELETE") == 1; }));

    // A failed creation stores nothing.
    server.script("POST", "/rest/zub_templates", Scripted::http(500));
    // In contrast to update(), a server error during add() reaches the caller.
    EXPECT_TRUE(resttest::fails(provider.add(templateOf(R"({"title":"x"})"))));
    EXPECT_TRUE(storedTemplates().isEmpty());
}

TEST_F(TemplateStoreTest, AFailedServerUpdateIsReportedAndTheLocalChangeStays)
{
    std::vector<QString> reported;
    testsupport::onUncaughtErrors([&](std::exception_ptr, const QString& tag) { reported.push_back(tag); });
    TemplateProvider provider;
    provider.setList({ templateOf(R"({"id":31,"title":"Old"})") });
    server.script("PUT", "/rest/zub_templates", Scripted::http(500));
    // This await succeeds although the PUT is answered with 500: the error takes the separate path
    // of the uncaught-error handler, tagged with the operation's name.
    await(provider.update(templateOf(R"({"id":31,"title":"New"})"), Json { { "title", "New" } }));
    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));
    // The handler holds a reference to the local `reported`, so it is taken out before that list
    // goes away.
    testsupport::onUncaughtErrors({});
    EXPECT_EQ(reported.front(), QStringLiteral("TemplateProvider.update"));
    EXPECT_EQ(storedTemplates().first().title, QStringLiteral("New"));
}

TEST_F(TemplateStoreTest, TheLatestNoteCacheStartsFromThePreparedStore)
{
    // The buffer is static, so content left by an earlier test would otherwise show up in the
    // first provider below.
    LatestNoteProvider::resetForTests();
    await(LatestNoteProvider::prepare());
    EXPECT_TRUE(LatestNoteProvider().map().isEmpty());

    LatestNoteModel first = LatestNoteModel::fromJson(Json::parse(R"({"id":5,"list":[{"id":1,"nid":5}]})"));
    LatestNoteModel second = LatestNoteModel::fromJson(Json::parse(R"({"id":6,"list":[]})"));
    await(LatestNoteProvider::store().setList({ first, second }));
    // Prepared a second time because the earlier buffer was read before these records existed.
    await(LatestNoteProvider::prepare());
    LatestNoteProvider provider;
    ASSERT_EQ(provider.map().size(), 2);
    // The map is keyed by the record's id as text: id 5 becomes "5", and its value is the record's
    // list of notes.
    EXPECT_EQ(provider.map().value(QStringLiteral("5")).first().id, 1);
    EXPECT_TRUE(LatestNoteProvider().map().isEmpty()); // the buffer is taken once

    QSignalSpy changed(&provider, &LatestNoteProvider::changed);
    await(provider.deleteByNotebooks({}));
    EXPECT_EQ(changed.count(), 0);
    // Notebook 5 has an entry and 7 has none: the unknown one is ignored, and the call emits one
    // signal, not one per notebook.
    await(provider.deleteByNotebooks({ notebook(5), notebook(7) }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(provider.map().keys(), QStringList { QStringLiteral("6") });
    // The deletion has to reach the store too, or the next prepare() would bring notebook 5 back.
    const std::vector<LatestNoteModel> left = await(LatestNoteProvider::store().getAll());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().id, 6);

    // A store that cannot be read fails the step (start-up logs it) and leaves nothing buffered.
    WBoxStore::instance().openBox(QStringLiteral("latest_note"))->put(QStringLiteral("7"), QStringLiteral("not json"));
    // Record 6 is still stored and readable, but one bad record fails the whole step, so the map
    // below is empty rather than partly filled.
    EXPECT_TRUE(testsupport::awaitFailure(LatestNoteProvider::prepare()));
    EXPECT_TRUE(LatestNoteProvider().map().isEmpty());
}

TEST_F(TemplateStoreTest, InstallRegistersTheHoldersAndTheLatestNoteStep)
{
    // Both registries are copied by value because the test empties the real ones; the copies are
    // assigned back at the end.
    const StartSteps savedSteps = StartSteps::instance();
    const RootHolders savedHolders = RootHolders::instance();
    StartSteps::resetForTests();
    RootHolders::instance().clear();
    notes::install();
    notes::install();
    // A source step registered later still runs first: the cache follows it.
    StartSteps::instance().add(
        { PrepareStep::sourceList, StartPhase::readStores, {}, []() -> QCoro::Task<void> { co_return; } });
    QList<PrepareStep> steps;
    for (const StartSteps::Step& step : StartSteps::instance().ordered())
        steps.append(step.id);
    // The order follows the steps' declared places, not the order of registration, and each id
    // appears once despite the double install.
    EXPECT_EQ(steps, (QList<PrepareStep> { PrepareStep::sourceList, PrepareStep::latestNotes, PrepareStep::database }));
    // Installing again replaces.
    EXPECT_EQ(RootHolders::instance().lazyTypes(),
        (QList<const QMetaObject*> { &LatestNoteProvider::staticMetaObject, &NoteProvider::staticMetaObject,
            &TemplateProvider::staticMetaObject }));
    EXPECT_TRUE(RootHolders::instance().startTypes().isEmpty());

    // The lazy holders are built on their first lookup, beneath the navigator.
    RootHolders::instance().mount(&navigator);
    EXPECT_EQ(WKeys::find<LatestNoteProvider>(), &LatestNoteProvider::instance());
    NoteProvider* notes = NoteProvider::find();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->parent(), &navigator);
    EXPECT_NE(TemplateProvider::find(), nullptr);
    // typeid on a reference to a polymorphic type gives the dynamic type, so this tells which
    // implementation was registered.
    EXPECT_EQ(typeid(Services::get<NoteServices>()), typeid(NoteServicesImpl));

    // The two holders built by the lookups are deleted while find() can still reach them; the
    // registry is cleared after that.
    delete notes;
    delete TemplateProvider::find();
    WKeys::instance().clearLazy();
    StartSteps::instance() = savedSteps;
    RootHolders::instance() = savedHolders;
}

} // namespace
