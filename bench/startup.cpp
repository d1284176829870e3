// Start-up cost of the real executable on the home page: the time from launching `Ostrel` to the
// first frame it flushes of the finished library — empty, 1,000 and 10,000 notebooks, each with
// a source — against two programs launched and measured the same way in the same rounds:
// - the bare window: the least a Qt Widgets program does to show a window, here at the size of
//   Ostrel's first window and with one line of text for each notebook card Ostrel's first frame
//   shows (text is what makes a process read its fonts);
// - the floor: that bare window loading the application library as the executable does (it runs
//   nothing of it), the least any start that hosts the app can cost.
// Both are ostrel-bench-window (bench/window), built with Qt alone.
// Goals, as ratios of medians in the same run: the first frame with 1,000 notebooks at most 1.3
// times the floor's, and 10,000 notebooks at most 1.15 times 1,000; and the idle memory with 1,000
// notebooks at most 60 MB, with 10,000 at most 80 MB (resident, kIdleAfterFrameMs after the
// first frame; no program can be its reference).
//
// Each library size gets a home folder of its own (HOME and the XDG folders), seeded before the
// first launch with a signed-in user and the notebooks in the app's own stores, so Ostrel opens
// straight on the home page. One untimed launch per folder first lets the app finish what a first
// start does once (the remote configuration, the profile), as any later start finds it.
//
// A frame counts when Qt's widget repaint manager flushes it to the window ("qt.widgets.painting"
// logging) after drawing a notebook card — or, for the empty library, its empty state, for the
// other programs a line of text — so the executable needs no hook of its own. Every program runs
// on the offscreen platform unless QT_QPA_PLATFORM says otherwise (xvfb-run works as well). Each
// round launches all five in an order that turns from round to round, so that a busy moment of the
// machine weighs on all of them alike.
//
// Ostrel also runs with OSTREL_STARTUP_TRACE=1, which makes it log the monotonic clock at each
// phase of its start (main, library loaded, library entry, stores ready, root built, first page
// ready, first frame); the report breaks the first frame down into those phases.
#include "bench_run.h"

#include "data/extensions/source_model_extension.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_date_time.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

constexpr double kFloorRatioGoal = 1.3; // Ostrel with 1,000 notebooks against the floor
constexpr double kScaleGoal = 1.15; // 10,000 notebooks against 1,000
constexpr double kRssGoalMb1000 = 60.0;
constexpr double kRssGoalMb10000 = 80.0;
constexpr int kRounds = 9;
constexpr int kLaunchLimitMs = 120000;
// How long after its first frame a program counts as idle.
constexpr int kIdleAfterFrameMs = 3000;
const std::vector<int> kSizes { 0, 1000, 10000 };
// What the bare and the floor window show (set in bench/window): Ostrel's first window size, and a
// line of text for each notebook card its first frame shows at that size.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kTextLines = 14;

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

// The programs each round launches.
enum class Program { bare, floor, ostrel0, ostrel1000, ostrel10000 };
const std::vector<Program> kPrograms { Program::bare, Program::floor, Program::ostrel0, Program::ostrel1000,
    Program::ostrel10000 };

int notebooksOf(Program program)
{
    return program == Program::ostrel1000 ? 1000 : program == Program::ostrel10000 ? 10000 : 0;
}

struct Figures {
    QString apiBase;
    std::map<int, std::unique_ptr<QTemporaryDir>> homes;
    // Per program: its first frame in each round.
    std::map<Program, std::vector<double>> frameMs;
    // Per library size and phase: Ostrel's traced times.
    std::map<int, std::map<std::string, std::vector<double>>> phaseMs;
    std::optional<double> bareRssMb;
    std::map<int, std::optional<double>> ostrelRssMb;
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

// The bare window and the floor show lines of text, as Ostrel's library does; a program of their
// own, built with Qt alone.
Launch launchWindow(const char* which, bool idleRss)
{
    return launch(binDir() + QStringLiteral("/ostrel-bench-window"), { QString::fromLatin1(which) }, homeOf(0), {},
                  QByteArrayLiteral(" of QLabel("), idleRss);
}

Launch launchProgram(Program program)
{
    switch (program) {
    case Program::bare:
        return launchWindow("--bare", false);
    case Program::floor:
        return launchWindow("--floor", false);
    default:
        return launchOstrel(notebooksOf(program), false);
    }
}

std::optional<double> medianOf(Program program)
{
    const auto found = figures().frameMs.find(program);
    if (found == figures().frameMs.end() || found->second.size() < size_t(kRounds))
        return std::nullopt;
    return median(found->second);
}

// Each round launches every program, starting one further along the list each round: a busy
// moment of the machine weighs on all of them alike, so the ratios of their medians hold where
// the times themselves do not.
void BM_FirstFrames(benchmark::State& state)
{
    Figures& f = figures();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < kPrograms.size(); ++i) {
                const Program program = kPrograms[(i + size_t(round)) % kPrograms.size()];
                const Launch launched = launchProgram(program);
                if (!launched.frameMs) {
                    state.SkipWithError("a program painted no finished frame");
                    return;
                }
                f.frameMs[program].push_back(*launched.frameMs);
                if (notebooksOf(program) > 0 || program == Program::ostrel0) {
                    for (const auto& [phase, ms] : launched.phaseMs)
                        f.phaseMs[notebooksOf(program)][phase].push_back(ms);
                }
            }
        }
        state.SetIterationTime(median(f.frameMs[Program::ostrel1000]) / 1000.0);
    }
    state.counters["bare_ms"] = median(f.frameMs[Program::bare]);
    state.counters["floor_ms"] = median(f.frameMs[Program::floor]);
    state.counters["ostrel_1000_ms"] = median(f.frameMs[Program::ostrel1000]);
}

