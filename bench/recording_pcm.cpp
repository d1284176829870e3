// Ten minutes of recorder PCM, sent as fast as the channel carries it, through RecordProvider
// to the backup file and a live-transcription sink (goals: at least 50 times real time, and no
// chunk copied on its way to the sink); and the same with no sink open, where the provider's queue
// must stay within its cap.
#include "bench_run.h"

#include "recording/session/live_transcriber.h"
#include "recording/session/live_transcription.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "support/fake_recorder_host.h"

#include "engine/local_messenger.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_ui_clock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <set>

namespace {

// Integer division: a remainder smaller than one chunk is dropped.
constexpr int kTenMinutesOfChunks = 600 * 48000 / testsupport::FakeRecorderHost::kChunkFrames;
// One channel of 16-bit samples at 48 kHz, so ten minutes come to 57,600,000 bytes.
constexpr double kBytesPerSecond = 48000 * 2;
// Both results outlive the benchmarks so that main can judge them; -1 means the benchmark that
// sets it has not run.
int g_deepCopies = -1;
qint64 g_largestQueueBytes = -1;

class CountingSink : public WPcmSink {
public:
    void add(const QByteArray& chunk) override
    {
        bytes += chunk.size();
        // A QByteArray that shares its data keeps the same address, while a deep copy has a new
        // one. The address must therefore be in the set before the chunk gets here, or the chunk
        // counts as copied.
        if (!arrived.count(chunk.constData()))
            ++copies;
    }
    QCoro::Task<void> close() override { co_return; }

