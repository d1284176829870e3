/*
 * Defines the SQL and the record conversion of each local table, plus the database file name. Each
 * table function builds its object on the first call and returns the same one afterwards. The SQL
 * reaches db.init through dbTables() and, for all but the cache table, the upgrade steps as well,
 * so a column added here also needs an ALTER step for files that already have the table.
 */
#include "data/db/db_tables.h"

#include "kit/app_config.h"

#include <nlohmann/json.hpp>

namespace {

// The name must equal the table named inside the SQL; nothing here checks that the two agree.
template <typename T> WDbTable<T> recordTable(const char* name, const char* sql)
{
    return WDbTable<T>(
        QString::fromLatin1(name), QString::fromLatin1(sql), [](const WDbRow& row) { return T::fromJson(row); },
        [](const T& record) { return record.toJson(); });
}

} // namespace

QString dbPath()
{
    return QStringLiteral(".w_") + AppConfig::appCode + QStringLiteral(".db");
}

const WDbTable<WCacheModel>& dbCacheTable()
{
    // The index on key is not unique, so the table accepts several rows with one key.
    // AUTOINCREMENT keeps the id of a deleted row from being used again.
    static const auto table = recordTable<WCacheModel>("w_cache",
        "CREATE TABLE IF NOT EXISTS w_cache (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT, value TEXT, "
        "expire_at INTEGER);"
        "CREATE INDEX idx__c_key ON w_cache (key);");
    return table;
}

const WDbTable<FolderModel>& dbFolderTable()
{
    // CURRENT_TIMESTAMP is UTC and applies only when an insert leaves the column out; SQLite does
    // not refresh updated_time when a row is updated.
    static const auto table = recordTable<FolderModel>("w_folder",
        "CREATE TABLE IF NOT EXISTS w_folder (id INTEGER PRIMARY KEY AUTOINCREMENT, fid INTEGER, rid INTEGER, "
        "uid INTEGER, name TEXT, ack INTEGER, created_time DATETIME DEFAULT CURRENT_TIMESTAMP, "
        "updated_time DATETIME DEFAULT CURRENT_TIMESTAMP);"
        "CREATE INDEX idx_f_lid ON w_folder (fid);"
        "CREATE INDEX idx_f_uid ON w_folder (uid);");
    return table;
}

const WDbTable<CallModel>& dbCallTable()
{
    static const auto table = recordTable<CallModel>("w_call2",
        "CREATE TABLE IF NOT EXISTS w_call2 (id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER, v_num TEXT, "
        "remote_id TEXT, status INTEGER, duration INTEGER, created_time DATETIME DEFAULT CURRENT_TIMESTAMP, "
        "updated_time DATETIME DEFAULT CURRENT_TIMESTAMP);"
        "CREATE INDEX idx_c_uid ON w_call2 (uid);");
    return table;
}

const WDbTable<RagChatRecordModel>& dbRagChatRecordTable()
{
    // The columns type, workspace_id and recipe_id are also added by upgrade steps 7, 9 and 10,
    // for a table that lacks them.
    static const auto table = recordTable<RagChatRecordModel>("w_rag_chat_record",
        "CREATE TABLE IF NOT EXISTS w_rag_chat_record (id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER, "
        "stat INTEGER, workspace_id INTEGER, recipe_id TEXT, type INTEGER, input TEXT, output TEXT, message TEXT, "
        "created_time DATETIME DEFAULT CURRENT_TIMESTAMP, updated_time DATETIME DEFAULT CURRENT_TIMESTAMP);"
        "CREATE INDEX idx_rcr_uid ON w_rag_chat_record (uid);"
        // A workspace's newest page is read without stepping over other threads' rows.
        "CREATE INDEX idx_rcr_uid_ws_id ON w_rag_chat_record (uid, workspace_id, id);");
    return table;
}

const WDbTable<RagWorkspaceModel>& dbRagWorkspaceTable()
{
    static const auto table = recordTable<RagWorkspaceModel>("w_rag_workspace",
        "CREATE TABLE IF NOT EXISTS w_rag_workspace (id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER, name TEXT, "
        "created_time DATETIME DEFAULT CURRENT_TIMESTAMP, updated_time DATETIME DEFAULT CURRENT_TIMESTAMP);"
        "CREATE INDEX idx_rw_uid ON w_rag_workspace (uid);");
    return table;
}

QList<WDbTableSpec> dbTables()
{
    // A new table must be listed here to reach db.init, and needs an upgrade step of its own for
    // older files.
    return { dbCacheTable(), dbFolderTable(), dbCallTable(), dbRagChatRecordTable(), dbRagWorkspaceTable() };
}
