#pragma once

#include "kit/db/w_db_table.h"
#include "kit/db/w_sqlite.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Clauses of `getAll`. `where` and `orderBy` are SQL written by the calling code, never built from outside
// input; values go to `whereArgs`.
struct WDbQuery {
    std::optional<QString> where = std::nullopt;
    WDbArgs whereArgs = {};
    std::optional<QString> orderBy = std::nullopt;
    std::optional<qint64> limit = std::nullopt;
    std::optional<qint64> offset = std::nullopt;
};

// The one handle on the local SQLite database: opened once at start-up at a fixed schema version, then generic
// record operations over the declared tables. Every value is bound; the only names written into statements are
// the declared table and column names (a map key that is not a declared column is refused), and the where and
// order texts that code passes. Operations complete synchronously on the event loop but are awaited like any
// other future so that callers need not know.
class WDb {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Called with the open database, the test `shouldUpgrade` (old < v <= new), the old and the new version.
    // It runs inside the transaction that stamps the new version: a failure rolls everything back.
    using UpgradeCallback = std::function<QCoro::Task<void>(
        WSqlite& database, std::function<bool(int)> shouldUpgrade, int oldVersion, int newVersion)>;

    static constexpr int kVersion = 11;

    WDb();
    ~WDb();

    static WDb& instance();
    // Replaces what `instance()` yields (nullptr restores the process-wide one). For tests.
    static void setInstance(WDb* db);

    // Opens the database. A relative `path` lies in the application's data folder. A new file gets every
    // table's statements; a file at an older version goes through `onUpgrade`; both in one transaction that
    // also stamps the version. A failure leaves no database open and the file as it was.
    QCoro::Task<void> init(QString path, QList<WDbTableSpec> tables, UpgradeCallback onUpgrade = {});

    bool isOpen() const { return m_database != nullptr; }
    const QString& path() const { return m_path; }
    int version() const { return m_version; }
    const QList<WDbTableSpec>& tables() const { return m_tables; }
    // The file the database was opened from (empty before `init`).
    QString filePath() const { return m_database ? m_database->filePath() : QString(); }

    // How long a statement waits for a lock held by another connection before it fails
    // (WSqlite::kBusyTimeoutMs unless changed; tests shorten it).
    void setBusyTimeout(int milliseconds);

    // "Now" for the time columns and the cache; replaceable in tests.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    std::chrono::system_clock::time_point now() const { return m_clock(); }

    // Tests: every statement first awaits `delay`, so that the database answers on a later turn as
    // one on another thread would and overlapping callers interleave; none answers at once.
    using Delay = std::function<QCoro::Task<void>()>;
    void setDelayForTests(Delay delay) { m_delay = std::move(delay); }
    // Local time as ISO-8601 without a zone: milliseconds always, microseconds when not zero.
    static QString formatTime(std::chrono::system_clock::time_point time);

    const WLogger& logger() const { return m_logger; }

    template <typename T>
    QCoro::Task<qint64> insert(T record, const WDbTable<T>& table, bool setCreatedAndUpdatedTime = true)
    {
        if (m_delay)
            co_await m_delay();
        co_return insertRow(table, prepareInsert(table.toMap(record), setCreatedAndUpdatedTime));
    }

    // All records in one transaction: every one is stored or none. Yields the new row ids in order.
    template <typename T> QCoro::Task<QList<qint64>> batchInsert(QList<T> records, const WDbTable<T>& table)
    {
        if (m_delay)
            co_await m_delay();
        QList<WDbRow> rows;
        rows.reserve(records.size());
        for (const T& record : records)
            rows.append(prepareInsert(table.toMap(record), true));
        co_return insertRows(table, rows);
    }

    template <typename T> QCoro::Task<std::optional<T>> getById(qint64 id, const WDbTable<T>& table)
    {
        if (m_delay)
            co_await m_delay();
        const QList<WDbRow> rows = selectRows(table, { .where = QStringLiteral("id = ?"), .whereArgs = { id } });
        co_return rows.isEmpty() ? std::nullopt : std::optional<T>(table.fromMap(rows.first()));
    }

    template <typename T> QCoro::Task<QList<T>> getAll(const WDbTable<T>& table, WDbQuery query = {})
    {
        if (m_delay)
            co_await m_delay();
        co_return toRecords(table, selectRows(table, query));
    }

