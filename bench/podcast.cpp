// The podcast page over a transcript of 2,000 speaker lines, offscreen, against its goals:
// - open: the page made on the note as the note card hands it on (its payload not yet read),
//   shown, and its first frame painted, at most 150 ms of the GUI thread's CPU time;
// - a note-store change while the page is open: the page's own handling of the store's signal
//   plus the frame it leads to, at most 2 ms, for changes that leave the transcript's lines alone
//   (the note's title, its pin state, another note of the notebook). Such a change must not
//   rebuild the transcript's document. A change of the lines (one more line) must rebuild it
//   once; its cost is reported beside them.
// The store's own work (its list and its disk write) is not the page's, and is not counted; nor
// are the steps in which the view lays out the rest of a new transcript after its first frame
// (they end before each change is made).
// Each figure is the median of its rounds, so that a moment of the machine's other work does
// not count as the page's cost. A missed goal makes the executable exit with 1.
#include "bench_stores.h"
#include "bench_views.h"

#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "kit/store/w_disk_store.h"
#include "kit/w_keys.h"
#include "notes/store/note_provider.h"
#include "outputs/podcast/podcast_page.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kLines = 2000;
constexpr qint64 kNotebook = 7;
constexpr qint64 kNoteId = 4100;
constexpr qint64 kOtherId = 4101;
constexpr double kOpenGoalMs = 150;
constexpr double kChangeGoalMs = 2;
const QSize kWindow(900, 720);

// The application, adding up the time of the events it hands out from the loop to the widgets of
// one window: its frames (the update requests that paint it) and its layout passes, and nothing
// of the store's own events.
class FrameTimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    void watch(QWidget* window) { m_window = window; }
    double spentMs() const { return m_spentMs; }
    void reset() { m_spentMs = 0; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        auto* widget = m_depth == 0 && receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : nullptr;
        if (!widget || !m_window || (widget != m_window && !m_window->isAncestorOf(widget))) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        ++m_depth;
        const double begin = benchThreadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        m_spentMs += benchThreadCpuMs() - begin;
        --m_depth;
        return handled;
    }

private:
    QWidget* m_window = nullptr;
    int m_depth = 0;
    double m_spentMs = 0;
};

