// Audio conversions: compressing an hour of 48 kHz mono sound to 16 kHz / 16 kbit/s AAC through
// AudioUtils' streamed compression against a bare ffmpeg run with the same arguments, taking turns
// (goal: at most 1.05 times as much running time, counting this process's and its ffmpeg's, each
// at its fastest run, so that the machine's other processes do not count; wall-clock beside), and
// the time from a cancel to the stream's final record (goal: under 0.5 s).
#include "bench_run.h"

#include "recording/media/audio_utils.h"
#include "recording/media/w_ffmpeg_runner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr double kCompressRatioGoal = 1.05;

double mediaBenchFastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// The running time of this process and of its children that have ended (or of this process
// alone), in ms.
double mediaBenchCpuMs(bool children = true)
{
    double ms = 0;
    for (const int who : { RUSAGE_SELF, RUSAGE_CHILDREN }) {
        if (who == RUSAGE_CHILDREN && !children)
            continue;
        rusage usage {};
        getrusage(who, &usage);
        ms += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

bool mediaBenchWait(const std::function<bool()>& done)
{
    // Blocks until events arrive: a polling loop would take a core from the ffmpeg being measured.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

// One hour of generated sound, made once.
const QString& mediaBenchHour(const QTemporaryDir& dir)
{
    static const QString file = [&dir] {
        const QString path = dir.filePath(QStringLiteral("hour.wav"));
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
            { "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=3600", "-ac", "1", path });
        process.waitForFinished(-1);
        return path;
    }();
    return file;
}

QTemporaryDir& mediaBenchDir()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_CompressOneHour(benchmark::State& state)
{
    const QString source = mediaBenchHour(mediaBenchDir());
    const QString viaUtils = mediaBenchDir().filePath(QStringLiteral("utils.m4a"));
    const QString viaBare = mediaBenchDir().filePath(QStringLiteral("bare.m4a"));
    AudioUtils& audio = AudioUtils::instance();
    std::vector<double> utilsMs;
    std::vector<double> bareMs;
    std::vector<double> utilsWallMs;
    std::vector<double> bareWallMs;
    std::vector<double> utilsSelfMs; // the app's own share of the streamed runs
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        const auto runBare = [&] {
            timer.restart();
            const double cpuBegin = mediaBenchCpuMs();
            QProcess bare;
            bare.start(QStringLiteral("ffmpeg"),
                WFfmpegRunner::runPrefix() + audio.compressArguments(source, viaBare, 16, std::nullopt, 1, 16000));
            bare.waitForFinished(-1);
            bareMs.push_back(mediaBenchCpuMs() - cpuBegin);
            bareWallMs.push_back(double(timer.elapsed()));
        };
        // Alternating which run goes first, so a warm cache or a busy neighbour favours neither.
        if (round++ % 2 == 1)
            runBare();
        timer.start();
        const double cpuBegin = mediaBenchCpuMs();
        const double selfBegin = mediaBenchCpuMs(false);
        bool closed = false;
        double last = 0;
        audio.compressAndConvertToM4aAsync(source, viaUtils, { 16, nullptr, 1, 16000, std::nullopt })
            .listen([&last](const WProgressStatus& status) { last = status.progress.value_or(-1); }, {},
                [&closed] { closed = true; });
        mediaBenchWait([&] { return closed; });
        utilsWallMs.push_back(double(timer.elapsed()));
        utilsMs.push_back(mediaBenchCpuMs() - cpuBegin);
        utilsSelfMs.push_back(mediaBenchCpuMs(false) - selfBegin);
        if (last != 1.0) {
            state.SkipWithError("the streamed compression did not finish");
            return;
        }

        if (round % 2 == 1)
            runBare();
    }
    // The fastest of each: a stretch of the machine's other work (which slows even the running
    // time, through the shared caches) weighs on some runs, not on the figure.
    const double utils = mediaBenchFastest(utilsMs);
    const double bare = mediaBenchFastest(bareMs);
    const double utilsWall = mediaBenchFastest(utilsWallMs);
    const double bareWall = mediaBenchFastest(bareWallMs);
    state.counters["utils_cpu_ms"] = utils;
    state.counters["bare_cpu_ms"] = bare;
    state.counters["utils_ms"] = utilsWall;
    state.counters["bare_ms"] = bareWall;
    benchgoals::atMost("compressing an hour of sound, streamed, against a bare ffmpeg run (running time of the app "
                       "and its ffmpeg, fastest of each)",
        utils / bare, kCompressRatioGoal, "x",
        benchgoals::figure(utils) + " ms, ffmpeg " + benchgoals::figure(bare) + " ms; wall-clock "
            + benchgoals::figure(utilsWall) + " ms, ffmpeg " + benchgoals::figure(bareWall) + " ms; the app's own share "
            + benchgoals::figure(mediaBenchFastest(utilsSelfMs)) + " ms");
}
BENCHMARK(BM_CompressOneHour)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CancelToFinalRecord(benchmark::State& state)
{
    const QString source = mediaBenchHour(mediaBenchDir());
    const QString destination = mediaBenchDir().filePath(QStringLiteral("cancelled.m4a"));
    double worstMs = 0;
    for (auto _ : state) {
        auto token = WCancelToken::create();
        bool running = false;
        bool closed = false;
        AudioUtils::instance()
            .compressAndConvertToM4aAsync(source, destination, { 16, token, 1, 16000, std::nullopt })
            .listen([&running](const WProgressStatus&) { running = true; }, {}, [&closed] { closed = true; });
        // Cancel once the run reports progress, that is, while ffmpeg is encoding.
        mediaBenchWait([&] { return running || closed; });
        QElapsedTimer timer;
        timer.start();
        token->cancel();
        mediaBenchWait([&] { return closed; });
        worstMs = std::max(worstMs, double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["cancel_to_final_ms"] = worstMs;
    benchgoals::atMost("from a cancel to the stream's final record, slowest", worstMs, 500, " ms");
}
BENCHMARK(BM_CancelToFinalRecord)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