    template <typename T> QCoro::Task<std::optional<T>> getByMap(const WDbTable<T>& table, WDbRow where)
    {
        if (m_delay)
            co_await m_delay();
        WDbQuery query = whereOf(table, where);
        query.limit = 1;
        const QList<WDbRow> rows = selectRows(table, query);
        co_return rows.isEmpty() ? std::nullopt : std::optional<T>(table.fromMap(rows.first()));
    }

    template <typename T> QCoro::Task<QList<T>> getAllByMap(const WDbTable<T>& table, WDbRow where)
    {
        if (m_delay)
            co_await m_delay();
        co_return toRecords(table, selectRows(table, whereOf(table, where)));
    }

    // A `where` of none changes every row. Yields the number of rows changed.
    template <typename T>
    QCoro::Task<qint64> update(WDbRow data, const WDbTable<T>& table, bool updateUpdatedTime,
        std::optional<QString> where = std::nullopt, WDbArgs whereArgs = {})
    {
        if (m_delay)
            co_await m_delay();
        co_return updateRows(table, prepareUpdate(table, std::move(data), updateUpdatedTime), where, whereArgs);
    }

    template <typename T> QCoro::Task<qint64> updateById(WDbRow data, qint64 id, const WDbTable<T>& table)
    {
        if (m_delay)
            co_await m_delay();
        co_return updateRows(table, prepareUpdate(table, std::move(data), true), QStringLiteral("id = ?"), { id });
    }

    // An empty where map changes nothing.
    template <typename T>
    QCoro::Task<qint64> updateByMap(WDbRow data, const WDbTable<T>& table, WDbRow where, bool updateUpdatedTime = true)
    {
        if (m_delay)
            co_await m_delay();
        const WDbQuery condition = whereOf(table, where);
        if (!condition.where)
            co_return 0;
        co_return updateRows(
            table, prepareUpdate(table, std::move(data), updateUpdatedTime), condition.where, condition.whereArgs);
    }

    // A `where` of none deletes every row. Yields the number of rows deleted.
    QCoro::Task<qint64> deleteWhere(
        const WDbTableSpec& table, std::optional<QString> where = std::nullopt, WDbArgs whereArgs = {});
    QCoro::Task<qint64> deleteById(qint64 id, const WDbTableSpec& table);
    QCoro::Task<qint64> deleteByIds(QList<qint64> ids, const WDbTableSpec& table);
    // An empty where map deletes every row of the table.
    QCoro::Task<qint64> deleteByMap(const WDbTableSpec& table, WDbRow where);

    // The condition of a where map: "a = ? AND b IN (?,?)", values in key order. Refuses keys that are not
    // columns of `table`.
    static WDbQuery whereOf(const WDbTableSpec& table, const WDbRow& where);

private:
    WSqlite& database() const;

    WDbRow prepareInsert(WDbRow data, bool stamp) const;
    template <typename T> WDbRow prepareUpdate(const WDbTable<T>& table, WDbRow data, bool updateUpdatedTime) const
    {
        const bool stamped = data.contains("updated_time") && !data["updated_time"].is_null();
        // Whether the table keeps an update time is read off its record form, as the record maps it.
        if (updateUpdatedTime && !stamped && table.toMap(table.fromMap(WDbRow::object())).contains("updated_time"))
            data["updated_time"] = formatTime(now()).toStdString();
        return data;
    }

    template <typename T> static QList<T> toRecords(const WDbTable<T>& table, const QList<WDbRow>& rows)
    {
        QList<T> records;
        records.reserve(rows.size());
        for (const WDbRow& row : rows)
            records.append(table.fromMap(row));
        return records;
    }

    qint64 insertRow(const WDbTableSpec& table, const WDbRow& data);
    QList<qint64> insertRows(const WDbTableSpec& table, const QList<WDbRow>& rows);
    QList<WDbRow> selectRows(const WDbTableSpec& table, const WDbQuery& query);
    qint64 updateRows(
        const WDbTableSpec& table, const WDbRow& data, const std::optional<QString>& where, const WDbArgs& whereArgs);

    QString m_path;
    int m_version = 0;
    std::unique_ptr<WSqlite> m_database;
    int m_busyTimeoutMs = WSqlite::kBusyTimeoutMs;
    QList<WDbTableSpec> m_tables;
    UpgradeCallback m_onUpgrade;
    WLogger m_logger { QStringLiteral("db") };
    Clock m_clock;
    Delay m_delay;
};
