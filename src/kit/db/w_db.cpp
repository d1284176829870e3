/*
 * Runs inserts, selects, updates and deletes on one SQLite connection, building the SQL from a
 * table's description and JSON rows. init has to finish first: it opens the file and creates or
 * upgrades the tables, and until then database() throws. Column names from map keys enter the SQL
 * text after a check against the table, while values are bound to "?" marks, so arguments must
 * follow the order of the marks. Conditions and orderings passed as text are inserted as given.
 * The deletes are coroutines that end in deleteWhere.
 */
#include "kit/db/w_db.h"

#include "kit/models/w_date_time.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Not owned: whoever sets it must keep the object alive until it is replaced or set back to null.
WDb* g_override = nullptr;

QString columnList(const QStringList& columns)
{
    return columns.join(QStringLiteral(", "));
}

// A count of 3 gives "?,?,?" and 0 gives an empty string, which turns an IN list into "IN ()";
// SQLite accepts that and matches no row.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

// Map keys end up in the statement text, so only the table's declared columns may pass.
void checkColumns(const WDbTableSpec& table, const WDbRow& map)
{
    if (!map.is_object())
        throw WException(QStringLiteral("error"), QStringLiteral("Expected a map of columns for %1").arg(table.name()));
    for (const auto& [key, value] : map.items()) {
        if (!table.hasColumn(QString::fromStdString(key)))
            throw WException(QStringLiteral("error"),
                QStringLiteral("Unknown column of %1: %2").arg(table.name(), QString::fromStdString(key)));
    }
}

// A relative "app.db" lands in the application's data folder, which is created first because
// SQLite does not create missing directories.
QString resolvePath(const QString& path)
{
    if (QFileInfo(path).isAbsolute())
        return path;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(path);
}

} // namespace

WDb::WDb()
    : m_clock([] { return std::chrono::system_clock::now(); })
{ }

WDb::~WDb() = default;

WDb& WDb::instance()
{
    static WDb db;
    return g_override ? *g_override : db;
}

void WDb::setInstance(WDb* db)
{
    g_override = db;
}

QString WDb::formatTime(std::chrono::system_clock::time_point time)
{
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return WDateTime::fromMicrosecondsSinceEpoch(micros, false).toIso8601String();
}

QCoro::Task<void> WDb::init(QString path, QList<WDbTableSpec> tables, UpgradeCallback onUpgrade)
{
    m_path = path;
    m_version = kVersion;
    m_tables = tables;
    m_onUpgrade = onUpgrade;
    // Cleared before opening, so if a later step throws, database() reports no open database
    // rather than serving the previous file. It also stays cleared while an upgrade is suspended,
    // so the callback must use the connection it is given.
    m_database.reset();

    std::unique_ptr<WSqlite> database = WSqlite::open(resolvePath(path));
    database->setBusyTimeout(m_busyTimeoutMs);
    const int oldVersion = database->userVersion();
    if (oldVersion == 0) {
        WSqliteTransaction transaction(*database);
        for (const WDbTableSpec& table : tables) {
            for (const QString& statement : table.statements())
                database->execute(statement);
        }
        // Written inside the transaction, so the tables and the version number are committed
        // together.
        database->setUserVersion(kVersion);
        transaction.commit();
    } else if (oldVersion < kVersion) {
        WSqliteTransaction transaction(*database);
        if (onUpgrade) {
            const int newVersion = kVersion;
            // For an upgrade from 3 to 5 the predicate is true for 4 and 5 and false for 3, so
            // steps already applied can be skipped.
            co_await onUpgrade(
                *database, [oldVersion, newVersion](int v) { return oldVersion < v && v <= newVersion; }, oldVersion,
                newVersion);
        }
        database->setUserVersion(kVersion);
        transaction.commit();
    } else if (oldVersion > kVersion) {
        // Written by a newer build: there is no downgrade step, so the file is used as it is and keeps its version.
        m_logger.warning(QStringLiteral("database version %1 is newer than %2").arg(oldVersion).arg(kVersion));
    }
    m_database = std::move(database);
}

void WDb::setBusyTimeout(int milliseconds)
{
    // Kept for the next init as well as applied to a connection already open.
    m_busyTimeoutMs = milliseconds;
    if (m_database)
        m_database->setBusyTimeout(milliseconds);
}

WSqlite& WDb::database() const
{
    if (!m_database)
        throw WException(QStringLiteral("error"), QStringLiteral("Database is not open"));
    return *m_database;
}

WDbRow WDb::prepareInsert(WDbRow data, bool stamp) const
{
    if (!data.is_object())
        throw WException(QStringLiteral("error"), QStringLiteral("Expected a map of columns"));
    if (stamp) {
        // One text serves both columns, so a row given neither time starts with equal ones; a time
        // supplied by the caller stays.
        const std::string time = formatTime(now()).toStdString();
        for (const char* key : { "created_time", "updated_time" }) {
            if (!data.contains(key) || data[key].is_null())
                data[key] = time;
        }
    }
    WDbRow prepared = WDbRow::object();
    for (const auto& [key, value] : data.items()) {
        // Nulls are left out so that the column's DEFAULT applies; a bound NULL would override it.
        if (!value.is_null())
            prepared[key] = value;
    }
    return prepared;
}

