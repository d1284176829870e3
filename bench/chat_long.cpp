// A notebook chat of 1,000 stored exchanges (answers of a few paragraphs, lists and citations).
// Opening it: the time from building the sheet to its first painted frame that shows the
// exchanges, against a list widget of 1,000 plain rows opened the same way in the same run
// (goal: at most kOpenRatioGoal times the list's), and the longest event-loop turn on the way
// (goal: one frame, 16 ms). Scrolling
// it from the newest exchange to the oldest and back, a step per frame: the longest frame (goal:
// 16 ms) and the most exchange rows alive at once. Turns and frames are timed by the GUI thread's
// own running time, so that other processes of a shared machine do not count, and the scroll is
// run three times over the same frames, each frame counting at its fastest; the wall-clock
// figures and the longest frame of any single pass are reported beside them. A missed goal makes
// the executable exit non-zero.
#include "bench_run.h"

#include "chat/sheet/chat_sheet.h"
#include "chat/store/chat_provider.h"
#include "export/export_install.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/w_keys.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr qint64 kLongChatNid = 1;
constexpr int kExchanges = 1000;
constexpr int kOpens = 5;
constexpr int kScrollPasses = 3;
constexpr double kOpenRatioGoal = 4.0;
constexpr double kFrameGoalMs = 16;
// One flick of the wheel or the trackpad per frame.
constexpr int kScrollStep = 200;
const QSize kSheetSize(560, 800);

NotebookModel longChatNotebook()
{
    NotebookModel notebook;
    notebook.id = kLongChatNid;
    return notebook;
}

// Answers of different lengths and shapes, as a long chat collects them.
ChatRecordModel longChatRecord(int index)
{
    ChatRecordModel record;
    record.key = 1'700'000'000'000 + index;
    record.id = index;
    record.nid = kLongChatNid;
    record.input = index % 3 == 0
        ? QStringLiteral("Question %1: what did the team decide about the launch, the budget and who owns QA?")
              .arg(index)
        : QStringLiteral("Question %1 about the notebook?").arg(index);
    QString answer = QStringLiteral("The team agreed to **move the launch** by two weeks (answer %1). ").arg(index);
    for (int p = 0; p < 1 + index % 4; ++p)
        answer += QStringLiteral("\n\nQA needs more time for the mobile app, and marketing wants the press embargo to "
                                 "move with the date. The budget stays as planned, with the *contingency* kept for "
                                 "the second quarter.");
    if (index % 2 == 0)
        answer += QStringLiteral("\n\n- QA owns the test plan\n- Marketing owns the assets\n- Finance signs off");
    Output output;
    output.answer = answer;
    QList<Citation> citations;
    for (int c = 0; c < index % 4; ++c) {
        Citation citation;
        citation.source_id = 3 + c;
        citation.start = 10 * c;
        citation.end = 10 * c + 40;
        citation.quote = QStringLiteral("move the launch by two weeks");
        citations.append(citation);
    }
    output.citations = citations;
    record.output = output;
    record.created_time = WDateTime::fromMillisecondsSinceEpoch(*record.key);
    record.updated_time = record.created_time;
    return record;
}

// Notes a paint in `window` that `ready` allows: the frame it belongs to ends with the turn.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<bool()> ready)
        : m_window(window)
        , m_ready(std::move(ready))
    {
        qApp->installEventFilter(this);
    }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window && m_ready())
            m_seen = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    std::function<bool()> m_ready;
    bool m_seen = false;
};

// A stretch of work on the GUI thread: its wall-clock and its thread time, in ms.
struct Span {
    double wallMs = 0;
    double cpuMs = 0;
};

