// Cost of keeping the source store in order: every local add or update re-sorts the whole list
// by the absolute source id, so a user with 2,000 sources pays it on each change.
#include "bench_run.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"

#include <QCoreApplication>

#include <algorithm>
#include <random>

namespace {

// Server ids with local (negative) ones mixed in, in a shuffled order.
QList<SourceModel> benchSources(int count)
{
    QList<SourceModel> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        SourceModel source;
        source.id = (i % 7 == 0) ? -(1700000000000LL + i) : 40000 + i;
        source.nid = i % 50;
        source.type = QStringLiteral("text2");
        source.title = QStringLiteral("Source %1").arg(i);
        list.append(source);
    }
    std::mt19937 random(7);
    std::shuffle(list.begin(), list.end(), random);
    return list;
}

void BM_SortShuffledSources(benchmark::State& state)
{
    const QList<SourceModel> shuffled = benchSources(int(state.range(0)));
    // Declared outside the loop so that freeing the last round's records is not timed.
    QList<SourceModel> list;
    for (auto _ : state) {
        state.PauseTiming();
        list = shuffled;
        list.detach();
        state.ResumeTiming();
        SourceProvider::sortList(list);
        benchmark::DoNotOptimize(list.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortShuffledSources)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The common case: a sorted list into which one source was appended.
void BM_ResortAfterOneAdd(benchmark::State& state)
{
    QList<SourceModel> sorted = benchSources(int(state.range(0)));
    SourceProvider::sortList(sorted);
    SourceModel added;
    added.id = 20000;
    added.nid = 1;
    QList<SourceModel> list;
    for (auto _ : state) {
        state.PauseTiming();
        list = sorted;
        list.append(added);
        state.ResumeTiming();
        SourceProvider::sortList(list);
        benchmark::DoNotOptimize(list.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResortAfterOneAdd)->Arg(2000)->Unit(benchmark::kMicrosecond);

// What a source list view computes per row.
void BM_DisplayTitles(benchmark::State& state)
{
    const QList<SourceModel> list = benchSources(int(state.range(0)));
    for (auto _ : state) {
        for (const SourceModel& source : list)
            benchmark::DoNotOptimize(NoteSourceModelExtension::displayTitle(source));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DisplayTitles)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runSpecifiedBenchmarks(argc, argv);
}
