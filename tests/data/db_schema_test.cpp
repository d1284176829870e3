/*
 * Checks the local SQLite database from file creation through upgrades to the cache operations.
 * Files of older versions are built by hand, opened through the regular init and upgrade path, and
 * compared with a newly created file as sorted text descriptions of the schema. Database errors
 * are collected through a global reporter that the fixture installs and removes, while the file's
 * state is inspected over separate connections. The fixture also supplies the clock, so that time
 * stamps and cache expiry can be predicted.
 */
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "data/db/prepare_db.h"
#include "data/db/w_db_extension.h"
#include "kit/db/w_db_exception.h"

#include "support/wait.h"

#include "support/stderr_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace std::chrono;
using Json = nlohmann::ordered_json;

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Turns an asynchronous call into a blocking one. A failure inside the task is thrown from here,
// which the tests for exceptions rely on.
template <typename T> T run(QCoro::Task<T>&& task)
{
    return testsupport::await(std::move(task));
}

using testsupport::StderrCapture;

// Statements of the schema as older builds left it.
const char* kOldChatRecord
    = "CREATE TABLE IF NOT EXISTS w_rag_chat_record (id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER, "
      "stat INTEGER, input TEXT, output TEXT, message TEXT, created_time DATETIME DEFAULT CURRENT_TIMESTAMP, "
      "updated_time DATETIME DEFAULT CURRENT_TIMESTAMP);"
      "CREATE INDEX idx_rcr_uid ON w_rag_chat_record (uid);";

// A database file as a build of `version` left it, with one row in each of its tables.
void writeFixture(const QString& file, int version)
{
    // Opened directly and not through WDb, so that no upgrade touches the file while it is being
    // built.
    auto db = WSqlite::open(file);
    // A table's text can hold several statements, such as the table and its index, and they are
    // executed one at a time.
    auto run = [&](const QString& text) {
        for (const QString& sql : WDbTableSpec::splitStatements(text))
            db->execute(sql);
    };
    // Tables that keep their form are made from the current declaration. The chat table is not: it
    // starts from the old text above and gains its columns step by step.
    run(dbCacheTable().sql());
    db->execute(QStringLiteral("INSERT INTO w_cache (key, value, expire_at) VALUES ('k', 'v', -1)"));
    // The conditions add up. Version 3 has the cache and folder tables; version 7 also has the
    // call table and a chat table with the type column. Rows are written for the cache, folder and
    // chat tables.
    if (version >= 2) {
        run(dbFolderTable().sql());
        db->execute(QStringLiteral("INSERT INTO w_folder (fid, uid, name, ack) VALUES (11, 5, 'Work', 1)"));
    }
    if (version >= 5)
        run(dbCallTable().sql());
    if (version >= 6) {
        run(QString::fromLatin1(kOldChatRecord));
        db->execute(QStringLiteral("INSERT INTO w_rag_chat_record (uid, stat, input, output) VALUES (5, 2, 'q', 'a')"));
    }
    if (version >= 7)
        db->execute(QStringLiteral("ALTER TABLE w_rag_chat_record ADD COLUMN type INTEGER DEFAULT 0"));
    if (version >= 8)
        run(dbRagWorkspaceTable().sql());
    if (version >= 9)
        db->execute(QStringLiteral("ALTER TABLE w_rag_chat_record ADD COLUMN workspace_id INTEGER"));
    if (version >= 10)
        db->execute(QStringLiteral("ALTER TABLE w_rag_chat_record ADD COLUMN recipe_id TEXT"));
    // This number is what the upgrade goes by to decide which steps are still to run.
    db->setUserVersion(version);
}

