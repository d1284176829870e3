#pragma once

#include "kit/db/w_db_table.h"

#include <QList>
#include <QString>

#include <memory>

struct sqlite3;

// One open SQLite connection over the C API. Every statement is prepared and takes its values as bound
// parameters; a text holding more than one statement is refused. Failures throw WDbException.
class WSqlite {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens (creating when missing) the database file at `filePath`.
    static std::unique_ptr<WSqlite> open(const QString& filePath);
    ~WSqlite();
    WSqlite(const WSqlite&) = delete;
    WSqlite& operator=(const WSqlite&) = delete;

    // Runs one statement and yields the number of rows it changed (0 for statements that change none).
    qint64 execute(const QString& sql, const WDbArgs& args = {});
    // Runs one query and yields its rows, column name → value.
    QList<WDbRow> query(const QString& sql, const WDbArgs& args = {});
    // Runs one INSERT and yields the new row id, or 0 when no row was inserted.
    qint64 insert(const QString& sql, const WDbArgs& args = {});

    // How long statements wait for another connection's lock; kBusyTimeoutMs from the start.
    void setBusyTimeout(int milliseconds);

    int userVersion();
    void setUserVersion(int version);

    const QString& filePath() const { return m_filePath; }

private:
    WSqlite(sqlite3* handle, QString filePath);

    sqlite3* m_handle;
    QString m_filePath;
};

// A transaction that rolls back unless committed; nesting is by savepoint name.
class WSqliteTransaction {
public:
    // An empty `savepoint` starts a top-level transaction (BEGIN IMMEDIATE); a name starts a savepoint.
    explicit WSqliteTransaction(WSqlite& database, QString savepoint = {});
    ~WSqliteTransaction();
    WSqliteTransaction(const WSqliteTransaction&) = delete;
    WSqliteTransaction& operator=(const WSqliteTransaction&) = delete;

    void commit();
    void rollback();

private:
    WSqlite& m_database;
    QString m_savepoint;
    bool m_open = true;
};
