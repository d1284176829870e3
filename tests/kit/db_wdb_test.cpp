/*
 * Runs the database layer against real SQLite files in a temporary folder. Tests open the file
 * through WDb with two table descriptions, one with time columns and one without, then check the
 * results through WDb or through a second connection that sees what was written to disk. Time
 * comes from a value in the fixture, so stamps can be compared exactly. Much of the code is about
 * what must not happen: half-made tables, half-stored batches, and SQL text entering through keys
 * or values.
 */
#include "kit/db/w_ack.h"
#include "kit/db/w_db.h"
#include "kit/db/w_db_exception.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace std::chrono;

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::await;

// Each field is optional so that a NULL or a value left to the database can be told from an empty
// text or 0.
struct DbItem {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<qint64> n;
    std::optional<QString> createdTime;
    std::optional<QString> updatedTime;
};

// Turns an empty optional into a JSON null. The `if constexpr` is needed because toStdString()
// wouldn't compile for an integer.
template <typename V> WDbValue valueOf(const std::optional<V>& value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<V, QString>)
        return value->toStdString();
    else
        return *value;
}

std::optional<QString> textAt(const WDbRow& row, const char* key)
{
    // A missing column, a NULL and a value of another type all read as nullopt, so a mismatch
    // doesn't throw.
    return row.contains(key) && row[key].is_string() ? std::optional(QString::fromStdString(row[key])) : std::nullopt;
}

std::optional<qint64> intAt(const WDbRow& row, const char* key)
{
    return row.contains(key) && row[key].is_number_integer() ? std::optional(row[key].get<qint64>()) : std::nullopt;
}

const WDbTable<DbItem>& itemTable()
{
    // Made on the first call and shared afterwards. The create text holds two statements, a table
    // and its index, and the column names are taken from the first. The two functions convert a
    // row to an item and back, so their keys have to match those columns.
    static const WDbTable<DbItem> table(
        QStringLiteral("w_item"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS w_item (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, n INTEGER, "
                       "created_time DATETIME DEFAULT CURRENT_TIMESTAMP, updated_time DATETIME DEFAULT "
                       "CURRENT_TIMESTAMP);\n CREATE INDEX idx_i_name ON w_item (name);"),
        [](const WDbRow& row) {
            return DbItem { intAt(row, "id"), textAt(row, "name"), intAt(row, "n"), textAt(row, "created_time"),
                textAt(row, "updated_time") };
        },
        [](const DbItem& item) {
            WDbRow row = WDbRow::object();
            row["id"] = valueOf(item.id);
            row["name"] = valueOf(item.name);
            row["n"] = valueOf(item.n);
            row["created_time"] = valueOf(item.createdTime);
            row["updated_time"] = valueOf(item.updatedTime);
            return row;
        });
    return table;
}

// A table whose rows are their own records, without time columns.
const WDbTable<WDbRow>& plainTable()
{
    static const WDbTable<WDbRow> table(
        QStringLiteral("w_plain"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS w_plain (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT, value TEXT)"),
        [](const WDbRow& row) { return row; }, [](const WDbRow& row) { return row; });
    return table;
}

DbItem named(const QString& name, std::optional<qint64> n = std::nullopt)
{
    // The id is left for the database to assign, and the times are left for insert() to stamp.
    return DbItem { std::nullopt, name, n, {}, {} };
}

// 2025-03-04 09:15:02.123 local time, plus `micros`.
system_clock::time_point localInstant(int micros = 0)
{
    // QTime holds only milliseconds, so the microseconds are added afterwards. `micros` may be
    // negative to reach an earlier instant.
    const QDateTime local(QDate(2025, 3, 4), QTime(9, 15, 2, 123), Qt::LocalTime);
    return system_clock::time_point(milliseconds(local.toMSecsSinceEpoch()) + microseconds(micros));
}

class WDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The function reads `m_now` at every call, so a test moves time simply by assigning to
        // it.
        m_db.setClock([this] { return m_now; });
    }

    QString file(const QString& name = QStringLiteral("t.db")) const { return m_dir.filePath(name); }

    void open() { await(m_db.init(file(), { itemTable(), plainTable() })); }

    // A second connection that looks at the file as it is on disk.
    std::unique_ptr<WSqlite> peek() const { return WSqlite::open(file()); }

    // Reads the schema through a fresh connection, sorted by name. SQLite's own tables are left
    // out, such as `sqlite_sequence`, which AUTOINCREMENT creates.
    QStringList names(const QString& type) const
    {
        QStringList result;
        for (const WDbRow& row : peek()->query(
                 QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                 { type.toStdString() }))
            result.append(QString::fromStdString(row["name"]));
        return result;
    }

    // Declared before the database, so it is destroyed after it: the connection is closed before
    // the folder is deleted.
    QTemporaryDir m_dir;
    WDb m_db;
    system_clock::time_point m_now = localInstant();
};

