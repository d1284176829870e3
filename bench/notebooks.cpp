// The notebook and chat stores at the sizes a heavy user reaches: 10,000 notebooks read from the
// box store into sorted records (against a plain sqlite3 read of the same values), the server
// merge and the list write with 5,000 notebooks and 10,000 sources, opening a chat of 5,000
// records, and a 10,000-character answer streamed one character at a time into a chat of 1,000.
#include "bench_run.h"
#include "chat/store/chat_provider.h"
#include "kit/models/w_date_time.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"
#include "notebooks/store/notebook_provider.h"
#include "sources/store/source_provider.h"

#include <nlohmann/json.hpp>
#include <qcorotask.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Runs the event loop until the coroutine has finished and hands back its result, so the
// benchmarks can call the stores' asynchronous methods one after another. It needs the
// QCoreApplication that main makes first.
template <typename T> T benchAwait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// One folder for the preferences, the boxes and the plain table. It is made at the first call and,
// being a local static, is removed only after main has returned.
QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Makes the same record for the same i on every call, so two lists built separately hold equal ids
// and values. Ids start at 1, and every tenth notebook gets stat 1.
NotebookModel benchNotebook(qint64 i)
{
    NotebookModel notebook;
    notebook.id = i + 1;
    notebook.uid = 42;
    notebook.fid = i % 7;
    notebook.stat = i % 10 == 0 ? 1 : 0;
    notebook.title = QStringLiteral("Weekly planning meeting %1").arg(i);
    notebook.tags = QStringLiteral("work,planning");
    notebook.tag_list = QStringList { "work", "planning" };
    notebook.snippet = QStringLiteral("A short summary of what the notebook holds, one or two sentences long.");
    notebook.share_stat = 0;
    notebook.created_time = WDateTime::fromMillisecondsSinceEpoch(1700000000000 + i * 60000);
    // Scatters the update times, so that the records do not arrive in time order: i = 1 gives
    // minute 7919, i = 2 gives 15838 % 10000 = 5838. As 7919 and 10000 share no factor, no minute
    // repeats within 10,000 notebooks.
    notebook.updated_time = WDateTime::fromMillisecondsSinceEpoch(1700000000000 + ((i * 7919) % 10000) * 60000);
    return notebook;
}

QList<NotebookModel> benchNotebooks(qint64 count)
{
    QList<NotebookModel> list;
    for (qint64 i = 0; i < count; ++i)
        list.append(benchNotebook(i));
    return list;
}

// The box is opened under the name "notebook" with the provider's own key function, so that what
// is written here is what NotebookProvider::prepare reads back.
WDiskStore<NotebookModel> benchNotebookBox()
{
    return WDiskStore<NotebookModel>(
        QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
        [](const Json& json) { return NotebookModel::fromJson(json); }, &NotebookProvider::getKey);
}

