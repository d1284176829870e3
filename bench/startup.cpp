// Start-up cost of the real executable on the home page: the time from launching `Ostrel` to the
// first frame it flushes of the finished library — empty, 1,000 and 10,000 notebooks, each with
// a source — against a bare Qt Widgets window launched and measured the same way right before
// each launch; and the idle memory once the library shows, against the bare window's.
//
// Each library size gets a home folder of its own (HOME and the XDG folders), seeded before the
// first launch with a signed-in user and the notebooks in the app's own stores, so Ostrel opens
// straight on the home page. One untimed launch per folder first lets the app finish what a first
// start does once (the remote configuration, the profile), as any later start finds it.
//
// A frame counts when Qt's widget repaint manager flushes it to the window ("qt.widgets.painting"
// logging) after drawing a notebook card — or, for the empty library, its empty state — so the
// executable needs no hook of its own. Both programs run on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise (xvfb-run works as well).
//
// A third program is launched beside them as the floor of any start that hosts the app: the bare
// window again, but loading the application library the way the executable does, at the size of
// Ostrel's first window and with one line of text for each notebook card the first frame shows
// (text is what makes a process read its fonts). It runs nothing of the library.
//
// Ostrel also runs with OSTREL_STARTUP_TRACE=1, which makes it log the monotonic clock at each
// phase of its start (main, library loaded, library entry, stores ready, root built, first page
// ready, first frame); the report breaks the first frame down into those phases.
#include "data/extensions/source_model_extension.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_date_time.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr double kFrameRatioGoal = 1.5; // Ostrel with 1,000 notebooks against the bare window
constexpr double kScaleGoal = 1.2; // 10,000 notebooks against 1,000
constexpr double kRssGoalMb1000 = 60.0;
constexpr double kRssGoalMb10000 = 80.0;
constexpr int kRounds = 7;
constexpr int kLaunchLimitMs = 120000;
// How long after its first frame a program counts as idle.
constexpr int kIdleAfterFrameMs = 3000;
const std::vector<int> kSizes { 0, 1000, 10000 };
// The floor window: Ostrel's first window size and the notebook cards its first frame shows at it.
constexpr int kFloorWidth = 1280;
constexpr int kFloorHeight = 800;
constexpr int kFloorTextLines = 14;

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

// A launched program's home: every folder Qt and the app look in lies inside it.
QProcessEnvironment launchEnvironment(const QString& home, const QString& apiBase)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.remove(QStringLiteral("OSTREL_DEPLOYMENT"));
    env.remove(QStringLiteral("OSTREL_APPEARANCE"));
    if (!apiBase.isEmpty())
        env.insert(QStringLiteral("OSTREL_API_BASE"), apiBase);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category} %{message}"));
    env.insert(QStringLiteral("OSTREL_STARTUP_TRACE"), QStringLiteral("1"));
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
        // "listening on <base>"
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

// One launch of a program until its first counted frame, optionally staying up until it is idle
// to read its memory.
struct Launch {
    std::optional<double> frameMs;
    std::optional<double> rssMb;
    // Ms from the launch to each phase the program traced.
    std::map<std::string, double> phaseMs;
};

// The phases Ostrel traces, in the order a start passes them.
const std::vector<std::string> kPhases { "main", "app_loaded", "app_entry", "init_done", "root_built",
    "first_page_ready", "first_frame" };
// How long to keep reading after the counted frame for the trace of the first frame.
constexpr int kTraceAfterFrameMs = 2000;

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "... ostrel.startup <phase> <ns>": the phase's time from `launchNs`.
void readPhase(const QByteArray& line, qint64 launchNs, Launch& launch)
{
    const qsizetype at = line.indexOf("ostrel.startup ");
    if (at < 0)
        return;
    const QList<QByteArray> words = line.mid(at).trimmed().split(' ');
    bool ok = false;
    const qint64 ns = words.value(2).toLongLong(&ok);
    if (words.size() == 3 && ok)
        launch.phaseMs.emplace(words[1].toStdString(), double(ns - launchNs) / 1e6);
}

std::optional<double> residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

