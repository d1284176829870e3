#pragma once

#include "data/db/db_cache_model.h"
#include "data/models/call_model.h"
#include "data/models/folder_model.h"
#include "data/models/rag_chat_record_model.h"
#include "kit/db/w_db_table.h"

// The local database: its file and its five tables. Each table's rows are its record's JSON form (the JSON keys
// are the columns).

// ".w_" + the product short code + ".db"; a bare name, placed in the application's data folder.
QString dbPath();

const WDbTable<WCacheModel>& dbCacheTable();
const WDbTable<FolderModel>& dbFolderTable();
const WDbTable<CallModel>& dbCallTable();
const WDbTable<RagChatRecordModel>& dbRagChatRecordTable();
const WDbTable<RagWorkspaceModel>& dbRagWorkspaceTable();

// The five tables in creation order: cache, folder, call, chat record, workspace.
QList<WDbTableSpec> dbTables();
