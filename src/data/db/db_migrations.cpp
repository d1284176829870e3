/*
 * Upgrades an older local database step by step and runs the SQL for it. The upgrade walks the
 * step list in order and hands the text of each step that shouldUpgrade accepts to
 * executeDbStatements(). A failing statement is logged, passed to one process-wide hook, and then
 * either skipped or rethrown.
 */
#include "data/db/db_migrations.h"

#include "data/db/db_tables.h"
#include "kit/db/w_db_exception.h"

#include <nlohmann/json.hpp>

namespace {

DbErrorReporter& reporter()
{
    static DbErrorReporter hook;
    return hook;
}

void report(const QString& sql, const QString& message)
{
    // Calling an empty std::function throws, so without a hook the report ends here.
    if (!reporter())
        return;
    nlohmann::ordered_json body { { "type", "db_error" }, { "sql", sql.toStdString() },
        { "message", message.toStdString() } };
    try {
        reporter()(body);
    } catch (...) {
        // Reporting is best effort and must never break the upgrade.
    }
}

struct Step {
    int version;
    QString text;
};

QList<Step> steps()
{
    // Tables are created in their present form: when steps 6 and 7 both run, step 6 already makes
    // the type column, and step 7 fails with "duplicate column", which executeDbStatements()
    // passes over. Steps 7, 9, 10 and 11 need the table of step 6, so the order matters.
    return {
        { 2, dbFolderTable().sql() },
        { 5, dbCallTable().sql() },
        { 6, dbRagChatRecordTable().sql() },
        { 7, QStringLiteral("ALTER TABLE w_rag_chat_record ADD COLUMN type INTEGER DEFAULT 0;") },
        { 8, dbRagWorkspaceTable().sql() },
        { 9, QStringLiteral("ALTER TABLE w_rag_chat_record ADD COLUMN workspace_id INTEGER;") },
        { 10, QStringLiteral("ALTER TABLE w_rag_chat_record ADD COLUMN recipe_id TEXT;") },
        { 11,
            QStringLiteral(
                "CREATE INDEX IF NOT EXISTS idx_rcr_uid_ws_id ON w_rag_chat_record (uid, workspace_id, id);") },
    };
}

QCoro::Task<void> upgrade(WSqlite& database, std::function<bool(int)> shouldUpgrade, int oldVersion, int newVersion)
{
    for (const Step& step : steps()) {
        if (!shouldUpgrade(step.version))
            continue;
        // Each step is its own savepoint inside the transaction that stamps the version.
        WSqliteTransaction transaction(database, QStringLiteral("upgrade_to_%1").arg(step.version));
        // A throw here skips the commit and ends the loop, so later steps do not run on top of a
        // failed one.
        co_await executeDbStatements(database, step.text);
        transaction.commit();
    }
}

} // namespace

void setDbErrorReporter(DbErrorReporter hook)
{
    reporter() = std::move(hook);
}

bool isHarmlessDbFailure(const QString& message)
{
    // Relies on SQLite's own wording and is case-sensitive; "table w_folder already exists"
    // matches.
    return message.contains(QStringLiteral("duplicate column")) || message.contains(QStringLiteral("already exists"));
}

WDb::UpgradeCallback onDbUpgrade()
{
    return &upgrade;
}

QCoro::Task<void> executeDbStatements(WSqlite& database, QString text)
{
    for (const QString& sql : WDbTableSpec::splitStatements(text)) {
        try {
            database.execute(sql);
        } catch (const WException& error) {
            WLogger::instance().error(QStringLiteral("failed to execute sql: ") + error.message);
            report(sql, error.message);
            if (!isHarmlessDbFailure(error.message))
                throw;
        }
    }
    co_return;
}
