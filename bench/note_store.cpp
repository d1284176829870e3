// The note store over a notebook of 2,000 stored notes: opening it (read, decode, sort), against
// the box's own read of the same records into notes (goal: at most 1.5 times as long), and one
// partial update, which rewrites only the changed note's record, against rewriting the whole list
// (the cost the one-record write avoids; goal: at most a twentieth of it).
#include "bench_run.h"
#include "data/extensions/note_model_extension.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "notes/store/note_provider.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <vector>

namespace {

constexpr int noteStoreBenchNotes = 2000;
constexpr double kNoteStoreStartGoal = 1.5;
constexpr double kNoteStoreUpdateGoal = 0.05;

NotebookModel benchNotebook()
{
    NotebookModel notebook;
    notebook.id = 5;
    return notebook;
}

// Text notes of a few paragraphs each, some pinned, local-only so nothing goes to a server.
std::vector<NoteModel> benchNotes()
{
    std::vector<NoteModel> notes;
    notes.reserve(noteStoreBenchNotes);
    for (int i = 0; i < noteStoreBenchNotes; ++i) {
        NoteModel note;
        note.id = -(1'700'000'000'000 + i);
        note.nid = 5;
        note.is_local = true;
        note.stat = i % 50 == 0 ? 9 : 8;
        note.title = QStringLiteral("Meeting notes %1").arg(i);
        note.updated_time = WDateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + qint64(i) * 60'000);
        NoteModelExtension::setLazyContent(note,
            QStringLiteral("## Summary\n\nThe team agreed on item %1 and follows up next week. ").repeated(12).arg(i));
        notes.push_back(std::move(note));
    }
    return notes;
}

void BM_NoteStoreStart(benchmark::State& state)
{
    NoteProvider provider;
    for (auto _ : state) {
        QCoro::waitFor(provider.start(benchNotebook(), false, true));
        benchmark::DoNotOptimize(provider.list().size());
    }
    state.SetItemsProcessed(state.iterations() * noteStoreBenchNotes);
}
BENCHMARK(BM_NoteStoreStart)->Unit(benchmark::kMillisecond);

// The reference of the start: the box read into notes, nothing else.
void BM_NoteStoreReadBox(benchmark::State& state)
{
    const std::shared_ptr<NoteProvider::NoteStore> store = NoteProvider::makeStore(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(store->getAll()).size());
    state.SetItemsProcessed(state.iterations() * noteStoreBenchNotes);
}
BENCHMARK(BM_NoteStoreReadBox)->Unit(benchmark::kMillisecond);

void BM_NoteStorePartialUpdate(benchmark::State& state)
{
    NoteProvider provider;
    QCoro::waitFor(provider.start(benchNotebook(), false, true));
    NoteModel note = provider.list().at(noteStoreBenchNotes / 2);
    qint64 round = 0;
    for (auto _ : state) {
        nlohmann::ordered_json changes { { "title", QStringLiteral("Renamed %1").arg(++round).toStdString() } };
        note = QCoro::waitFor(provider.partialUpdate(note, std::move(changes)));
    }
    state.counters["records"] = double(QCoro::waitFor(NoteProvider::makeStore(5)->length()));
}
BENCHMARK(BM_NoteStorePartialUpdate)->Unit(benchmark::kMicrosecond);

void BM_NoteStoreRewriteAll(benchmark::State& state)
{
    const std::shared_ptr<NoteProvider::NoteStore> store = NoteProvider::makeStore(5);
    const std::vector<NoteModel> notes = QCoro::waitFor(store->getAll());
    for (auto _ : state)
        QCoro::waitFor(store->setList(notes));
    state.SetItemsProcessed(state.iterations() * noteStoreBenchNotes);
}
BENCHMARK(BM_NoteStoreRewriteAll)->Unit(benchmark::kMillisecond);

void checkNoteStoreGoals()
{
    benchgoals::ratioAtMost("opening 2,000 notes against the box's read of them", "BM_NoteStoreStart",
        "BM_NoteStoreReadBox", kNoteStoreStartGoal);
    benchgoals::ratioAtMost("a partial update against rewriting the whole list", "BM_NoteStorePartialUpdate",
        "BM_NoteStoreRewriteAll", kNoteStoreUpdateGoal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
    QCoro::waitFor(WStorageUtils::init());
    WBoxStore::resetInstanceForTests(dir.filePath(QStringLiteral("boxes.sqlite")));
    QCoro::waitFor(NoteProvider::makeStore(5)->setList(benchNotes()));
    const int status = runSpecifiedBenchmarks(argc, argv);
    checkNoteStoreGoals();
    return benchgoals::exitStatus(status);
}