// Tables with their columns and types (sorted, since upgrades append columns) and indexes with their columns.
QStringList schemaOf(const QString& file)
{
    // Gives one line per table or index, such as "index idx_f_uid on w_folder (uid)". Names
    // starting with sqlite_ belong to SQLite itself, among them the sequence table that
    // AUTOINCREMENT brings, and are left out.
    auto db = WSqlite::open(file);
    QStringList schema;
    for (const WDbRow& entry : db->query(QStringLiteral(
             "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"))) {
        const QString name = QString::fromStdString(entry["name"]);
        QStringList columns;
        if (entry["type"] == "table") {
            for (const WDbRow& column :
                db->query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), { name.toStdString() }))
                columns.append(
                    QString::fromStdString(column["name"]) + QLatin1Char(' ') + QString::fromStdString(column["type"]));
            columns.sort();
        } else {
            // Index columns stay in their own order, because an index on (uid, workspace_id) is
            // not the same as one on (workspace_id, uid).
            for (const WDbRow& column :
                db->query(QStringLiteral("SELECT name FROM pragma_index_info(?)"), { name.toStdString() }))
                columns.append(QString::fromStdString(column["name"]));
        }
        schema.append(QStringLiteral("%1 %2 on %3 (%4)")
                          .arg(QString::fromStdString(entry["type"]), name, QString::fromStdString(entry["tbl_name"]),
                              columns.join(QStringLiteral(", "))));
    }
    return schema;
}

// A fixed moment, 09:15:02.123 local time, plus the given microseconds: 456 gives 09:15:02.123456.
// Using local time keeps the expected texts the same in any time zone.
system_clock::time_point localInstant(int micros)
{
    const QDateTime local(QDate(2025, 3, 4), QTime(9, 15, 2, 123), Qt::LocalTime);
    return system_clock::time_point(milliseconds(local.toMSecsSinceEpoch()) + microseconds(micros));
}

// Gives each test its own directory, database object, list of reports and clock.
class LocalDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The reporter is global and captures this fixture, so it must not outlive it.
        setDbErrorReporter([this](const Json& report) { m_reports.push_back(report); });
        // Reads m_now at each call, so a test can move the time while the database is open.
        m_db.setClock([this] { return m_now; });
    }
    // Removes the reporter before the list it writes to is destroyed.
    void TearDown() override { setDbErrorReporter({}); }

    QString file(const QString& name = QStringLiteral("local.db")) const { return m_dir.filePath(name); }
    // Uses the application's own tables and upgrade function, so the tests go through the real
    // steps.
    void open(WDb& db, const QString& path) { run(db.init(path, dbTables(), onDbUpgrade())); }
    void open() { open(m_db, file()); }

    // Reduces the reports to their SQL, in the order in which the statements failed.
    QStringList reportedStatements() const
    {
        QStringList statements;
        for (const Json& report : m_reports)
            statements.append(QString::fromStdString(report["sql"]));
        return statements;
    }

    // Declared first and so destroyed last: the database object is gone before its directory is
    // deleted.
    QTemporaryDir m_dir;
    WDb m_db;
    std::vector<Json> m_reports;
    system_clock::time_point m_now = localInstant(456);
};

