/*
 * Opens the local database and turns a WException or std::exception into one log line, so the
 * awaiting caller sees an ordinary return either way.
 */
#include "data/db/prepare_db.h"

#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"

QCoro::Task<void> prepareDb(WDb& db)
{
    QString failure;
    try {
        co_await db.init(dbPath(), dbTables(), onDbUpgrade());
        co_return;
    } catch (const WException& error) {
        failure = error.message;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    WLogger::instance().error(QStringLiteral("failed to init db: ") + failure);
}
