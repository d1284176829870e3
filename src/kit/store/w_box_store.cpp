/*
 * Keeps named text maps as rows of one SQLite table, told apart by the box column. A box method
 * first checks that its box is open, then prepares a statement on the connection all boxes share;
 * a write puts its change and the version's rise into one transaction. The store opens that
 * connection when first needed, or takes the one a helper thread has prepared, and hands out one
 * shared object per open name. A failing statement throws, and unwinding then rolls the write
 * back.
 */
#include "kit/store/w_box_store.h"

#include "kit/db/w_sqlite.h"
#include "kit/store/w_storage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

void boxExecOn(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed, and freed before the
        // throw.
        const QString message = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw WStorageError(QStringLiteral("box store: ") + message);
    }
}

// A prepared statement with bound text values; throws WStorageError on any failure.
class BoxStatement {
public:
    BoxStatement(sqlite3* db, const char* sql)
        : m_db(db)
    {
        // When preparing fails SQLite leaves the statement null, so nothing leaks although the
        // destructor does not run for a constructor that throws.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~BoxStatement() { sqlite3_finalize(m_stmt); }
    BoxStatement(const BoxStatement&) = delete;
    BoxStatement& operator=(const BoxStatement&) = delete;

    BoxStatement& bind(int index, const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `bytes` ends with
        // this call. A null QString is bound as empty text, not as NULL, so the NOT NULL columns
        // accept it.
        if (sqlite3_bind_text(m_stmt, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail();
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }

    void run()
    {
        // For statements whose rows do not matter. The reset after the step lets a loop bind the
        // next values to the same prepared statement.
        step();
        reset();
    }

    // Ready to bind and step again.
    void reset()
    {
        // A reset alone keeps the old bindings, so they are cleared separately. Its result code
        // only repeats the error of the last step, which step() has already thrown.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    BoxStatement& bind(int index, qint64 value)
    {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            fail();
        return *this;
    }

    QString text(int column) const
    {
        // The text is fetched before its length, so that the length is that of the UTF-8 form. The
        // pointer holds only until the next step, hence the copy.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray bytes(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    [[noreturn]] void fail() const
    {
        throw WStorageError(QStringLiteral("box store: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Rolls back unless committed, so a failed write leaves the old content.
class Transaction {
public:
    explicit Transaction(sqlite3* db)
        : m_db(db)
    {
        // IMMEDIATE takes the write lock here, so waiting for another writer happens before
        // anything has changed. SQLite refuses a BEGIN inside a transaction, so the writing
        // methods of a box must not call each other while one is open.
        BoxStatement(db, "BEGIN IMMEDIATE").run();
    }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        BoxStatement(m_db, "COMMIT").run();
        // Set only after COMMIT succeeded; when it throws, the destructor still rolls back.
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

// REPLACE deletes the old row and inserts a new one with a higher rowid, which is what makes rowid
// order the order of last writing. With a in row 1 and b in row 2, writing a again puts it in row
// 3, and values() gives b, then a. An UPDATE would keep a in front.
constexpr const char* kPut = "INSERT OR REPLACE INTO box_entry (box, key, value) VALUES (?1, ?2, ?3)";

// The versions of the boxes live beside their entries, one per box under this box name (no box
// the code opens is named so).
constexpr const char* kVersionBox = "@box_version";

} // namespace

// --- WBox ---------------------------------------------------------------------------------------

void WBox::requireOpen() const
{
    // m_open is tested first: a store marks its open boxes closed when it is destroyed, so a
    // handle that outlives it throws here without touching m_store.
    if (!m_open || !m_store->m_db)
        throw WStorageError(QStringLiteral("box \"") + m_name + QStringLiteral("\" is closed"));
}

std::optional<QString> WBox::get(const QString& key) const
{
    requireOpen();
    BoxStatement stmt(m_store->m_db, "SELECT value FROM box_entry WHERE box = ?1 AND key = ?2");
    stmt.bind(1, m_name).bind(2, key);
    if (!stmt.step())
        return std::nullopt;
    return stmt.text(0);
}

void WBox::put(const QString& key, const QString& value)
{
    requireOpen();
    Transaction transaction(m_store->m_db);
    BoxStatement(m_store->m_db, kPut).bind(1, m_name).bind(2, key).bind(3, value).run();
    m_store->bumpVersion(m_name);
    transaction.commit();
}

void WBox::putAll(const std::vector<std::pair<QString, QString>>& entries)
{
    requireOpen();
    Transaction transaction(m_store->m_db);
    BoxStatement stmt(m_store->m_db, kPut);
    // A later pair with the same key replaces the earlier one. The version rises by one for the
    // whole call, even for an empty list.
    for (const auto& [key, value] : entries)
        stmt.bind(1, m_name).bind(2, key).bind(3, value).run();
    m_store->bumpVersion(m_name);
    transaction.commit();
}

void WBox::replaceAll(const std::vector<std::pair<QString, QString>>& entries)
{
    requireOpen();
    Transaction transaction(m_store->m_db);
    BoxStatement(m_store->m_db, "DELETE FROM box_entry WHERE box = ?1").bind(1, m_name).run();
    BoxStatement stmt(m_store->m_db, kPut);
    // Inserting in list order gives rising rowids, so values() returns the entries in the order of
    // the list.
    for (const auto& [key, value] : entries)
        stmt.bind(1, m_name).bind(2, key).bind(3, value).run();
    m_store->bumpVersion(m_name);
    transaction.commit();
}

void WBox::remove(const QString& key)
{
    requireOpen();
    Transaction transaction(m_store->m_db);
    BoxStatement(m_store->m_db, "DELETE FROM box_entry WHERE box = ?1 AND key = ?2").bind(1, m_name).bind(2, key).run();
    m_store->bumpVersion(m_name);
    transaction.commit();
}

void WBox::clear()
{
    requireOpen();
    Transaction transaction(m_store->m_db);
    BoxStatement(m_store->m_db, "DELETE FROM box_entry WHERE box = ?1").bind(1, m_name).run();
    m_store->bumpVersion(m_name);
    transaction.commit();
}

QStringList WBox::values() const
{
    requireOpen();
    BoxStatement stmt(m_store->m_db, "SELECT value FROM box_entry WHERE box = ?1 ORDER BY rowid");
    stmt.bind(1, m_name);
    QStringList result;
    while (stmt.step())
        result.append(stmt.text(0));
    return result;
}

QList<QByteArray> WBox::utf8Values() const
{
    requireOpen();
    BoxStatement stmt(m_store->m_db, "SELECT value FROM box_entry WHERE box = ?1 ORDER BY rowid");
    stmt.bind(1, m_name);
    QList<QByteArray> result;
    while (stmt.step())
        result.append(stmt.bytes(0));
    return result;
}

WBox::Page WBox::utf8PageAfter(const std::optional<QString>& afterKey, int limit) const
{
    requireOpen();
    // In the order of the keys, which the (box, key) index holds: each page starts where the last
    // one ended, and no page sorts the box.
    BoxStatement stmt(m_store->m_db,
        afterKey ? "SELECT rowid, key, value FROM box_entry WHERE box = ?1 AND key > ?2 ORDER BY key LIMIT ?3"
                 : "SELECT rowid, key, value FROM box_entry WHERE box = ?1 ORDER BY key LIMIT ?3");
    // A numbered parameter keeps its index, so ?3 can be bound the same way in the query that has
    // no ?2.
    stmt.bind(1, m_name).bind(3, qint64(limit));
    if (afterKey)
        stmt.bind(2, *afterKey);
    Page page;
    // An empty page hands back the key it was given, so reading on from it does not start over.
    // With keys a, b, c and a limit of 2, the pages end at b, c and again c.
    page.lastKey = afterKey;
    while (stmt.step()) {
        page.rows.append(stmt.integer(0));
        page.lastKey = stmt.text(1);
        page.values.append(stmt.bytes(2));
    }
    return page;
}

QList<QByteArray> WBox::utf8ValuesOf(const QStringList& keys) const
{
    requireOpen();
    BoxStatement stmt(m_store->m_db, "SELECT value FROM box_entry WHERE box = ?1 AND key = ?2");
    QList<QByteArray> result;
    result.reserve(keys.size());
    for (const QString& key : keys) {
        stmt.bind(1, m_name).bind(2, key);
        // Stored empty text gives an empty array that is not null, so it stays distinct from a
        // missing key.
        result.append(stmt.step() ? stmt.bytes(0) : QByteArray());
        // SQLite refuses new bindings on a statement that stopped at a row until it is reset.
        stmt.reset();
    }
    return result;
}

qint64 WBox::version() const
{
    requireOpen();
    BoxStatement stmt(m_store->m_db, "SELECT value FROM box_entry WHERE box = ?1 AND key = ?2");
    stmt.bind(1, QString::fromLatin1(kVersionBox)).bind(2, m_name);
    return stmt.step() ? stmt.text(0).toLongLong() : 0;
}

int WBox::length() const
{
    requireOpen();
    BoxStatement stmt(m_store->m_db, "SELECT COUNT(*) FROM box_entry WHERE box = ?1");
    stmt.bind(1, m_name);
    // COUNT(*) yields one row even for an empty box, so the result of the step needs no test.
    stmt.step();
    return static_cast<int>(stmt.integer(0));
}

void WBox::close()
{
    if (m_open)
        m_store->closeBox(m_name);
}

void WBox::deleteFromDisk()
{
    requireOpen();
    Transaction transaction(m_store->m_db);
    BoxStatement(m_store->m_db, "DELETE FROM box_entry WHERE box = ?1").bind(1, m_name).run();
    // The version is raised, not removed: a box deleted at version 5 goes on from 6 when opened
    // again, so nothing saved at an earlier version can match it.
    m_store->bumpVersion(m_name);
    transaction.commit();
    // Closing comes after the commit, so a failed deletion leaves the box open with its old
    // entries.
    close();
}

// --- WBoxStore ----------------------------------------------------------------------------------

namespace {

std::unique_ptr<WBoxStore>& instanceSlot()
{
    static std::unique_ptr<WBoxStore> store;
    return store;
}

} // namespace

WBoxStore& WBoxStore::instance()
{
    if (!instanceSlot())
        instanceSlot() = std::make_unique<WBoxStore>();
    return *instanceSlot();
}

void WBoxStore::resetInstanceForTests(const QString& filePath)
{
    // The assignment destroys the previous store, which closes its boxes; references taken from
    // instance() before this call are no longer valid.
    instanceSlot() = std::make_unique<WBoxStore>(filePath);
}

QString WBoxStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/boxes.sqlite");
}

WBoxStore::WBoxStore(QString filePath)
    : m_path(filePath.isEmpty() ? defaultFilePath() : std::move(filePath))
{ }

WBoxStore::~WBoxStore()
{
    shutdown();
}

QCoro::Task<void> WBoxStore::init()
{
    start();
    co_return;
}

void WBoxStore::start()
{
    if (m_db)
        return;
    if (m_opening.valid()) {
        // Waits for the helper thread if it is still at work. get() also empties the future, so a
        // failed open is thrown once and the next start() tries the file itself.
        m_db = m_opening.get();
        return;
    }
    m_db = openFile(m_path);
}

void WBoxStore::openAhead()
{
    if (m_db || m_opening.valid())
        return;
    // The thread works on its own copy of the path and touches no member of the store; the
    // connection reaches the store only through the future.
    m_opening = std::async(std::launch::async, &WBoxStore::openFile, m_path);
}

sqlite3* WBoxStore::openFile(const QString& filePath)
{
    // SQLite creates a missing file but not a missing directory.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    sqlite3* db = nullptr;
    const QByteArray path = filePath.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // A failed open usually still yields a handle that has to be closed; closing a null one
        // does nothing.
        sqlite3_close(db);
        throw WStorageError(QStringLiteral("cannot open box store: ") + message);
    }
    try {
        // Set first, so that the statements below already wait for a lock held by another
        // connection instead of failing at once.
        sqlite3_busy_timeout(db, WSqlite::kBusyTimeoutMs);
        boxExecOn(db, "PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL may lose the last commits on a power cut but does not corrupt the
        // file. An entry and its version are lost together, so they still agree.
        boxExecOn(db, "PRAGMA synchronous=NORMAL");
        // Boxes are read once into their stores, which keep the records: a page cache the size of
        // the default (2 MB) would only hold a second copy of them for the life of the app.
        boxExecOn(db, "PRAGMA cache_size=-512");
        // The UNIQUE pair is what REPLACE and ON CONFLICT act on; without it a repeated write
        // would add a second row for the key.
        boxExecOn(db,
            "CREATE TABLE IF NOT EXISTS box_entry (box TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
            " UNIQUE (box, key))");

    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

void WBoxStore::exec(const char* sql) const
{
    boxExecOn(m_db, sql);
}

void WBoxStore::bumpVersion(const QString& name) const
{
    // The first write of a box stores '1'; later ones count on in place. The column holds text, so
    // '9' is cast to 9, raised to 10 and stored as '10'.
    BoxStatement(m_db,
        "INSERT INTO box_entry (box, key, value) VALUES (?1, ?2, '1')"
        " ON CONFLICT (box, key) DO UPDATE SET value = CAST(value AS INTEGER) + 1")
        .bind(1, QString::fromLatin1(kVersionBox))
        .bind(2, name)
        .run();
}

std::shared_ptr<WBox> WBoxStore::openBox(const QString& name)
{
    start();
    auto it = m_open.find(name);
    // All holders of a name share this object, so closing it through one of them closes it for the
    // others too.
    if (it != m_open.end())
        return it->second;
    auto box = std::make_shared<WBox>(this, name);
    m_open.emplace(name, box);
    return box;
}

std::shared_ptr<WBox> WBoxStore::box(const QString& name) const
{
    auto it = m_open.find(name);
    if (it == m_open.end())
        throw WStorageError(QStringLiteral("box \"") + name + QStringLiteral("\" is not open"));
    return it->second;
}

bool WBoxStore::isBoxOpen(const QString& name) const
{
    return m_open.count(name) != 0;
}

void WBoxStore::closeBox(const QString& name)
{
    auto it = m_open.find(name);
    if (it == m_open.end())
        return;
    // Holders may keep their pointer after the erase, so the flag is what tells them that the box
    // is closed.
    it->second->m_open = false;
    // Last, because `name` may be the box's own m_name and the map may hold the last pointer to
    // that box.
    m_open.erase(it);
}

QCoro::Task<void> WBoxStore::deleteAllFromDisk()
{
    start();
    // This removes the version rows as well, so every box counts from 0 again. The open boxes are
    // closed only after the deletion has succeeded.
    exec("DELETE FROM box_entry");
    for (auto& [name, box] : m_open)
        box->m_open = false;
    m_open.clear();
    co_return;
}

void WBoxStore::shutdown()
{
    for (auto& [name, box] : m_open)
        box->m_open = false;
    m_open.clear();
    if (m_opening.valid()) {
        try {
            // An open still under way is waited for, since its connection would otherwise never be
            // closed.
            m_db = m_opening.get();
        } catch (...) {
            // Nothing was opened: nothing to close.
        }
    }
    if (m_db) {
        // SQLite refuses to close while statements remain; each BoxStatement ends with the method
        // that made it. The null pointer lets a later start() open the file again.
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}
