// Three hours of live results (one a second, ~10,800) merged into ~2,200 segments, with every
// translation the merges ask for answered and applied by key: the total and the p99 of one merge
// (goal: p99 at most 1 ms). Each merge step also keeps the list it broadcast, as listeners do, so
// the next change pays for the copy. A merge is timed by the thread's own running time: a moment
// in which the machine's other processes hold the core is not the merge's cost (the wall-clock p99
// is printed beside it).
#include "bench_run.h"

#include "recording/transcript/live_transcript_merge.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

namespace Merge = LiveTranscriptMerge;

constexpr int kResults = 3 * 3600;
constexpr int kResultsPerSegment = 5;

AudioTranscript benchResult(int second)
{
    const int segmentStart = second - second % kResultsPerSegment;
    AudioTranscript segment;
    segment.start_ms = qint64(segmentStart) * 1000 + 120;
    segment.content = QStringLiteral("words spoken in the segment that began at second %1, so far %2")
                          .arg(segmentStart)
                          .arg(second - segmentStart);
    segment.is_pending = second % kResultsPerSegment != kResultsPerSegment - 1;
    segment.speaker = QStringLiteral("Speaker %1").arg(segmentStart / 60 % 3 + 1);
    return segment;
}

void BM_MergeThreeHours(benchmark::State& state)
{
    std::vector<double> perMerge;
    std::vector<double> perMergeWall;
    perMerge.reserve(kResults);
    perMergeWall.reserve(kResults);
    qsizetype segments = 0;
    for (auto _ : state) {
        QList<AudioTranscript> list;
        QList<AudioTranscript> broadcast;
        perMerge.clear();
        perMergeWall.clear();
        for (int second = 0; second < kResults; ++second) {
            const AudioTranscript result = benchResult(second);
            const auto begin = std::chrono::steady_clock::now();
            const double cpuBegin = benchThreadCpuMs();
            const Merge::TranslateAsk ask = Merge::merge(list, result, 0);
            broadcast = list;
            if (ask != Merge::TranslateAsk::None) {
                // The answer of the request this merge made, applied at once.
                const QList<AudioTranscript> selected
                    = Merge::selectForTranslation(list, ask == Merge::TranslateAsk::Whole, false);
                nlohmann::ordered_json answer = { { "list", nlohmann::ordered_json::array() } };
                for (const AudioTranscript& s : selected)
                    answer["list"].push_back("traduit: " + s.content->toStdString());
                Merge::applyTranslations(list, Merge::translatedCopies(selected, answer));
                broadcast = list;
            }
            perMerge.push_back((benchThreadCpuMs() - cpuBegin) * 1000);
            perMergeWall.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        }
        segments = list.size();
        benchmark::DoNotOptimize(broadcast);
    }
    std::sort(perMerge.begin(), perMerge.end());
    std::sort(perMergeWall.begin(), perMergeWall.end());
    const double p99 = perMerge[perMerge.size() * 99 / 100];
    const double p99Wall = perMergeWall[perMergeWall.size() * 99 / 100];
    state.counters["segments"] = double(segments);
    state.counters["p99_merge_us"] = p99;
    state.counters["p99_merge_wall_us"] = p99Wall;
    state.counters["max_merge_us"] = perMerge.back();
    benchgoals::atMost("99th percentile of one merge over three hours of results (thread CPU)", p99 / 1000, 1.0,
        " ms",
        std::to_string(segments) + " segments, longest " + benchgoals::figure(perMerge.back() / 1000)
            + " ms, wall-clock p99 " + benchgoals::figure(p99Wall / 1000) + " ms");
}
BENCHMARK(BM_MergeThreeHours)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
