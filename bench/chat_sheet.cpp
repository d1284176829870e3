// An answer of 10,000 characters streamed one character per piece into an open notebook chat
// sheet over 1,000 stored exchanges: the time per piece (goal: under 1 ms, events handled after
// each piece as the socket would leave them), the longest of those event-loop turns, painting
// included, by the GUI thread's own running time (goal: one frame, 16 ms; the wall-clock figure
// beside it), the answer's Markdown rebuilds against the frames that passed (at most one per
// 16 ms frame, plus one), and the chat box writes the pieces caused. A missed goal makes the
// executable exit non-zero.
#include "bench_run.h"

#include "chat/sheet/chat_exchange.h"
#include "chat/sheet/chat_sheet.h"
#include "chat/store/chat_provider.h"
#include "chat/views/chat_output.h"
#include "export/export_install.h"
#include "export/view/my_markdown.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/w_keys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kFrameGoalMs = 16;

constexpr qint64 kChatBenchNid = 1;

NotebookModel chatBenchNotebook()
{
    NotebookModel notebook;
    notebook.id = kChatBenchNid;
    return notebook;
}

std::vector<ChatRecordModel> chatBenchRecords(int count)
{
    std::vector<ChatRecordModel> records;
    for (int i = 1; i <= count; ++i) {
        ChatRecordModel record;
        record.key = i;
        record.id = i;
        record.nid = kChatBenchNid;
        record.input = QStringLiteral("Question %1 about the notebook?").arg(i);
        Output output;
        output.answer = QStringLiteral("An **answer** to question %1, with a list:\n\n- one\n- two").arg(i);
        record.output = output;
        records.push_back(record);
    }
    return records;
}

QString chatBenchText(qsizetype size)
{
    QString text;
    for (int n = 1; text.size() < size; ++n)
        text += (n % 40 == 0) ? QStringLiteral("\n\nNext paragraph ") : QStringLiteral("word ");
    return text.left(size);
}

void BM_StreamedAnswerIntoLongChat(benchmark::State& state)
{
    const QString text = chatBenchText(state.range(0));
    // Holders are found through the mounted navigator, as in the app.
    QWidget navigator;
    WKeys::instance().navigatorKey.mount(&navigator);
    ChatProvider provider;
    WKeys::instance().mount(&provider);
    double perPieceMs = 0;
    double renders = 0;
    double budget = 0;
    double writes = 0;
    double longestTurn = 0;
    double longestTurnWall = 0;
    int runs = 0;
    bool shown = true;
    qint64 key = 1'000'000;
    for (auto _ : state) {
        ChatSheet sheet(chatBenchNotebook(), {});
        // Shown for real: each turn paints what changed.
        sheet.resize(560, 800);
        sheet.show();
        while (!sheet.controller()->opened())
            QCoreApplication::processEvents();

        ChatRecordModel pending;
        pending.key = ++key;
        pending.nid = kChatBenchNid;
        pending.ws = true;
        pending.ws_status = QStringLiteral("loading");
        pending.input = QStringLiteral("Stream a long answer");
        pending = QCoro::waitFor(provider.add(pending, sheet.controller()->store()));
        QCoreApplication::processEvents();
        auto exchange
            = std::make_shared<ChatExchange>(pending, sheet.controller()->store(), &provider, sheet.controller());
        const qint64 writesBefore = provider.boxWrites();

        QElapsedTimer elapsed;
        elapsed.start();
        int rebuildsBefore = -1;
        MyMarkdown* markdown = nullptr;
        for (const QChar piece : text) {
            QElapsedTimer turn;
            turn.start();
            const double cpuBefore = benchThreadCpuMs();
            exchange->onData(QString(piece));
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            longestTurn = std::max(longestTurn, benchThreadCpuMs() - cpuBefore);
            longestTurnWall = std::max(longestTurnWall, double(turn.nsecsElapsed()) / 1e6);
            if (!markdown && !sheet.rows().isEmpty()) {
                ChatOutput* output = sheet.rows().last()->output();
                markdown = qobject_cast<MyMarkdown*>(output->markdownView());
                if (markdown)
                    rebuildsBefore = markdown->rebuildCount();
            }
        }
        while (markdown && markdown->updatePending())
            QCoreApplication::processEvents();
        const double ms = double(elapsed.nsecsElapsed()) / 1e6;
        perPieceMs += ms / double(text.size());
        if (markdown)
            renders += markdown->rebuildCount() - rebuildsBefore;
        shown = shown && markdown;
        budget += ms / 16.0 + 1;
        provider.flush();
        writes += double(provider.boxWrites() - writesBefore);
        exchange->onClose();
        ++runs;
    }
    WKeys::instance().unmount(&provider);
    WKeys::instance().navigatorKey.unmount(&navigator);
    state.counters["ms_per_piece"] = perPieceMs / runs;
    state.counters["renders"] = renders / runs;
    state.counters["render_budget"] = budget / runs;
    state.counters["box_writes"] = writes / runs;
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["longest_turn_wall_ms"] = longestTurnWall;
    if (!shown) {
        benchgoals::unmeasured("the streamed answer", "it was never shown");
        return;
    }
    // A frame's budget: one Markdown rebuild per 16 ms that passed, plus one.
    benchgoals::atMost("answer's Markdown rebuilds against the frames that passed", renders / budget, 1.0, "x",
        benchgoals::figure(renders / runs) + " rebuilds, " + benchgoals::figure(budget / runs) + " frames");
    benchgoals::atMost("time per streamed piece", perPieceMs / runs, 1.0, " ms");
    benchgoals::atMost("longest event-loop turn while the answer streamed (GUI thread CPU)", longestTurn, kFrameGoalMs,
        " ms", "wall-clock " + benchgoals::figure(longestTurnWall) + " ms");
}

} // namespace

BENCHMARK(BM_StreamedAnswerIntoLongChat)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::instance().init(false);
    exporting::install();
    QTemporaryDir dir;
    WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
    QCoro::waitFor(WStorageUtils::init());
    WBoxStore::resetInstanceForTests(dir.filePath(QStringLiteral("boxes.sqlite")));
    QCoro::waitFor(ChatProvider::getStoreByNotebook(chatBenchNotebook()).setList(chatBenchRecords(1000)));
    const int status = runSpecifiedBenchmarks(argc, argv);
    return benchgoals::exitStatus(status);
}