TEST_F(LocalDatabase, ANewFileHasEveryTableAndIndex)
{
    open();
    EXPECT_EQ(m_db.filePath(), file());
    EXPECT_EQ(WSqlite::open(file())->userVersion(), 11);
    // The columns in these lines are in alphabetical order, as schemaOf() sorts them, and not in
    // the order of the file.
    EXPECT_EQ(schemaOf(file()),
        (QStringList {
            "index idx__c_key on w_cache (key)",
            "index idx_c_uid on w_call2 (uid)",
            "index idx_f_lid on w_folder (fid)",
            "index idx_f_uid on w_folder (uid)",
            "index idx_rcr_uid on w_rag_chat_record (uid)",
            "index idx_rcr_uid_ws_id on w_rag_chat_record (uid, workspace_id, id)",
            "index idx_rw_uid on w_rag_workspace (uid)",
            "table w_cache on w_cache (expire_at INTEGER, id INTEGER, key TEXT, value TEXT)",
            "table w_call2 on w_call2 (created_time DATETIME, duration INTEGER, id INTEGER, remote_id TEXT, "
            "status INTEGER, uid INTEGER, updated_time DATETIME, v_num TEXT)",
            "table w_folder on w_folder (ack INTEGER, created_time DATETIME, fid INTEGER, id INTEGER, "
            "name TEXT, rid INTEGER, uid INTEGER, updated_time DATETIME)",
            "table w_rag_chat_record on w_rag_chat_record (created_time DATETIME, id INTEGER, input TEXT, "
            "message TEXT, output TEXT, recipe_id TEXT, stat INTEGER, type INTEGER, uid INTEGER, "
            "updated_time DATETIME, workspace_id INTEGER)",
            "table w_rag_workspace on w_rag_workspace (created_time DATETIME, id INTEGER, name TEXT, "
            "uid INTEGER, updated_time DATETIME)",
        }));
    EXPECT_TRUE(m_reports.empty());

    // Each declaration's columns are the file's columns, in order, and its record maps exactly those.
    auto peek = WSqlite::open(file());
    const QList<WDbTableSpec> tables = dbTables();
    QStringList names;
    for (const WDbTableSpec& table : tables) {
        names.append(table.name());
        QStringList columns;
        for (const WDbRow& column :
            peek->query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table.name().toStdString() }))
            columns.append(QString::fromStdString(column["name"]));
        // Here the order counts, unlike in schemaOf(), so a column declared in another place than
        // in the file fails.
        EXPECT_EQ(table.columns(), columns) << table.name().toStdString();
    }
    EXPECT_EQ(names, (QStringList { "w_cache", "w_folder", "w_call2", "w_rag_chat_record", "w_rag_workspace" }));
    EXPECT_EQ(dbPath(), QStringLiteral(".w_zub.db"));
}

// Wherever an upgrade starts, it must end with the schema of a new file. A freshly made database
// serves as the reference.
TEST_F(LocalDatabase, OlderFilesEndWithTheFullSchema)
{
    open(m_db, file(QStringLiteral("reference.db")));
    const QStringList full = schemaOf(file(QStringLiteral("reference.db")));
    // A file older than version 6 gets its chat table from the upgrade in its present form, with
    // these columns included. The later steps then fail with "duplicate column name", which is
    // reported but doesn't stop the upgrade. From version 6 on the old table is there and the
    // additions work.
    const QStringList columnAdds {
        "ALTER TABLE w_rag_chat_record ADD COLUMN type INTEGER DEFAULT 0",
        "ALTER TABLE w_rag_chat_record ADD COLUMN workspace_id INTEGER",
        "ALTER TABLE w_rag_chat_record ADD COLUMN recipe_id TEXT",
    };
    struct Case {
        int version;
        QStringList reported; // the column additions that find their column already there
    };
    for (const Case& c :
        { Case { 1, columnAdds }, Case { 3, columnAdds }, Case { 6, {} }, Case { 7, {} }, Case { 10, {} } }) {
        SCOPED_TRACE(c.version);
        const QString path = file(QStringLiteral("v%1.db").arg(c.version));
        writeFixture(path, c.version);
        // Drops the reports of the previous version, so that each case sees its own.
        m_reports.clear();
        // Started before the file is opened, since the log lines are written during the upgrade.
        StderrCapture log;
        WDb db;
        open(db, path);
        const QString logged = log.text();

        EXPECT_EQ(schemaOf(path), full);
        EXPECT_EQ(WSqlite::open(path)->userVersion(), 11);
        EXPECT_EQ(reportedStatements(), c.reported);
        for (const Json& report : m_reports) {
            EXPECT_EQ(report["type"], "db_error");
            EXPECT_TRUE(
                QString::fromStdString(report["message"]).startsWith(QStringLiteral("duplicate column name: ")));
            // The log text is checked in development builds only; the reports above are checked in
            // any build.
            if (WLogger::developmentBuild()) {
                EXPECT_TRUE(logged.contains(WLogger::instance().errorLine(
                    QStringLiteral("failed to execute sql: ") + QString::fromStdString(report["message"]))))
                    << logged.toStdString();
            }
        }
        // Rows written by the older build are still there.
        EXPECT_EQ(run(WDbExtension::getCache(db, QStringLiteral("k")))->value, QStringLiteral("v"));
        // Of the versions tried, only version 1 has no folder row to keep.
        if (c.version >= 3) {
            EXPECT_EQ(run(db.getAll(dbFolderTable())).size(), 1);
        }
    }
}

