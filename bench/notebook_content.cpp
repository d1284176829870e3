// The notebook page's body (the note grid of DpContentSourceNotes) over a notebook of 1,000
// stored notes, offscreen, against its goals:
// - first frame: the view made, the notes read from the store, the cards on screen built and the
//   window painted, at most 150 ms; a bare window's first frame of the same size beside it;
// - one streamed piece (a note being generated grows by one piece through the note store's
//   updateLocal, as the generation hands it on) costs the same over 1 note as over 1,000: all the
//   work of a round of pieces, one per millisecond of the kit's clock (the store, the card, its
//   preview and the frames the window paints), in the thread's CPU time, per piece; the two are
//   measured in alternating rounds of the same run, within 1.2x;
// - a 60,000-character note streaming in at a socket's pace while the window paints its frames:
//   no event holds the loop longer than 16 ms (the thread's CPU time in the event, so that what
//   the machine's other processes take does not count; the wall time is reported beside it), and
//   the preview is parsed at most once a frame.
// A missed goal makes the executable exit with 1.
#include "bench_loop.h"
#include "bench_run.h"

#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/md_export_services.h"
#include "export/view/my_markdown.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_keys.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "notebooks/content/t_note_card.h"
#include "notes/store/note_provider.h"
#include "shell/services/services.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kManyNotes = 1000;
constexpr qint64 kManyNotebook = 5;
constexpr qint64 kOneNotebook = 6;
constexpr double kFirstFrameGoalMs = 150;
constexpr double kPieceRatioGoal = 1.2;
constexpr double kLongestTurnGoalMs = 16;
constexpr int kLongStreamChars = 60000;

BenchTimingApplication& timingApp()
{
    return BenchTimingApplication::instance();
}

NotebookModel benchNotebook(qint64 id)
{
    NotebookModel notebook;
    notebook.id = id;
    notebook.title = QStringLiteral("Quarterly planning");
    return notebook;
}

// Text notes of a few paragraphs, some pinned, local-only so nothing goes to a server.
std::vector<NoteModel> benchNotes(qint64 notebook, int count)
{
    std::vector<NoteModel> notes;
    notes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        NoteModel note;
        note.id = -(1'700'000'000'000 + notebook * 100'000 + i);
        note.nid = notebook;
        note.is_local = true;
        note.stat = i % 50 == 0 ? (NoteStat::summary | NoteStat::pinned) : NoteStat::summary;
        note.title = QStringLiteral("Meeting notes %1").arg(i);
        note.updated_time = WDateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + qint64(i) * 60'000);
        NoteModelExtension::setLazyContent(note,
            QStringLiteral("## Summary\n\nThe team agreed on item %1 and follows up next week.\n\n- owner: Sam\n- due: "
                           "Friday\n")
                .arg(i));
        notes.push_back(std::move(note));
    }
    return notes;
}

// A long generated note as it is written: sections of a heading, paragraphs of a few sentences,
// bullet and numbered lists, some bold words.
QString benchLongNote(int size)
{
    static const QStringList sentences {
        QStringLiteral("The team reviewed the launch plan and agreed to move the beta by one week."),
        QStringLiteral("Sam will share the **budget draft** with finance before Friday."),
        QStringLiteral("Customer interviews showed that onboarding is still the main source of churn."),
        QStringLiteral("The mobile release depends on the new sync service, which is in code review."),
        QStringLiteral("Marketing asked for the final screenshots two weeks ahead of the announcement."),
        QStringLiteral("Support volume dropped by a fifth after the help center update."),
    };
    QString text;
    int section = 0;
    while (text.size() < size) {
        ++section;
        text += QStringLiteral("## Section %1: decisions and follow-ups\n\n").arg(section);
        for (int p = 0; p < 3; ++p) {
            for (int s = 0; s < 4; ++s)
                text += sentences.at((section + p * 4 + s) % sentences.size()) + QLatin1Char(' ');
            text += QStringLiteral("\n\n");
        }
        for (int item = 0; item < 5; ++item)
            text += QStringLiteral("- %1\n").arg(sentences.at((section + item) % sentences.size()));
        text += QLatin1Char('\n');
        for (int item = 1; item <= 4; ++item)
            text += QStringLiteral("%1. Follow up on point %2 with the owners.\n").arg(item).arg(section * 10 + item);
        text += QLatin1Char('\n');
    }
    return text.left(size);
}