TEST(WDbTableSpec, ColumnsComeFromTheCreateStatement)
{
    EXPECT_EQ(itemTable().columns(), (QStringList { "id", "name", "n", "created_time", "updated_time" }));
    EXPECT_EQ(itemTable().statements().size(), 2);
    // The brackets inside DEFAULT must not end the column list early, PRIMARY KEY (a, b) must not
    // be taken for a column, and keywords in lower case have to work too.
    const WDbTableSpec withConstraint(QStringLiteral("t"),
        QStringLiteral("create table t (a INTEGER, b TEXT DEFAULT (lower('X')), "
                       "PRIMARY KEY (a, b));"));
    EXPECT_EQ(withConstraint.columns(), (QStringList { "a", "b" }));

    // The name and columns are used in SQL text, where they can't be bound like values, so
    // anything but plain identifiers is refused on construction.
    for (const auto& [name, sql] : std::vector<std::pair<QString, QString>> {
             { "t", "CREATE INDEX i ON t (a)" }, // no table statement
             { "t; DROP TABLE x", "CREATE TABLE t (a INT)" }, // name is not an identifier
             { "t", "CREATE TABLE t (\"a b\" INT)" }, // neither is a column
         }) {
        EXPECT_THROW(WDbTableSpec(name, sql), WException) << sql.toStdString();
    }
}

TEST_F(WDbTest, NewFileGetsEveryTableAndTheVersionWithoutUpgrade)
{
    bool upgraded = false;
    // A file that didn't exist has SQLite's user version 0. It gets the create statements and the
    // current version directly, so the upgrade callback has nothing to do.
    await(m_db.init(
        file(), { itemTable(), plainTable() }, [&](WSqlite&, std::function<bool(int)>, int, int) -> QCoro::Task<void> {
            upgraded = true;
            co_return;
        }));
    EXPECT_TRUE(m_db.isOpen());
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(m_db.version(), 11);
    EXPECT_EQ(names("table"), (QStringList { "w_item", "w_plain" }));
    EXPECT_EQ(names("index"), (QStringList { "idx_i_name" }));
    EXPECT_EQ(peek()->userVersion(), 11);
}

TEST_F(WDbTest, CreationIsAllOrNothing)
{
    // The second statement fails because w_nowhere doesn't exist. By then w_item and w_broken have
    // been created, and both have to vanish again.
    const WDbTableSpec broken(QStringLiteral("w_broken"),
        QStringLiteral("CREATE TABLE w_broken (id INTEGER); CREATE INDEX i ON w_nowhere (id)"));
    EXPECT_THROW(await(m_db.init(file(), { itemTable(), broken })), WDbException);
    EXPECT_FALSE(m_db.isOpen());
    EXPECT_TRUE(names("table").isEmpty());
    // The version is still 0, so the next init() treats the file as new and not as finished.
    EXPECT_EQ(peek()->userVersion(), 0);
}