// The added type column has a default of 0, which SQLite also gives to the rows already present.
// The other two columns have none and read as absent.
TEST_F(LocalDatabase, RowsOfAVersion6FileReadTypeZero)
{
    writeFixture(file(), 6);
    open();
    const QList<RagChatRecordModel> records = run(m_db.getAll(dbRagChatRecordTable()));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].type, 0);
    EXPECT_EQ(records[0].input, QStringLiteral("q"));
    EXPECT_FALSE(records[0].workspace_id);
    EXPECT_FALSE(records[0].recipe_id);
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(LocalDatabase, AVersion7FileIsHandedToTheUpgradeWithOld7AndNew11)
{
    writeFixture(file(), 7);
    std::vector<int> seen;
    const WDb::UpgradeCallback upgrade = onDbUpgrade();
    // Wraps the real upgrade to note the versions and then passes the call on, so the file is
    // still upgraded.
    run(m_db.init(file(), dbTables(),
        [&](WSqlite& database, std::function<bool(int)> shouldUpgrade, int oldVersion, int newVersion) {
            seen = { oldVersion, newVersion };
            return upgrade(database, shouldUpgrade, oldVersion, newVersion);
        }));
    // The assignment replaces the whole list, so only the last call would be seen here.
    EXPECT_EQ(seen, (std::vector<int> { 7, 11 }));
    EXPECT_TRUE(m_db.isOpen());
}

// Only a duplicate column is tolerated. Any other error must undo the whole upgrade, leaving
// version and schema as they were so that it can be tried again.
TEST_F(LocalDatabase, AnyOtherFailureKeepsTheOldVersionForTheNextStart)
{
    // A version 7 file that lost its chat table: step 8 works, step 9 cannot alter a missing table.
    writeFixture(file(), 7);
    // Done over a separate connection, before the database under test opens the file.
    WSqlite::open(file())->execute(QStringLiteral("DROP TABLE w_rag_chat_record"));
    const QStringList before = schemaOf(file());

    try {
        open();
        FAIL() << "the upgrade did not fail";
    } catch (const WDbException& error) {
        EXPECT_EQ(error.message, QStringLiteral("no such table: w_rag_chat_record"));
    }
    EXPECT_FALSE(m_db.isOpen());
    EXPECT_EQ(WSqlite::open(file())->userVersion(), 7);
    EXPECT_EQ(schemaOf(file()), before); // step 8's table is rolled back too
    ASSERT_EQ(m_reports.size(), 1u);
    // Compares the dumped text, which also fixes the order of the three fields.
    EXPECT_EQ(m_reports[0].dump(),
        Json({ { "type", "db_error" }, { "sql", "ALTER TABLE w_rag_chat_record ADD COLUMN workspace_id INTEGER" },
                 { "message", "no such table: w_rag_chat_record" } })
            .dump());

    // Once the cause is gone, the next start runs the steps again.
    WSqlite::open(file())->execute(QString::fromLatin1(kOldChatRecord).section(QLatin1Char(';'), 0, 0));
    // A new object plays the part of the next start. The table it finds was made from the first
    // statement of the old schema alone, the part before the first semicolon.
    WDb next;
    open(next, file());
    EXPECT_EQ(WSqlite::open(file())->userVersion(), 11);
}

// A database that can't be opened must not keep the application from starting: the failure goes to
// the log and the database stays closed.
TEST_F(LocalDatabase, PrepareDbLogsAFailureAndGoesOn)
{
    // prepareDb() takes no path, so the damaged file has to lie where it will look, outside the
    // fixture's directory.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(dbPath());
    writeFixture(path, 7);
    WSqlite::open(path)->execute(QStringLiteral("DROP TABLE w_rag_chat_record"));

    StderrCapture log;
    run(prepareDb(m_db)); // never throws
    const QString logged = log.text();
    EXPECT_FALSE(m_db.isOpen());
    if (WLogger::developmentBuild()) {
        EXPECT_TRUE(logged.contains(
            WLogger::instance().errorLine(QStringLiteral("failed to init db: no such table: w_rag_chat_record"))))
            << logged.toStdString();
    }

    // With the damaged file gone, the second call starts from nothing and succeeds.
    QFile::remove(path);
    WDb fresh;
    run(prepareDb(fresh));
    EXPECT_TRUE(fresh.isOpen());
    EXPECT_EQ(fresh.filePath(), path);
    // The temporary directory doesn't cover this file, and a leftover would be found by the next
    // run.
    QFile::remove(path);
}