// The pieces a socket hands on: tokens of one to eight characters.
std::vector<QString> benchPieces(const QString& text)
{
    std::vector<QString> pieces;
    qsizetype at = 0;
    for (int n = 0; at < text.size(); ++n) {
        const qsizetype length = 1 + (n * 7 + n / 3) % 8;
        pieces.push_back(text.mid(at, length));
        at += length;
    }
    return pieces;
}

// The mounted note store, the navigator and a window the view sits in, painted by Qt as a shown
// window is (the offscreen platform exposes it).
struct BenchWorld {
    QWidget navigator;
    NoteProvider notes;
    QWidget host;

    BenchWorld()
    {
        WKeys::instance().navigatorKey.mount(&navigator);
        WKeys::instance().mount(&notes);
        host.resize(1100, 800);
        host.show();
        QCoreApplication::processEvents();
    }
    ~BenchWorld()
    {
        WKeys::instance().unmount(&notes);
        WKeys::instance().navigatorKey.unmount(&navigator);
    }

    // A new view of the notebook, loaded and painted once.
    std::unique_ptr<DpContentSourceNotes> open(qint64 notebook)
    {
        auto view = std::make_unique<DpContentSourceNotes>(
            DpContentSourceNotes::Params { .notebook = benchNotebook(notebook) }, &host);
        view->setGeometry(host.rect());
        view->show();
        while (view->stat() != WStat::success && view->stat() != WStat::error)
            QCoreApplication::processEvents();
        host.repaint();
        return view;
    }

    // Lets the page do what it left for after its first frame.
    void settle()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
};

// The cards of the view that show in its grid's viewport.
int cardsOnScreen(const DpContentSourceNotes& view)
{
    WMasonryGridView* grid = view.grid();
    const QRect shown(0, grid->verticalScrollBar()->value(), grid->viewport()->width(), grid->viewport()->height());
    int count = 0;
    for (int index : grid->builtIndexes())
        if (grid->itemRect(index).intersects(shown))
            ++count;
    return count;
}

