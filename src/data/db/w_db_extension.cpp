/*
 * Stores texts under keys by building small JSON rows for WDb, used as filters and as new values.
 * upsertCache() looks the key up first and then inserts or updates, so other work can run between
 * the two steps. Inserting a row is also what triggers the purge of expired ones.
 */
#include "data/db/w_db_extension.h"

#include "data/db/db_tables.h"

#include <nlohmann/json.hpp>

namespace {

WDbRow keyIs(const QString& key)
{
    return WDbRow { { "key", key.toStdString() } };
}

} // namespace

namespace WDbExtension {

QCoro::Task<std::optional<WCacheModel>> getCache(WDb& db, QString key)
{
    const WDbRow where = keyIs(key);
    co_return co_await db.getByMap(dbCacheTable(), where);
}

QCoro::Task<WCacheModel> createCache(WDb& db, QString key, QString value)
{
    WCacheModel cache;
    cache.key = key;
    cache.value = value;
    cache.expireAt = -1;
    // The id from the insert goes into the record, so the caller gets it without a second read.
    cache.id = co_await db.insert(cache, dbCacheTable(), false);

    const qint64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(db.now().time_since_epoch()).count();
    const WDbArgs args { nowMs };
    std::optional<QString> failure;
    try {
        // As -1 is below the current time, dropping the second condition would delete the row just
        // inserted.
        co_await db.deleteWhere(dbCacheTable(), QStringLiteral("expire_at < ? AND expire_at != -1"), args);
    } catch (const WException& error) {
        failure = error.message;
    }
    if (failure)
        db.logger().error(QStringLiteral("failed to delete expired cache: ") + *failure);
    co_return cache;
}

QCoro::Task<void> updateCache(WDb& db, QString key, QString value)
{
    const WDbRow data { { "value", value.toStdString() } };
    const WDbRow where = keyIs(key);
    co_await db.updateByMap(data, dbCacheTable(), where, false);
}

QCoro::Task<WCacheModel> upsertCache(WDb& db, QString key, QString value)
{
    std::optional<WCacheModel> found = co_await getCache(db, key);
    if (!found)
        co_return co_await createCache(db, key, value);
    co_await updateCache(db, key, value);
    // Brings the copy read earlier in line with the update, which may have changed several rows
    // while only this one is returned.
    found->value = value;
    co_return *found;
}

QCoro::Task<qint64> removeCache(WDb& db, QString key)
{
    const WDbRow where = keyIs(key);
    co_return co_await db.deleteByMap(dbCacheTable(), where);
}

} // namespace WDbExtension