TEST_F(LocalDatabase, RecordsGoInAndComeBackUnchanged)
{
    open();
    const WDateTime now
        = WDateTime::fromMicrosecondsSinceEpoch(duration_cast<microseconds>(m_now.time_since_epoch()).count(), false);
    // Takes the record by value and fills in what the insert assigns, the id and both times. The
    // comparison then covers the entire record, so a field lost in either direction shows.
    const auto check = [&](auto record, const auto& table) {
        const qint64 id = run(m_db.insert(record, table));
        record.id = id;
        record.created_time = now;
        record.updated_time = now;
        EXPECT_EQ(run(m_db.getById(id, table)), record) << table.name().toStdString();
    };
    check(FolderModel::fromJson(Json::parse(R"({"rid": 9, "fid": 11, "uid": 5, "name": "Work", "ack": 1})")),
        dbFolderTable());
    check(CallModel::fromJson(
              Json::parse(R"({"uid": 5, "v_num": "+1555", "remote_id": "c-1", "status": 3, "duration": 61})")),
        dbCallTable());
    check(RagChatRecordModel::fromJson(Json::parse(R"({"uid": -1, "stat": 0, "input": "q", "workspace_id": 2,
              "output": "[]", "message": "m", "recipe_id": "r", "type": 3})")),
        dbRagChatRecordTable());
    check(RagWorkspaceModel::fromJson(Json::parse(R"({"uid": 5, "name": "W"})")), dbRagWorkspaceTable());

    // An update stamps the update time only.
    m_now = localInstant(999000);
    // Id 1 is the folder inserted by the first check above. The result is the number of rows
    // changed.
    EXPECT_EQ(run(m_db.updateById(WDbRow { { "ack", 0 } }, 1, dbFolderTable())), 1);
    const auto folder = run(m_db.getById(1, dbFolderTable()));
    EXPECT_EQ(folder->ack, 0);
    EXPECT_EQ(folder->created_time, now);
    // The clock moved on by 999000 microseconds from 02.123 seconds, which gives 03.122.
    EXPECT_EQ(folder->updated_time->toIso8601String(), QStringLiteral("2025-03-04T09:15:03.122"));
}

TEST_F(LocalDatabase, UpsertKeepsOneRowPerKey)
{
    open();
    const WCacheModel created
        = run(WDbExtension::upsertCache(m_db, QStringLiteral("pinnedFeatures"), QStringLiteral("[1]")));
    ASSERT_TRUE(created.id);
    // An entry made without an expiry time gets -1, which means it doesn't expire.
    EXPECT_EQ(created.expireAt, -1);
    EXPECT_EQ(run(WDbExtension::getCache(m_db, QStringLiteral("pinnedFeatures"))), created);

    const WCacheModel updated
        = run(WDbExtension::upsertCache(m_db, QStringLiteral("pinnedFeatures"), QStringLiteral("[2]")));
    // The same id shows that the row was changed in place and not deleted and written again.
    EXPECT_EQ(updated.id, created.id);
    EXPECT_EQ(updated.value, QStringLiteral("[2]"));
    const QList<WCacheModel> rows = run(m_db.getAll(dbCacheTable()));
    ASSERT_EQ(rows.size(), 1);
    // The returned entry must match the stored row, so a caller needn't read it back.
    EXPECT_EQ(rows[0], updated);
}

