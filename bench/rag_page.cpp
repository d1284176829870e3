// The assistant page over a thread of 100 and of 1,000 records, answered by the stand-in server.
// The page opens on the thread (which reads its newest 100) and, for 1,000, asking on grows the
// list past them. Measured on each: the first frame once the page shows again, and a scroll from
// the newest end to the oldest, a step per frame (mean and longest step, most rows alive). The
// cost of a step must not grow with the count: the mean step over 1,000 records may be at most
// twice that over 100 plus 1 ms. Then a 20,000-character answer streamed one character per
// piece: the cost per piece (the in-process server's share included) and the answer's Markdown
// rebuilds against the frames that passed (at most one per 16 ms frame, plus one). Times are the
// GUI thread's own running time. A missed goal makes the executable exit non-zero.
#include "bench_run.h"

#include "chat/agent/skill_provider.h"
#include "chat/rag/rag_page.h"
#include "chat/rag/rag_page_views.h"
#include "chat/recipes/recipes.h"
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "export/export_install.h"
#include "export/view/my_markdown.h"
#include "kit/app_config.h"
#include "kit/config/w_config_provider.h"
#include "kit/user/w_user_provider.h"
#include "kit/db/w_db.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/w_device_utils.h"
#include "kit/w_keys.h"
#include "stand_in_server.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

const QString kRagBenchWs = QStringLiteral("/ws/zub_rag");
constexpr int kRagBenchStep = 200;
constexpr double kRagBenchFrameMs = 16;

std::map<int, double> g_ragStepMs;
testserver::StandInServer* g_ragServer = nullptr;

QString ragBenchAnswer(int index)
{
    QString answer = QStringLiteral("Across your notebooks (answer %1), the team agreed to **move the launch**. ").arg(index);
    for (int p = 0; p < 1 + index % 3; ++p)
        answer += QStringLiteral("\n\nQA needs more time for the mobile app, and marketing wants the embargo to move.");
    if (index % 2 == 0)
        answer += QStringLiteral("\n\n- QA owns the test plan\n- Marketing owns the assets");
    return answer;
}

// A thread of `count` answered records, stored once.
RagWorkspaceModel ragBenchThread(int count)
{
    RagWorkspaceModel workspace;
    workspace.uid = -1;
    workspace.name = QStringLiteral("Thread of %1").arg(count);
    workspace.id = QCoro::waitFor(WDb::instance().insert(workspace, dbRagWorkspaceTable()));
    QList<RagChatRecordModel> records;
    for (int i = 0; i < std::min(count, int(RagController::kPageSize)); ++i) {
        RagChatRecordModel record;
        record.uid = -1;
        record.stat = 2;
        record.workspace_id = workspace.id;
        record.input = QStringLiteral("Question %1 about the notebooks?").arg(i);
        record.output = ragBenchAnswer(i);
        records.append(record);
    }
    QCoro::waitFor(WDb::instance().batchInsert(records, dbRagChatRecordTable()));
    return workspace;
}

