// Cost of keeping the source store in order: every local add or update re-sorts the whole list
// by the absolute source id, so a user with 2,000 sources pays it on each change. The reference
// is a plain std::sort of the same ids, shuffled, measured in the same run: sorting the records
// (their keys ordered, each record then moved once) may cost at most 4 times that, and a sorted
// list with one source appended at most as much as the plain sort. All of it runs on the
// benchmark's thread, so it is timed by that thread's running time.
#include "bench_run.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr double kSortGoal = 4.0;
constexpr double kResortGoal = 1.0;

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

// The reference: the ids alone, shuffled as the records are, sorted.
void BM_SortShuffledIds(benchmark::State& state)
{
    std::vector<qint64> shuffled;
    for (const SourceModel& source : benchSources(int(state.range(0))))
        shuffled.push_back(std::llabs(source.id.value_or(0)));
    std::vector<qint64> ids;
    for (auto _ : state) {
        state.PauseTiming();
        ids = shuffled;
        state.ResumeTiming();
        std::sort(ids.begin(), ids.end(), std::greater<>());
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortShuffledIds)->Arg(2000)->Unit(benchmark::kMicrosecond);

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
            benchmark::DoNotOptimize(SourceTraits::displayTitle(source));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DisplayTitles)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = runSpecifiedBenchmarks(argc, argv);
    benchgoals::cpuRatioAtMost("sorting 2,000 shuffled sources against sorting their ids", "BM_SortShuffledSources/2000",
        "BM_SortShuffledIds/2000", kSortGoal);
    benchgoals::cpuRatioAtMost("sorting 2,000 sources after one was added against sorting their ids, shuffled",
        "BM_ResortAfterOneAdd/2000", "BM_SortShuffledIds/2000", kResortGoal);
    return benchgoals::exitStatus(status);
}