TEST_F(WDbTest, AnOlderFileGoesThroughTheUpgradeCallback)
{
    // The temporary connection closes at the end of this line, before init() opens the same file.
    WSqlite::open(file())->setUserVersion(7);
    std::vector<int> seen;
    QList<bool> tests;
    await(m_db.init(file(), { itemTable() },
        [&](WSqlite& database, std::function<bool(int)> shouldUpgrade, int oldVersion,
            int newVersion) -> QCoro::Task<void> {
            seen = { oldVersion, newVersion };
            // The callback's helper is true for versions above the old one and up to the new one:
            // with 7 and 11 that is 8 to 11. Each upgrade step can ask for its own version, and
            // steps the file already has are skipped.
            for (int v = 1; v <= 12; ++v)
                tests.append(shouldUpgrade(v));
            database.execute(QStringLiteral("CREATE TABLE w_added (id INTEGER)"));
            co_return;
        }));
    EXPECT_EQ(seen, (std::vector<int> { 7, 11 }));
    EXPECT_EQ(tests, (QList<bool> { false, false, false, false, false, false, false, true, true, true, true, false }));
    EXPECT_EQ(names("table"), QStringList { "w_added" }); // an upgrade does not run the create statements
    EXPECT_EQ(peek()->userVersion(), 11);
}

TEST_F(WDbTest, AFailedUpgradeLeavesTheFileAsItWas)
{
    WSqlite::open(file())->setUserVersion(7);
    auto failing = [](WSqlite& database, std::function<bool(int)>, int, int) -> QCoro::Task<void> {
        database.execute(QStringLiteral("CREATE TABLE w_half (id INTEGER)"));
        throw WException(QStringLiteral("error"), QStringLiteral("step failed"));
        // Not reached, but it makes the lambda a coroutine, so the exception travels through the
        // task to whoever awaits it.
        co_return;
    };
    EXPECT_THROW(await(m_db.init(file(), { itemTable() }, failing)), WException);
    EXPECT_FALSE(m_db.isOpen());
    // The table made before the throw is gone and the version is still 7, so the same upgrade can
    // be tried again on the next start.
    EXPECT_EQ(peek()->userVersion(), 7);
    EXPECT_TRUE(names("table").isEmpty());

    // Nothing is open afterwards: every operation fails instead of opening on demand.
    EXPECT_THROW(await(m_db.getAll(itemTable())), WException);
}

TEST_F(WDbTest, ANewerFileIsOpenedAsItIs)
{
    // Version 12 is above the current 11. Such a file is opened without an upgrade, and its
    // version isn't lowered.
    WSqlite::open(file())->setUserVersion(12);
    bool upgraded = false;
    await(m_db.init(file(), { itemTable() }, [&](WSqlite&, std::function<bool(int)>, int, int) -> QCoro::Task<void> {
        upgraded = true;
        co_return;
    }));
    EXPECT_TRUE(m_db.isOpen());
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(peek()->userVersion(), 12);
}