qint64 WDb::insertRow(const WDbTableSpec& table, const WDbRow& data)
{
    WSqlite& db = database();
    checkColumns(table, data);
    QStringList columns;
    WDbArgs args;
    for (const auto& [key, value] : data.items()) {
        columns.append(QString::fromStdString(key));
        args.append(value);
    }
    // SQLite has no empty column list, so a row without values needs the DEFAULT VALUES form.
    const QString sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name())
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(table.name(), columnList(columns), placeholders(columns.size()));
    const qint64 id = db.insert(sql, args);
    if (id == 0) {
        m_logger.error(table.name() + QStringLiteral(": Insert failed"));
        throw WException(QStringLiteral("error"), QStringLiteral("Failed to create record"));
    }
    return id;
}

QList<qint64> WDb::insertRows(const WDbTableSpec& table, const QList<WDbRow>& rows)
{
    WSqlite& db = database();
    // The rows are all checked before the transaction starts, so an unknown column in the last row
    // fails before the first insert.
    for (const WDbRow& row : rows)
        checkColumns(table, row);
    QList<qint64> ids;
    WSqliteTransaction transaction(db);
    for (const WDbRow& row : rows) {
        QStringList columns;
        WDbArgs args;
        for (const auto& [key, value] : row.items()) {
            columns.append(QString::fromStdString(key));
            args.append(value);
        }
        ids.append(db.insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table.name(), columnList(columns), placeholders(columns.size())),
            args));
    }
    transaction.commit();
    return ids;
}

QList<WDbRow> WDb::selectRows(const WDbTableSpec& table, const WDbQuery& query)
{
    WSqlite& db = database();
    QString sql = QStringLiteral("SELECT * FROM ") + table.name();
    WDbArgs args = query.whereArgs;
    if (query.where)
        sql += QStringLiteral(" WHERE ") + *query.where;
    if (query.orderBy)
        sql += QStringLiteral(" ORDER BY ") + *query.orderBy;
    if (query.limit || query.offset) {
        // SQLite allows OFFSET only after LIMIT, so an offset alone gets LIMIT -1, which means no
        // limit. Offset 20 without a limit ends the SQL in "LIMIT ? OFFSET ?", bound to -1 and 20.
        sql += QStringLiteral(" LIMIT ?");
        args.append(query.limit.value_or(-1));
    }
    if (query.offset) {
        sql += QStringLiteral(" OFFSET ?");
        args.append(*query.offset);
    }
    return db.query(sql, args);
}

qint64 WDb::updateRows(
    const WDbTableSpec& table, const WDbRow& data, const std::optional<QString>& where, const WDbArgs& whereArgs)
{
    WSqlite& db = database();
    checkColumns(table, data);
    // An UPDATE with nothing to set is not valid SQL, so an empty map counts as 0 changed rows.
    if (data.empty())
        return 0;
    QStringList sets;
    WDbArgs args;
    for (const auto& [key, value] : data.items()) {
        sets.append(QString::fromStdString(key) + QStringLiteral(" = ?"));
        args.append(value);
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table.name(), sets.join(QStringLiteral(", ")));
    if (where)
        sql += QStringLiteral(" WHERE ") + *where;
    // The WHERE marks follow the SET marks in the text, so their values are appended last.
    args.append(whereArgs);
    return db.execute(sql, args);
}

// `table` is a reference, unlike the other parameters, so it has to outlive the whole task when
// m_delay suspends it.
QCoro::Task<qint64> WDb::deleteWhere(const WDbTableSpec& table, std::optional<QString> where, WDbArgs whereArgs)
{
    if (m_delay)
        co_await m_delay();
    // Looked up after the wait, because init may have replaced the connection in the meantime.
    WSqlite& db = database();
    QString sql = QStringLiteral("DELETE FROM ") + table.name();
    if (where)
        sql += QStringLiteral(" WHERE ") + *where;
    co_return db.execute(sql, whereArgs);
}

QCoro::Task<qint64> WDb::deleteById(qint64 id, const WDbTableSpec& table)
{
    // Arguments are built before the co_await: GCC 12 miscompiles a braced list inside one.
    WDbArgs args { id };
    co_return co_await deleteWhere(table, QStringLiteral("id = ?"), args);
}

QCoro::Task<qint64> WDb::deleteByIds(QList<qint64> ids, const WDbTableSpec& table)
{
    WDbArgs args;
    for (qint64 id : ids)
        args.append(id);
    co_return co_await deleteWhere(table, QStringLiteral("id IN (%1)").arg(placeholders(ids.size())), args);
}

QCoro::Task<qint64> WDb::deleteByMap(const WDbTableSpec& table, WDbRow where)
{
    const WDbQuery condition = whereOf(table, where);
    co_return co_await deleteWhere(table, condition.where, condition.whereArgs);
}

// The map {"id": [1, 2]} gives "id IN (?,?)" bound to 1 and 2, and {"id": 1} gives "id = ?";
// several keys are joined with AND.
WDbQuery WDb::whereOf(const WDbTableSpec& table, const WDbRow& where)
{
    WDbQuery query;
    // A null or empty map gives a query without a condition, so deleteByMap then deletes every row
    // of the table.
    if (where.is_null() || where.empty())
        return query;
    checkColumns(table, where);
    QStringList pieces;
    for (const auto& [key, value] : where.items()) {
        const QString column = QString::fromStdString(key);
        if (value.is_array()) {
            pieces.append(column + QStringLiteral(" IN (") + placeholders(qsizetype(value.size())) + QLatin1Char(')'));
            for (const WDbValue& element : value)
                query.whereArgs.append(element);
        } else {
            pieces.append(column + QStringLiteral(" = ?"));
            query.whereArgs.append(value);
        }
    }
    query.where = pieces.join(QStringLiteral(" AND "));
    return query;
}
