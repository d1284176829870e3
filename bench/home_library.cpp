// The home library as the app shows it: the home page (sidebar, library bar, card grid of
// TNotebookCard) in a 1440x900 window on the offscreen platform, over notebook and source services
// that answer from memory (the stores' own costs are measured by bench_notebooks and bench_startup).
//
// BM_HomeFirstFrame: from building the page with 0, 1,000 and 10,000 notebooks to its first painted
// frame showing the loaded library (the cards that fill the view built), against a bare QWidget
// window of the same size shown and painted the same way in the same run ("bare_ms", "x_bare_N").
// Goal: the 10,000 figure within 1.2x of the 1,000 one.
//
// BM_HomeScroll: the 10,000-notebook library scrolled from top to bottom, each step's frame
// painted, once by the wheel (a notch per frame) and once by dragging the scroll bar's handle (a few
// pixels per frame); against the same scroll over a plain QListView of 10,000 rows whose viewport
// lies where the library's does and is as large, in the same run. Goal: the longest frame at most
// 1.2 times the list's, for each kind of scroll. Frames are timed by the GUI thread's own running
// time, so that the machine's other processes do not count, and each view is scrolled three times,
// each frame counting at its least (the wall-clock figures are reported beside them). The scroll
// starts once the steps the start leaves for after the first frame are done. "repainted_share" is
// the part of the viewport repainted per frame, on average: a step that scrolls the painted pixels
// repaints only the strip it exposes, near 1 means every step repaints the whole view.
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
#include "support/services/bare_services.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

const QSize kWindow(1440, 900);
constexpr double kGrowthGoal = 1.2;
constexpr double kScrollRatioGoal = 1.2;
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
class BenchNotebooks : public testsupport::BareNotebookServices {
public:
    explicit BenchNotebooks(std::shared_ptr<const BenchLibrary> library)
        : m_library(std::move(library))
    { }
    QList<NotebookModel> list() const override { return m_library->notebooks; }
    QString displayTitle(const NotebookModel& notebook) const override
    {
        return NotebookTitles::getDisplayTitle(notebook);
    }
    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override
    {
        return new TNotebookCard(params, parent);
    }

private:
    std::shared_ptr<const BenchLibrary> m_library;
};

// The source services over the library in memory, each notebook's sources found by its id.
class BenchSources : public testsupport::BareSourceServices {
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

// Counts the area of the paint events that the scrolled view gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* view)
        : m_view(view)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // The scrolled view's own repaint, in pixels: the viewport or the content it moves.
            if (widget == m_view || widget->parentWidget() == m_view) {
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    pixels += qint64(rect.width()) * rect.height();
            }
        }
        return false;
    }

private:
    QWidget* m_view;
};

// A frame's wall-clock and GUI-thread time, in ms.
struct FrameTime {
    double wallMs = 0;
    double cpuMs = 0;
};

// `input` sent, then what the event loop does with it up to the painted frame (the window paints
// what changed, as on screen): one frame.
FrameTime frameOf(QWidget* target, const std::function<void()>& input)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = benchThreadCpuMs();
    input();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(target->window(), QEvent::UpdateRequest);
    return { msSince(timer), benchThreadCpuMs() - cpuStart };
}

// How a scroll moves: a wheel notch per frame, or the scroll bar's handle dragged a few pixels per
// frame.
enum class ScrollKind { wheel, drag };
constexpr int kDragStepPx = 2;

const char* nameOf(ScrollKind kind) { return kind == ScrollKind::wheel ? "wheel" : "scroll-bar drag"; }

// One scroll from the top to the end.
struct ScrollPass {
    std::vector<double> cpuMs;
    std::vector<double> wallMs;
    std::vector<int> builds; // the entries each frame built
    double repaintedShare = 0; // the share of the viewport repainted per frame, on average
    int mostBuilds = 0; // the most entries built in one frame
    bool reachedEnd = false;
};