TEST_F(WDbTest, ABareFileNameLiesInTheDataFolder)
{
    // The process id keeps test runs going on at the same time from sharing one file in the real
    // data folder.
    const QString name = QStringLiteral(".w_test_%1.db").arg(QCoreApplication::applicationPid());
    WDb db;
    await(db.init(name, { plainTable() }));
    const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(name);
    EXPECT_EQ(db.filePath(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    // path() gives back the name as it was passed, while filePath() gives the resolved location.
    EXPECT_EQ(db.path(), name);
}

TEST_F(WDbTest, OperationsBeforeInitFail)
{
    EXPECT_THROW(await(m_db.insert(named("a"), itemTable())), WException);
    EXPECT_THROW(await(m_db.getById(1, itemTable())), WException);
    EXPECT_THROW(await(m_db.deleteByMap(itemTable(), WDbRow::object())), WException);
}

TEST(WDbTime, LocalIsoFormWithMillisecondsAndOptionalMicroseconds)
{
    EXPECT_EQ(WDb::formatTime(localInstant()), QStringLiteral("2025-03-04T09:15:02.123"));
    EXPECT_EQ(WDb::formatTime(localInstant(456)), QStringLiteral("2025-03-04T09:15:02.123456"));
    // 123 ms are taken away and 7 µs added, leaving ".000007". Microseconds are padded to three
    // digits and written only when they aren't zero.
    EXPECT_EQ(WDb::formatTime(localInstant(-123000 + 7)), QStringLiteral("2025-03-04T09:15:02.000007"));
}

TEST_F(WDbTest, InsertStampsBothTimesUnlessTheRecordCarriesThem)
{
    open();
    m_now = localInstant(456);
    const qint64 first = await(m_db.insert(named("a"), itemTable()));
    DbItem carried = named("b");
    // Only the creation time is given, so each time column is decided by itself: this one is kept
    // and the update time is stamped.
    carried.createdTime = QStringLiteral("2020-01-01T00:00:00.000");
    const qint64 second = await(m_db.insert(carried, itemTable()));
    EXPECT_EQ(second, first + 1);

    const auto a = await(m_db.getById(first, itemTable()));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->createdTime, QStringLiteral("2025-03-04T09:15:02.123456"));
    EXPECT_EQ(a->updatedTime, a->createdTime);
    const auto b = await(m_db.getById(second, itemTable()));
    EXPECT_EQ(b->createdTime, QStringLiteral("2020-01-01T00:00:00.000"));
    EXPECT_EQ(b->updatedTime, QStringLiteral("2025-03-04T09:15:02.123456"));

    // Without stamping the column defaults apply (SQLite's own UTC text).
    const qint64 third = await(m_db.insert(named("c"), itemTable(), false));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(*await(m_db.getById(third, itemTable()))->createdTime)
                    .hasMatch());
    // An unknown id gives an empty result, not an error.
    EXPECT_FALSE(await(m_db.getById(999, itemTable())));
}

