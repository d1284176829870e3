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
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double kFrameGoalMs = 16;
bool g_goalMissed = false;

// The time this thread has run, in ms: a turn's work without the time the machine gave to other
// processes.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The figures stay in the report; the executable fails at its end.
void missed(benchmark::State& state, const char* what)
{
    g_goalMissed = true;
    state.SetLabel(std::string("MISSED: ") + what);
    std::fprintf(stderr, "goal missed: %s\n", what);
}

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
            const double cpuBefore = threadCpuMs();
            exchange->onData(QString(piece));
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            longestTurn = std::max(longestTurn, threadCpuMs() - cpuBefore);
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
    if (!shown)
        missed(state, "the answer was never shown");
    else if (renders > budget)
        missed(state, "more renders than frames");
    else if (perPieceMs / runs > 1)
        missed(state, "a streamed piece took longer than 1 ms");
    else if (longestTurn > kFrameGoalMs)
        missed(state, "an event-loop turn took longer than a frame while the answer streamed");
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
    return status != 0 || g_goalMissed ? 1 : 0;
}
