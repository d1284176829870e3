// The recorder's PCM stream as the library sees it: added latency from capture to the listener
// (with an idle and a busy main thread; goal: the 95th percentile within one buffer, 42.7 ms),
// burst throughput (goal: at least 20 times real time) and continuity (no gap or repeat), and the
// state timer's jitter (goal: the 95th percentile within a fifth of its 110 ms interval).
// OSTREL_BENCH_SECONDS shortens the real-time runs (default 60).
#include "bench_run.h"

#include "engine/event_channel.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "host/w_recorder_clock.h"
#include "host/w_recorder_mac_os_plugin.h"

#include <benchmark/benchmark.h>

#include <QCborMap>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One chunk is 2048 samples at 48 kHz. The latency timetable and the times-real-time figure both
// rest on this length.
constexpr double kChunkSeconds = 2048.0 / 48000.0; // 42.7 ms

double benchSeconds()
{
    // An unset, unparsable, zero or negative value falls back to 60 seconds.
    bool ok = false;
    const double seconds = qEnvironmentVariable("OSTREL_BENCH_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? seconds : 60.0;
}

// Takes its values by copy, so sorting leaves the caller's list in order of arrival.
double percentile(std::vector<double> values, double p)
{
    // Without this return, size() - 1 below would wrap round to a huge index. A caller has to tell
    // this 0 from a measured one, as the jitter run does.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank instead of interpolating: with 100 values and p = 0.95, 94.05 +
    // 0.5 truncates to index 94, the 95th smallest.
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Keeps delivering events on the calling thread until `done` holds or the limit passes. It doesn't
// report which of the two ended it, so a caller that cares checks its own condition afterwards. A
// `done` that is never true makes it a plain timed run.
void runLoopUntil(const std::function<bool()>& done, double limitSeconds)
{
    // Wakes the loop now and then to look at `done` without spinning.
    QTimer wake;
    // WaitForMoreEvents blocks while nothing happens, so without this timer neither `done` nor the
    // deadline would be looked at on a silent stream.
    wake.start(5);
    QDeadlineTimer deadline(qint64(limitSeconds * 1000));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A recorder on an in-process messenger and a listener at the library's end.
struct Session {
    // Declared first because the recorder and both channels are built on its two sides. Being
    // first, it also outlives them on destruction.
    engine::LocalMessenger messenger;
    std::unique_ptr<WRecorderMacOSPlugin> recorder;
    engine::MethodChannel methods { &messenger.appSide(), QStringLiteral("w_recorder_ios_method") };
    engine::EventChannel events { &messenger.appSide(), QStringLiteral("w_recorder_ios_event") };
    QTemporaryDir dir;
    // Either callback may stay empty, and its events are then dropped. Set them before start(),
    // since events can already arrive while that call waits for its answer.
    std::function<void(const QByteArray&)> onData;
    std::function<void(const QCborMap&)> onState;

    explicit Session(const QString& input)
    {
        WRecorderMacOSPlugin::Options options;
        options.input = WAudioInputSpec::parse(input);
        recorder = std::make_unique<WRecorderMacOSPlugin>(messenger.hostSide(), options);
        // Listening begins here, before any start(), so the first events have a receiver. The
        // handler keeps `this`, so a Session must stay where it was built.
        events.listen({},
            { [this](const QCborValue& e) {
                 const QString type = e[QStringLiteral("type")].toString();
                 if (type == QLatin1String("data") && onData)
                     onData(e[QStringLiteral("data")].toByteArray());
                 else if (type == QLatin1String("state") && onState)
                     onState(e[QStringLiteral("data")].toMap());
             },
                {}, {} });
    }

    // Sends the request and runs the event loop until the response comes, for at most 10 seconds.
    // Any response counts, and its content is not looked at. Stream events are delivered during
    // the wait, so chunks and states can still be added while stopRecording is pending.
    void call(const QString& method, const QCborMap& args = {})
    {
        bool answered = false;
        methods.invokeMethod(method, args, [&](const engine::MethodResponse&) { answered = true; });
        runLoopUntil([&] { return answered; }, 10);
    }

    // The interval is in seconds: 0.11 asks for a state every 110 ms. The recording goes into the
    // session's own temporary directory.
    void start(double stateInterval = 0.21)
    {
        QCborMap args;
        args.insert(QStringLiteral("path"), dir.filePath(QStringLiteral("bench.m4a")));
        args.insert(QStringLiteral("emitStateInterval"), stateInterval);
        call(QStringLiteral("startRecording"), args);
    }
};

// Breaks in a 16-bit ramp (each sample one more than the last, wrapping) across chunks.
struct RampCheck {
    qint64 samples = 0;
    // Carried from one chunk to the next, so a break on a chunk boundary is found as well.
    quint16 last = 0;
    int breaks = 0;

    void take(const QByteArray& pcm)
    {
        const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i, ++samples) {
            // The very first sample has nothing to follow. Comparing as unsigned 16-bit makes the
            // wraps legal: 32767 is followed by -32768 (32768 unsigned), and 65535 + 1 becomes 0.
            if (samples > 0 && quint16(s[i]) != quint16(last + 1))
                ++breaks;
            // Going on from the sample just seen makes a gap count as one break, however many
            // samples it lost.
            last = quint16(s[i]);
        }
    }
};

// A stream without gaps or repeats.
void rampGoal(const std::string& what, const RampCheck& ramp)
{
    benchgoals::atMost(what + ": gaps or repeats in the ramp", ramp.breaks, 0, "",
        std::to_string(ramp.samples) + " samples");
}

void measureLatency(benchmark::State& state, bool busyMainThread)
{
    const double seconds = benchSeconds();
    for (auto _ : state) {
        Session session(QStringLiteral("ramp"));
        std::vector<double> latencyMs;
        RampCheck ramp;
        // Taken before start(), so the time the recorder needs to get going is part of every
        // chunk's latency.
        const auto t0 = Clock::now();
        qint64 chunks = 0;
        session.onData = [&](const QByteArray& pcm) {
            // Chunk n can't be full before n chunk lengths have passed, so that is when it is due.
            // The third is due at 128 ms, and arriving at 130 ms gives a latency of 2 ms.
            const double due = double(++chunks) * kChunkSeconds;
            latencyMs.push_back((std::chrono::duration<double>(Clock::now() - t0).count() - due) * 1000);
            ramp.take(pcm);
        };
        // Lives outside the `if` so that it keeps firing through the whole run. Its handler runs
        // on the thread that also delivers the chunks, which is how it holds them up.
        QTimer busy;
        if (busyMainThread) {
            // 20 ms of work every 50 ms on the main thread.
            busy.setTimerType(Qt::PreciseTimer);
            QObject::connect(&busy, &QTimer::timeout, [] {
                const auto until = Clock::now() + std::chrono::milliseconds(20);
                while (Clock::now() < until) { }
            });
            busy.start(50);
        }
        session.start();
        runLoopUntil([] { return false; }, seconds);
        busy.stop();
        session.call(QStringLiteral("stopRecording"));
        const double p95 = percentile(latencyMs, 0.95);
        state.counters["p50_ms"] = percentile(latencyMs, 0.5);
        state.counters["p95_ms"] = p95;
        state.counters["chunks"] = double(chunks);
        state.counters["gaps_or_repeats"] = ramp.breaks;
        const std::string what = busyMainThread ? "latency, busy main thread" : "latency, idle main thread";
        // The buffer's own length is the reference: a chunk arrives before the next one is due.
        benchgoals::atMost(what + ": 95th percentile against one buffer", p95 / (kChunkSeconds * 1000), 1.0, "x",
            benchgoals::figure(p95) + " ms, median " + benchgoals::figure(percentile(latencyMs, 0.5)) + " ms");
        rampGoal(what, ramp);
    }
}

void BM_RecorderLatencyIdleMainThread(benchmark::State& state)
{
    measureLatency(state, false);
}
void BM_RecorderLatencyBusyMainThread(benchmark::State& state)
{
    measureLatency(state, true);
}

void BM_RecorderBurstTenMinutesOfRamp(benchmark::State& state)
{
    for (auto _ : state) {
        Session session(QStringLiteral("ramp?pace=burst&seconds=600"));
        RampCheck ramp;
        qint64 chunks = 0;
        session.onData = [&](const QByteArray& pcm) {
            ++chunks;
            ramp.take(pcm);
        };
        // 600 s make 14062.5 chunks; the integer division gives 14062, so the run doesn't wait for
        // the half chunk at the end.
        const qint64 expected = 600 * 48000 / 2048;
        const auto t0 = Clock::now();
        session.start();
        runLoopUntil([&] { return chunks >= expected; }, 600);
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        // The registration uses manual time, so this is the time the library reports. It covers
        // starting and receiving, but not stopping.
        state.SetIterationTime(elapsed);
        session.call(QStringLiteral("stopRecording"));
        state.counters["chunks"] = double(chunks);
        state.counters["chunks_per_s"] = double(chunks) / elapsed;
        state.counters["gaps_or_repeats"] = ramp.breaks;
        // The wait may also have ended at its 600 s limit. A partial run is reported as unmeasured
        // and both goals are skipped.
        if (chunks < expected) {
            benchgoals::unmeasured("burst of ten minutes", "not every chunk arrived");
            continue;
        }
        // For example, 14062 chunks in 10 s are 1406.2 a second, each worth 42.7 ms of audio:
        // about 60 times real time.
        const double realTime = double(chunks) / elapsed * kChunkSeconds;
        benchgoals::atLeast("burst of ten minutes: times real time", realTime, 20, "x",
            benchgoals::figure(elapsed) + " s for 600 s of audio");
        rampGoal("burst of ten minutes", ramp);
    }
}

void BM_RecorderStateJitterAt110ms(benchmark::State& state)
{
    // Caps the run at 20 seconds, roughly 180 ticks, while a shorter setting still holds.
    const double seconds = std::min(benchSeconds(), 20.0);
    for (auto _ : state) {
        Session session(QStringLiteral("sine"));
        std::vector<double> arrivals;
        session.onState = [&](const QCborMap&) {
            // Only differences between arrivals are used, so the clock's epoch doesn't matter.
            arrivals.push_back(std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
        };
        session.start(0.11);
        runLoopUntil([] { return false; }, seconds);
        session.call(QStringLiteral("stopRecording"));
        // Holds how far each interval is from 110 ms, early or late alike. The loop also leaves
        // out the last arrival, which may have come while stopRecording was pending. At least four
        // arrivals are needed for one value.
        std::vector<double> jitterMs;
        // The first event is the start's; ticks follow.
        for (size_t i = 2; i + 1 < arrivals.size(); ++i)
            jitterMs.push_back(std::abs((arrivals[i] - arrivals[i - 1]) - 0.11) * 1000);
        state.counters["events"] = double(arrivals.size());
        state.counters["jitter_p50_ms"] = percentile(jitterMs, 0.5);
        state.counters["jitter_p95_ms"] = percentile(jitterMs, 0.95);
        state.counters["jitter_max_ms"] = jitterMs.empty() ? 0 : *std::max_element(jitterMs.begin(), jitterMs.end());
        // An empty list would give a 95th percentile of 0 and pass as perfect timing, so it is
        // reported as unmeasured. Otherwise the limit of 0.2 allows 22 ms.
        if (jitterMs.empty())
            benchgoals::unmeasured("state timer's jitter", "no state events");
        else
            benchgoals::atMost("state timer's jitter: 95th percentile against its 110 ms interval",
                percentile(jitterMs, 0.95) / 110, 0.2, "x",
                std::to_string(arrivals.size()) + " events, median " + benchgoals::figure(percentile(jitterMs, 0.5))
                    + " ms");
    }
}

} // namespace

// One iteration, because each already lasts the full benchSeconds() and gathers its own many
// samples.
BENCHMARK(BM_RecorderLatencyIdleMainThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderLatencyBusyMainThread)->Iterations(1)->Unit(benchmark::kMillisecond);
// UseManualTime goes with the SetIterationTime call in the benchmark's loop.
BENCHMARK(BM_RecorderBurstTenMinutesOfRamp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderStateJitterAt110ms)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to exist before the benchmarks run, as their timers and event processing depend on it.
    QCoreApplication app(argc, argv);
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
