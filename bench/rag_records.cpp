// The assistant's first page of a workspace: 1,000 records of one workspace read under a growing
// number of newer rows of the same user in other workspaces (0, 10,000, 100,000). The page read
// should not grow with the rows it skips: under 100,000 of them, at most 1.5 times the read under
// none.
#include "bench_run.h"

#include "chat/rag/rag_controller.h"
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "kit/db/w_db.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 ragBenchUid = 7;
constexpr qint64 ragBenchWorkspace = 1;
constexpr int ragBenchRecords = 1000;

QTemporaryDir* g_ragBenchDir = nullptr;

RagChatRecordModel ragBenchRecord(qint64 workspace, int index)
{
    RagChatRecordModel record;
    record.uid = ragBenchUid;
    record.stat = 2;
    record.workspace_id = workspace;
    record.input = QStringLiteral("Question %1 about the notebooks?").arg(index);
    record.output = QStringLiteral("An answer of a few sentences about what the notebooks say. ").repeated(4);
    return record;
}

// One database per number of newer rows, filled once.
WDb& ragBenchDb(int newer)
{
    static std::map<int, std::unique_ptr<WDb>> databases;
    std::unique_ptr<WDb>& db = databases[newer];
    if (db)
        return *db;
    db = std::make_unique<WDb>();
    QCoro::waitFor(db->init(g_ragBenchDir->filePath(QStringLiteral("rag_%1.db").arg(newer)), dbTables(), onDbUpgrade()));
    QList<RagChatRecordModel> batch;
    for (int i = 0; i < ragBenchRecords; ++i)
        batch.append(ragBenchRecord(ragBenchWorkspace, i));
    QCoro::waitFor(db->batchInsert(batch, dbRagChatRecordTable()));
    batch.clear();
    for (int i = 0; i < newer; ++i) {
        batch.append(ragBenchRecord(2 + i % 50, i));
        if (batch.size() == 10000) {
            QCoro::waitFor(db->batchInsert(batch, dbRagChatRecordTable()));
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        QCoro::waitFor(db->batchInsert(batch, dbRagChatRecordTable()));
    return *db;
}

void BM_RagLoadFirstPage(benchmark::State& state)
{
    WDb& db = ragBenchDb(int(state.range(0)));
    RagWorkspaceModel workspace;
    workspace.id = ragBenchWorkspace;
    const WDbQuery query = RagController::recordsQuery(RagController::kNoCursor, ragBenchUid, workspace);
    for (auto _ : state) {
        const QList<RagChatRecordModel> page = QCoro::waitFor(db.getAll(dbRagChatRecordTable(), query));
        if (page.size() != RagController::kPageSize)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_RagLoadFirstPage)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_ragBenchDir = &dir;
    const int status = runSpecifiedBenchmarks(argc, argv);
    benchgoals::ratioAtMost("first page of 1,000 records under 100,000 newer rows elsewhere, against under none",
        "BM_RagLoadFirstPage/100000", "BM_RagLoadFirstPage/0", 1.5);
    return benchgoals::exitStatus(status);
}
