/*
 * Wraps one SQLite connection, its prepared statements and its transactions. `execute`, `query`
 * and `insert` follow one path: prepare the text, bind the arguments, step until SQLite reports
 * the end, then finalize the statement as the local object leaves scope. An error on that path is
 * thrown as a WDbException carrying the engine's text and the SQL. A transaction object sends its
 * BEGIN, COMMIT and ROLLBACK through the same `execute`, so it must not outlive the connection it
 * refers to.
 */
#include "kit/db/w_sqlite.h"

#include "kit/db/w_db_exception.h"

#include <sqlite3.h>

#include <limits>

namespace {

// SQLite keeps just the latest error on the handle, so this must run before another call on the
// same connection.
[[noreturn]] void fail(sqlite3* handle, const QString& sql)
{
    throw WDbException(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)), sql);
}

// A prepared statement, finalized on every path out.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* handle, const QString& sql)
        : m_handle(handle)
        , m_sql(sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &m_statement, &tail) != SQLITE_OK)
            fail(handle, sql);
        // Anything after the first statement would be silently dropped by SQLite: refuse it instead.
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            // Throwing from a constructor skips the destructor, so the statement is finalized by
            // hand. A single trailing ";" does not lead here: SQLite counts it as part of the
            // first statement and leaves an empty tail.
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            throw WDbException(SQLITE_MISUSE, QStringLiteral("more than one statement in one call"), sql);
        }
    }
    ~SqliteStatement() { sqlite3_finalize(m_statement); }

    bool empty() const { return m_statement == nullptr; }

    void bind(const WDbArgs& args)
    {
        const int expected = m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
        // SQLite would silently treat an unbound parameter as NULL; two `?` with one value are
        // refused here instead.
        if (expected != args.size())
            throw WDbException(
                SQLITE_RANGE, QStringLiteral("%1 values for %2 parameters").arg(args.size()).arg(expected), m_sql);
        for (int i = 0; i < args.size(); ++i)
            bindOne(i + 1, args.at(i));
    }

    // Steps once; true while a row is ready.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_handle, m_sql);
    }

    // Needs a `step()` that has just returned true. Two result columns of the same name share one
    // key, so the later value replaces the earlier; a join that selects `id` from both tables
    // needs aliases.
    WDbRow row() const
    {
        WDbRow row = WDbRow::object();
        const int count = sqlite3_column_count(m_statement);
        for (int i = 0; i < count; ++i) {
            const std::string name = sqlite3_column_name(m_statement, i);
            switch (sqlite3_column_type(m_statement, i)) {
            case SQLITE_INTEGER:
                row[name] = static_cast<std::int64_t>(sqlite3_column_int64(m_statement, i));
                break;
            case SQLITE_FLOAT:
                row[name] = sqlite3_column_double(m_statement, i);
                break;
            case SQLITE_TEXT: {
                // The text belongs to SQLite and lasts no longer than the next step, hence the
                // copy. Its length is asked for after the conversion to UTF-8, and passing it
                // keeps embedded zero bytes.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i));
                row[name] = std::string(text, sqlite3_column_bytes(m_statement, i));
                break;
            }
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, i));
                row[name]
                    = WDbRow::binary(std::vector<std::uint8_t>(bytes, bytes + sqlite3_column_bytes(m_statement, i)));
                break;
            }
            default:
                row[name] = nullptr;
            }
        }
        return row;
    }

private:
    void bindOne(int index, const WDbValue& value)
    {
        int rc = SQLITE_OK;
        switch (value.type()) {
        case WDbValue::value_t::null:
            rc = sqlite3_bind_null(m_statement, index);
            break;
        case WDbValue::value_t::boolean:
            rc = sqlite3_bind_int64(m_statement, index, value.get<bool>() ? 1 : 0);
            break;
        case WDbValue::value_t::number_integer:
            rc = sqlite3_bind_int64(m_statement, index, value.get<std::int64_t>());
            break;
        case WDbValue::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // SQLite integers are signed 64-bit: 9223372036854775807 is stored, while
            // 9223372036854775808 would turn negative in the cast below.
            if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                throw WDbException(SQLITE_RANGE, QStringLiteral("integer out of range"), m_sql);
            rc = sqlite3_bind_int64(m_statement, index, static_cast<sqlite3_int64>(number));
            break;
        }
        case WDbValue::value_t::number_float:
            rc = sqlite3_bind_double(m_statement, index, value.get<double>());
            break;
        case WDbValue::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the argument need not live until
            // the step.
            rc = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case WDbValue::value_t::binary: {
            const auto& bytes = value.get_binary();
            rc = sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default:
            throw WDbException(SQLITE_MISMATCH, QStringLiteral("unsupported value (a list or a map)"), m_sql);
        }
        if (rc != SQLITE_OK)
            fail(m_handle, m_sql);
    }

    sqlite3* m_handle;
    QString m_sql;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace

