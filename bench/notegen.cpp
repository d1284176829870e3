// The note page taking a long note from the stand-in server at the client's own pace, against
// its goals: no event the loop hands out while the note streams holds it longer than a frame,
// 16 ms, for the page's own work (the GUI thread's own running time in the event, so that the
// machine's other processes do not count; the stand-in server runs on a thread of its own, as a
// server would on another machine), and the Markdown view rebuilds at most once per 16 ms frame
// that passed, plus one. Reported beside them: the whole stream against the sum of the pacing
// waits, and the lag of a 10 ms heartbeat timer while it runs, wall-clock. Then the first paint of
// a finished long note.
#include "bench_loop.h"
#include "bench_run.h"

#include "data/extensions/note_model_extension.h"
#include "data/net/ws/ws_chat_apis.h"
#include "export/md_export_services.h"
#include "export/view/my_markdown.h"
#include "kit/app_config.h"
#include "kit/theme/app_theme.h"
#include "kit/w_device_utils.h"
#include "notes/generation/summary_generation.h"
#include "notes/pages/summary_page.h"
#include "stand_in_server.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

namespace NME = NoteModelExtension;

// Words and single spaces: every character goes to the page as a piece of its own.
QString benchNoteText(qsizetype size)
{
    QString text;
    for (int n = 1; text.size() < size; ++n)
        text += (n % 40 == 0) ? QStringLiteral("\n\nNext paragraph ") : QStringLiteral("word ");
    return text.left(size);
}

MyMarkdown* benchMarkdown(const SummaryPage& page)
{
    return qobject_cast<MyMarkdown*>(page.markdownView());
}

NoteModel benchNewNote()
{
    NoteModel note;
    note.nid = 1;
    note.title = QStringLiteral("Meeting minutes");
    NME::setStatByType(note, QStringLiteral("meeting"));
    return note;
}

// The stand-in server on a thread of its own: made, used and deleted there.
class ServerThread {
public:
    ServerThread()
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        run([this] {
            m_server = new testserver::StandInServer;
            m_server->start();
        });
    }
    ~ServerThread()
    {
        run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `work` on the server's thread and waits for it.
    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_home, work, Qt::BlockingQueuedConnection);
    }
    testserver::StandInServer& server() { return *m_server; }

private:
    QThread m_thread;
    QObject m_home;
    testserver::StandInServer* m_server = nullptr;
};

void BM_StreamedNoteAtClientPace(benchmark::State& state)
{
    const QString text = benchNoteText(state.range(0));
    ServerThread serverThread;
    testserver::StandInServer& server = serverThread.server();
    serverThread.run([&] {
        server.setWsScript(QStringLiteral("/ws/zub_summary"), testserver::WsScript().data(text).done());
    });
    AppConfig::Identity identity;
    identity.apiBase = server.baseUrl();
    AppConfig::setIdentity(identity);
    WDeviceUtils::setI18nLocale(QLocale(QStringLiteral("en_US")));

    // The client's own pacing, with its waits summed.
    double pacingMs = 0;
    WsChatApis::instance().setPaceInterval([&pacingMs](std::chrono::microseconds wait) {
        const int interval = int((wait.count() + 500) / 1000);
        pacingMs += interval;
        return interval;
    });

    double totalMs = 0;
    double worstLagMs = 0;
    double renders = 0;
    double budget = 0;
    double longestCpuMs = 0;
    double longestWallMs = 0;
    QByteArray longestWhat;
    bool whole = true;
    for (auto _ : state) {
        const nlohmann::ordered_json request = { { "type", "meeting" }, { "nid", 1 }, { "link", true } };
        SummaryPage page(benchNewNote(), &request);
        page.resize(480, 800);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        QElapsedTimer elapsed;
        elapsed.start();
        const int rebuildsBefore = benchMarkdown(page)->rebuildCount();

        QElapsedTimer beat;
        beat.start();
        qint64 lastBeat = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = beat.elapsed();
            worstLagMs = std::max(worstLagMs, double(now - lastBeat - 10));
            lastBeat = now;
        });
        heartbeat.start(10);
        BenchTimingApplication::instance().arm();
        while (page.generation()->isRequesting() || benchMarkdown(page)->updatePending())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        BenchTimingApplication::instance().disarm();
        heartbeat.stop();
        if (BenchTimingApplication::instance().longestCpuMs() > longestCpuMs) {
            longestCpuMs = BenchTimingApplication::instance().longestCpuMs();
            longestWhat = BenchTimingApplication::instance().longestWhat();
        }
        longestWallMs = std::max(longestWallMs, BenchTimingApplication::instance().longestWallMs());
        const double ms = double(elapsed.elapsed());
        totalMs += ms;
        renders += benchMarkdown(page)->rebuildCount() - rebuildsBefore;
        budget += ms / 16.0 + 1;
        NoteModel shown = page.displayedNote();
        whole = whole && NME::lazyContent(shown) == text;
    }
    const double runs = double(state.iterations());
    state.counters["total_ms"] = totalMs / runs;
    state.counters["pacing_ms"] = pacingMs / runs;
    state.counters["heartbeat_lag_ms"] = worstLagMs;
    state.counters["renders"] = renders / runs;
    state.counters["render_budget"] = budget / runs;
    state.counters["longest_event_cpu_ms"] = longestCpuMs;
    state.counters["longest_event_wall_ms"] = longestWallMs;
    WsChatApis::instance().setPaceInterval({});
    if (!whole) {
        benchgoals::unmeasured("a 60,000-character note streaming in", "the note did not arrive whole");
        return;
    }
    benchgoals::atMost("longest event while a 60,000-character note streams (GUI thread CPU)", longestCpuMs, 16, " ms",
        longestWhat.toStdString() + "; wall-clock " + benchgoals::figure(longestWallMs) + " ms, heartbeat lag "
            + benchgoals::figure(worstLagMs) + " ms, stream " + benchgoals::figure(totalMs / runs) + " ms against "
            + benchgoals::figure(pacingMs / runs) + " ms of pacing");
    benchgoals::atMost("note's Markdown rebuilds against the frames that passed (plus one)", renders / budget, 1.0, "x",
        benchgoals::figure(renders / runs) + " rebuilds, " + benchgoals::figure(budget / runs) + " frames");
}

void BM_FinishedNoteFirstPaint(benchmark::State& state)
{
    NoteModel note = benchNewNote();
    note.id = 7;
    note.key = 1'700'000'000'007;
    NME::setLazyContent(note, benchNoteText(state.range(0)));
    for (auto _ : state) {
        SummaryPage page(note);
        page.resize(480, 800);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        while (benchMarkdown(page)->updatePending())
            QCoreApplication::processEvents();
        const QPixmap painted = page.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
}

} // namespace

BENCHMARK(BM_StreamedNoteAtClientPace)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FinishedNoteFirstPaint)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchTimingApplication app(argc, argv);
    AppTheme::instance().init(false);
    Services::set<ExportServices>(std::make_shared<MdExportServices>());
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