    std::set<const char*> arrived; // the data of each chunk as the channel delivered it
    qint64 bytes = 0;
    int copies = 0;
};

class BenchTranscriber : public LiveTranscriber {
public:
    QCoro::Task<LiveTranscribeConnection> transcribe(LiveTranscribeRequest request) override
    {
        request.registerStop([]() -> QCoro::Task<void> { co_return; });
        // Nothing completes this future, so a held call never returns a connection and the
        // recording goes on without a sink.
        if (hold) {
            Completer<void> never;
            gate = never;
            co_await never.future();
        }
        co_return LiveTranscribeConnection { QStringLiteral("bench"), sink };
    }
    bool hold = false;
    std::optional<Completer<void>> gate;
    std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
};

void drain()
{
    // A fixed number of passes, none of which waits: work posted while one pass runs can still be
    // handled in the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Sets up process-wide state (clock, messenger, transcriber) and clears it again in the
// destructor, so two of these must not be alive at once. The messenger is declared first because
// the host is built on one of its sides.
struct Rig {
    engine::LocalMessenger messenger;
    std::unique_ptr<testsupport::FakeRecorderHost> host;
    std::shared_ptr<BenchTranscriber> transcriber = std::make_shared<BenchTranscriber>();
    std::unique_ptr<RecordProvider> provider;
    QTemporaryDir dir;

    explicit Rig(bool holdConnection)
    {
        WUiClock::instance().setManual(true);
        WRecorderIOSMethodChannel::setMessenger(&messenger.appSide());
        host = std::make_unique<testsupport::FakeRecorderHost>(messenger.hostSide());
        host->writeM4aAtStop = false;
        host->keepEmittedPcm = false;
        // Ten seconds of noise at amplitude 0.3, in ffmpeg's filter syntax; its rate must agree
        // with the 48000 in the constants above.
        host->pcmSource = testsupport::FakeRecorderHost::lavfiPcm(QStringLiteral("anoisesrc=d=10:r=48000:a=0.3"));
        transcriber->hold = holdConnection;
        LiveTranscription::setTranscriber(transcriber);
        provider = std::make_unique<RecordProvider>();
    }
    ~Rig()
    {
        // The provider goes while its host and the messenger are still there, then the host; only
        // after that are the static pointers cleared, before the members they refer to are
        // destroyed.
        provider.reset();
        host.reset();
        LiveTranscription::setTranscriber({});
        WRecorderIOSMethodChannel::setMessenger(nullptr);
        WUiClock::instance().setManual(false);
    }

    // Runs the coroutine from plain code by turning the event loop until it sets done. The
    // reference to done holds because this function does not return earlier. With a held
    // transcriber, the provider's start has to finish without waiting for the connection, which
    // never comes.
    void start(bool backup)
    {
        RecordProvider::StartOptions options;
        options.id = QStringLiteral("1_2");
        options.path = dir.filePath(QStringLiteral("a.m4a"));
        options.backup = backup;
        if (backup)
            options.backupPath = dir.filePath(QStringLiteral("a.pcm"));
        options.startTranscribe = true;
        bool done = false;
        spawn([this, options, &done]() -> QCoro::Task<void> {
            co_await provider->start(options);
            done = true;
        }, QStringLiteral("bench"));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        // Lets work that start left queued run before the first chunk is sent.
        drain();
    }
};

// Ten minutes of chunks in bursts, with the channel drained after each; the bytes sent.
qint64 sendTenMinutes(Rig& rig, const std::function<void()>& afterBurst = {})
{
    for (int sent = 0; sent < kTenMinutesOfChunks; sent += 256) {
        // The last burst carries only what is left: 1,000 chunks would go as 256, 256, 256 and
        // 232.
        rig.host->emitPcmChunks(std::min(256, kTenMinutesOfChunks - sent));
        drain();
        // Called after the drain, so it sees the state between bursts, not the peaks within one.
        if (afterBurst)
            afterBurst();
    }
    return qint64(kTenMinutesOfChunks) * testsupport::FakeRecorderHost::kChunkBytes;
}

void BM_TenMinutesToBackupAndSink(benchmark::State& state)
{
    Rig rig(false);
    // Listens for the whole benchmark to record each chunk's address; the insertions are part of
    // the timed work. Declared after rig, which it refers to, so it is destroyed first.
    WRecorderSubscription seen = WRecorderIOSMethodChannel::instance().dataStream().listen(
        [&rig](const QByteArray& chunk) { rig.transcriber->sink->arrived.insert(chunk.constData()); });
    qint64 audioBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.start(true);
        // Memory freed since the last round can be handed out again, and an old address would then
        // hide a copy. The copies count is not reset, so it covers both iterations.
        rig.transcriber->sink->arrived.clear();
        state.ResumeTiming();
        audioBytes += sendTenMinutes(rig);
        state.PauseTiming();
        // Ends the recording outside the timed part, so that the next iteration can start one on
        // the same provider.
        rig.provider->destroy();
        drain();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(audioBytes);
    state.counters["deep_copies"] = rig.transcriber->sink->copies;
    // The rate divides seconds of audio by elapsed seconds: two iterations carry about 1,200 s, so
    // 24 s in all would give 50.
    state.counters["times_real_time"]
        = benchmark::Counter(double(audioBytes) / kBytesPerSecond, benchmark::Counter::kIsRate);
    g_deepCopies = rig.transcriber->sink->copies;
}
BENCHMARK(BM_TenMinutesToBackupAndSink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_TenMinutesWithNoSinkOpen(benchmark::State& state)
{
    Rig rig(true);
    qint64 audioBytes = 0;
    qint64 largestQueue = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.start(false);
        state.ResumeTiming();
        audioBytes += sendTenMinutes(
            rig, [&] { largestQueue = std::max(largestQueue, rig.provider->liveTranscription().queueBytes()); });
        state.PauseTiming();
        rig.provider->destroy();
        drain();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(audioBytes);
    state.counters["queue_MB"] = double(largestQueue) / 1e6;
    state.counters["cap_MB"] = double(LiveTranscription::kPcmQueueCapBytes) / 1e6;
    g_largestQueueBytes = largestQueue;
}
BENCHMARK(BM_TenMinutesWithNoSinkOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = runSpecifiedBenchmarks(argc, argv);
    // Without this check, a run that filters the benchmark out would compare the initial -1 with a
    // limit of 0 and pass.
    if (const std::optional<double> ms = benchgoals::msOf("BM_TenMinutesToBackupAndSink")) {
        // 600000 is ten minutes in milliseconds, so 12,000 ms an iteration is exactly 50 times
        // real time.
        benchgoals::atLeast("ten minutes to the backup and the sink: times real time", 600000 / *ms, 50, "x",
            benchgoals::figure(*ms) + " ms");
        benchgoals::atMost("ten minutes to the backup and the sink: chunks copied on the way", g_deepCopies, 0, "");
    }
    // Zero is a real measurement here, a queue that stayed empty; only the initial -1 skips the
    // goal.
    if (g_largestQueueBytes >= 0)
        benchgoals::atMost("no sink open: the largest queue against its cap",
            double(g_largestQueueBytes) / double(LiveTranscription::kPcmQueueCapBytes), 1.0, "x",
            benchgoals::figure(double(g_largestQueueBytes) / 1e6) + " MB");
    return benchgoals::exitStatus(status);
}
