// A live transcript view of 3,000 segments offscreen: one update appends a pending segment, the
// next replaces it with its final text, each followed by the list's layout and a repaint of the
// visible rows. Reported: the time of one update (goal: under 16 ms, one frame).
#include "bench_views.h"

#include "recording/views/realtime_transcript.h"

#include <QApplication>
#include <QListView>

#include <chrono>

namespace {

constexpr int kSegments = 3000;

AudioTranscript benchSegment(int index, bool pending)
{
    AudioTranscript segment;
    segment.start = qint64(index) * 4;
    segment.start_ms = segment.start.value() * 1000;
    segment.speaker = QStringLiteral("Speaker %1").arg(index % 3 + 1);
    segment.content = QStringLiteral("Segment %1: the words a speaker said about the plan, the budget and the next "
                                     "steps of the team%2")
                          .arg(index)
                          .arg(pending ? QStringLiteral("…") : QStringLiteral("."));
    segment.translation = QStringLiteral("Traduction du segment %1.").arg(index);
    segment.is_pending = pending;
    return segment;
}

void benchSettle(RealtimeTranscript& view)
{
    QApplication::processEvents();
    view.listView()->viewport()->repaint();
}

void BM_TranscriptViewUpdate(benchmark::State& state)
{
    QList<AudioTranscript> segments;
    for (int i = 0; i < kSegments; ++i)
        segments.append(benchSegment(i, false));
    RealtimeTranscript view(segments, {});
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.resize(375, 700);
    view.show();
    benchSettle(view);
    int next = kSegments;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Append the pending segment, then replace it with the final one: two updates.
        segments.append(benchSegment(next, true));
        view.setTranscripts(segments);
        benchSettle(view);
        segments.last() = benchSegment(next, false);
        view.setTranscripts(segments);
        benchSettle(view);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(spent.count() / 2);
        // Back to 3,000 rows, untimed, so every iteration sees the same list.
        segments.removeLast();
        view.setTranscripts(segments);
        benchSettle(view);
        ++next;
    }
}

} // namespace

BENCHMARK(BM_TranscriptViewUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runViewBenchmarks(argc, argv);
}