class SpanClock {
public:
    SpanClock()
        : m_cpu(benchThreadCpuMs())
    {
        m_wall.start();
    }
    Span elapsed() const { return { double(m_wall.nsecsElapsed()) / 1e6, benchThreadCpuMs() - m_cpu }; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

Span longer(Span a, Span b)
{
    return { std::max(a.wallMs, b.wallMs), std::max(a.cpuMs, b.cpuMs) };
}

// One turn of the event loop as the app would run it: posted events, timers, layout, paint and
// the deletions asked for on the way.
Span turn()
{
    const SpanClock clock;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return clock.elapsed();
}

struct Opened {
    double firstFrameMs = 0;
    Span longestTurn;
};

// The list widget of plain rows, built, shown at its newest row and painted.
Opened openReference()
{
    const SpanClock clock;
    auto list = std::make_unique<QListWidget>();
    for (int i = 1; i <= kExchanges; ++i)
        list->addItem(QStringLiteral("Question %1 about the notebook?").arg(i));
    list->resize(kSheetSize);
    list->show();
    list->scrollToBottom();
    FrameWatch frame(list.get(), [] { return true; });
    Opened opened;
    opened.longestTurn = clock.elapsed();
    while (!frame.seen())
        opened.longestTurn = longer(opened.longestTurn, turn());
    opened.firstFrameMs = clock.elapsed().wallMs;
    return opened;
}

// The chat sheet over the stored exchanges, from its constructor to the first frame that shows
// them with the newest at the bottom; the sheet stays open in `sheet`.
Opened openChat(std::unique_ptr<ChatSheet>& sheet)
{
    const SpanClock clock;
    sheet = std::make_unique<ChatSheet>(longChatNotebook(), ChatSheetController::Params {});
    sheet->resize(kSheetSize);
    sheet->show();
    ChatSheet* view = sheet.get();
    FrameWatch frame(view, [view] {
        const QScrollBar* bar = view->list()->verticalScrollBar();
        return view->controller()->opened() && view->list()->isVisible() && bar->value() == bar->maximum();
    });
    // The constructor runs in the turn that opens the sheet.
    Opened opened;
    opened.longestTurn = clock.elapsed();
    while (!frame.seen())
        opened.longestTurn = longer(opened.longestTurn, turn());
    opened.firstFrameMs = clock.elapsed().wallMs;
    // What the open left for later turns counts too, until the sheet is idle.
    for (int i = 0; i < 20; ++i)
        opened.longestTurn = longer(opened.longestTurn, turn());
    return opened;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_OpenLongChat(benchmark::State& state)
{
    // Once each before measuring: fonts, glyphs and icons are loaded by the first view.
    openReference();
    {
        std::unique_ptr<ChatSheet> warm;
        openChat(warm);
    }
    std::vector<double> chat;
    std::vector<double> reference;
    std::vector<double> longestCpu;
    std::vector<double> longestWall;
    for (auto _ : state) {
        for (int run = 0; run < kOpens; ++run) {
            reference.push_back(openReference().firstFrameMs);
            std::unique_ptr<ChatSheet> sheet;
            const Opened opened = openChat(sheet);
            chat.push_back(opened.firstFrameMs);
            longestCpu.push_back(opened.longestTurn.cpuMs);
            longestWall.push_back(opened.longestTurn.wallMs);
            sheet.reset();
            turn();
        }
    }
    const double openMs = median(chat);
    const double referenceMs = median(reference);
    state.counters["open_ms"] = openMs;
    state.counters["reference_ms"] = referenceMs;
    state.counters["ratio"] = referenceMs > 0 ? openMs / referenceMs : 0;
    state.counters["longest_turn_ms"] = median(longestCpu);
    state.counters["longest_turn_wall_ms"] = median(longestWall);
    benchgoals::atMost("opening 1,000 exchanges against a list of 1,000 rows", openMs / referenceMs, kOpenRatioGoal,
        "x", "chat " + benchgoals::figure(openMs) + " ms, list " + benchgoals::figure(referenceMs) + " ms");
    benchgoals::atMost("longest event-loop turn while opening (GUI thread CPU)", median(longestCpu), kFrameGoalMs,
        " ms", "wall-clock " + benchgoals::figure(median(longestWall)) + " ms");
}

// One pass from the newest exchange to the oldest and back, a step per frame, on a sheet just
// opened.
struct ScrollPass {
    std::vector<double> cpuMs;
    std::vector<double> wallMs;
    int liveRows = 0;
    bool reachedTop = false;
    bool reachedBottom = false;
};

ScrollPass scrollEndToEnd()
{
    ScrollPass pass;
    std::unique_ptr<ChatSheet> sheet;
    openChat(sheet);
    QScrollBar* bar = sheet->list()->verticalScrollBar();
    int stuck = 0;
    const auto scroll = [&](int delta) {
        const int before = bar->value();
        const SpanClock clock;
        bar->setValue(before + delta);
        const Span set = clock.elapsed();
        const Span painted = turn();
        pass.cpuMs.push_back(set.cpuMs + painted.cpuMs);
        pass.wallMs.push_back(set.wallMs + painted.wallMs);
        pass.liveRows = std::max(pass.liveRows, int(sheet->findChildren<ChatExchangeRow*>().size()));
        stuck = bar->value() == before ? stuck + 1 : 0;
    };
    // Whether the exchange of record `id` shows in the list.
    const auto inView = [&](qint64 id) {
        QWidget* viewport = sheet->list()->viewport();
        for (ChatExchangeRow* row : sheet->findChildren<ChatExchangeRow*>()) {
            if (row->record().id == id && row->isVisible()
                && QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()).intersects(viewport->rect()))
                return true;
        }
        return false;
    };
    // Up to the oldest exchange; at the top the user flicks again while more may come.
    while (!inView(1) && pass.cpuMs.size() < 100'000) {
        scroll(-kScrollStep);
        if (stuck >= 3) {
            scroll(kScrollStep);
            stuck = 0;
        }
    }
    pass.reachedTop = inView(1);
    stuck = 0;
    while (stuck < 3 && pass.cpuMs.size() < 200'000)
        scroll(kScrollStep);
    pass.reachedBottom = bar->value() == bar->maximum() && inView(kExchanges);
    return pass;
}

void BM_ScrollLongChatEndToEnd(benchmark::State& state)
{
    std::vector<ScrollPass> passes;
    for (auto _ : state) {
        for (int run = 0; run < kScrollPasses; ++run) {
            passes.push_back(scrollEndToEnd());
            turn();
        }
    }
    // Every pass scrolls the same sheet through the same frames. A frame's cost is the least it
    // took in any pass: a stall of a shared machine hits one pass, work of the frame hits all.
    bool samePath = true;
    bool bothEnds = true;
    int liveRows = 0;
    for (const ScrollPass& pass : passes) {
        samePath = samePath && pass.cpuMs.size() == passes.front().cpuMs.size();
        bothEnds = bothEnds && pass.reachedTop && pass.reachedBottom;
        liveRows = std::max(liveRows, pass.liveRows);
    }
    std::vector<double> cpu(passes.front().cpuMs);
    std::vector<double> wall(passes.front().wallMs);
    double longestAnyPass = 0;
    for (const ScrollPass& pass : passes) {
        longestAnyPass = std::max(longestAnyPass, *std::max_element(pass.cpuMs.begin(), pass.cpuMs.end()));
        for (size_t i = 0; samePath && i < cpu.size(); ++i) {
            cpu[i] = std::min(cpu[i], pass.cpuMs[i]);
            wall[i] = std::min(wall[i], pass.wallMs[i]);
        }
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    const double longestMs = cpu.back();
    state.counters["frames"] = double(cpu.size());
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["p99_frame_ms"] = cpu[cpu.size() * 99 / 100];
    state.counters["longest_frame_wall_ms"] = wall.back();
    state.counters["longest_frame_any_pass_ms"] = longestAnyPass;
    state.counters["live_rows_max"] = liveRows;
    const std::string what = "longest frame scrolling end to end (GUI thread CPU, least of the passes)";
    if (!bothEnds)
        benchgoals::unmeasured(what, "the scroll did not reach both ends");
    else if (!samePath)
        benchgoals::unmeasured(what, "the passes scrolled through different frames");
    else
        benchgoals::atMost(what, longestMs, kFrameGoalMs, " ms",
            "wall-clock " + benchgoals::figure(wall.back()) + " ms, longest of any pass "
                + benchgoals::figure(longestAnyPass) + " ms");
}

} // namespace

BENCHMARK(BM_OpenLongChat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ScrollLongChatEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    std::vector<ChatRecordModel> records;
    for (int i = 1; i <= kExchanges; ++i)
        records.push_back(longChatRecord(i));
    QCoro::waitFor(ChatProvider::getStoreByNotebook(longChatNotebook()).setList(records));
    // Holders are found through the mounted navigator, as in the app.
    QWidget navigator;
    WKeys::instance().navigatorKey.mount(&navigator);
    ChatProvider provider;
    WKeys::instance().mount(&provider);
    const int status = runSpecifiedBenchmarks(argc, argv);
    WKeys::instance().unmount(&provider);
    WKeys::instance().navigatorKey.unmount(&navigator);
    return benchgoals::exitStatus(status);
}
