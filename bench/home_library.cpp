// The home library as the app shows it: the home page (sidebar, library bar, card grid of
// TNotebookCard) in a 1440x900 window on the offscreen platform, over notebook and source services
// that answer from memory (the stores' own costs are measured by bench_notebooks and bench_startup).
//
// BM_HomeFirstFrame: from building the page with 0, 1,000 and 10,000 notebooks to its first painted
// frame showing the loaded library (the cards that fill the view built), against a bare QWidget
// window of the same size shown and painted the same way in the same run ("bare_ms", "x_bare_N").
// Goal: the 10,000 figure within 1.2x of the 1,000 one.
//
// BM_HomeScroll: the 10,000-notebook library scrolled from top to bottom in wheel-sized steps, each
// step's frame painted; the longest frame against the same scroll over a QListWidget of 10,000
// plain rows ("list_max_ms"). The scroll starts once the steps the start leaves for after the first
// frame are done. Goal: the longest frame, wall-clock, at most 16 ms. The GUI thread's
// own running time per frame ("cpu_*") is reported beside it: on a shared machine it tells a frame's
// work from the time other processes took. "repainted_share" is the part of the viewport repainted
// per frame, on average: a step that scrolls the painted pixels repaints only the strip it exposes
// (the list's "list_repainted_share"), near 1 means every step repaints the whole view.
//
// A missed goal makes the executable exit with status 1.
#include "bench_views.h"

#include "kit/store/w_box_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_keys.h"
#include "notebooks/card/t_notebook_card.h"
#include "notebooks/store/notebook_display_title.h"
#include "shell/home/home_page.h"
#include "shell/home/hp_content.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QListWidget>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

const QSize kWindow(1440, 900);
constexpr double kGrowthGoal = 1.2;
constexpr double kFrameGoalMs = 16.0;
constexpr int kFirstFrameRounds = 9;
constexpr int kScrollNotebooks = 10000;
constexpr int kWaitLimitMs = 60000;
constexpr int kStartStepsMs = 2000;

SourceModel benchSource(int index)
{
    SourceModel source;
    source.id = 100000 + index;
    source.nid = index + 1;
    switch (index % 4) {
    case 0:
        source.type = QStringLiteral("text2");
        source.content = QStringLiteral("# Meeting %1\nThe team went through the **roadmap**, the hiring plan and the "
                                        "budget for the next quarter, then agreed on the launch date.")
                             .arg(index);
        break;
    case 1:
        source.type = QStringLiteral("image");
        source.source_images = QList<SourceImage> { { QStringLiteral("images/nb_recorder_banner_0.png"), {} },
            { QStringLiteral("images/nb_recorder_banner_1.png"), {} } };
        break;
    case 2:
        source.type = QStringLiteral("audio2");
        source.script = QStringLiteral("Speaker one opened the call.\nSpeaker two talked about the budget and the "
                                       "launch of the mobile app.");
        break;
    default:
        source.type = QStringLiteral("pdf2");
        source.payload = SourceModel::Payload {};
        source.payload->remote_url = QStringLiteral("https://files.example/%1.pdf").arg(index);
        source.payload->thumbnail_url = QStringLiteral("images/nb_recorder_banner_2.png");
        break;
    }
    return source;
}

struct BenchLibrary {
    QList<NotebookModel> notebooks;
    QList<SourceModel> sources;
    QHash<qint64, QList<qsizetype>> byNotebook;
};

std::shared_ptr<const BenchLibrary> benchLibrary(int count)
{
    auto library = std::make_shared<BenchLibrary>();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        NotebookModel notebook;
        notebook.id = i + 1;
        notebook.title = QStringLiteral("Notebook %1 about the quarterly budget review").arg(i);
        notebook.stat = i % 13 == 0 ? 1 : 0;
        notebook.fid = i % 7;
        notebook.updated_time = WDateTime::fromMillisecondsSinceEpoch(now - qint64(i) * 60000);
        library->notebooks.append(notebook);
        library->byNotebook[*notebook.id].append(library->sources.size());
        library->sources.append(benchSource(i));
    }
    return library;
}

// The notebook services over the library in memory, with the app's card.
class BenchNotebooks : public NotebookServices {
public:
    explicit BenchNotebooks(std::shared_ptr<const BenchLibrary> library)
        : m_library(std::move(library))
    { }
    QList<NotebookModel> list() const override { return m_library->notebooks; }
    QString displayTitle(const NotebookModel& notebook) const override
    {
        return NotebookModelExtension::getDisplayTitle(notebook);
    }
    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override
    {
        return new TNotebookCard(params, parent);
    }

private:
    std::shared_ptr<const BenchLibrary> m_library;
};