// The same values in a plain table, read back with the sqlite3 C API into records.
class PlainNotebookTable {
public:
    // Each optional field bound below is dereferenced without a check, so the notebooks must have
    // them all set, as benchNotebook does.
    explicit PlainNotebookTable(const QList<NotebookModel>& notebooks)
    {
        const QByteArray file = benchDir().filePath(QStringLiteral("plain.sqlite")).toUtf8();
        sqlite3_open(file.constData(), &m_db);
        // The file name is fixed, so a table left by an earlier construction is dropped first. The
        // BEGIN holds all inserts in one transaction until the COMMIT below; otherwise SQLite
        // would commit every row on its own, which is far slower.
        sqlite3_exec(m_db,
            "DROP TABLE IF EXISTS notebook; CREATE TABLE notebook (id INTEGER, uid INTEGER, fid INTEGER, stat INTEGER,"
            " title TEXT, tags TEXT, snippet TEXT, share_stat INTEGER, created_time TEXT, updated_time TEXT);"
            " BEGIN;",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            m_db, "INSERT INTO notebook VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1, &insert, nullptr);
        for (const NotebookModel& n : notebooks) {
            const QByteArray title = n.title->toUtf8(), tags = n.tags->toUtf8(), snippet = n.snippet->toUtf8();
            const QByteArray created = n.created_time->toIso8601String().toUtf8();
            const QByteArray updated = n.updated_time->toIso8601String().toUtf8();
            // Parameters are numbered from 1 here, while the columns in read() are numbered from
            // 0: the title is parameter 5 and column 4.
            sqlite3_bind_int64(insert, 1, *n.id);
            sqlite3_bind_int64(insert, 2, *n.uid);
            sqlite3_bind_int64(insert, 3, *n.fid);
            sqlite3_bind_int64(insert, 4, *n.stat);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The byte arrays end
            // with this pass of the loop, but a statement keeps its bindings even after a reset.
            sqlite3_bind_text(insert, 5, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, tags.constData(), int(tags.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, snippet.constData(), int(snippet.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 8, *n.share_stat);
            sqlite3_bind_text(insert, 9, created.constData(), int(created.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 10, updated.constData(), int(updated.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A stepped statement must be reset before it takes new bindings. The old ones stay,
            // which does no harm because the next pass sets all ten again.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses to close while a prepared statement is still open, which is why the
    // constructor and read() each finalize theirs.
    ~PlainNotebookTable() { sqlite3_close(m_db); }

    QList<NotebookModel> read() const
    {
        // Copies the column into a QString at once, since SQLite's pointer is valid only until the
        // next step or the finalize.
        auto text = [](sqlite3_stmt* row, int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(row, column)), sqlite3_column_bytes(row, column));
        };
        QList<NotebookModel> list;
        sqlite3_stmt* select = nullptr;
        // The column numbers below rely on the order in the CREATE TABLE statement, so a column
        // added there shifts those after it.
        sqlite3_prepare_v2(m_db, "SELECT * FROM notebook", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            NotebookModel n;
            n.id = sqlite3_column_int64(select, 0);
            n.uid = sqlite3_column_int64(select, 1);
            n.fid = sqlite3_column_int64(select, 2);
            n.stat = sqlite3_column_int64(select, 3);
            n.title = text(select, 4);
            n.tags = text(select, 5);
            // The list is not stored; it is rebuilt from the joined text, "work,planning" giving
            // two tags, so that the plain records carry the same fields as the store's.
            n.tag_list = n.tags->split(QLatin1Char(','));
            n.snippet = text(select, 6);
            n.share_stat = sqlite3_column_int64(select, 7);
            n.created_time = WDateTime::parse(text(select, 8));
            n.updated_time = WDateTime::parse(text(select, 9));
            list.append(std::move(n));
        }
        sqlite3_finalize(select);
        return list;
    }

private:
    sqlite3* m_db = nullptr;
};

// The mean wall time of one run in milliseconds, on a clock that never goes backwards. `rounds`
// must be at least 1, since it is the divisor.
double benchMs(const std::function<void()>& run, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// `prepare`: the whole "notebook" box into sorted records, against a plain sqlite3 read of the same
// values into records; the two take turns, a round each, and each counts at its median round.
// Goal: at most 4 times the plain read.
void BM_NotebooksFromBoxStore(benchmark::State& state)
{
    const QList<NotebookModel> notebooks = benchNotebooks(state.range(0));
    // The box and the plain table are both filled before the loop, so no write falls into the
    // measured reads.
    benchAwait(benchNotebookBox().setList(std::vector<NotebookModel>(notebooks.begin(), notebooks.end())));
    const PlainNotebookTable plain(notebooks);
    std::vector<double> plainMs;
    std::vector<double> storeMs;
    for (auto _ : state) {
        plainMs.push_back(benchMs([&] { benchmark::DoNotOptimize(plain.read()); }, 1));
        // The time covers prepare as well as making and destroying a provider, so the whole path
        // to a usable list counts.
        storeMs.push_back(benchMs(
            [] {
                benchAwait(NotebookProvider::prepare());
                NotebookProvider provider;
                benchmark::DoNotOptimize(provider.list().size());
            },
            1));
        // Only the store's read is reported as the iteration's time, in seconds as the library
        // expects. The plain read shows up through the counters alone.
        state.SetIterationTime(storeMs.back() / 1000);
    }
    // Takes its values by copy, so sorting leaves the caller's order alone. Of 15 rounds it picks
    // index 7, with seven on either side; an empty list is not allowed.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["plain_ms"] = median(plainMs);
    state.counters["x_plain"] = median(storeMs) / median(plainMs);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchgoals::atMost("10,000 notebooks read from the box store into sorted records, against a plain sqlite3 read",
        median(storeMs) / median(plainMs), 4.0, "x",
        benchgoals::figure(median(storeMs)) + " ms, plain read " + benchgoals::figure(median(plainMs)) + " ms");
}
BENCHMARK(BM_NotebooksFromBoxStore)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The source store that the notebook sort asks for each notebook's first source.
struct BenchSources {
    explicit BenchSources(qint64 count, qint64 notebooks)
    {
        QList<SourceModel> list;
        for (qint64 i = 0; i < count; ++i) {
            SourceModel source;
            source.id = i + 1;
            // Spreads the sources evenly over ids 1 to `notebooks`, the ids benchNotebook gives.
            // With 10,000 sources and 5,000 notebooks, i = 0 and i = 5000 both belong to notebook
            // 1, the first as audio2 and the second as text2.
            source.nid = i % notebooks + 1;
            source.type = i % 3 == 0 ? QStringLiteral("audio2") : QStringLiteral("text2");
            source.content = QStringLiteral("Source text %1").arg(i);
            list.append(source);
        }
        benchAwait(provider.sync(list));
        WKeys::instance().mount(&provider);
    }
    // The destructor's body runs before the members are destroyed, so the provider is unmounted
    // while it still exists.
    ~BenchSources() { WKeys::instance().unmount(&provider); }
    SourceProvider provider;
};

void BM_NotebookSync(benchmark::State& state)
{
    const qint64 count = state.range(0);
    // Declared ahead of the loop so that the mounted sources outlive each notebook provider made
    // in it.
    BenchSources sources(2 * count, count);
    QList<NotebookModel> batch = benchNotebooks(count);
    // The changed title makes every incoming record differ from the local one with the same id, so
    // the merge has something to take over.
    for (NotebookModel& notebook : batch)
        notebook.title = *notebook.title + QStringLiteral(" (server)");
    for (auto _ : state) {
        state.PauseTiming();
        // A local list of as many notebooks, half of them older than the server's oldest.
        NotebookProvider provider;
        // A new provider is filled with timing paused, so each measured merge starts from the
        // local titles and not from the result of the merge before.
        benchAwait(provider.sync(benchNotebooks(count)));
        state.ResumeTiming();
        benchAwait(provider.sync(batch));
        benchmark::DoNotOptimize(provider.list().size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NotebookSync)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotebookSetList(benchmark::State& state)
{
    // The conversion to a vector happens once, outside the loop, so only setList is timed. From
    // the second iteration on, the box already holds the same keys.
    const std::vector<NotebookModel> list = [&] {
        const QList<NotebookModel> notebooks = benchNotebooks(state.range(0));
        return std::vector<NotebookModel>(notebooks.begin(), notebooks.end());
    }();
    WDiskStore<NotebookModel> box = benchNotebookBox();
    for (auto _ : state)
        benchAwait(box.setList(list));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotebookSetList)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Set by BM_ChatStreamedPiece and read by main after the run. It stays at -1 when a filter leaves
// that benchmark out, and main then skips the goal.
double g_boxWritesPerPiece = -1;

ChatRecordModel benchChatRecord(qint64 key)
{
    ChatRecordModel record;
    record.key = key;
    record.nid = 1;
    record.input = QStringLiteral("What did we decide about the launch date in question %1?").arg(key);
    Output output;
    output.answer
        = QStringLiteral("We agreed to move the launch by two weeks so that the review can finish. ").repeated(4);
    Citation citation;
    citation.source_id = 3;
    citation.start = 10;
    citation.end = 80;
    citation.quote = QStringLiteral("move the launch by two weeks");
    output.citations = { citation };
    record.output = output;
    // The key also serves as the offset in milliseconds, so a record with a higher key is a newer
    // one.
    record.created_time = WDateTime::fromMillisecondsSinceEpoch(1700000000000 + key);
    record.updated_time = record.created_time;
    return record;
}

// Fills the store of notebook 1 with keys from 1000 upwards: 1,000 records take 1000 to 1999. The
// notebook id must match the nid in benchChatRecord and the one the callers start with.
ChatStore benchChatBox(qint64 records)
{
    NotebookModel notebook;
    notebook.id = 1;
    ChatStore store = ChatProvider::getStoreByNotebook(notebook);
    std::vector<ChatRecordModel> list;
    for (qint64 i = 0; i < records; ++i)
        list.push_back(benchChatRecord(1000 + i));
    benchAwait(store.setList(list));
    return store;
}

void BM_ChatStart(benchmark::State& state)
{
    ChatStore store = benchChatBox(state.range(0));
    NotebookModel notebook;
    notebook.id = 1;
    ChatProvider provider;
    for (auto _ : state) {
        benchAwait(provider.start(notebook, store));
        benchmark::DoNotOptimize(provider.list().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChatStart)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One streamed piece: the chat sheet's `update` with the answer one character longer. Goal:
// under 1 ms per piece; "box_writes" counts what reached the box (goal: a write per flush, not one
// per piece).
void BM_ChatStreamedPiece(benchmark::State& state)
{
    ChatStore store = benchChatBox(1000);
    NotebookModel notebook;
    notebook.id = 1;
    ChatProvider provider;
    benchAwait(provider.start(notebook, store));
    ChatRecordModel streaming;
    // Far above the keys benchChatBox hands out, so the streamed record cannot fall on a stored
    // one.
    streaming.key = 1000000;
    streaming.nid = 1;
    streaming.input = QStringLiteral("Summarise the meeting");
    streaming.ws_status = QStringLiteral("creating");
    benchAwait(provider.add(streaming, store));
    // Read after start and add, so that writes already counted for them are left out of the figure
    // per piece.
    const qint64 writesBefore = provider.boxWrites();
    const QString answer(10000, QLatin1Char('a'));
    qint64 length = 0;
    for (auto _ : state) {
        // Runs from 1 to 10,000 and then starts over at 1: 9999 gives 10000, and 10000 % 10000 + 1
        // gives 1.
        length = length % 10000 + 1;
        // The optional needs a value before the next line reaches into it, and a new Output
        // carries nothing over from the piece before.
        streaming.output = Output {};
        streaming.output->answer = answer.left(length);
        benchAwait(provider.update(streaming, store));
        // Over 10,000 pieces this makes 20 flushes. They run with timing paused, so the time per
        // piece shows the update alone, while their writes still count in box_writes.
        if (length % 500 == 0) {
            // The short timer's flushes, as they would fall while streaming.
            state.PauseTiming();
            provider.flush();
            state.ResumeTiming();
        }
    }
    // Whatever is still waiting must reach the box before the counter is read, or a run ending
    // between two flushes would report too few writes.
    provider.flush();
    state.counters["box_writes"] = double(provider.boxWrites() - writesBefore);
    state.counters["pieces"] = double(state.iterations());
    g_boxWritesPerPiece = double(provider.boxWrites() - writesBefore) / double(state.iterations());
}
// The fixed count makes one pass over the whole answer. It is also part of the name main looks up,
// so the two have to change together.
BENCHMARK(BM_ChatStreamedPiece)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Both stores are pointed at the temporary folder before init or a benchmark can open them,
    // which keeps the user's own preferences and notebooks out of the run.
    WStorageUtils::resetForTests(benchDir().filePath(QStringLiteral("prefs.json")));
    WBoxStore::resetInstanceForTests(benchDir().filePath(QStringLiteral("boxes.sqlite")));
    QCoro::waitFor(WStorageUtils::init());
    const int status = runSpecifiedBenchmarks(argc, argv);
    // There is no value when the benchmark did not run, and the goal is then not checked.
    if (const std::optional<double> ms = benchgoals::msOf("BM_ChatStreamedPiece/iterations:10000"))
        benchgoals::atMost("a streamed piece into a chat of 1,000", *ms, 1.0, " ms",
            benchgoals::figure(g_boxWritesPerPiece) + " box writes a piece");
    // The limit of 0.01 allows 100 writes over 10,000 pieces; 20 flushes of one write each would
    // come to 0.002.
    if (g_boxWritesPerPiece >= 0)
        benchgoals::atMost("box writes per streamed piece (the flushes write)", g_boxWritesPerPiece, 0.01, "");
    // Comes last, after both goals have been checked, so that the exit status can take them into
    // account along with the run's own status.
    return benchgoals::exitStatus(status);
}