void BM_FirstFrame(benchmark::State& state)
{
    double total = 0;
    double cpuTotal = 0;
    double bareTotal = 0;
    int built = 0;
    int onScreen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh store each time: the notes are read from disk as when the page opens.
        auto world = std::make_unique<BenchWorld>();
        state.ResumeTiming();
        const double cpuBegin = benchThreadCpuMs();
        QElapsedTimer elapsed;
        elapsed.start();
        std::unique_ptr<DpContentSourceNotes> view = world->open(kManyNotebook);
        const double ms = double(elapsed.nsecsElapsed()) / 1e6;
        cpuTotal += benchThreadCpuMs() - cpuBegin;
        state.PauseTiming();
        total += ms;
        state.SetIterationTime(ms / 1000);
        built = view->cardsBuilt();
        onScreen = cardsOnScreen(*view);
        view.reset();
        world.reset();
        QCoreApplication::processEvents();
        // The reference: a bare window of the same size to its first frame.
        elapsed.restart();
        {
            QWidget bare;
            bare.resize(1100, 800);
            bare.show();
            QCoreApplication::processEvents();
            bare.repaint();
            bareTotal += double(elapsed.nsecsElapsed()) / 1e6;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    const double mean = total / runs;
    state.counters["first_frame_ms"] = mean;
    state.counters["first_frame_cpu_ms"] = cpuTotal / runs;
    state.counters["bare_window_ms"] = bareTotal / runs;
    state.counters["vs_bare_window"] = mean / std::max(bareTotal / runs, 1e-3);
    state.counters["notes"] = kManyNotes;
    state.counters["cards_built"] = built;
    state.counters["cards_on_screen"] = onScreen;
    benchgoals::atMost("first frame of 1,000 notes", mean, kFirstFrameGoalMs, " ms",
        "GUI thread CPU " + benchgoals::figure(cpuTotal / runs) + " ms, bare window " + benchgoals::figure(bareTotal / runs)
            + " ms");
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Streams `pieces` from `from` into the note, one each millisecond as a socket hands them on,
// until `count` were handed on and the preview caught up; returns whether it did.
bool streamPieces(BenchWorld& world, DpContentSourceNotes& view, NoteModel& note, const std::vector<QString>& pieces,
    size_t from, size_t count)
{
    size_t next = 0;
    QTimer socket;
    socket.setTimerType(Qt::PreciseTimer);
    QObject::connect(&socket, &QTimer::timeout, [&] {
        if (next >= count) {
            socket.stop();
            return;
        }
        note.ws_output->append(pieces[(from + next++) % pieces.size()]);
        world.notes.updateLocal(note);
    });
    const QString key = NoteProvider::storeKey(note);
    const auto pending = [&] {
        TNoteCard* card = view.cardOf(key);
        auto* markdown = card ? qobject_cast<MyMarkdown*>(card->markdownView()) : nullptr;
        return !markdown || markdown->updatePending() || markdown->text() != *note.ws_output;
    };
    socket.start(1);
    QElapsedTimer patience;
    patience.start();
    while ((socket.isActive() || pending()) && patience.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return !pending();
}

// The note that is being generated: the first card of the grid, with a text of `text`.
NoteModel startGenerating(BenchWorld& world, const QString& text)
{
    NoteModel note = world.notes.list().first();
    if (note.ws == true)
        std::fprintf(stderr, "the first note is still being generated\n");
    note.ws = true;
    note.ws_status = QStringLiteral("creating");
    note.ws_output = text;
    world.notes.updateLocal(note);
    QCoreApplication::processEvents();
    world.host.repaint();
    return note;
}

// Streams `count` pieces from `from` into the note on the kit's manual clock, one per
// millisecond, the window drawing what they change; then lets the card catch up. The same work
// however busy the machine is: only the CPU time it takes varies.
bool streamPiecesOnTheClock(BenchWorld& world, DpContentSourceNotes& view, NoteModel& note,
    const std::vector<QString>& pieces, size_t from, size_t count)
{
    WUiClock& clock = WUiClock::instance();
    for (size_t i = 0; i < count; ++i) {
        note.ws_output->append(pieces[(from + i) % pieces.size()]);
        world.notes.updateLocal(note);
        clock.advance(1);
        QCoreApplication::processEvents();
    }
    const QString key = NoteProvider::storeKey(note);
    const auto pending = [&] {
        TNoteCard* card = view.cardOf(key);
        auto* markdown = card ? qobject_cast<MyMarkdown*>(card->markdownView()) : nullptr;
        return !markdown || markdown->updatePending() || markdown->text() != *note.ws_output;
    };
    for (int frame = 0; frame < 8 && pending(); ++frame) {
        clock.advance(DpContentSourceNotes::kStreamFrameMs);
        QCoreApplication::processEvents();
    }
    return !pending();
}

// The stream ends: the note is stored with its text.
void finishGenerating(BenchWorld& world, NoteModel& note)
{
    Output output = NoteModelExtension::lazyData(note);
    output.answer = note.ws_output;
    NoteModelExtension::setLazyData(note, output);
    note.ws = false;
    note.ws_status.reset();
    note.ws_output.reset();
    world.notes.updateLocal(note);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_StreamedPieceOneVersusMany(benchmark::State& state)
{
    constexpr int kRounds = 6;
    constexpr size_t kPiecesPerRound = 320;
    const QString text = benchLongNote(kLongStreamChars);
    const std::vector<QString> pieces = benchPieces(text);
    BenchWorld world;
    std::vector<double> one;
    std::vector<double> many;
    bool caughtUp = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const qint64 notebook : { kOneNotebook, kManyNotebook }) {
                std::unique_ptr<DpContentSourceNotes> view = world.open(notebook);
                world.settle();
                WUiClock::instance().setManual(true);
                // Both start from the same text, so that the preview does the same work.
                NoteModel note = startGenerating(world, text.left(4000));
                const double begin = benchThreadCpuMs();
                if (!streamPiecesOnTheClock(world, *view, note, pieces, 700, kPiecesPerRound))
                    caughtUp = false;
                const double us = (benchThreadCpuMs() - begin) * 1000 / double(kPiecesPerRound);
                finishGenerating(world, note);
                WUiClock::instance().setManual(false);
                (notebook == kOneNotebook ? one : many).push_back(us);
                view.reset();
                QCoreApplication::processEvents();
            }
        }
    }
    // The median round of each: a round that the machine's other work slowed down does not count.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double oneUs = median(one);
    const double manyUs = median(many);
    state.counters["piece_us_1_note"] = oneUs;
    state.counters["piece_us_1000_notes"] = manyUs;
    state.counters["ratio"] = manyUs / oneUs;
    if (!caughtUp)
        benchgoals::unmeasured("a streamed piece over 1,000 notes against one note", "the card fell behind the stream");
    else
        benchgoals::atMost("a streamed piece over 1,000 notes against one note (GUI thread CPU)", manyUs / oneUs,
            kPieceRatioGoal, "x", benchgoals::figure(manyUs) + " us and " + benchgoals::figure(oneUs) + " us");
}
BENCHMARK(BM_StreamedPieceOneVersusMany)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongStream(benchmark::State& state)
{
    const QString text = benchLongNote(kLongStreamChars);
    const std::vector<QString> pieces = benchPieces(text);
    BenchWorld world;
    std::unique_ptr<DpContentSourceNotes> view = world.open(kManyNotebook);
    world.settle();
    double longest = 0;
    double longestWall = 0;
    QByteArray longestWhat;
    int frames = 0;
    int rebuilds = 0;
    double totalMs = 0;
    bool whole = true;
    for (auto _ : state) {
        NoteModel note = startGenerating(world, QString());
        const QString key = NoteProvider::storeKey(note);
        TNoteCard* card = view->cardOf(key);
        auto* markdown = card ? qobject_cast<MyMarkdown*>(card->markdownView()) : nullptr;
        // The first piece may make the preview anew (an empty text has none yet).
        int before = markdown ? markdown->rebuildCount() : 0;

        // Frames as the window draws them: each update request the window handles.
        struct FrameCounter : QObject {
            int frames = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::UpdateRequest)
                    ++frames;
                return false;
            }
        } counter;
        world.host.installEventFilter(&counter);

        QElapsedTimer elapsed;
        elapsed.start();
        timingApp().arm();
        if (!streamPieces(world, *view, note, pieces, 0, pieces.size()))
            whole = false;
        finishGenerating(world, note);
        timingApp().disarm();
        totalMs += double(elapsed.elapsed());
        world.host.removeEventFilter(&counter);
        longest = std::max(longest, timingApp().longestCpuMs());
        longestWall = std::max(longestWall, timingApp().longestWallMs());
        longestWhat = timingApp().longestWhat();
        frames = counter.frames;
        card = view->cardOf(key);
        markdown = card ? qobject_cast<MyMarkdown*>(card->markdownView()) : nullptr;
        rebuilds = markdown ? markdown->rebuildCount() - before : 0;
        if (!markdown || markdown->text() != text)
            whole = false;
    }
    std::fprintf(stderr, "longest event during the stream: %s\n", longestWhat.constData());
    state.counters["chars"] = kLongStreamChars;
    state.counters["pieces"] = double(pieces.size());
    state.counters["stream_ms"] = totalMs / double(state.iterations());
    state.counters["longest_event_cpu_ms"] = longest;
    state.counters["longest_event_wall_ms"] = longestWall;
    state.counters["frames"] = frames;
    state.counters["preview_rebuilds"] = rebuilds;
    if (!whole) {
        benchgoals::unmeasured("a 60,000-character note streaming in", "the card does not show the whole note");
        return;
    }
    benchgoals::atMost("longest event while a 60,000-character note streams (GUI thread CPU)", longest,
        kLongestTurnGoalMs, " ms", "wall-clock " + benchgoals::figure(longestWall) + " ms");
    benchgoals::atMost("preview parses against the frames painted (plus one)", double(rebuilds) / double(frames + 1),
        1.0, "x", std::to_string(rebuilds) + " parses, " + std::to_string(frames) + " frames");
}
BENCHMARK(BM_LongStream)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchTimingApplication app(argc, argv);
    AppTheme::instance().init(false);
    BenchStoreFolder stores;
    Services::set<ExportServices>(std::make_shared<MdExportServices>());
    QCoro::waitFor(NoteProvider::makeStore(kManyNotebook)->setList(benchNotes(kManyNotebook, kManyNotes)));
    QCoro::waitFor(NoteProvider::makeStore(kOneNotebook)->setList(benchNotes(kOneNotebook, 1)));
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
