// The video player's frames: a 720x1280 clip at 30 fps in a 375:667 box, each new frame converted
// and painted once (goal: the slowest frame under 8 ms, so a 30 fps video never waits for its
// painting; timed by the GUI thread's own running time, so that the machine's other processes do
// not count, the wall-clock time reported beside it). Real playback through Qt Multimedia on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise; the sound goes to whatever output the
// machine has, none included.
#include "bench_run.h"

#include "kit/theme/app_theme.h"
#include "platform/media/i_video_player.h"
#include "ui_kit/media/w_video_player.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Ten seconds of 720x1280 moving colour at 30 fps, made once.
const QString& videoFramesClip()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("clip.mp4"));
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
            { "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc2=size=720x1280:rate=30:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p", path });
        process.waitForFinished(-1);
        return path;
    }();
    return file;
}

bool videoFramesWait(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void BM_VideoFrameConvertAndPaint(benchmark::State& state)
{
    const double width = 375;
    const double height = 667;
    WVideoPlayer view({ .width = width,
        .height = height,
        .url = videoFramesClip(),
        .aspectRatio = 375.0 / 667.0,
        .looping = true,
        .autoPlay = true });
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.show();
    if (!videoFramesWait([&] { return view.isReady() && view.isPlaying(); }, 30000)) {
        state.SkipWithError("the clip did not play");
        return;
    }
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    int lastPainted = view.framesPainted();
    double worstMs = 0;
    double worstWallMs = 0;
    for (auto _ : state) {
        // Wait (untimed) for the next frame, then time its conversion and painting.
        QObject guard;
        bool fresh = false;
        QObject::connect(view.player(), &IVideoPlayer::frameChanged, &guard, [&fresh] { fresh = true; });
        if (!videoFramesWait([&] { return fresh; }, 5000)) {
            state.SkipWithError("no new frame");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuBegin = benchThreadCpuMs();
        target.fill(Qt::transparent);
        view.render(&target);
        const double ms = benchThreadCpuMs() - cpuBegin;
        const double wallMs = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(wallMs / 1000);
        worstMs = std::max(worstMs, ms);
        worstWallMs = std::max(worstWallMs, wallMs);
    }
    state.counters["frames_painted"] = view.framesPainted() - lastPainted;
    state.counters["worst_cpu_ms"] = worstMs;
    state.counters["worst_wall_ms"] = worstWallMs;
    benchgoals::atMost("slowest of 90 video frames converted and painted (GUI thread CPU)", worstMs, 8, " ms",
        "wall-clock " + benchgoals::figure(worstWallMs) + " ms");
}
BENCHMARK(BM_VideoFrameConvertAndPaint)->Iterations(90)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::instance().init(true);
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