// Creating doesn't look for an existing key, so "k" ends up with two rows, and removing reports
// both.
TEST_F(LocalDatabase, CreateAddsRowsAndRemoveDeletesThemAll)
{
    open();
    run(WDbExtension::createCache(m_db, QStringLiteral("k"), QStringLiteral("a")));
    run(WDbExtension::createCache(m_db, QStringLiteral("k"), QStringLiteral("b")));
    run(WDbExtension::createCache(m_db, QStringLiteral("other"), QStringLiteral("c")));
    EXPECT_EQ(run(WDbExtension::removeCache(m_db, QStringLiteral("k"))), 2);
    EXPECT_FALSE(run(WDbExtension::getCache(m_db, QStringLiteral("k"))));
    EXPECT_TRUE(run(WDbExtension::getCache(m_db, QStringLiteral("other"))));
}

// Reading pays no attention to the expiry time. Expired rows disappear only when a new entry is
// created.
TEST_F(LocalDatabase, ExpiredRowsLastUntilTheNextCreate)
{
    open();
    // Taken from the fixture's clock, as the purge must be too: by the real time, the "future" row
    // of March 2025 would have expired as well.
    const qint64 nowMs = duration_cast<milliseconds>(m_now.time_since_epoch()).count();
    for (const auto& [key, expireAt] :
        std::vector<std::pair<QString, qint64>> { { "past", nowMs - 1 }, { "future", nowMs + 1 } }) {
        WCacheModel cache;
        cache.key = key;
        cache.value = QStringLiteral("x");
        cache.expireAt = expireAt;
        // Inserted directly, because createCache() would purge while the rows are being set up.
        run(m_db.insert(cache, dbCacheTable(), false));
    }
    EXPECT_TRUE(run(WDbExtension::getCache(m_db, QStringLiteral("past"))));

    run(WDbExtension::createCache(m_db, QStringLiteral("new"), QStringLiteral("y")));
    EXPECT_FALSE(run(WDbExtension::getCache(m_db, QStringLiteral("past"))));
    EXPECT_TRUE(run(WDbExtension::getCache(m_db, QStringLiteral("future"))));
    // The new entry has the expiry -1 and must survive the purge, although -1 is less than the
    // current time.
    EXPECT_TRUE(run(WDbExtension::getCache(m_db, QStringLiteral("new"))));
}

// The purge is only housekeeping, so its failure must not make the create fail.
TEST_F(LocalDatabase, AFailedPurgeIsLoggedAndTheCreateStands)
{
    open();
    WSqlite::open(file())->execute(
        QStringLiteral("INSERT INTO w_cache (key, value, expire_at) VALUES ('old', 'x', 1)"));
    // The trigger aborts any delete on the cache table, which makes the purge fail while inserts
    // still work.
    WSqlite::open(file())->execute(QStringLiteral(
        "CREATE TRIGGER w_cache_keep BEFORE DELETE ON w_cache BEGIN SELECT RAISE(ABORT, 'purge blocked'); END"));
    StderrCapture log;
    const WCacheModel cache = run(WDbExtension::createCache(m_db, QStringLiteral("k"), QStringLiteral("v")));
    const QString logged = log.text();
    EXPECT_TRUE(cache.id);
    // The expired row is still there, which proves that the purge really was blocked.
    EXPECT_TRUE(run(WDbExtension::getCache(m_db, QStringLiteral("old"))));
    if (WLogger::developmentBuild()) {
        EXPECT_TRUE(logged.contains(QStringLiteral("[db] failed to delete expired cache: purge blocked")))
            << logged.toStdString();
    }
    // The other operations pass database failures on.
    EXPECT_THROW(run(WDbExtension::removeCache(m_db, QStringLiteral("k"))), WDbException);
}

// The database is not opened here, so the call must end in an exception and not in an empty
// result.
TEST_F(LocalDatabase, CacheOperationsFailWithoutADatabase)
{
    EXPECT_THROW(run(WDbExtension::createCache(m_db, QStringLiteral("k"), QStringLiteral("v"))), WException);
    EXPECT_THROW(run(WDbExtension::getCache(m_db, QStringLiteral("k"))), WException);
}

} // namespace