// `builds` (optional) counts the entries the view has built so far.
ScrollPass scrollToEnd(QAbstractScrollArea* area, ScrollKind kind, const std::function<int()>& builds = {})
{
    ScrollPass pass;
    QScrollBar* bar = area->verticalScrollBar();
    QWidget* viewport = area->viewport();
    PaintCounter counter(viewport);
    // The drag holds the handle where the mouse took it.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    QPoint mouse = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    if (kind == ScrollKind::drag) {
        QMouseEvent press(QEvent::MouseButtonPress, mouse, bar->mapToGlobal(mouse), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
    }
    int still = 0;
    while (pass.cpuMs.size() < 200000) {
        const int before = bar->value();
        const int buildsBefore = builds ? builds() : 0;
        const FrameTime frame = frameOf(viewport, [&] {
            if (kind == ScrollKind::wheel) {
                const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
                QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(viewport, &wheel);
            } else {
                mouse.ry() += kDragStepPx;
                QMouseEvent move(
                    QEvent::MouseMove, mouse, bar->mapToGlobal(mouse), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(bar, &move);
            }
        });
        pass.builds.push_back(builds ? builds() - buildsBefore : 0);
        pass.mostBuilds = std::max(pass.mostBuilds, pass.builds.back());
        pass.cpuMs.push_back(frame.cpuMs);
        pass.wallMs.push_back(frame.wallMs);
        // The end: at the bottom, and a further step moves nothing.
        still = bar->value() == before && bar->value() == bar->maximum() ? still + 1 : 0;
        if (still >= 2) {
            pass.reachedEnd = true;
            break;
        }
    }
    if (kind == ScrollKind::drag) {
        QMouseEvent release(QEvent::MouseButtonRelease, mouse, bar->mapToGlobal(mouse), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
    }
    const qint64 viewportArea = qint64(viewport->width()) * viewport->height();
    pass.repaintedShare
        = !pass.cpuMs.empty() && viewportArea > 0 ? double(counter.pixels) / double(pass.cpuMs.size()) / double(viewportArea) : 0;
    return pass;
}

// The passes of one view and one kind of scroll: each frame counts at the least it took in any
// pass (every pass scrolls the same view through the same frames: a stall of a shared machine hits
// one pass, the work of a frame hits all).
struct ScrollFigures {
    double longestCpuMs = -1; // of the frames at their least
    double longestWallMs = -1;
    double meanCpuMs = 0;
    double p99CpuMs = 0;
    int longestBuilds = 0; // the entries the longest frame built
    double repaintedShare = 0;
    int frames = 0;
    int mostBuilds = 0;
    std::string problem; // why the passes cannot be compared, when they cannot
};

ScrollFigures figuresOf(const std::vector<ScrollPass>& passes)
{
    ScrollFigures figures;
    if (passes.empty())
        return figures;
    std::vector<double> cpu(passes.front().cpuMs);
    std::vector<double> wall(passes.front().wallMs);
    for (const ScrollPass& pass : passes) {
        if (!pass.reachedEnd)
            figures.problem = "the scroll did not reach the end";
        else if (pass.cpuMs.size() != cpu.size())
            figures.problem = "the passes scrolled through different frames";
        for (size_t i = 0; figures.problem.empty() && i < cpu.size(); ++i) {
            cpu[i] = std::min(cpu[i], pass.cpuMs[i]);
            wall[i] = std::min(wall[i], pass.wallMs[i]);
        }
        figures.repaintedShare = std::max(figures.repaintedShare, pass.repaintedShare);
        figures.mostBuilds = std::max(figures.mostBuilds, pass.mostBuilds);
    }
    figures.frames = int(cpu.size());
    const auto longest = std::max_element(cpu.begin(), cpu.end());
    figures.longestCpuMs = *longest;
    if (!passes.front().builds.empty())
        figures.longestBuilds = passes.front().builds[size_t(longest - cpu.begin())];
    std::vector<double> sorted(cpu);
    std::sort(sorted.begin(), sorted.end());
    figures.p99CpuMs = sorted[sorted.size() * 99 / 100];
    figures.longestWallMs = *std::max_element(wall.begin(), wall.end());
    figures.meanCpuMs = std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size());
    return figures;
}

// Three passes; fewer through OSTREL_BENCH_SCROLL_PASSES, for a profile of the scroll.
int scrollPasses()
{
    bool ok = false;
    const int passes = qEnvironmentVariableIntValue("OSTREL_BENCH_SCROLL_PASSES", &ok);
    return ok && passes > 0 ? passes : 3;
}

std::map<ScrollKind, ScrollFigures> g_homeScroll;
std::map<ScrollKind, ScrollFigures> g_listScroll;

// The reference: a plain QListView of as many rows, in a window of the same size, its viewport
// where the library's is and as large.
ScrollPass listScroll(QRect viewportInWindow, ScrollKind kind)
{
    std::unique_ptr<QWidget> window = benchWindow();
    auto* model = new QStringListModel(window.get());
    QStringList rows;
    for (int i = 0; i < kScrollNotebooks; ++i)
        rows.append(QStringLiteral("Notebook %1 about the quarterly budget review").arg(i));
    model->setStringList(rows);
    auto* list = new QListView(window.get());
    list->setModel(model);
    list->setFrameShape(QFrame::NoFrame);
    window->show();
    pumpUntil([&] { return window->isVisible(); });
    // The viewport at the library's place and size, its scroll bar beside it.
    const int barWidth = list->verticalScrollBar()->sizeHint().width();
    list->setGeometry(viewportInWindow.adjusted(0, 0, barWidth, 0));
    QCoreApplication::processEvents();
    window->repaint();
    ScrollPass pass = scrollToEnd(list, kind);
    window.reset();
    settle();
    return pass;
}

// The 10,000-notebook library opened, left to finish what the start leaves for after the first
// frame (the rest of the library, read in steps: bench_startup measures that, this the scroll),
// then scrolled to its end. `viewportInWindow` takes where its viewport lies.
ScrollPass homeScroll(const std::shared_ptr<const BenchLibrary>& library, ScrollKind kind, QRect* viewportInWindow)
{
    useLibrary(library);
    OpenHome open = openHome();
    open.window->repaint();
    idleFor(kStartStepsMs);
    WMasonryGridView* grid = open.page && open.page->library() ? open.page->library()->grid() : nullptr;
    ScrollPass pass;
    if (grid) {
        *viewportInWindow = QRect(grid->viewport()->mapTo(open.window.get(), QPoint(0, 0)), grid->viewport()->size());
        pass = scrollToEnd(grid, kind, [grid] { return grid->buildsTotal(); });
    }
    closeHome(open);
    return pass;
}

// The library and the list take turns, each pass of one right before a pass of the other.
void BM_HomeScroll(benchmark::State& state)
{
    const auto kind = ScrollKind(state.range(0));
    const std::shared_ptr<const BenchLibrary> library = benchLibrary(kScrollNotebooks);
    std::vector<ScrollPass> home;
    std::vector<ScrollPass> list;
    for (auto _ : state) {
        for (int pass = 0; pass < scrollPasses(); ++pass) {
            QRect viewport;
            home.push_back(homeScroll(library, kind, &viewport));
            if (viewport.isEmpty()) {
                state.SkipWithError("the library showed no grid");
                return;
            }
            list.push_back(listScroll(viewport, kind));
        }
        g_homeScroll[kind] = figuresOf(home);
        g_listScroll[kind] = figuresOf(list);
        state.SetIterationTime(g_homeScroll[kind].longestCpuMs / 1000.0);
    }
    const ScrollFigures& grid = g_homeScroll[kind];
    const ScrollFigures& plain = g_listScroll[kind];
    // The figures both views have, the list's under "list_".
    for (const auto& [prefix, figures] : { std::pair<std::string, const ScrollFigures*>("", &grid),
             std::pair<std::string, const ScrollFigures*>("list_", &plain) }) {
        state.counters[prefix + "frames"] = figures->frames;
        state.counters[prefix + "max_cpu_ms"] = figures->longestCpuMs;
        state.counters[prefix + "mean_cpu_ms"] = figures->meanCpuMs;
        state.counters[prefix + "p99_cpu_ms"] = figures->p99CpuMs;
        state.counters[prefix + "repainted_share"] = figures->repaintedShare;
    }
    state.counters["max_wall_ms"] = grid.longestWallMs;
    state.counters["longest_frame_builds"] = grid.longestBuilds;
    state.counters["most_builds_in_a_frame"] = grid.mostBuilds;
    state.counters["x_list"] = plain.longestCpuMs > 0 ? grid.longestCpuMs / plain.longestCpuMs : 0;
}
BENCHMARK(BM_HomeScroll)
    ->ArgName("drag")
    ->Arg(int(ScrollKind::wheel))
    ->Arg(int(ScrollKind::drag))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Fonts, images and the theme loaded once before anything is measured.
void warmUp()
{
    homeFirstFrameMs(benchLibrary(200));
    bareFirstFrameMs();
}

void checkGoals()
{
    if (g_firstFrameMs.count(1000) && g_firstFrameMs.count(10000))
        benchgoals::atMost("first frame with 10,000 notebooks against 1,000", g_firstFrameMs[10000] / g_firstFrameMs[1000],
            kGrowthGoal, "x",
            benchgoals::figure(g_firstFrameMs[10000]) + " ms and " + benchgoals::figure(g_firstFrameMs[1000])
                + " ms; empty " + benchgoals::figure(g_firstFrameMs[0]) + " ms, bare window "
                + benchgoals::figure(g_bareMs) + " ms");
    for (const ScrollKind kind : { ScrollKind::wheel, ScrollKind::drag }) {
        if (!g_homeScroll.count(kind))
            continue;
        const ScrollFigures& grid = g_homeScroll[kind];
        const ScrollFigures& plain = g_listScroll[kind];
        const std::string what = std::string("longest frame of a ") + nameOf(kind)
            + " through 10,000 notebooks against a QListView of 10,000 rows (GUI thread CPU)";
        if (!grid.problem.empty() || !plain.problem.empty()) {
            benchgoals::unmeasured(what, grid.problem.empty() ? "list: " + plain.problem : grid.problem);
            continue;
        }
        benchgoals::atMost(what, grid.longestCpuMs / plain.longestCpuMs, kScrollRatioGoal, "x",
            benchgoals::figure(grid.longestCpuMs) + " ms over " + std::to_string(grid.frames) + " frames (wall "
                + benchgoals::figure(grid.longestWallMs) + " ms, "
                + benchgoals::figure(grid.repaintedShare * 100) + "% of the viewport repainted a frame), list "
                + benchgoals::figure(plain.longestCpuMs) + " ms over " + std::to_string(plain.frames) + " frames (wall "
                + benchgoals::figure(plain.longestWallMs) + " ms, " + benchgoals::figure(plain.repaintedShare * 100)
                + "%)");
    }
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
    const int status = runSpecifiedBenchmarks(argc, argv);
    checkGoals();
    return benchgoals::exitStatus(status);
}