TEST_F(WDbTest, InsertIntoATableWithoutTimes)
{
    open();
    // The last argument turns stamping off, which this table needs because it has no time columns.
    const qint64 id = await(m_db.insert(WDbRow { { "key", "k" }, { "value", "v" } }, plainTable(), false));
    const auto row = await(m_db.getById(id, plainTable()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->dump(), R"({"id":1,"key":"k","value":"v"})");
    // Stamping a table that has no time columns is refused rather than written.
    EXPECT_THROW(await(m_db.insert(WDbRow { { "key", "k" } }, plainTable())), WException);
}

TEST_F(WDbTest, AnInsertThatStoresNoRowFails)
{
    open();
    // RAISE(IGNORE) drops the row without reporting an error, so WDb has to notice by itself that
    // nothing was stored. The trigger is made through the second connection, and SQLite picks up
    // the changed schema.
    peek()->execute(
        QStringLiteral("CREATE TRIGGER w_item_skip BEFORE INSERT ON w_item BEGIN SELECT RAISE(IGNORE); END"));
    try {
        await(m_db.insert(named("a"), itemTable()));
        FAIL() << "no error";
    } catch (const WException& e) {
        EXPECT_EQ(e.type, QStringLiteral("error"));
        EXPECT_EQ(e.message, QStringLiteral("Failed to create record"));
    }
}

TEST_F(WDbTest, SqliteErrorsReachTheCaller)
{
    open();
    try {
        await(m_db.getAll(itemTable(), { .where = QStringLiteral("missing = ?"), .whereArgs = { 1 } }));
        FAIL() << "no error";
    } catch (const WDbException& e) {
        EXPECT_EQ(e.message, QStringLiteral("no such column: missing"));
        // The exception carries the statement with its placeholder, not with the bound value.
        EXPECT_EQ(e.sql, QStringLiteral("SELECT * FROM w_item WHERE missing = ?"));
    }
    // A where text can never smuggle in a second statement.
    EXPECT_THROW(await(m_db.deleteWhere(itemTable(), QStringLiteral("1 = 1; DROP TABLE w_plain"))), WDbException);
    // `mid(1)` drops "sqlite_sequence" from the expected list, because names() filters it out.
    EXPECT_EQ(names("table"), (QStringList { "sqlite_sequence", "w_item", "w_plain" }).mid(1));
}

TEST_F(WDbTest, BatchInsertStoresEveryRecordOrNone)
{
    open();
    const QList<qint64> ids = await(m_db.batchInsert(QList<DbItem> { named("a"), named("b") }, itemTable()));
    EXPECT_EQ(ids, (QList<qint64> { 1, 2 }));
    EXPECT_EQ(await(m_db.getById(2, itemTable()))->createdTime, QStringLiteral("2025-03-04T09:15:02.123"));

    DbItem clash = named("c");
    // Id 1 is already taken, so the second record breaks the primary key. "d" was inserted before
    // it in the same batch and has to be undone, which leaves the two earlier rows.
    clash.id = 1;
    EXPECT_THROW(await(m_db.batchInsert(QList<DbItem> { named("d"), clash }, itemTable())), WDbException);
    EXPECT_EQ(await(m_db.getAll(itemTable())).size(), 2);
}

// Another connection reading the file keeps our COMMIT from taking its lock. The failed commit is
// the caller's error and is rolled back, so later writes are not swallowed by a transaction that
// was never closed: every write acknowledged is in the file once the connection is gone.
TEST_F(WDbTest, AFailedCommitIsRolledBackAndReported)
{
    {
        WDb db;
        // With no waiting time the blocked commit fails at once instead of holding up the test.
        db.setBusyTimeout(0);
        await(db.init(file(), { itemTable(), plainTable() }));
        await(db.insert(named("before"), itemTable()));

        const std::unique_ptr<WSqlite> reader = peek();
        reader->execute(QStringLiteral("BEGIN"));
        // BEGIN alone takes no lock in SQLite. This first read is what makes the reader hold one.
        reader->query(QStringLiteral("SELECT COUNT(*) FROM w_item"));
        try {
            await(db.batchInsert(QList<DbItem> { named("lost 1"), named("lost 2") }, itemTable()));
            ADD_FAILURE() << "the commit succeeded under a reader's lock";
        } catch (const WDbException& e) {
            // The low byte is the basic result code, while extended codes keep their detail in the
            // higher bits.
            EXPECT_EQ(e.code & 0xff, 5) << e.message.toStdString(); // SQLITE_BUSY
        }
        // A single insert meets the same lock and has to report it too, without leaving a
        // transaction open.
        EXPECT_THROW(await(db.insert(named("refused"), itemTable())), WDbException);
        reader->execute(QStringLiteral("COMMIT"));

        await(db.insert(named("after"), itemTable()));
        await(db.batchInsert(QList<DbItem> { named("batch") }, itemTable()));
        EXPECT_EQ(await(db.updateByMap({ { "n", 7 } }, itemTable(), { { "name", "after" } })), 1);
    }
    // The block above has closed its connection, so this shows what really reached the file. The
    // rows "lost 1", "lost 2" and "refused" are missing, and the writes made after the reader
    // finished are all there.
    QStringList stored;
    for (const WDbRow& row : peek()->query(QStringLiteral("SELECT name, n FROM w_item ORDER BY id")))
        stored.append(QString::fromStdString(row["name"]) + (row["n"].is_null() ? "" : "=" + QString::number(int(row["n"]))));
    EXPECT_EQ(stored, (QStringList { "before", "after=7", "batch" }));
}

TEST_F(WDbTest, GetAllAppliesItsClauses)
{
    open();
    // `n` alternates between 0 and 1, so i1 and i3 have 1, and the descending order puts i3 first.
    for (int i = 0; i < 5; ++i)
        await(m_db.insert(named(QStringLiteral("i%1").arg(i), i % 2), itemTable()));
    const QList<DbItem> odd = await(m_db.getAll(
        itemTable(), { .where = QStringLiteral("n = ?"), .whereArgs = { 1 }, .orderBy = QStringLiteral("id DESC") }));
    ASSERT_EQ(odd.size(), 2);
    EXPECT_EQ(odd[0].name, QStringLiteral("i3"));
    const QList<DbItem> page
        = await(m_db.getAll(itemTable(), { .orderBy = QStringLiteral("id"), .limit = 2, .offset = 1 }));
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].name, QStringLiteral("i1"));
    // SQLite accepts OFFSET only together with LIMIT, so the case without a limit needs its own
    // check. Skipping 4 of 5 rows leaves 1.
    EXPECT_EQ(await(m_db.getAll(itemTable(), { .offset = 4 })).size(), 1);
}

