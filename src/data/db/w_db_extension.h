#pragma once

#include "data/db/db_cache_model.h"
#include "kit/db/w_db.h"

// Cached texts under keys, in the table "w_cache". Expiry is never written (always -1); `createCache` purges rows
// that carry another, past expiry. None of these is atomic: two unawaited upserts of a new key may leave two rows.
namespace WDbExtension {

// The row with that key, expired or not; none when there is none.
QCoro::Task<std::optional<WCacheModel>> getCache(WDb& db, QString key);
// Inserts a new row (even when the key exists), then purges expired rows; a failed purge is only logged.
QCoro::Task<WCacheModel> createCache(WDb& db, QString key, QString value);
// Sets the value of every row with that key.
QCoro::Task<void> updateCache(WDb& db, QString key, QString value);
QCoro::Task<WCacheModel> upsertCache(WDb& db, QString key, QString value);
// Yields the number of rows deleted.
QCoro::Task<qint64> removeCache(WDb& db, QString key);

} // namespace WDbExtension