// Launches `program` in `home` and returns the milliseconds until its first frame flushed after
// a widget drawn whose description holds `marker` (any frame when empty); with `idleRss`, also its
// resident memory kIdleAfterFrameMs later. Its painting log is read all along, so it never waits
// on a full pipe.
Launch launch(const QString& program, const QStringList& args, const QString& home, const QString& apiBase,
              const QByteArray& marker, bool idleRss)
{
    QProcess process;
    process.setProcessEnvironment(launchEnvironment(home, apiBase));
    // Qt logs to stderr; merged, every line wakes the wait below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    const qint64 launchNs = monotonicNs();
    process.start(program, args);
    bool markerSeen = marker.isEmpty();
    Launch result;
    QByteArray pending;
    while (!result.frameMs && clock.elapsed() < kLaunchLimitMs) {
        if (!process.waitForReadyRead(int(kLaunchLimitMs - clock.elapsed())))
            break;
        pending += process.readAll();
        qsizetype end;
        while (!result.frameMs && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            readPhase(line, launchNs, result);
            if (!line.startsWith("qt.widgets.painting"))
                continue;
            if (!markerSeen && line.contains(" Drawing ") && line.contains(marker))
                markerSeen = true;
            else if (markerSeen && line.contains(" Flushing "))
                result.frameMs = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    // The trace of the first frame follows the flush it describes.
    QElapsedTimer traced;
    traced.start();
    while (result.frameMs && !result.phaseMs.empty() && !result.phaseMs.count("first_frame")
           && traced.elapsed() < kTraceAfterFrameMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(int(kTraceAfterFrameMs - traced.elapsed()));
        pending += process.readAll();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            readPhase(pending.left(end), launchNs, result);
            pending.remove(0, end + 1);
        }
    }
    if (result.frameMs && idleRss) {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < kIdleAfterFrameMs && process.state() == QProcess::Running) {
            process.waitForReadyRead(int(kIdleAfterFrameMs - idle.elapsed()));
            process.readAll();
        }
        if (process.state() == QProcess::Running)
            result.rssMb = residentMb(process.processId());
    }
    process.kill();
    process.waitForFinished();
    return result;
}

// What a drawn widget of the finished library is called in the painting log.
QByteArray libraryMarker(int notebooks)
{
    return notebooks == 0 ? QByteArrayLiteral(" of Empty(") : QByteArrayLiteral(" of TNotebookCard(");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Figures {
    QString apiBase;
    std::map<int, std::unique_ptr<QTemporaryDir>> homes;
    // Per library size: Ostrel's launches and the bare window's, launched right before each.
    std::map<int, std::vector<double>> bareMs;
    std::map<int, std::vector<double>> ostrelMs;
    std::vector<double> floorMs;
    // Per library size and phase: Ostrel's traced times.
    std::map<int, std::map<std::string, std::vector<double>>> phaseMs;
    std::optional<double> bareRssMb;
    std::map<int, std::optional<double>> ostrelRssMb;
    bool failed = false;
};

Figures& figures()
{
    static Figures f;
    return f;
}

QString homeOf(int notebooks)
{
    return figures().homes.at(notebooks)->path();
}

Launch launchOstrel(int notebooks, bool idleRss)
{
    return launch(binDir() + QStringLiteral("/Ostrel"), {}, homeOf(notebooks), figures().apiBase,
                  libraryMarker(notebooks), idleRss);
}

Launch launchBare(bool idleRss)
{
    return launch(QCoreApplication::applicationFilePath(), { QStringLiteral("--bare-window") }, homeOf(0), {}, {},
                  idleRss);
}

Launch launchFloor()
{
    return launch(QCoreApplication::applicationFilePath(), { QStringLiteral("--floor-window") }, homeOf(0), {},
                  QByteArrayLiteral(" of QLabel("), false);
}

// Each round launches the bare window, then Ostrel: a busy machine slows both alike, so the
// ratio of their medians holds where the times themselves do not.
void BM_FirstFrame_Home(benchmark::State& state)
{
    const int notebooks = int(state.range(0));
    Figures& f = figures();
    for (auto _ : state) {
        const Launch bare = launchBare(false);
        const Launch ostrel = launchOstrel(notebooks, false);
        if (!bare.frameMs || !ostrel.frameMs) {
            f.failed = true;
            state.SkipWithError("no finished frame");
            return;
        }
        if (notebooks == 1000) {
            if (const Launch floor = launchFloor(); floor.frameMs)
                f.floorMs.push_back(*floor.frameMs);
        }
        f.bareMs[notebooks].push_back(*bare.frameMs);
        f.ostrelMs[notebooks].push_back(*ostrel.frameMs);
        for (const auto& [phase, ms] : ostrel.phaseMs)
            f.phaseMs[notebooks][phase].push_back(ms);
        state.SetIterationTime(*ostrel.frameMs / 1000.0);
    }
    state.counters["bare_ms"] = median(f.bareMs[notebooks]);
    state.counters["x_bare"] = median(f.ostrelMs[notebooks]) / median(f.bareMs[notebooks]);
}

BENCHMARK(BM_FirstFrame_Home)
    ->ArgName("notebooks")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The reference: the least a Qt Widgets program does to show a window.
int runBareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 720);
    window.show();
    return app.exec();
}