TEST_F(WDbTest, UpdatesStampOnlyTheUpdateTime)
{
    open();
    const qint64 id = await(m_db.insert(named("a", 1), itemTable()));
    // 5000 µs are 5 ms, so the new stamp ends in .128 where the first ended in .123.
    m_now = localInstant(5000);
    EXPECT_EQ(await(m_db.updateById(WDbRow { { "name", "b" }, { "n", nullptr } }, id, itemTable())), 1);
    auto item = await(m_db.getById(id, itemTable()));
    EXPECT_EQ(item->name, QStringLiteral("b"));
    EXPECT_FALSE(item->n); // a none value sets NULL
    EXPECT_EQ(item->createdTime, QStringLiteral("2025-03-04T09:15:02.123"));
    EXPECT_EQ(item->updatedTime, QStringLiteral("2025-03-04T09:15:02.128"));

    m_now = localInstant(9000);
    // Stamping is turned off here, so the update time stays at .128 although the clock has moved
    // on.
    EXPECT_EQ(await(m_db.updateByMap(WDbRow { { "name", "c" } }, itemTable(), WDbRow { { "id", id } }, false)), 1);
    EXPECT_EQ(await(m_db.getById(id, itemTable()))->updatedTime, QStringLiteral("2025-03-04T09:15:02.128"));

    // A time the caller gives wins; a table whose record has no update time gets none.
    await(m_db.update(WDbRow { { "updated_time", "x" } }, itemTable(), true));
    EXPECT_EQ(await(m_db.getById(id, itemTable()))->updatedTime, QStringLiteral("x"));
    const qint64 plain = await(m_db.insert(WDbRow { { "key", "k" } }, plainTable(), false));
    // Stamping is on by default, yet this update succeeds without the column. An insert into the
    // same table with stamping on is refused.
    EXPECT_EQ(await(m_db.updateById(WDbRow { { "value", "v" } }, plain, plainTable())), 1);

    // An empty where map changes nothing; a where of none changes every row.
    await(m_db.insert(named("z"), itemTable()));
    // An empty map is treated differently by each call: updateByMap() changes no row, while
    // getAllByMap() returns every row and deleteByMap() deletes every row.
    EXPECT_EQ(await(m_db.updateByMap(WDbRow { { "name", "q" } }, itemTable(), WDbRow::object())), 0);
    EXPECT_EQ(await(m_db.update(WDbRow { { "n", 7 } }, itemTable(), false)), 2);
}

