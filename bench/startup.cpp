// Start-up cost of the real executable: the time from launching `Ostrel` (which loads App, opens
// the stores and shows the root page) to its first painted frame, against a bare Qt Widgets window
// launched and measured the same way in the same run; and the idle memory three seconds after start.
//
// A frame counts as painted when Qt's widget repaint manager flushes it to the window
// ("qt.widgets.painting" logging), so the executable needs no hook of its own. Both programs run on
// the offscreen platform unless QT_QPA_PLATFORM says otherwise (xvfb-run works as well).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameRatioGoal = 2.5;
constexpr double kIdleRssGoalMb = 100.0;
constexpr int kRounds = 5;
constexpr int kLaunchLimitMs = 60000;

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QProcessEnvironment launchEnvironment(const QString& apiBase, bool logFrames)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!apiBase.isEmpty())
        env.insert(QStringLiteral("OSTREL_API_BASE"), apiBase);
    if (logFrames) {
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category} %{message}"));
    }
    return env;
}

// The stand-in product server, so start-up talks to a local server and not to the network.
class StandInServer {
public:
    bool start()
    {
        m_process.setProgram(binDir() + QStringLiteral("/ostrel-server"));
        m_process.setArguments({ QStringLiteral("--port"), QStringLiteral("0") });
        m_process.start();
        if (!m_process.waitForStarted(kLaunchLimitMs))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kLaunchLimitMs))
                return false;
        }
        // "<name> <state> <base>"
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        m_base = QString::fromUtf8(words.value(2));
        return !m_base.isEmpty();
    }
    ~StandInServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString base() const { return m_base; }

private:
    QProcess m_process;
    QString m_base;
};

// Launches `program` and returns the milliseconds until its first frame flushed after a painting
// line that mentions `marker` (any line when empty) — or nothing when none came.
std::optional<double> timeToFirstFrame(const QString& program, const QStringList& args, const QString& apiBase,
                                       const QByteArray& marker)
{
    QProcess process;
    process.setProcessEnvironment(launchEnvironment(apiBase, true));
    // Qt logs to stderr; merged, every line wakes the wait below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    bool markerSeen = marker.isEmpty();
    std::optional<double> result;
    QByteArray pending;
    while (!result && clock.elapsed() < kLaunchLimitMs) {
        if (!process.waitForReadyRead(kLaunchLimitMs))
            break;
        pending += process.readAll();
        qsizetype end;
        while (!result && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!line.startsWith("qt.widgets.painting"))
                continue;
            if (!markerSeen && line.contains(marker))
                markerSeen = true;
            if (markerSeen && line.contains("Flushing"))
                result = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    process.kill();
    process.waitForFinished();
    return result;
}

// Resident memory of a launched Ostrel three seconds after start, in MB.
std::optional<double> idleRssMb(const QString& apiBase)
{
    QProcess process;
    process.setProcessEnvironment(launchEnvironment(apiBase, false));
    process.start(binDir() + QStringLiteral("/Ostrel"), {});
    if (!process.waitForStarted(kLaunchLimitMs))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::optional<double> rss;
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (process.state() == QProcess::Running && status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    process.kill();
    process.waitForFinished();
    return rss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Figures {
    QString apiBase;
    std::vector<double> ostrelMs;
    std::vector<double> bareMs;
    std::optional<double> rssMb;
    bool failed = false;
};

Figures& figures()
{
    static Figures f;
    return f;
}

void recordFrame(benchmark::State& state, const QString& program, const QStringList& args, const QByteArray& marker,
                 std::vector<double>& into)
{
    for (auto _ : state) {
        const std::optional<double> ms = timeToFirstFrame(program, args, figures().apiBase, marker);
        if (!ms) {
            figures().failed = true;
            state.SkipWithError("no painted frame");
            return;
        }
        into.push_back(*ms);
        state.SetIterationTime(*ms / 1000.0);
    }
}

void BM_FirstFrame_Ostrel(benchmark::State& state)
{
    // The host's own window paints before App has built its root page: the frame that counts is
    // the first one flushed after the root page was drawn.
    recordFrame(state, binDir() + QStringLiteral("/Ostrel"), {}, "AppRoot", figures().ostrelMs);
}

void BM_FirstFrame_BareWindow(benchmark::State& state)
{
    recordFrame(state, QCoreApplication::applicationFilePath(), { QStringLiteral("--bare-window") }, {},
                figures().bareMs);
}

BENCHMARK(BM_FirstFrame_BareWindow)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_Ostrel)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: the least a Qt Widgets program does to show a window.
int runBareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 720);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare-window") == 0)
            return runBareWindow(argc, argv);
    }
    QCoreApplication app(argc, argv);
    StandInServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_startup: the stand-in server did not start\n");
        return 1;
    }
    figures().apiBase = server.base();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    figures().rssMb = idleRssMb(server.base());

    const Figures& f = figures();
    bool met = !f.failed && !f.ostrelMs.empty() && !f.bareMs.empty() && f.rssMb;
    if (!f.ostrelMs.empty() && !f.bareMs.empty()) {
        const double ostrel = median(f.ostrelMs);
        const double bare = median(f.bareMs);
        const double ratio = ostrel / bare;
        met = met && ratio <= kFrameRatioGoal;
        std::printf("first painted frame (median of %d): Ostrel %.0f ms, bare Qt window %.0f ms, ratio %.2fx "
                    "(goal: at most %.1fx) %s\n",
                    kRounds, ostrel, bare, ratio, kFrameRatioGoal, ratio <= kFrameRatioGoal ? "met" : "MISSED");
    } else {
        std::printf("first painted frame: not measured (no frame was painted)\n");
    }
    if (f.rssMb) {
        met = met && *f.rssMb <= kIdleRssGoalMb;
        std::printf("idle memory 3 s after start: %.0f MB RSS (goal: at most %.0f MB) %s\n", *f.rssMb, kIdleRssGoalMb,
                    *f.rssMb <= kIdleRssGoalMb ? "met" : "MISSED");
    } else {
        std::printf("idle memory: not measured (Ostrel did not stay up)\n");
    }
    return met ? 0 : 1;
}