// The floor: the bare window hosting the application library, at the app's size, with text.
int runFloorWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLibrary library(binDir() + QStringLiteral("/libApp.so"));
    if (!library.load()) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    QWidget window;
    auto* lines = new QVBoxLayout(&window);
    for (int i = 0; i < kFloorTextLines; ++i)
        lines->addWidget(new QLabel(QStringLiteral("Weekly planning meeting %1: what was agreed").arg(i + 1)));
    window.resize(kFloorWidth, kFloorHeight);
    window.show();
    return app.exec();
}

template <typename T> T awaited(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Run in a child whose environment points at the home to seed: what the app keeps for a
// signed-in user with `count` notebooks, each with one text source, in the app's own folders.
int runSeed(int argc, char** argv, int count)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    constexpr qint64 uid = 7;
    const Json user = { { "id", uid }, { "login_id", "bench.startup-0001" }, { "email", "reader@example.com" } };
    awaited(WStorageUtils::init());
    awaited(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("bench.startup-0001")));
    awaited(WStorageUtils::putMap(QStringLiteral("user"), user));
    // A returning user: the first start's sample notebook was made long ago (and may be deleted).
    awaited(WStorageUtils::putBool(QStringLiteral("has_setup"), true));

    std::vector<NotebookModel> notebooks;
    std::vector<SourceModel> sources;
    // Times in UTC, as the server stamps them.
    for (qint64 i = 0; i < count; ++i) {
        NotebookModel notebook;
        notebook.id = i + 1;
        notebook.uid = uid;
        notebook.title = QStringLiteral("Weekly planning meeting %1").arg(i + 1);
        notebook.tags = QStringLiteral("work,planning");
        notebook.tag_list = QStringList { QStringLiteral("work"), QStringLiteral("planning") };
        notebook.snippet = QStringLiteral("A short summary of what the notebook holds, one or two sentences long.");
        notebook.created_time = WDateTime::fromMillisecondsSinceEpoch(1700000000000 + i * 60000, true);
        notebook.updated_time
            = WDateTime::fromMillisecondsSinceEpoch(1700000000000 + ((i * 7919) % 10000) * 60000, true);
        notebooks.push_back(notebook);
        SourceModel source;
        source.id = i + 1;
        source.uid = uid;
        source.nid = notebook.id;
        source.type = QStringLiteral("text2");
        source.title = QStringLiteral("Meeting notes %1").arg(i + 1);
        source.content = QStringLiteral("What was agreed in the meeting, and who does what before the next one.");
        sources.push_back(source);
    }
    WDiskStore<NotebookModel> notebookBox(
        QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
        [](const Json& json) { return NotebookModel::fromJson(json); },
        [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
    WDiskStore<SourceModel> sourceBox(
        QStringLiteral("source"), [](const SourceModel& s) { return NoteSourceModelExtension::toRequest(s); },
        [](const Json& json) { return NoteSourceModelExtension::fromRequest(json); },
        [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
    awaited(notebookBox.setList(std::move(notebooks)));
    awaited(sourceBox.setList(std::move(sources)));
    WBoxStore::instance().shutdown();
    return 0;
}

// A home for each library size, seeded, then launched once untimed.
bool prepareHomes()
{
    Figures& f = figures();
    for (const int notebooks : kSizes) {
        auto home = std::make_unique<QTemporaryDir>();
        if (!home->isValid())
            return false;
        f.homes[notebooks] = std::move(home);
        QProcess seed;
        seed.setProcessEnvironment(launchEnvironment(homeOf(notebooks), {}));
        seed.setProcessChannelMode(QProcess::ForwardedChannels);
        seed.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--seed"), QString::number(notebooks) });
        if (!seed.waitForFinished(kLaunchLimitMs) || seed.exitCode() != 0) {
            std::fprintf(stderr, "bench_startup: seeding %d notebooks failed\n", notebooks);
            return false;
        }
        if (!launchOstrel(notebooks, true).frameMs) {
            std::fprintf(stderr, "bench_startup: Ostrel with %d notebooks painted no finished library\n", notebooks);
            return false;
        }
    }
    return true;
}

void measureIdleMemory()
{
    Figures& f = figures();
    f.bareRssMb = launchBare(true).rssMb;
    for (const int notebooks : kSizes)
        f.ostrelRssMb[notebooks] = launchOstrel(notebooks, true).rssMb;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Prints every figure with its reference and ratio; true when every goal holds.
bool report()
{
    const Figures& f = figures();
    bool met = !f.failed;
    std::printf(
        "\nfirst finished frame of the home page (median of %d launches, each after a bare Qt window's)\n", kRounds);
    for (const int notebooks : kSizes) {
        const auto found = f.ostrelMs.find(notebooks);
        const auto bareFound = f.bareMs.find(notebooks);
        if (found == f.ostrelMs.end() || found->second.empty() || bareFound == f.bareMs.end()
            || bareFound->second.empty()) {
            std::printf("  %5d notebooks: not measured\n", notebooks);
            met = false;
            continue;
        }
        const double ms = median(found->second);
        const double bare = median(bareFound->second);
        const double ratio = ms / bare;
        std::printf("  %5d notebooks: %6.0f ms, bare window %3.0f ms: %.2fx", notebooks, ms, bare, ratio);
        if (notebooks == 1000) {
            met = met && ratio <= kFrameRatioGoal;
            std::printf(" (goal: at most %.1fx) %s", kFrameRatioGoal, verdict(ratio <= kFrameRatioGoal));
        }
        if (notebooks == 10000 && f.ostrelMs.count(1000) && !f.ostrelMs.at(1000).empty()) {
            const double scale = ms / median(f.ostrelMs.at(1000));
            met = met && scale <= kScaleGoal;
            std::printf(", %.2fx the 1,000 figure (goal: at most %.1fx) %s", scale, kScaleGoal,
                        verdict(scale <= kScaleGoal));
        }
        std::printf("\n");
    }

    if (!f.floorMs.empty() && f.bareMs.count(1000) && !f.bareMs.at(1000).empty()) {
        const double floor = median(f.floorMs);
        const double bare = median(f.bareMs.at(1000));
        std::printf("  floor: the bare window hosting the application library at Ostrel's size with %d lines of "
                    "text, %.0f ms: %.2fx the bare window%s\n",
            kFloorTextLines, floor, floor / bare, floor / bare > kFrameRatioGoal ? ", above the goal's ratio" : "");
        if (f.ostrelMs.count(1000) && !f.ostrelMs.at(1000).empty())
            std::printf("  1,000 notebooks against the floor: %.2fx\n", median(f.ostrelMs.at(1000)) / floor);
    }

    std::printf("start-up phases of Ostrel (median ms from launch)\n  %-18s", "phase");
    for (const int notebooks : kSizes)
        std::printf(" %9d", notebooks);
    std::printf("\n");
    for (const std::string& phase : kPhases) {
        std::printf("  %-18s", phase.c_str());
        for (const int notebooks : kSizes) {
            const auto size = f.phaseMs.find(notebooks);
            if (size != f.phaseMs.end() && size->second.count(phase) && !size->second.at(phase).empty())
                std::printf(" %9.1f", median(size->second.at(phase)));
            else
                std::printf(" %9s", "-");
        }
        std::printf("\n");
    }
    std::printf("  %-18s", "frame flushed");
    for (const int notebooks : kSizes) {
        const auto found = f.ostrelMs.find(notebooks);
        if (found == f.ostrelMs.end() || found->second.empty())
            std::printf(" %9s", "-");
        else
            std::printf(" %9.1f", median(found->second));
    }
    std::printf("\n");

    std::printf("idle memory %.1f s after the first frame (resident); bare Qt window ", kIdleAfterFrameMs / 1000.0);
    if (f.bareRssMb)
        std::printf("%.0f MB\n", *f.bareRssMb);
    else
        std::printf("not measured\n");
    for (const int notebooks : kSizes) {
        const std::optional<double> rss = f.ostrelRssMb.count(notebooks) ? f.ostrelRssMb.at(notebooks) : std::nullopt;
        if (!rss) {
            std::printf("  %5d notebooks: not measured (Ostrel did not stay up)\n", notebooks);
            met = false;
            continue;
        }
        std::printf("  %5d notebooks: %4.0f MB", notebooks, *rss);
        if (f.bareRssMb)
            std::printf(", %.2fx the bare window", *rss / *f.bareRssMb);
        const double goal = notebooks == 1000 ? kRssGoalMb1000 : notebooks == 10000 ? kRssGoalMb10000 : 0;
        if (goal > 0) {
            met = met && *rss <= goal;
            std::printf(" (goal: at most %.0f MB) %s", goal, verdict(*rss <= goal));
        }
        std::printf("\n");
    }
    // The machine's load: the times above are only as steady as it is.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average (1, 5, 15 min): %s\n", load.readLine().trimmed().constData());
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare-window") == 0)
            return runBareWindow(argc, argv);
        if (std::strcmp(argv[i], "--floor-window") == 0)
            return runFloorWindow(argc, argv);
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            return runSeed(argc, argv, std::atoi(argv[i + 1]));
    }
    QCoreApplication app(argc, argv);
    StandInServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_startup: the stand-in server did not start\n");
        return 1;
    }
    figures().apiBase = server.base();
    if (!prepareHomes())
        return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    measureIdleMemory();
    return report() ? 0 : 1;
}