TEST_F(WDbTest, WhereMapsBindEveryValue)
{
    open();
    await(m_db.insert(named("1", 1), itemTable()));
    await(m_db.insert(named("2", 2), itemTable()));
    await(m_db.insert(named("x", 3), itemTable()));

    // A list becomes IN with one placeholder per element and a single value becomes "=".
    // Conditions and arguments follow the order in which the keys were given, so "name" stays
    // ahead of "n".
    const WDbQuery condition = WDb::whereOf(itemTable(), WDbRow { { "name", { "1", "2" } }, { "n", 2 } });
    EXPECT_EQ(condition.where, QStringLiteral("name IN (?,?) AND n = ?"));
    EXPECT_EQ(condition.whereArgs, (WDbArgs { "1", "2", 2 }));

    struct Case {
        const char* label;
        WDbRow where;
        int matches;
    };
    // Values are bound with their own type: "01" and "2.0" don't equal the stored texts "1" and
    // "2", as they would as numbers. A null matches nothing, because in SQL a comparison with NULL
    // isn't true.
    const std::vector<Case> cases {
        { "texts compare as texts", { { "name", { "1", "2" } } }, 2 },
        { "texts are not numbers", { { "name", { "01", "2.0" } } }, 0 },
        { "empty list matches nothing", { { "name", WDbRow::array() } }, 0 },
        { "none matches nothing", { { "name", nullptr } }, 0 },
        { "several keys are joined with AND", { { "name", { "1", "2" } }, { "n", 2 } }, 1 },
        { "an empty map matches every row", WDbRow::object(), 3 },
        { "a value that looks like SQL is only a value", { { "name", "x' OR '1'='1" } }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(await(m_db.getAllByMap(itemTable(), c.where)).size(), c.matches) << c.label;

    // getByMap() gives a single record, or nothing if no row matches.
    EXPECT_EQ(await(m_db.getByMap(itemTable(), WDbRow { { "n", 3 } }))->name, QStringLiteral("x"));
    EXPECT_FALSE(await(m_db.getByMap(itemTable(), WDbRow { { "n", nullptr } })));
}

TEST_F(WDbTest, KeysThatAreNotDeclaredColumnsAreRefused)
{
    open();
    await(m_db.insert(named("a"), itemTable()));
    // Placed in the text as it is, this key would make the condition true for every row and turn
    // the rest into a comment. Column names can't be bound, so each key is compared with the
    // declared columns instead.
    const WDbRow injected { { "name = name OR 1 = 1 --", "x" } };
    EXPECT_THROW(await(m_db.getAllByMap(itemTable(), injected)), WException);
    EXPECT_THROW(await(m_db.deleteByMap(itemTable(), injected)), WException);
    EXPECT_THROW(await(m_db.updateByMap(WDbRow { { "name", "b" } }, itemTable(), injected)), WException);
    // The keys of the new values are checked as well, not only those of the condition.
    EXPECT_THROW(await(m_db.updateById(WDbRow { { "name = 'b', n", 1 } }, 1, itemTable())), WException);
    EXPECT_THROW(await(m_db.insert(WDbRow { { "key", "k" }, { "other", 1 } }, plainTable(), false)), WException);
    EXPECT_THROW(WDb::whereOf(itemTable(), WDbRow { { "key", 1 } }), WException); // a column of another table
    // Reads the table again to show that the refused calls had changed nothing.
    const auto rows = await(m_db.getAll(itemTable()));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("a"));
}

TEST_F(WDbTest, Deletes)
{
    open();
    // Ids 1 to 6 get `n` = 0, 1, 2, 0, 1, 2. The deletes below take id 1, then 2 and 3, then 5 by
    // n = 1 and 6 by n = 2, which leaves id 4 for the last one.
    for (int i = 0; i < 6; ++i)
        await(m_db.insert(named(QStringLiteral("i%1").arg(i), i % 3), itemTable()));
    EXPECT_EQ(await(m_db.deleteById(1, itemTable())), 1);
    // The result counts rows really deleted, so the unknown id 42 isn't included. An empty list
    // deletes nothing, unlike an empty map.
    EXPECT_EQ(await(m_db.deleteByIds({ 2, 3, 42 }, itemTable())), 2);
    EXPECT_EQ(await(m_db.deleteByIds({}, itemTable())), 0);
    EXPECT_EQ(await(m_db.deleteWhere(itemTable(), QStringLiteral("n = ?"), { 1 })), 1);
    EXPECT_EQ(await(m_db.deleteByMap(itemTable(), WDbRow { { "n", 2 } })), 1);
    EXPECT_EQ(await(m_db.deleteByMap(itemTable(), WDbRow::object())), 1); // no condition: every row
    EXPECT_TRUE(await(m_db.getAll(itemTable())).isEmpty());
}

TEST(WAck, OnlyOneIsPending)
{
    EXPECT_EQ(WAckUtils::fromAck(1), WAck::pending);
    // 0, an unknown number such as 2 and a missing value all count as synced, so only an explicit
    // 1 marks a record as pending.
    for (auto ack : { std::optional<std::int64_t>(0), std::optional<std::int64_t>(2), std::optional<std::int64_t>() })
        EXPECT_EQ(WAckUtils::fromAck(ack), WAck::synced);
    EXPECT_EQ(WAckUtils::toAck(WAck::pending), 1);
    EXPECT_EQ(WAckUtils::toString(WAck::synced), QStringLiteral("synced"));
    EXPECT_EQ(WAckUtils::toString(WAck::pending), QStringLiteral("pending"));
}

} // namespace
