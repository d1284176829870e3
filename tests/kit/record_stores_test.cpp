/*
 * Exercises the SQLite-backed record boxes, the key-value store, saved box heads and the JSON form
 * of the cache model. The store objects are light handles on one process-wide WBoxStore, so two of
 * them with the same box name share their content. After restart() a test expects its data to come
 * back from the file, as in a new process. Store calls that return tasks are run to their end by
 * testsupport::await, which also brings out their exceptions. The crash test at the end runs this
 * same binary as a child and kills it inside a list write.
 */
#include "kit/store/w_box_head.h"
#include "kit/store/w_cache_model.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_key_value_store.h"
#include "kit/store/w_storage_error.h"

#include "kit_test_util.h"
#include "store_test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using kittest::awaitFailure;
using Json = nlohmann::ordered_json;

namespace {

// The id is the box key; the title tells apart two records that share an id, as in the duplicates
// test. Equality covers both, so whole vectors can be compared in one expectation.
struct Rec {
    QString id;
    QString title;
    bool operator==(const Rec&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rec. A
// failed comparison then prints "a/second" instead of raw bytes.
void PrintTo(const Rec& r, std::ostream* os)
{
    *os << r.id.toStdString() << "/" << r.title.toStdString();
}

// Builds a new store object on each call from an encoder, a decoder and a key function. Content
// belongs to the box name, not to the object, which is why tests can call this again for the same
// box after a restart.
WDiskStore<Rec> recStore(const QString& box)
{
    return WDiskStore<Rec>(
        box,
        [](const Rec& r) {
            return Json { { "id", r.id.toStdString() }, { "title", r.title.toStdString() } };
        },
        [](const Json& j) {
            // at() throws when the member is missing or the value is not an object, so a stored
            // [1] cannot turn into an empty record.
            return Rec { QString::fromStdString(j.at("id").get<std::string>()),
                QString::fromStdString(j.at("title").get<std::string>()) };
        },
        [](const Rec& r) { return r.id; });
}

Rec rec(const char* id, const char* title = "")
{
    return Rec { QString::fromUtf8(id), QString::fromUtf8(title) };
}

// Keeps the order of the records, so comparing the result with a list checks the order as well as
// the content.
QStringList idsOf(const std::vector<Rec>& records)
{
    QStringList ids;
    for (const Rec& r : records)
        ids.append(r.id);
    return ids;
}

} // namespace

class RecordStores : public kittest::StoreFixture { };

// setList numbers its records 0, 1, 2, while setItem stores no position and the record sorts as if
// it had position 0. So d ties with a, and b and c stay behind them.
TEST_F(RecordStores, SetListThenSetItemPutsTheNewItemAmongPositionZero)
{
    auto store = recStore(QStringLiteral("notebook"));
    testsupport::await(store.setList({ rec("a"), rec("b"), rec("c") }));
    testsupport::await(store.setItem(rec("d")));
    const QStringList ids = idsOf(testsupport::await(store.getAll()));
    ASSERT_EQ(ids.size(), 4);
    // Compared as a set because this test leaves the order within the tie open; the paged-read
    // test below pins it down.
    EXPECT_EQ(
        QSet<QString>(ids.begin(), ids.begin() + 2), (QSet<QString> { QStringLiteral("a"), QStringLiteral("d") }));
    EXPECT_EQ(ids.mid(2), (QStringList { QStringLiteral("b"), QStringLiteral("c") }));
}

TEST_F(RecordStores, SetListReplacesTheWholeBoxAndLaterDuplicatesWin)
{
    auto store = recStore(QStringLiteral("source"));
    testsupport::await(store.setList({ rec("x"), rec("y") }));
    testsupport::await(store.setList({ rec("a", "first"), rec("b"), rec("a", "second") }));
    // The surviving a stands where its last occurrence stood, after b, and has the later title.
    // The records x and y of the earlier list are gone, since setList replaces the box instead of
    // merging into it.
    EXPECT_EQ(testsupport::await(store.getAll()), (std::vector<Rec> { rec("b"), rec("a", "second") }));
    testsupport::await(store.setList({}));
    EXPECT_TRUE(testsupport::await(store.getAll()).empty());
    EXPECT_EQ(testsupport::await(store.length()), 0);
}

TEST_F(RecordStores, StoredEntriesCarryTheirPosition)
{
    auto store = recStore(QStringLiteral("template"));
    testsupport::await(store.setList({ rec("a"), rec("b") }));
    testsupport::await(store.setItem(rec("c")));
    // init() hands out the open box, which gives the raw stored text. Reading through getAll would
    // hide the position, because the decoder drops "_i".
    auto box = testsupport::await(store.init());
    // b was second in the list, hence 1. The record written alone has no "_i" at all, which is
    // what makes it sort with position 0.
    EXPECT_EQ(Json::parse(box->get(QStringLiteral("b"))->toStdString()).at("_i"), 1);
    EXPECT_FALSE(Json::parse(box->get(QStringLiteral("c"))->toStdString()).contains("_i"));
}

TEST_F(RecordStores, DeleteCloseAndRemoveReopenOnDemand)
{
    auto store = recStore(QStringLiteral("latest_note"));
    auto other = recStore(QStringLiteral("latest_note"));
    testsupport::await(store.setList({ rec("a"), rec("b") }));
    // Reading through the second object before the deletion makes sure it has already used the box
    // when the box disappears under it.
    EXPECT_EQ(testsupport::await(other.length()), 2);

    testsupport::await(store.deleteBox());
    EXPECT_TRUE(testsupport::await(store.getAll()).empty());
    // Another store object on the same name sees the new, empty box.
    EXPECT_EQ(testsupport::await(other.length()), 0);

    testsupport::await(store.setItem(rec("c")));
    testsupport::await(store.close());
    // The box was closed one line earlier; the write has to open it again by itself, with c still
    // inside.
    testsupport::await(store.setItem(rec("d")));
    // Removing a key that is not stored must pass quietly: an exception would come out of await
    // and fail the test.
    testsupport::await(store.remove(rec("missing")));
    testsupport::await(store.remove(rec("c")));
    EXPECT_EQ(idsOf(testsupport::await(store.getAll())), QStringList { QStringLiteral("d") });

    testsupport::await(store.clear());
    EXPECT_EQ(testsupport::await(store.length()), 0);
}

// One undecodable entry fails the whole read, although the record a beside it is good. getByKeys,
// tested further down, instead gives an empty place for such an entry.
TEST_F(RecordStores, GetAllFailsAsAWholeOnABadValue)
{
    auto store = recStore(QStringLiteral("note_1"));
    testsupport::await(store.setList({ rec("a") }));
    auto box = testsupport::await(store.init());
    // The two values fail at different stages: the first is valid JSON of the wrong shape, the
    // second does not parse. Both must reach the caller as WStorageError, not as an exception of
    // the JSON library.
    for (const QString& bad : { QStringLiteral("[1]"), QStringLiteral("not json") }) {
        box->put(QStringLiteral("bad"), bad);
        const auto error = awaitFailure(store.getAll());
        // Has to be an ASSERT: rethrowing a null exception_ptr is undefined, so the test must stop
        // here when the read did not fail.
        ASSERT_NE(error, nullptr);
        EXPECT_THROW(std::rethrow_exception(error), WStorageError);
    }
}

TEST_F(RecordStores, ContentSurvivesARestartAndBoxNamesNeverBecomeFiles)
{
    // The name contains path separators, so it would show up as a folder or a file elsewhere if it
    // were used as a path.
    const QString hostile = QStringLiteral("chat_../../evil");
    testsupport::await(recStore(hostile).setList({ rec("a"), rec("b") }));
    restart();
    EXPECT_EQ(idsOf(testsupport::await(recStore(hostile).getAll())),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // A prefix test instead of equality, because SQLite may keep journal files such as
    // boxes.sqlite-wal beside the database.
    for (const QString& file : files)
        EXPECT_TRUE(file.startsWith(QStringLiteral("boxes.sqlite"))) << file.toStdString();
    EXPECT_FALSE(QDir(m_dir.path() + QStringLiteral("/..")).exists(QStringLiteral("evil")));
}

TEST_F(RecordStores, BoxNamesAreRecordedOnceAndNeverTheKeyValueStore)
{
    auto store = recStore(QStringLiteral("recorded_once"));
    // Three rounds of opening and closing, then one more opening through a second object, must
    // still leave a single record of the name.
    for (int i = 0; i < 3; ++i) {
        testsupport::await(store.init());
        testsupport::await(store.close());
    }
    testsupport::await(recStore(QStringLiteral("recorded_once")).init());
    testsupport::await(WKeyValueStore().setItem(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(WDiskStoreBase::boxes().count(QStringLiteral("recorded_once")), 1);
    // The key-value store was written just before, yet its box must not be listed among the record
    // boxes.
    EXPECT_FALSE(WDiskStoreBase::boxes().contains(QStringLiteral("key_value_store")));
}

TEST_F(RecordStores, KeyValueStoreIndexReadAnswersFromMemoryOnly)
{
    {
        WKeyValueStore store;
        auto write = store.setItem(QStringLiteral("ytb_1"), QStringLiteral("{\"t\":1}"));
        // Read while the write has not been awaited: operator[] must already see the new value in
        // memory.
        EXPECT_EQ(store[QStringLiteral("ytb_1")], QStringLiteral("{\"t\":1}"));
        testsupport::await(std::move(write));
    }
    restart();
    WKeyValueStore store; // the same box in a new process
    // Here nullopt means "not read yet", not "absent". operator[] is synchronous and does not go
    // to the file; the getItem below loads the value, and the same operator[] then finds it.
    EXPECT_EQ(store[QStringLiteral("ytb_1")], std::nullopt);
    EXPECT_EQ(testsupport::await(store.getItem(QStringLiteral("ytb_1"))), QStringLiteral("{\"t\":1}"));
    EXPECT_EQ(store[QStringLiteral("ytb_1")], QStringLiteral("{\"t\":1}"));
    EXPECT_EQ(testsupport::await(store.getItem(QStringLiteral("absent"))), std::nullopt);
    EXPECT_EQ(&WKeyValueStore::instance(), &WKeyValueStore::instance());
}

TEST_F(RecordStores, DeleteAllFromDiskEmptiesEveryBoxAndClosesThem)
{
    auto a = recStore(QStringLiteral("a_box"));
    auto b = recStore(QStringLiteral("b_box"));
    testsupport::await(a.setList({ rec("1") }));
    testsupport::await(b.setList({ rec("2") }));
    // Taken before the deletion in order to look at an old handle afterwards. It stays closed and
    // throws when used, whereas the store objects a and b open their boxes anew and find them
    // empty.
    auto box = testsupport::await(a.init());
    testsupport::await(WBoxStore::instance().deleteAllFromDisk());
    EXPECT_FALSE(box->isOpen());
    EXPECT_THROW(box->length(), WStorageError);
    EXPECT_EQ(testsupport::await(a.length()), 0);
    EXPECT_EQ(testsupport::await(b.length()), 0);
}

TEST_F(RecordStores, EveryWriteRaisesTheVersionAndAReadingInPagesIsGetAll)
{
    auto store = recStore(QStringLiteral("paged"));
    auto box = testsupport::await(store.init());
    // The version counts write calls, not records: the list of five adds 1 and the single record
    // adds 1, which makes 2. Code that keeps a copy of the box can compare versions to learn
    // whether it is outdated.
    EXPECT_EQ(box->version(), 0);
    testsupport::await(store.setList({ rec("a"), rec("b"), rec("c"), rec("d"), rec("e") }));
    testsupport::await(store.setItem(rec("f")));
    EXPECT_EQ(box->version(), 2);

    auto reading = store.beginReading();
    while (!reading.done())
        reading.step(2);
    // current() is true as long as the box has not been written since beginReading. Only then do
    // the collected pages equal one getAll, so it is checked before the result is taken.
    EXPECT_TRUE(reading.current());
    EXPECT_EQ(reading.take(), testsupport::await(store.getAll()));

    auto stale = store.beginReading();
    stale.step(2);
    // A write between two pages: the reading has its first two records from before the removal,
    // and current() must now report that they no longer match the box.
    testsupport::await(store.remove(rec("a")));
    EXPECT_FALSE(stale.current());
    EXPECT_EQ(box->version(), 3);
    testsupport::await(store.clear());
    EXPECT_EQ(box->version(), 4);
    // Another box keeps its own count.
    EXPECT_EQ(testsupport::await(recStore(QStringLiteral("other")).init())->version(), 0);
}

// Pages follow the keys' order, which the store's index holds; what they read comes back in the
// list's order, and entries of one position (those written one by one) in the order written.
TEST_F(RecordStores, APagedReadKeepsTheListOrderAndTheOrderOfWriting)
{
    auto store = recStore(QStringLiteral("ordered"));
    testsupport::await(store.setList({ rec("k"), rec("c"), rec("x"), rec("a") }));
    testsupport::await(store.setItem(rec("z")));
    testsupport::await(store.setItem(rec("b")));
    // The list gives k, c, x, a the positions 0 to 3; z and b have none and join k at 0 in the
    // order they were written. By key the entries run a, b, c, k, x, z, so with pages of 2 the
    // first page holds a and b, and the list order has to be restored from the positions.
    const QStringList expected { QStringLiteral("k"), QStringLiteral("z"), QStringLiteral("b"), QStringLiteral("c"),
        QStringLiteral("x"), QStringLiteral("a") };
    EXPECT_EQ(idsOf(testsupport::await(store.getAll())), expected);
    // Six records in pages of one, in pages that divide evenly, with a short last page, and in a
    // single page larger than the box.
    for (const int page : { 1, 2, 5, 100 }) {
        auto reading = store.beginReading();
        while (!reading.done())
            reading.step(page);
        EXPECT_EQ(idsOf(reading.take()), expected) << "pages of " << page;
    }
}

TEST_F(RecordStores, RecordsByKeyComeInTheOrderAskedAndMissingOnesAsNone)
{
    auto store = recStore(QStringLiteral("keyed"));
    testsupport::await(store.setList({ rec("a", "A"), rec("b", "B") }));
    // Written straight into the box, past the encoder, to get an entry that the decoder refuses.
    testsupport::await(store.init())->put(QStringLiteral("bad"), QStringLiteral("[1]"));
    const std::vector<std::optional<Rec>> records = store.getByKeys(
        { QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("a"), QStringLiteral("bad") });
    // The result has one place per key asked for, so callers can match the two lists by index.
    // Missing and undecodable entries look the same here.
    EXPECT_EQ(records, (std::vector<std::optional<Rec>> { rec("b", "B"), std::nullopt, rec("a", "A"), std::nullopt }));
}

TEST_F(RecordStores, ASavedHeadHoldsUntilOneOfItsBoxesIsWritten)
{
    auto notebooks = recStore(QStringLiteral("nb"));
    auto sources = recStore(QStringLiteral("src"));
    testsupport::await(notebooks.setList({ rec("a"), rec("b"), rec("c") }));
    testsupport::await(sources.setList({ rec("s") }));
    // The keys are a chosen beginning, in an order of their own: c before a, although the box
    // lists a first. No totals are passed in; the loaded head reports them.
    WBoxHead::save(QStringLiteral("home"),
        { { QStringLiteral("nb"), { QStringLiteral("c"), QStringLiteral("a") } },
            { QStringLiteral("src"), { QStringLiteral("s") } } });

    restart();
    std::optional<WBoxHead> head = WBoxHead::load(QStringLiteral("home"));
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->part(QStringLiteral("nb"))->keys, (QStringList { QStringLiteral("c"), QStringLiteral("a") }));
    // Two of three keys were saved, so this part is not whole, while src has its one record saved
    // and is.
    EXPECT_EQ(head->part(QStringLiteral("nb"))->total, 3);
    EXPECT_FALSE(head->part(QStringLiteral("nb"))->whole());
    EXPECT_TRUE(head->part(QStringLiteral("src"))->whole());
    EXPECT_FALSE(head->part(QStringLiteral("other")).has_value());
    EXPECT_FALSE(WBoxHead::load(QStringLiteral("another")).has_value());

    // A box it does not name changes nothing; one it names makes it stale.
    testsupport::await(recStore(QStringLiteral("unrelated")).setItem(rec("x")));
    EXPECT_TRUE(WBoxHead::load(QStringLiteral("home")).has_value());
    testsupport::await(sources.setItem(rec("t")));
    // A write to src alone makes the complete head unusable, although the part for nb would still
    // be right.
    EXPECT_FALSE(WBoxHead::load(QStringLiteral("home")).has_value());
}

// Start-up opens the file on another thread: what it opened is the store's connection, and a file
// that cannot be opened fails the start as before and is tried again by the next one.
TEST_F(RecordStores, AStoreOpenedAheadServesItsBoxesAndReportsAFailedOpen)
{
    WBoxStore::instance().openAhead();
    // Opening ahead does not count as started. The first real use, openBox on the next line, takes
    // over the connection and completes the start.
    EXPECT_FALSE(WBoxStore::instance().isStarted());
    WBoxStore::instance().openBox(QStringLiteral("ahead"))->put(QStringLiteral("k"), QStringLiteral("kept"));
    EXPECT_TRUE(WBoxStore::instance().isStarted());

    restart();
    WBoxStore::instance().openAhead();
    // Closed before anyone used it: the next start opens the file again.
    WBoxStore::instance().shutdown();
    testsupport::await(WBoxStore::instance().init());
    EXPECT_EQ(WBoxStore::instance().openBox(QStringLiteral("ahead"))->get(QStringLiteral("k")), QStringLiteral("kept"));

    // A regular file stands where a folder is needed, so the open fails whatever permissions the
    // test runs with.
    QFile blocker(path(QStringLiteral("not_a_folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WBoxStore::resetInstanceForTests(path(QStringLiteral("not_a_folder/boxes.sqlite")));
    WBoxStore::instance().openAhead();
    EXPECT_THROW(testsupport::await(WBoxStore::instance().init()), WStorageError);
    EXPECT_FALSE(WBoxStore::instance().isStarted());
    // The failure of init() must not be remembered as a finished start: start() tries again and
    // reports the same error.
    EXPECT_THROW(WBoxStore::instance().start(), WStorageError);
}

TEST(WCacheModel, JsonFormAndStrictDecoding)
{
    const WCacheModel empty;
    // The text is compared, which fixes the order of the fields too, and unset fields are written
    // as null instead of being left out.
    EXPECT_EQ(empty.toJson().dump(), R"({"id":null,"key":null,"value":null,"expire_at":null})");
    const Json full = Json::parse(R"({"id":3,"key":"k","value":"[1]","expire_at":-1})");
    const WCacheModel model = WCacheModel::fromJson(full);
    EXPECT_EQ(model.expireAt, -1);
    EXPECT_EQ(model.toJson(), full);
    // A missing field decodes like a null one, so old or shortened entries are accepted.
    EXPECT_EQ(WCacheModel::fromJson(Json::parse(R"({"id":null})")), empty);
    // Nothing is converted: a number in quotes, a fraction for the id or a boolean for the value
    // is refused with invalid_argument.
    for (const char* bad :
        { R"({"id":"3"})", R"({"id":3.5})", R"({"key":1})", R"({"value":true})", R"({"expire_at":"x"})" })
        EXPECT_THROW(WCacheModel::fromJson(Json::parse(bad)), std::invalid_argument) << bad;
}

// --- crash safety -----------------------------------------------------------------------------
// The child is this test binary running the disabled helper below. In "crash" mode it stops in
// the middle of its list write (after the old entries were deleted and some new ones inserted,
// inside the transaction) and waits to be killed.

namespace {

// Parent and child agree on these names; the parent passes the database path and the mode through
// the environment.
const char* kChildDb = "OSTREL_BOX_CHILD_DB";
const char* kChildMode = "OSTREL_BOX_CHILD_MODE";

// The two lists share no id, so a single leftover or early record would show in the comparison.
// The new list has six records, enough for the child to stop at the third insert with more still
// to come.
std::vector<Rec> oldList()
{
    return { rec("o1"), rec("o2"), rec("o3"), rec("o4"), rec("o5") };
}
std::vector<Rec> newList()
{
    return { rec("n1"), rec("n2"), rec("n3"), rec("n4"), rec("n5"), rec("n6") };
}

// SQLite calls this hook on the writing thread for each changed row. Blocking here therefore
// freezes the write with its transaction open.
void stopMidWrite(void*, int op, const char*, const char*, sqlite3_int64)
{
    static int inserts = 0;
    if (op == SQLITE_INSERT && ++inserts == 3) {
        std::fputs("\nMID_WRITE\n", stdout);
        // stdout is a pipe in the child and therefore buffered; without the flush the parent would
        // wait for the marker in vain.
        std::fflush(stdout);
        // pause() returns after a handled signal, so the loop keeps the child from going on with
        // the write.
        for (;;)
            ::pause();
    }
}

// Runs the helper test in a second process and returns what it printed. With killMidWrite it waits
// for the marker and then kills the child; otherwise the child may finish by itself.
QString runChild(const QString& db, const QString& mode, bool killMidWrite)
{
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDb), db);
    env.insert(QString::fromLatin1(kChildMode), mode);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=RecordStoreCrash.DISABLED_ChildWriter") });
    EXPECT_TRUE(child.waitForStarted());
    QByteArray output;
    if (killMidWrite) {
        // Output arrives in pieces, so it is collected until the marker is complete. The loop also
        // ends when nothing more comes for 30 seconds, and the expectation below then shows what
        // was printed.
        while (!output.contains("MID_WRITE") && child.waitForReadyRead(30000))
            output += child.readAll();
        EXPECT_TRUE(output.contains("MID_WRITE")) << output.toStdString();
        // On Unix this is SIGKILL: the child runs no destructors and no rollback, so the file is
        // left as a crash would leave it.
        child.kill();
    }
    child.waitForFinished(60000);
    output += child.readAll();
    return QString::fromUtf8(output);
}

} // namespace

// The prefix keeps it out of normal runs; runChild asks for it by name together with the flag for
// disabled tests.
TEST(RecordStoreCrash, DISABLED_ChildWriter)
{
    const QString db = qEnvironmentVariable(kChildDb);
    ASSERT_FALSE(db.isEmpty());
    WBoxStore::resetInstanceForTests(db);
    // The store must be started before handle() is used, as the hook is set on its live
    // connection.
    WBoxStore::instance().start();
    if (qEnvironmentVariable(kChildMode) == QStringLiteral("crash"))
        sqlite3_update_hook(WBoxStore::instance().handle(), stopMidWrite, nullptr);
    testsupport::await(recStore(QStringLiteral("notebook")).setList(newList()));
    // Printed after the await has returned, so the marker proves that the list write is complete.
    std::puts("\nWRITE_DONE");
    std::fflush(stdout);
}

TEST_F(RecordStores, AKilledListWriteLeavesTheOldListOrTheNewOneNeverAMix)
{
    auto store = recStore(QStringLiteral("notebook"));
    testsupport::await(store.setList(oldList()));
    // Closes this process's connection so that the child works on the file without a second user.
    WBoxStore::instance().shutdown();

    runChild(boxesPath(), QStringLiteral("crash"), true);
    restart();
    // The killed write was not committed, so SQLite discards it and the five old records come back
    // whole.
    EXPECT_EQ(idsOf(testsupport::await(recStore(QStringLiteral("notebook")).getAll())), idsOf(oldList()));
    WBoxStore::instance().shutdown();

    // The second run also shows that the file can still be written after the crash.
    const QString output = runChild(boxesPath(), QStringLiteral("finish"), false);
    EXPECT_TRUE(output.contains(QStringLiteral("WRITE_DONE"))) << output.toStdString();
    restart();
    EXPECT_EQ(idsOf(testsupport::await(recStore(QStringLiteral("notebook")).getAll())), idsOf(newList()));
}