// The source services over the library in memory, each notebook's sources found by its id.
class BenchSources : public SourceServices {
public:
    explicit BenchSources(std::shared_ptr<const BenchLibrary> library)
        : m_library(std::move(library))
    { }
    QList<SourceModel> list() const override { return m_library->sources; }
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override
    {
        QList<SourceModel> found;
        for (qsizetype at : m_library->byNotebook.value(notebook.id.value_or(0)))
            found.append(m_library->sources[at]);
        return found;
    }
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        const QList<qsizetype> at = m_library->byNotebook.value(notebook.id.value_or(0));
        return at.isEmpty() ? std::nullopt : std::optional<SourceModel>(m_library->sources[at.first()]);
    }

private:
    std::shared_ptr<const BenchLibrary> m_library;
};

void useLibrary(const std::shared_ptr<const BenchLibrary>& library)
{
    Services::resetForTests();
    Services::set<NotebookServices>(std::make_shared<BenchNotebooks>(library));
    Services::set<SourceServices>(std::make_shared<BenchSources>(library));
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kWaitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Deletes what the last measurement left, so that the next one starts from the same state.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The window the app's root would be: the theme's background, the screen scale attached.
std::unique_ptr<QWidget> benchWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(kWindow);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    return window;
}

// A bare window: built, shown and painted once.
double bareFirstFrameMs()
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QWidget> window = benchWindow();
    window->show();
    pumpUntil([&] { return window->isVisible(); });
    window->repaint();
    const double ms = msSince(timer);
    window.reset();
    settle();
    return ms;
}

struct OpenHome {
    std::unique_ptr<QWidget> window;
    QPointer<HomePage> page;
};

// The home page over `library`, shown until its library has loaded (what the first frame shows).
OpenHome openHome()
{
    OpenHome home;
    home.window = benchWindow();
    WScreenUtil::instance().attachWindow(home.window.get());
    WKeys::instance().navigatorKey.mount(home.window.get());
    auto* layout = new QVBoxLayout(home.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    home.page = new HomePage(false, home.window.get());
    layout->addWidget(home.page);
    home.window->show();
    // Loaded: the empty state, or the grid on screen with the cards that fill it.
    const bool loaded = pumpUntil([&] {
        const HPContent* library = home.page ? home.page->library() : nullptr;
        if (!library)
            return false;
        if (library->shownKind() == QLatin1String("empty"))
            return true;
        const WMasonryGridView* grid = library->grid();
        return grid && grid->isVisible() && grid->builtCount() > 0;
    });
    if (!loaded)
        std::fprintf(stderr, "the home library did not load\n");
    return home;
}

// The event loop left to run for `ms`, as while a user looks at the page.
void idleFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void closeHome(OpenHome& home)
{
    WKeys::instance().navigatorKey.unmount(home.window.get());
    home.window.reset();
    settle();
    // The page's paced background work notices it is gone at its next step: let it end here,
    // not inside the next measurement.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
}

double homeFirstFrameMs(const std::shared_ptr<const BenchLibrary>& library)
{
    useLibrary(library);
    QElapsedTimer timer;
    timer.start();
    OpenHome home = openHome();
    home.window->repaint();
    const double ms = msSince(timer);
    closeHome(home);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const std::vector<int> kFirstFrameSizes { 0, 1000, 10000 };
std::map<int, double> g_firstFrameMs;
double g_bareMs = -1;
double g_scrollMaxMs = -1;
double g_scrollCpuMaxMs = -1;
double g_listMaxMs = -1;

// The sizes and the bare window take turns within each round, so that a busy moment of the
// machine weighs on all of them alike.
void BM_HomeFirstFrame(benchmark::State& state)
{
    std::map<int, std::shared_ptr<const BenchLibrary>> libraries;
    for (int size : kFirstFrameSizes)
        libraries[size] = benchLibrary(size);
    std::map<int, std::vector<double>> home;
    std::vector<double> bare;
    for (auto _ : state) {
        for (int round = 0; round < kFirstFrameRounds; ++round) {
            bare.push_back(bareFirstFrameMs());
            for (int size : kFirstFrameSizes)
                home[size].push_back(homeFirstFrameMs(libraries[size]));
        }
        state.SetIterationTime(median(home[10000]) / 1000.0);
    }
    g_bareMs = median(bare);
    state.counters["bare_ms"] = g_bareMs;
    for (int size : kFirstFrameSizes) {
        g_firstFrameMs[size] = median(home[size]);
        state.counters[QStringLiteral("ms_%1").arg(size).toStdString()] = g_firstFrameMs[size];
        state.counters[QStringLiteral("x_bare_%1").arg(size).toStdString()] = g_firstFrameMs[size] / g_bareMs;
    }
    state.counters["x_10000_over_1000"] = g_firstFrameMs[10000] / g_firstFrameMs[1000];
}
BENCHMARK(BM_HomeFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Counts the paint events that `view` and the views inside it get.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* view)
        : m_view(view)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_view || m_view->isAncestorOf(widget))
                ++paints;
            // The scrolled view's own repaint, in pixels: the viewport or the content it moves.
            if (widget == m_view || widget->parentWidget() == m_view) {
                qint64 area = 0;
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    area += qint64(rect.width()) * rect.height();
                pixels += area;
            }
        }
        return false;
    }

