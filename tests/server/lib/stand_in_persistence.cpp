#include "stand_in_persistence.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace testserver {

namespace {

// The primary keys let INSERT OR REPLACE overwrite a changed row instead of adding a second one.
// Tables that exist already keep their rows when the file is opened again.
const char* const kPersistenceSchema = R"(
CREATE TABLE IF NOT EXISTS records (resource TEXT NOT NULL, id INTEGER NOT NULL, seq INTEGER NOT NULL,
    json TEXT NOT NULL, PRIMARY KEY (resource, id));
CREATE TABLE IF NOT EXISTS users (login_id TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS objects (key TEXT PRIMARY KEY, bytes BLOB NOT NULL, content_type TEXT NOT NULL,
    file_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

// One prepared statement; values bound by position from 1.
class PersistenceStatement {
public:
    // A failed prepare leaves a null statement, which run() and next() turn into a failure, so
    // callers can bind first and check once at the end.
    PersistenceStatement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~PersistenceStatement() { sqlite3_finalize(m_stmt); }
    PersistenceStatement(const PersistenceStatement&) = delete;
    PersistenceStatement& operator=(const PersistenceStatement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    PersistenceStatement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The QString overload needs this,
        // since its temporary std::string is gone before run() is called.
        sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    PersistenceStatement& bind(int index, const QString& text) { return bind(index, text.toStdString()); }
    PersistenceStatement& bind(int index, const QByteArray& bytes)
    {
        // A zero-length blob, not NULL, for an empty object.
        sqlite3_bind_blob(m_stmt, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    PersistenceStatement& bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // Runs a statement that returns no rows.
    bool run()
    {
        if (!m_stmt)
            return false;
        const int rc = sqlite3_step(m_stmt);
        // The reset ends the statement, so it is no longer active when COMMIT or ROLLBACK follows.
        // The result was already taken from the step.
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE;
    }
    // Steps to the next row; false at the end or on an error (see failed()).
    bool next()
    {
        // The code is kept so that failed() can tell the end of the rows from an error once the
        // loop is over. A null statement counts as an error.
        m_rc = m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR;
        return m_rc == SQLITE_ROW;
    }
    bool failed() const { return m_rc != SQLITE_DONE && m_rc != SQLITE_ROW; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const
    {
        // The text is fetched before its length, because sqlite3_column_bytes then counts the
        // bytes of that same UTF-8 form. An SQL NULL gives an empty string.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return data ? std::string(data, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    QByteArray blob(int column) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_DONE;
};

// One compact form serves both for writing and for comparing, so equal values give equal texts.
// Invalid UTF-8 becomes the replacement character, where the default handler would throw in the
// middle of a save.
std::string persistenceDump(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool persistenceSameObject(const StandInStore::StoredObject& a, const StandInStore::StoredObject& b)
{
    // Unchanged objects still share their bytes with the saved copy.
    const bool sameBytes
        = (a.bytes.constData() == b.bytes.constData() && a.bytes.size() == b.bytes.size()) || a.bytes == b.bytes;
    return sameBytes && a.contentType == b.contentType && a.fileName == b.fileName;
}

} // namespace

std::unique_ptr<StandInDatabase> StandInDatabase::open(const QString& path, QString* error)
{
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the message and
        // still has to be closed. Without a handle the text comes from the result code alone.
        if (error)
            *error = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close(handle);
        return nullptr;
    }
    // A statement waits up to five seconds for another connection's lock before it gives up as
    // busy.
    sqlite3_busy_timeout(handle, 5000);
    // From here on the object owns the handle, so the early return below closes it too.
    std::unique_ptr<StandInDatabase> db(new StandInDatabase(handle, path));
    // WAL keeps a commit per answer cheap; NORMAL still survives the process being killed. What
    // is replaced (a password hashed in place of its plain text) does not linger in free pages.
    if (!db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;", error)
        || !db->exec(kPersistenceSchema, error))
        return nullptr;
    return db;
}

StandInDatabase::StandInDatabase(sqlite3* handle, QString path)
    : m_handle(handle)
    , m_path(std::move(path))
{ }

StandInDatabase::~StandInDatabase()
{
    sqlite3_close(m_handle);
}

bool StandInDatabase::exec(const char* sql, QString* error)
{
    // sqlite3_exec allocates this text on an error, so it is released with sqlite3_free, which
    // accepts null.
    char* message = nullptr;
    if (sqlite3_exec(m_handle, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_handle));
    sqlite3_free(message);
    return false;
}

bool StandInDatabase::load(StandInStore& store, QString* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_handle));
        return false;
    };
    qint64 highestId = 0;
    {
        PersistenceStatement rows(m_handle, "SELECT resource, id, seq, json FROM records ORDER BY seq");
        while (rows.next()) {
            const QString resource = QString::fromStdString(rows.text(0));
            const std::string text = rows.text(3);
            // Parsing without exceptions turns broken text into a discarded value, which is no
            // object, so the row is skipped and loading goes on.
            Json record = Json::parse(text, nullptr, false);
            if (!record.is_object())
                continue;
            // The id column wins over the id inside the JSON. It is set before the dump below, so
            // the copy matches what save() will dump for an unchanged record.
            record["id"] = rows.integer(1);
            store.m_records[resource].push_back(record);
            m_records[{ resource, rows.integer(1) }] = { rows.integer(2), persistenceDump(record) };
            highestId = std::max(highestId, rows.integer(1));
            m_lastSeq = std::max(m_lastSeq, rows.integer(2));
        }
        // The loop stops alike after the last row and on an error; here the two are told apart.
        if (!rows.ok() || rows.failed())
            return fail("cannot read records");
    }
    {
        PersistenceStatement rows(m_handle, "SELECT login_id, json FROM users");
        while (rows.next()) {
            Json user = Json::parse(rows.text(1), nullptr, false);
            if (!user.is_object())
                continue;
            const QString loginId = QString::fromStdString(rows.text(0));
            // User ids raise the same counter as record ids; a user without an integer id counts
            // as 0.
            highestId = std::max(highestId, integerOf(user.value("id", Json())).value_or(0));
            m_users[loginId] = persistenceDump(user);
            store.m_users[loginId] = std::move(user);
        }
        if (!rows.ok() || rows.failed())
            return fail("cannot read users");
    }
    {
        PersistenceStatement rows(m_handle, "SELECT key, bytes, content_type, file_name FROM objects");
        while (rows.next()) {
            const QString key = QString::fromStdString(rows.text(0));
            StandInStore::StoredObject object { rows.blob(1), QByteArray::fromStdString(rows.text(2)),
                QString::fromStdString(rows.text(3)) };
            // Both entries share one buffer through QByteArray's implicit sharing, which lets
            // save() recognise an unchanged object by its pointer.
            store.objects[key] = object;
            m_objects[key] = std::move(object);
        }
        if (!rows.ok() || rows.failed())
            return fail("cannot read objects");
    }
    {
        PersistenceStatement rows(m_handle, "SELECT key, value FROM meta");
        while (rows.next()) {
            const std::string key = rows.text(0);
            if (key == "next_id") {
                // This stays as the file has it even when the store's counter ends up higher. With
                // 40 saved and a highest stored id of 57 the store goes on at 58, and the next
                // save sees the difference and writes the new counter.
                m_nextId = QByteArray::fromStdString(rows.text(1)).toLongLong();
            } else if (key == "config") {
                Json config = Json::parse(rows.text(1), nullptr, false);
                if (config.is_object()) {
                    store.config = std::move(config);
                    m_config = persistenceDump(store.config);
                }
            }
        }
        if (!rows.ok() || rows.failed())
            return fail("cannot read the id counter");
    }
    // Ids never come round again: past the saved counter and every stored id.
    store.m_nextId = std::max({ store.m_nextId, m_nextId, highestId + 1 });
    return true;
}

bool StandInDatabase::save(const StandInStore& store, QString* error)
{
    bool begun = false;
    // Later calls find begun set and do nothing, so all changes of one save share a transaction.
    auto begin = [&] {
        if (!begun && !exec("BEGIN", error))
            return false;
        begun = true;
        return true;
    };
    auto change = [&](PersistenceStatement& statement) {
        if (!begin())
            return false;
        if (statement.run())
            return true;
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        return false;
    };
    // ROLLBACK runs without an error target, so the caller still gets the reason of the step that
    // failed. The false lets each failing step leave with one return.
    auto rollback = [&] {
        if (begun)
            exec("ROLLBACK", nullptr);
        // What the file holds is no longer known: the next save writes it all again.
        m_rewrite = true;
        return false;
    };

    if (m_rewrite) {
        if (!begin() || !exec("DELETE FROM records; DELETE FROM users; DELETE FROM objects; DELETE FROM meta;", error))
            return rollback();
        // With the copy empty, every row below counts as new, and the empty config text and the -1
        // do the same for the two meta values. m_lastSeq is kept, so new places in the order go on
        // rising.
        m_records.clear();
        m_users.clear();
        m_objects.clear();
        m_config.clear();
        m_nextId = -1;
    }

    std::set<std::pair<QString, qint64>> seen;
    for (const auto& [resource, records] : store.m_records) {
        // This restarts for each resource, while m_lastSeq is shared by all of them. New seq
        // values begin at 1, so the first saved record passes the comparison with 0.
        qint64 previousSeq = 0;
        for (const Json& record : records) {
            const std::optional<qint64> id = integerOf(record.value("id", Json()));
            // A record without an integer id has no key to be stored under. Of two records with
            // the same id in one resource, the first is kept.
            if (!id || !seen.insert({ resource, *id }).second)
                continue;
            std::string text = persistenceDump(record);
            auto it = m_records.find({ resource, *id });
            // A record removed and added again moved to the end: it takes a new place in the order.
            const bool placed = it != m_records.end() && it->second.seq > previousSeq;
            if (placed && it->second.json == text) {
                previousSeq = it->second.seq;
                continue;
            }
            // With A, B and C saved as 1, 2 and 3, removing A and adding it again gives the list
            // B, C, A. B and C keep 2 and 3, but A's 1 is not above 3, so A is written with 4 and
            // loads last.
            const qint64 seq = placed ? it->second.seq : ++m_lastSeq;
            PersistenceStatement put(
                m_handle, "INSERT OR REPLACE INTO records (resource, id, seq, json) VALUES (?, ?, ?, ?)");
            put.bind(1, resource).bind(2, *id).bind(3, seq).bind(4, text);
            if (!change(put))
                return rollback();
            // The copy changes only after the row was written, and text is moved from here, so it
            // must not be used afterwards.
            m_records[{ resource, *id }] = { seq, std::move(text) };
            previousSeq = seq;
        }
    }
    // Whatever the copy has and the store lacks is deleted from the file. erase() returns the next
    // entry, which keeps the iteration valid.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        PersistenceStatement drop(m_handle, "DELETE FROM records WHERE resource = ? AND id = ?");
        drop.bind(1, it->first.first).bind(2, it->first.second);
        if (!change(drop))
            return rollback();
        it = m_records.erase(it);
    }

    for (const auto& [loginId, user] : store.m_users) {
        std::string text = persistenceDump(user);
        auto it = m_users.find(loginId);
        if (it != m_users.end() && it->second == text)
            continue;
        PersistenceStatement put(m_handle, "INSERT OR REPLACE INTO users (login_id, json) VALUES (?, ?)");
        put.bind(1, loginId).bind(2, text);
        if (!change(put))
            return rollback();
        m_users[loginId] = std::move(text);
    }
    for (auto it = m_users.begin(); it != m_users.end();) {
        if (store.m_users.count(it->first)) {
            ++it;
            continue;
        }
        PersistenceStatement drop(m_handle, "DELETE FROM users WHERE login_id = ?");
        drop.bind(1, it->first);
        if (!change(drop))
            return rollback();
        it = m_users.erase(it);
    }

    for (const auto& [key, object] : store.objects) {
        auto it = m_objects.find(key);
        if (it != m_objects.end() && persistenceSameObject(it->second, object))
            continue;
        PersistenceStatement put(
            m_handle, "INSERT OR REPLACE INTO objects (key, bytes, content_type, file_name) VALUES (?, ?, ?, ?)");
        put.bind(1, key).bind(2, object.bytes).bind(3, object.contentType.toStdString()).bind(4, object.fileName);
        if (!change(put))
            return rollback();
        // The copy shares the object's buffer again, so the next save is back to comparing
        // pointers.
        m_objects[key] = object;
    }
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (store.objects.count(it->first)) {
            ++it;
            continue;
        }
        PersistenceStatement drop(m_handle, "DELETE FROM objects WHERE key = ?");
        drop.bind(1, it->first);
        if (!change(drop))
            return rollback();
        it = m_objects.erase(it);
    }

    if (store.m_nextId != m_nextId) {
        PersistenceStatement put(m_handle, "INSERT OR REPLACE INTO meta (key, value) VALUES ('next_id', ?)");
        // The value column holds text, so the number is written in decimal and load() parses it
        // back.
        put.bind(1, std::to_string(store.m_nextId));
        if (!change(put))
            return rollback();
        m_nextId = store.m_nextId;
    }
    // The whole map is stored as one text, so a change to a single entry rewrites all of it.
    if (std::string config = persistenceDump(store.config); config != m_config) {
        PersistenceStatement put(m_handle, "INSERT OR REPLACE INTO meta (key, value) VALUES ('config', ?)");
        put.bind(1, config);
        if (!change(put))
            return rollback();
        m_config = std::move(config);
    }
    // A refused COMMIT is handled like a refused write. m_rewrite is cleared only past this point,
    // so a full rewrite that fails is tried again in full.
    if (begun && !exec("COMMIT", error))
        return rollback();
    m_rewrite = false;
    return true;
}

} // namespace testserver