void ragBenchSettle(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// A page open on a thread of `count` records.
std::unique_ptr<RagPage> ragBenchPage(int count)
{
    const RagWorkspaceModel thread = ragBenchThread(count);
    RagPage::Params params;
    params.embedded = true;
    params.controller.workspaceSheet
        = [thread](std::optional<RagWorkspaceModel>) -> QCoro::Task<std::optional<RagWorkspaceModel>> {
        co_return thread;
    };
    auto page = std::make_unique<RagPage>(std::move(params));
    page->resize(900, 800);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    ragBenchSettle([&] { return page->opened(); });
    QCoro::waitFor(page->controller()->handleTapHistory());
    // Asking on grows the list past the page read.
    g_ragServer->setWsScript(kRagBenchWs, testserver::WsScript().data(QStringLiteral("More.")).done());
    for (int i = int(page->controller()->records().size()); i < count; ++i) {
        page->setInputText(QStringLiteral("Follow-up %1?").arg(i));
        QCoro::waitFor(page->handleSubmit());
        ragBenchSettle([&] { return !page->controller()->busy(); });
    }
    ragBenchSettle([&] { return g_ragServer->openWebSockets() == 0; });
    QCoreApplication::processEvents();
    return page;
}

void BM_RagPageOverRecords(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<RagPage> page = ragBenchPage(count);
    if (int(page->controller()->records().size()) != count) {
        state.SkipWithError("the list did not reach its count");
        return;
    }
    double firstFrameMs = 0;
    double stepMs = 0;
    double longestStepMs = 0;
    int steps = 0;
    int mostRows = 0;
    int runs = 0;
    for (auto _ : state) {
        // The page comes back (the home page's chat section shown again) at the newest end.
        page->hide();
        QCoreApplication::processEvents();
        QScrollBar* bar = page->list()->verticalScrollBar();
        const double before = benchThreadCpuMs();
        page->show();
        page->repaint();
        QCoreApplication::processEvents();
        firstFrameMs += benchThreadCpuMs() - before;
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // From the newest end to the oldest, a step per frame.
        while (bar->value() > bar->minimum()) {
            const double start = benchThreadCpuMs();
            bar->setValue(std::max(bar->minimum(), bar->value() - kRagBenchStep));
            page->list()->viewport()->repaint();
            QCoreApplication::processEvents();
            const double step = benchThreadCpuMs() - start;
            stepMs += step;
            longestStepMs = std::max(longestStepMs, step);
            mostRows = std::max(mostRows, page->list()->builtCount());
            ++steps;
        }
        ++runs;
    }
    const double meanStep = steps ? stepMs / steps : 0;
    g_ragStepMs[count] = meanStep;
    state.counters["records"] = count;
    state.counters["first_frame_ms"] = firstFrameMs / runs;
    state.counters["mean_step_ms"] = meanStep;
    state.counters["longest_step_ms"] = longestStepMs;
    state.counters["steps"] = double(steps) / runs;
    state.counters["most_rows_alive"] = mostRows;
    // At most twice the step over 100 records, plus 1 ms: (step + ...) / (step100 + 0.5 ms) <= 2.
    if (g_ragStepMs.count(100) && count > 100)
        benchgoals::atMost("mean scroll step over " + std::to_string(count) + " records against 100 (plus 0.5 ms each)",
            meanStep / (g_ragStepMs[100] + 0.5), 2.0, "x",
            benchgoals::figure(meanStep) + " ms and " + benchgoals::figure(g_ragStepMs[100]) + " ms");
}

QString ragBenchText(qsizetype size)
{
    QString text;
    for (int n = 1; text.size() < size; ++n)
        text += (n % 40 == 0) ? QStringLiteral("\n\nNext paragraph ") : QStringLiteral("word ");
    return text.left(size);
}

void BM_RagLongAnswerOneCharacterPieces(benchmark::State& state)
{
    const QString text = ragBenchText(state.range(0));
    testserver::WsScript script;
    for (const QChar piece : text)
        script.data(QString(piece));
    script.done();
    std::unique_ptr<RagPage> page = ragBenchPage(10);
    double perPieceMs = 0;
    double renders = 0;
    double budget = 0;
    int runs = 0;
    for (auto _ : state) {
        g_ragServer->setWsScript(kRagBenchWs, script);
        page->setInputText(QStringLiteral("A long answer, please."));
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpuBefore = benchThreadCpuMs();
        QCoro::waitFor(page->handleSubmit());
        MyMarkdown* markdown = nullptr;
        int rebuildsBefore = 0;
        while (page->controller()->busy() || (markdown && markdown->updatePending())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            if (!markdown && !page->rows().isEmpty()) {
                for (RagExchangeRow* row : page->rows()) {
                    if (row->record() == page->controller()->records().first())
                        markdown = qobject_cast<MyMarkdown*>(row->output()->markdownView());
                }
                if (markdown)
                    rebuildsBefore = markdown->rebuildCount();
            }
        }
        const double cpuMs = benchThreadCpuMs() - cpuBefore;
        const double ms = double(elapsed.nsecsElapsed()) / 1e6;
        perPieceMs += cpuMs / double(text.size());
        if (markdown)
            renders += markdown->rebuildCount() - rebuildsBefore;
        budget += ms / kRagBenchFrameMs + 1;
        if (page->controller()->records().first()->output != text)
            state.SkipWithError("the answer did not arrive whole");
        ++runs;
    }
    state.counters["ms_per_piece"] = perPieceMs / runs;
    state.counters["renders"] = renders / runs;
    state.counters["render_budget"] = budget / runs;
    benchgoals::atMost("answer's Markdown rebuilds against the frames that passed (plus one)", renders / budget, 1.0,
        "x", benchgoals::figure(renders / runs) + " rebuilds, " + benchgoals::figure(budget / runs) + " frames");
}

} // namespace

BENCHMARK(BM_RagPageOverRecords)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RagLongAnswerOneCharacterPieces)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::instance().init(false);
    exporting::install();
    initChatResources();
    QTemporaryDir dir;
    WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
    QCoro::waitFor(WStorageUtils::init());
    QCoro::waitFor(WDeviceUtils::init());
    WDb db;
    QCoro::waitFor(db.init(dir.filePath(QStringLiteral("rag.db")), dbTables(), onDbUpgrade()));
    WDb::setInstance(&db);
    testserver::StandInServer server;
    server.start();
    g_ragServer = &server;
    AppConfig::Identity identity;
    identity.apiBase = server.baseUrl();
    AppConfig::setIdentity(identity);
    // Holders are found through the mounted navigator, as in the app.
    QWidget navigator;
    WKeys::instance().navigatorKey.mount(&navigator);
    SkillProvider skills;
    WKeys::instance().mount(&skills);
    // The default configuration and no signed-in user, as on a first start.
    WConfigProvider config;
    WKeys::instance().mount(&config);
    WUserProvider users;
    WKeys::instance().mount(&users);
    const int status = runSpecifiedBenchmarks(argc, argv);
    WKeys::instance().unmount(&users);
    WKeys::instance().unmount(&config);
    WKeys::instance().unmount(&skills);
    WKeys::instance().navigatorKey.unmount(&navigator);
    WDb::setInstance(nullptr);
    return benchgoals::exitStatus(status);
}