FrameTimingApplication& frameTiming()
{
    return *static_cast<FrameTimingApplication*>(QCoreApplication::instance());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const QStringList& benchWords()
{
    static const QStringList words
        = QStringLiteral("so the cell takes in glucose and breaks it down step by step which is where the mitochondria "
                         "come in they turn that energy into something the rest of the body can actually use and "
                         "that is why people call them the powerhouse even if it is a bit of a cliche")
              .split(QLatin1Char(' '));
    return words;
}

// A line of one or two sentences, as a speaker's turn reads.
QString benchLine(int index)
{
    const QStringList& words = benchWords();
    const int count = 12 + (index * 7) % 24;
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << words[(index * 11 + i * 3) % words.size()];
    picked.first()[0] = picked.first()[0].toUpper();
    return QStringLiteral("speaker-%1: %2.").arg(index % 2 + 1).arg(picked.join(QLatin1Char(' ')));
}

NoteModel benchNote(qint64 id, int lines)
{
    Json content = { { "status", "success" }, { "speaker_1_voice", "Callirrhoe" }, { "speaker_2_voice", "Orus" },
        { "transcript_list", Json::array() } };
    for (int i = 0; i < lines; ++i)
        content["transcript_list"].push_back(benchLine(i).toStdString());
    NoteModel note = NoteModel::fromJson(Json { { "id", id }, { "key", 1'700'000'000'000 + id }, { "nid", kNotebook },
        { "title", "Cells, explained" }, { "content", content.dump() } });
    NoteModelExtension::setStatByType(note, QStringLiteral("podcast"));
    return note;
}

// The mounted note store open on the notebook, and the window the page sits in.
struct BenchWorld {
    QWidget navigator;
    NoteProvider notes;
    QWidget host;

    BenchWorld()
    {
        WKeys::instance().navigatorKey.mount(&navigator);
        WKeys::instance().mount(&notes);
        NotebookModel notebook;
        notebook.id = kNotebook;
        notebook.title = QStringLiteral("Biology");
        QCoro::waitFor(notes.start(notebook, false, true));
        host.resize(kWindow);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        QCoreApplication::processEvents();
    }
    ~BenchWorld()
    {
        QCoro::waitFor(notes.stop(false));
        WKeys::instance().unmount(&notes);
        WKeys::instance().navigatorKey.unmount(&navigator);
    }

    // The note as the store holds it: its payload not yet read.
    NoteModel stored(qint64 id) const
    {
        NoteModel key;
        key.id = id;
        key.key = 1'700'000'000'000 + id;
        return *notes.getItemByKey(NoteProvider::storeKey(key));
    }
};

std::unique_ptr<PodcastPage> openPage(BenchWorld& world)
{
    auto page = std::make_unique<PodcastPage>(world.stored(kNoteId), &world.host);
    page->setGeometry(world.host.rect());
    page->show();
    QCoreApplication::processEvents();
    world.host.repaint();
    return page;
}

void BM_Open(benchmark::State& state)
{
    BenchWorld world;
    std::vector<double> cpu;
    std::vector<double> wall;
    int lines = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double begin = benchThreadCpuMs();
        std::unique_ptr<PodcastPage> page = openPage(world);
        cpu.push_back(benchThreadCpuMs() - begin);
        wall.push_back(double(elapsed.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1000);
        lines = int(page->transcript()->lines().size());
        page.reset();
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = lines;
    state.counters["open_cpu_ms"] = median(cpu);
    state.counters["open_wall_ms"] = median(wall);
    if (lines != kLines)
        benchgoals::unmeasured("open to the first frame",
            "the page showed " + std::to_string(lines) + " lines, not " + std::to_string(kLines));
    else
        benchgoals::atMost("open to the first frame (GUI thread CPU)", median(cpu), kOpenGoalMs, " ms",
            "wall-clock " + benchgoals::figure(median(wall)) + " ms");
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// Times the page's share of each `changed` of the store: the clock starts in a slot connected
// before the page's and stops in one connected after it.
struct ChangeTimer {
    double begin = 0;
    double spent = 0;
    QMetaObject::Connection first;
    QMetaObject::Connection last;

    void before(NoteProvider& notes)
    {
        first = QObject::connect(&notes, &NoteProvider::changed, [this] { begin = benchThreadCpuMs(); });
    }
    void after(NoteProvider& notes)
    {
        last = QObject::connect(&notes, &NoteProvider::changed, [this] { spent += benchThreadCpuMs() - begin; });
    }
    ~ChangeTimer()
    {
        QObject::disconnect(first);
        QObject::disconnect(last);
    }
};

// The cost of one change of the store while the page is open, in the GUI thread's CPU time.
struct ChangeCost {
    // The page's handling of the store's signal.
    double handler = 0;
    // The frames and layout passes of the page's window that follow.
    double frame = 0;
    double total() const { return handler + frame; }
};

struct ChangeCosts {
    std::vector<double> handler;
    std::vector<double> frame;
    std::vector<double> total;
    void add(const ChangeCost& cost)
    {
        handler.push_back(cost.handler);
        frame.push_back(cost.frame);
        total.push_back(cost.total());
    }
};

// One change of the store while the page is open; `rebuilt` tells whether the transcript was laid
// out again.
ChangeCost timeChange(BenchWorld& world, PodcastPage& page, ChangeTimer& timer, const NoteModel& changed, bool& rebuilt)
{
    // The view lays a new transcript out in steps after its first frame: those steps are the
    // transcript's cost, not this change's, so they end first.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    const int builds = page.transcript()->builds();
    timer.spent = 0;
    frameTiming().reset();
    world.notes.updateLocal(changed);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    rebuilt = page.transcript()->builds() != builds;
    return { timer.spent, frameTiming().spentMs() };
}

void BM_StoreChangeWhileOpen(benchmark::State& state)
{
    constexpr int kRounds = 9;
    BenchWorld world;
    frameTiming().watch(&world.host);
    ChangeTimer timer;
    timer.before(world.notes);
    std::unique_ptr<PodcastPage> page = openPage(world);
    timer.after(world.notes);
    ChangeCosts title;
    ChangeCosts pin;
    ChangeCosts other;
    ChangeCosts lines;
    bool rebuiltWithoutCause = false;
    bool missedRebuild = false;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            bool rebuilt = false;
            NoteModel note = world.stored(kNoteId);
            note.title = QStringLiteral("Cells, explained (%1)").arg(round);
            title.add(timeChange(world, *page, timer, note, rebuilt));
            rebuiltWithoutCause |= rebuilt;

            note = world.stored(kNoteId);
            note.stat = note.stat.value_or(0) ^ NoteStat::pinned;
            pin.add(timeChange(world, *page, timer, note, rebuilt));
            rebuiltWithoutCause |= rebuilt;

            NoteModel neighbour = world.stored(kOtherId);
            neighbour.title = QStringLiteral("Another podcast (%1)").arg(round);
            other.add(timeChange(world, *page, timer, neighbour, rebuilt));
            rebuiltWithoutCause |= rebuilt;

            // One more line: the document is laid out again, once.
            note = world.stored(kNoteId);
            Json content = Json::parse(note.content->toStdString());
            content["transcript_list"].push_back(benchLine(kLines + round).toStdString());
            note.content = QString::fromStdString(content.dump());
            note.podcast.reset();
            note.podcast_list = {};
            lines.add(timeChange(world, *page, timer, note, rebuilt));
            missedRebuild |= !rebuilt;
        }
    }
    frameTiming().watch(nullptr);
    const std::pair<const char*, const ChangeCosts*> kinds[]
        = { { "title", &title }, { "pin", &pin }, { "other_note", &other }, { "new_line", &lines } };
    for (const auto& [name, costs] : kinds) {
        state.counters[std::string(name) + "_ms"] = median(costs->total);
        state.counters[std::string(name) + "_handler_ms"] = median(costs->handler);
        state.counters[std::string(name) + "_frame_ms"] = median(costs->frame);
    }
    const auto change = [&](const char* what, double ms) {
        if (rebuiltWithoutCause)
            benchgoals::unmeasured(what, "the transcript was rebuilt though its lines stood");
        else
            benchgoals::atMost(what, ms, kChangeGoalMs, " ms");
    };
    change("a title change while open (GUI thread CPU)", median(title.total));
    change("a pin change while open (GUI thread CPU)", median(pin.total));
    change("another note's change while open (GUI thread CPU)", median(other.total));
    if (missedRebuild)
        benchgoals::unmeasured("a new transcript line", "it did not rebuild the transcript");
}
BENCHMARK(BM_StoreChangeWhileOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameTimingApplication app(argc, argv);
    AppTheme::instance().init(false);
    BenchStoreFolder stores;
    QCoro::waitFor(
        NoteProvider::makeStore(kNotebook)->setList({ benchNote(kNoteId, kLines), benchNote(kOtherId, 40) }));
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