BENCHMARK(BM_FirstFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    f.bareRssMb = launchWindow("--bare", true).rssMb;
    for (const int notebooks : kSizes)
        f.ostrelRssMb[notebooks] = launchOstrel(notebooks, true).rssMb;
}

std::string ms(double value)
{
    return benchgoals::figure(value) + " ms";
}

// Prints the figures behind the goals, then one line per goal.
void report()
{
    const Figures& f = figures();
    const std::optional<double> bare = medianOf(Program::bare);
    const std::optional<double> floor = medianOf(Program::floor);
    std::printf("\nfirst finished frame, median of %d rounds (every program once a round, %dx%d, %d lines of text "
                "or the library)\n",
        kRounds, kWindowWidth, kWindowHeight, kTextLines);
    if (bare)
        std::printf("  bare window        %7.1f ms\n", *bare);
    if (bare && floor)
        std::printf("  floor              %7.1f ms  %.2fx the bare window\n", *floor, *floor / *bare);
    for (const Program program : { Program::ostrel0, Program::ostrel1000, Program::ostrel10000 }) {
        const std::optional<double> frame = medianOf(program);
        if (!frame)
            continue;
        std::printf("  %5d notebooks    %7.1f ms", notebooksOf(program), *frame);
        if (floor)
            std::printf("  %.2fx the floor", *frame / *floor);
        if (bare)
            std::printf(", %.2fx the bare window", *frame / *bare);
        std::printf("\n");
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
    std::printf("idle memory %.1f s after the first frame (resident): bare window ", kIdleAfterFrameMs / 1000.0);
    if (f.bareRssMb)
        std::printf("%.0f MB", *f.bareRssMb);
    else
        std::printf("not measured");
    for (const int notebooks : kSizes) {
        const auto rss = f.ostrelRssMb.find(notebooks);
        if (rss != f.ostrelRssMb.end() && rss->second)
            std::printf(", %d notebooks %.0f MB", notebooks, *rss->second);
    }
    // The machine's load: the times above are only as steady as it is.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("\nload average (1, 5, 15 min): %s", load.readLine().trimmed().constData());
    std::printf("\n\n");

    const std::optional<double> thousand = medianOf(Program::ostrel1000);
    const std::optional<double> tenThousand = medianOf(Program::ostrel10000);
    const std::string floorGoal = "first frame with 1,000 notebooks against the floor";
    if (thousand && floor)
        benchgoals::atMost(floorGoal, *thousand / *floor, kFloorRatioGoal, "x",
            "Ostrel " + ms(*thousand) + ", floor " + ms(*floor) + (bare ? ", bare window " + ms(*bare) : ""));
    else
        benchgoals::unmeasured(floorGoal, "a program painted no finished frame");
    const std::string scaleGoal = "first frame with 10,000 notebooks against 1,000";
    if (thousand && tenThousand)
        benchgoals::atMost(scaleGoal, *tenThousand / *thousand, kScaleGoal, "x", ms(*tenThousand) + " and " + ms(*thousand));
    else
        benchgoals::unmeasured(scaleGoal, "Ostrel painted no finished library");
    for (const auto& [notebooks, goal] : { std::pair { 1000, kRssGoalMb1000 }, std::pair { 10000, kRssGoalMb10000 } }) {
        const std::string what = "idle memory with " + std::to_string(notebooks) + " notebooks";
        const auto rss = f.ostrelRssMb.find(notebooks);
        if (rss != f.ostrelRssMb.end() && rss->second)
            benchgoals::atMost(what, *rss->second, goal, " MB",
                f.bareRssMb ? "bare window " + benchgoals::figure(*f.bareRssMb) + " MB" : std::string());
        else
            benchgoals::unmeasured(what, "Ostrel did not stay up");
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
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

    const int status = runSpecifiedBenchmarks(argc, argv);
    if (status != 0)
        return status;
    measureIdleMemory();
    report();
    return benchgoals::exitStatus(status);
}
