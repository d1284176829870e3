// The notebook content view over a notebook of 1,000 stored notes, offscreen: the view built,
// loaded and painted to its first frame; one note-store notification that changes one note,
// against that first frame; and a note being generated, streamed into the store one character at
// a time, counting the Markdown preview's rebuilds against the frames drawn.
#include "bench_views.h"

#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/md_export_services.h"
#include "export/view/my_markdown.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "notebooks/content/t_note_card.h"
#include "notes/store/note_provider.h"
#include "shell/services/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kContentBenchNotes = 1000;
constexpr qint64 kContentBenchNotebook = 5;

NotebookModel contentBenchNotebook()
{
    NotebookModel notebook;
    notebook.id = kContentBenchNotebook;
    notebook.title = QStringLiteral("Quarterly planning");
    return notebook;
}

// Text notes of a few paragraphs, some pinned, local-only so nothing goes to a server.
std::vector<NoteModel> contentBenchNotes()
{
    std::vector<NoteModel> notes;
    notes.reserve(kContentBenchNotes);
    for (int i = 0; i < kContentBenchNotes; ++i) {
        NoteModel note;
        note.id = -(1'700'000'000'000 + i);
        note.nid = kContentBenchNotebook;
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

// Lets the posted work run and draws what changed, as a frame of the window does.
void contentBenchFrame(QWidget& host)
{
    QCoreApplication::processEvents();
    host.repaint();
}

struct ContentBenchWorld {
    QWidget navigator;
    NoteProvider notes;
    QWidget host;

    ContentBenchWorld()
    {
        WKeys::instance().navigatorKey.mount(&navigator);
        WKeys::instance().mount(&notes);
        host.setAttribute(Qt::WA_DontShowOnScreen, true);
        host.resize(1100, 800);
        host.show();
    }
    ~ContentBenchWorld()
    {
        WKeys::instance().unmount(&notes);
        WKeys::instance().navigatorKey.unmount(&navigator);
    }

    // A new view, loaded and drawn once; the time it took in milliseconds.
    double firstFrame(std::unique_ptr<DpContentSourceNotes>& view)
    {
        const auto begin = std::chrono::steady_clock::now();
        view = std::make_unique<DpContentSourceNotes>(DpContentSourceNotes::Params { .notebook = contentBenchNotebook() }, &host);
        view->setGeometry(host.rect());
        view->show();
        while (view->stat() != WStat::success && view->stat() != WStat::error)
            QCoreApplication::processEvents();
        contentBenchFrame(host);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
};

void BM_ContentFirstFrame(benchmark::State& state)
{
    ContentBenchWorld world;
    double total = 0;
    for (auto _ : state) {
        std::unique_ptr<DpContentSourceNotes> view;
        const double ms = world.firstFrame(view);
        total += ms;
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cards"] = kContentBenchNotes;
    state.counters["first_frame_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_ContentFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ContentOneNoteNotification(benchmark::State& state)
{
    ContentBenchWorld world;
    std::unique_ptr<DpContentSourceNotes> view;
    const double firstFrameMs = world.firstFrame(view);
    const int built = view->cardsBuilt();
    NoteModel note = world.notes.list().at(kContentBenchNotes / 2);
    double total = 0;
    qint64 round = 0;
    for (auto _ : state) {
        note.title = QStringLiteral("Renamed %1").arg(++round);
        const auto begin = std::chrono::steady_clock::now();
        world.notes.updateLocal(note);
        contentBenchFrame(world.host);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    const double mean = total / double(state.iterations());
    state.counters["first_frame_ms"] = firstFrameMs;
    state.counters["share_of_first_frame"] = mean / firstFrameMs;
    state.counters["cards_rebuilt"] = double(view->cardsBuilt() - built);
    if (mean >= firstFrameMs / 10)
        state.SkipWithError("one note's notification costs a tenth of the first frame or more");
}
BENCHMARK(BM_ContentOneNoteNotification)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// Pieces arrive `perFrame` at a time between frames; a note of `range(0)` characters in all.
void BM_ContentStreamedNote(benchmark::State& state)
{
    const int pieces = int(state.range(0));
    constexpr int perFrame = 40;
    ContentBenchWorld world;
    std::unique_ptr<DpContentSourceNotes> view;
    world.firstFrame(view);
    int frames = 0;
    int rebuilds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NoteModel note = world.notes.list().at(3);
        note.stat = NoteStat::summary;
        note.ws = true;
        note.ws_output = QStringLiteral("# Draft\n\n");
        Output output;
        output.stat = QStringLiteral("loading");
        NoteModelExtension::setLazyData(note, output);
        world.notes.updateLocal(note);
        contentBenchFrame(world.host);
        const QString key = NoteProvider::storeKey(note);
        auto* markdown = qobject_cast<MyMarkdown*>(view->cardOf(key)->markdownView());
        const int before = markdown ? markdown->rebuildCount() : 0;
        frames = 0;
        state.ResumeTiming();
        for (int i = 0; i < pieces; ++i) {
            note.ws_output->append(i % 9 == 8 ? QLatin1Char(' ') : QLatin1Char('a' + i % 26));
            world.notes.updateLocal(note);
            if ((i + 1) % perFrame == 0) {
                contentBenchFrame(world.host);
                ++frames;
            }
        }
        contentBenchFrame(world.host);
        ++frames;
        state.PauseTiming();
        markdown = qobject_cast<MyMarkdown*>(view->cardOf(key)->markdownView());
        rebuilds = markdown ? markdown->rebuildCount() - before : 0;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pieces);
    state.counters["frames"] = frames;
    state.counters["preview_rebuilds"] = rebuilds;
    if (rebuilds > frames + 1)
        state.SkipWithError("the preview was rebuilt more often than once a frame");
}
BENCHMARK(BM_ContentStreamedNote)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // In memory where the system has it: the store's writes are the store's cost, not the view's.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/ostrel-bench-XXXXXX")
                                                                 : QDir::tempPath() + QStringLiteral("/ostrel-bench-XXXXXX"));
    return runViewBenchmarks(argc, argv, [&dir] {
        WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
        QCoro::waitFor(WStorageUtils::init());
        WBoxStore::resetInstanceForTests(dir.filePath(QStringLiteral("boxes.sqlite")));
        Services::set<ExportServices>(std::make_shared<MdExportServices>());
        QCoro::waitFor(NoteProvider::makeStore(kContentBenchNotebook)->setList(contentBenchNotes()));
    });
}
