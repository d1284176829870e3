#pragma once

#include "kit/db/w_db.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>

// Receives a client error report ({"type": "db_error", "sql", "message"}) and sends it without waiting. Start-up
// points it at the kit's error reporting; without one, failures are only logged.
using DbErrorReporter = std::function<void(const nlohmann::ordered_json& report)>;
void setDbErrorReporter(DbErrorReporter reporter);

// The upgrade callback given to WDb::init: brings a file of version 1 to 10 up to 11, one step per version.
WDb::UpgradeCallback onDbUpgrade();

// Runs the ";"-separated statements of `text` in order. Every failure is logged and reported. A table, index or
// column that already exists only means an earlier step got there first, so the run goes on; any other failure
// is thrown, after the report, so that the upgrade is rolled back and retried at the next start.
QCoro::Task<void> executeDbStatements(WSqlite& database, QString text);

// True for the failures that say a statement's work is already done.
bool isHarmlessDbFailure(const QString& message);