private:
    QWidget* m_view;
};

// The time this thread has run, in ms.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A frame's wall-clock and GUI-thread time, in ms.
struct FrameTime {
    double wallMs = 0;
    double cpuMs = 0;
};

// One wheel notch down on `target`, then what the event loop does with it up to the painted
// frame (the window paints what changed, as on screen): one frame.
FrameTime wheelFrame(QWidget* target)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(target->window(), QEvent::UpdateRequest);
    return { msSince(timer), threadCpuMs() - cpuStart };
}

// The frames of one scroll, timed both ways.
struct FrameStats {
    double maxMs = 0;
    double meanMs = 0;
    int over = 0; // frames longer than the goal
};

FrameStats statsOf(const std::vector<double>& frames)
{
    FrameStats stats;
    double total = 0;
    for (double ms : frames) {
        total += ms;
        stats.maxMs = std::max(stats.maxMs, ms);
        stats.over += ms > kFrameGoalMs ? 1 : 0;
    }
    stats.meanMs = total / double(std::max<size_t>(1, frames.size()));
    return stats;
}

struct ScrollRun {
    FrameStats wall; // what decides the goal
    FrameStats cpu; // the GUI thread's own time, beside it
    int frames = 0;
    int painted = 0; // frames in which the scrolled view was painted
    double repaintedShare = 0; // the share of the viewport repainted per frame, on average
    int mostBuilds = 0; // the most entries built in one frame
    double cpuMeanBuildingMs = 0; // the GUI thread's mean over the frames that built entries
    double cpuMeanOtherMs = 0; // and over the others
    bool reachedEnd = false;
};

// `builds` (optional) counts the entries the view has built so far.
ScrollRun scrollToEnd(QAbstractScrollArea* area, const std::function<int()>& builds = {})
{
    ScrollRun run;
    std::vector<double> building;
    std::vector<double> other;
    QScrollBar* bar = area->verticalScrollBar();
    PaintCounter counter(area->viewport());
    std::vector<double> cpu;
    std::vector<double> wall;
    int still = 0;
    while (run.frames < 200000) {
        const int before = bar->value();
        const int paintsBefore = counter.paints;
        const int buildsBefore = builds ? builds() : 0;
        const FrameTime frame = wheelFrame(area->viewport());
        const int built = builds ? builds() - buildsBefore : 0;
        run.mostBuilds = std::max(run.mostBuilds, built);
        (built > 0 ? building : other).push_back(frame.cpuMs);
        ++run.frames;
        run.painted += counter.paints > paintsBefore ? 1 : 0;
        cpu.push_back(frame.cpuMs);
        wall.push_back(frame.wallMs);
        // The end: at the bottom, and a further notch moves nothing.
        still = bar->value() == before && bar->value() == bar->maximum() ? still + 1 : 0;
        if (still >= 2) {
            run.reachedEnd = true;
            break;
        }
    }
    const qint64 viewportArea = qint64(area->viewport()->width()) * area->viewport()->height();
    run.repaintedShare = run.frames > 0 && viewportArea > 0 ? double(counter.pixels) / run.frames / viewportArea : 0;
    run.cpu = statsOf(cpu);
    run.wall = statsOf(wall);
    run.cpuMeanBuildingMs = statsOf(building).meanMs;
    run.cpuMeanOtherMs = statsOf(other).meanMs;
    return run;
}

ScrollRun listScroll()
{
    std::unique_ptr<QWidget> window = benchWindow();
    auto* layout = new QVBoxLayout(window.get());
    auto* list = new QListWidget;
    for (int i = 0; i < kScrollNotebooks; ++i)
        list->addItem(QStringLiteral("Notebook %1 about the quarterly budget review").arg(i));
    layout->addWidget(list);
    window->show();
    pumpUntil([&] { return window->isVisible(); });
    window->repaint();
    const ScrollRun run = scrollToEnd(list);
    window.reset();
    settle();
    return run;
}

