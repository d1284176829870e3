#pragma once

#include "kit/db/w_db.h"

// Start-up step: opens the local database with its tables and upgrade steps. A failure is logged and start-up goes
// on without a database; it is not retried until the next start.
QCoro::Task<void> prepareDb(WDb& db = WDb::instance());