std::unique_ptr<WSqlite> WSqlite::open(const QString& filePath)
{
    sqlite3* handle = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
    // the same time.
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may leave no handle when memory runs out; the text then comes from the code
        // alone. The message is copied before the close because it belongs to the handle.
        const QString message
            = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throw WDbException(rc, message, {});
    }
    sqlite3_extended_result_codes(handle, 1);
    // Wait a while for a lock another connection holds instead of failing at once.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    return std::unique_ptr<WSqlite>(new WSqlite(handle, filePath));
}

void WSqlite::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_handle, milliseconds);
}

WSqlite::WSqlite(sqlite3* handle, QString filePath)
    : m_handle(handle)
    , m_filePath(std::move(filePath))
{ }

WSqlite::~WSqlite()
{
    sqlite3_close_v2(m_handle);
}

qint64 WSqlite::execute(const QString& sql, const WDbArgs& args)
{
    SqliteStatement statement(m_handle, sql);
    if (statement.empty())
        return 0;
    statement.bind(args);
    while (statement.step()) { }
    return sqlite3_changes64(m_handle);
}

QList<WDbRow> WSqlite::query(const QString& sql, const WDbArgs& args)
{
    SqliteStatement statement(m_handle, sql);
    QList<WDbRow> rows;
    if (statement.empty())
        return rows;
    statement.bind(args);
    while (statement.step())
        rows.append(statement.row());
    return rows;
}

qint64 WSqlite::insert(const QString& sql, const WDbArgs& args)
{
    SqliteStatement statement(m_handle, sql);
    statement.bind(args);
    while (statement.step()) { }
    // An INSERT OR IGNORE that skips its row leaves the last row id at an earlier insert's value;
    // the change count tells the two cases apart.
    return sqlite3_changes64(m_handle) > 0 ? sqlite3_last_insert_rowid(m_handle) : 0;
}

int WSqlite::userVersion()
{
    const QList<WDbRow> rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : rows.first().begin()->get<int>();
}

void WSqlite::setUserVersion(int version)
{
    // A pragma takes no bound parameter; the version is a plain integer from code.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

WSqliteTransaction::WSqliteTransaction(WSqlite& database, QString savepoint)
    : m_database(database)
    , m_savepoint(std::move(savepoint))
{
    Q_ASSERT(m_savepoint.isEmpty() || WDbTableSpec::isIdentifier(m_savepoint));
    // BEGIN IMMEDIATE takes the write lock at once, so waiting for another writer happens here and
    // not halfway through the work. If this throws, the object was never built and no rollback
    // follows.
    m_database.execute(
        m_savepoint.isEmpty() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT ") + m_savepoint);
}

WSqliteTransaction::~WSqliteTransaction()
{
    if (!m_open)
        return;
    try {
        rollback();
    } catch (...) {
        // Nothing more can be done from a destructor; SQLite drops an unfinished transaction on close.
    }
}

// A COMMIT that fails (the database is locked by another connection, say) leaves the
// transaction open: it stays ours to roll back, so nothing written in it is later taken for
// stored, and the failure reaches the caller.
void WSqliteTransaction::commit()
{
    try {
        m_database.execute(
            m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    } catch (...) {
        try {
            rollback();
        } catch (...) {
            // The commit's failure is the one to report.
        }
        // The inner handlers are done by now, so this rethrows the failure of the COMMIT or
        // RELEASE, not that of the rollback.
        throw;
    }
    m_open = false;
}

void WSqliteTransaction::rollback()
{
    // Cleared first, so that the destructor does not repeat a rollback that failed.
    m_open = false;
    if (m_savepoint.isEmpty()) {
        m_database.execute(QStringLiteral("ROLLBACK"));
        return;
    }
    // ROLLBACK TO undoes the work but keeps the savepoint on SQLite's stack; the RELEASE after it
    // takes it off, and an outer transaction goes on.
    m_database.execute(QStringLiteral("ROLLBACK TO ") + m_savepoint);
    m_database.execute(QStringLiteral("RELEASE ") + m_savepoint);
}