void BM_HomeScroll(benchmark::State& state)
{
    ScrollRun home;
    ScrollRun list;
    for (auto _ : state) {
        list = listScroll();
        useLibrary(benchLibrary(kScrollNotebooks));
        OpenHome open = openHome();
        open.window->repaint();
        // What the start leaves for after the first frame (the rest of the library, read in steps)
        // runs before the wheel turns: bench_startup measures that, this the scroll.
        idleFor(kStartStepsMs);
        WMasonryGridView* grid = open.page && open.page->library() ? open.page->library()->grid() : nullptr;
        if (grid)
            home = scrollToEnd(grid, [grid] { return grid->buildsTotal(); });
        state.counters["built_at_end"] = grid ? grid->builtCount() : 0;
        state.counters["builds_total"] = grid ? grid->buildsTotal() : 0;
        closeHome(open);
        state.SetIterationTime(home.wall.maxMs / 1000.0);
    }
    g_scrollMaxMs = home.reachedEnd ? home.wall.maxMs : -1;
    g_scrollCpuMaxMs = home.cpu.maxMs;
    g_listMaxMs = list.wall.maxMs;
    state.counters["max_ms"] = home.wall.maxMs;
    state.counters["mean_ms"] = home.wall.meanMs;
    state.counters["frames_over_goal"] = home.wall.over;
    state.counters["cpu_max_ms"] = home.cpu.maxMs;
    state.counters["cpu_mean_ms"] = home.cpu.meanMs;
    state.counters["cpu_frames_over_goal"] = home.cpu.over;
    state.counters["cpu_mean_building_ms"] = home.cpuMeanBuildingMs;
    state.counters["cpu_mean_other_ms"] = home.cpuMeanOtherMs;
    state.counters["most_builds_in_a_frame"] = home.mostBuilds;
    state.counters["frames"] = home.frames;
    state.counters["frames_painted"] = home.painted;
    state.counters["repainted_share"] = home.repaintedShare;
    state.counters["list_repainted_share"] = list.repaintedShare;
    state.counters["list_max_ms"] = list.wall.maxMs;
    state.counters["list_mean_ms"] = list.wall.meanMs;
    state.counters["list_frames_over_goal"] = list.wall.over;
    state.counters["list_cpu_max_ms"] = list.cpu.maxMs;
    state.counters["x_list"] = list.wall.maxMs > 0 ? home.wall.maxMs / list.wall.maxMs : 0;
    state.counters["reached_end"] = home.reachedEnd ? 1 : 0;
}
BENCHMARK(BM_HomeScroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Fonts, images and the theme loaded once before anything is measured.
void warmUp()
{
    homeFirstFrameMs(benchLibrary(200));
    bareFirstFrameMs();
}

int checkGoals()
{
    int missed = 0;
    if (g_firstFrameMs.count(1000) && g_firstFrameMs.count(10000)) {
        const double growth = g_firstFrameMs[10000] / g_firstFrameMs[1000];
        const bool met = growth <= kGrowthGoal;
        std::printf("first frame: 10,000 notebooks %.1f ms, 1,000 notebooks %.1f ms: %.2fx (goal <= %.1fx) %s\n",
            g_firstFrameMs[10000], g_firstFrameMs[1000], growth, kGrowthGoal, met ? "met" : "MISSED");
        for (const auto& [count, ms] : g_firstFrameMs)
            std::printf("  %d notebooks: %.1f ms, bare window %.1f ms, %.2fx\n", count, ms, g_bareMs, ms / g_bareMs);
        missed += met ? 0 : 1;
    }
    if (g_listMaxMs >= 0) {
        const bool met = g_scrollMaxMs >= 0 && g_scrollMaxMs <= kFrameGoalMs;
        std::printf("scroll: longest frame %.1f ms (goal <= %.0f ms) %s, %.1f ms of GUI-thread time; "
                    "QListWidget of 10,000 rows: %.1f ms\n",
            g_scrollMaxMs, kFrameGoalMs, met ? "met" : "MISSED", g_scrollCpuMaxMs, g_listMaxMs);
        missed += met ? 0 : 1;
    }
    return missed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::instance().init(false);
    WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
    WBoxStore::resetInstanceForTests(dir.filePath(QStringLiteral("boxes.sqlite")));
    QCoro::waitFor(WStorageUtils::init());
    warmUp();
    if (runSpecifiedBenchmarks(argc, argv) != 0)
        return 1;
    return checkGoals();
}
