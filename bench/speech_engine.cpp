// The offline recogniser's real-time factor: decoding time over audio time for a minute of flite
// speech (goal: at most 0.5), fed the way the plug-ins feed it, in 4096-sample steps at 16 kHz.
#include "bench_run.h"

#include "host/speech/w_speech_decoder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

// About a minute of speech: flite's "slt" voice reading the passage over and over, at 16 kHz.
QByteArray speechMinute()
{
    const QString passage
        = QStringLiteral("please call me back tomorrow morning. the meeting starts at nine in the large room. "
                         "we will review the budget and the plans for next year. bring your notes and the report. ");
    QString text;
    // Repeated to give ffmpeg enough to cut from; its 60-second limit only shortens, so a quicker
    // reading stays shorter.
    for (int i = 0; i < 8; ++i)
        text += passage;
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("minute.wav"));
    QProcess flite;
    flite.start(QStringLiteral("flite"),
        { QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), text, QStringLiteral("-o"), wav });
    // An empty array stands for failure, including a flite that is not installed, and the
    // benchmark then skips itself.
    if (!flite.waitForFinished(120000) || flite.exitCode() != 0)
        return {};
    QProcess ffmpeg;
    // Writes bare 16-bit little-endian mono samples to standard output, with no header for the
    // decoder to mistake for sound.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav, QStringLiteral("-t"),
            QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("pipe:1") });
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

void BM_SpeechEngineRealTimeFactor(benchmark::State& state)
{
    // Static, so the speech is made once even if the framework calls this function again.
    static const QByteArray audio = speechMinute();
    WSpeechDecoder decoder;
    QString error;
    // The model is loaded only when there is audio, and before the loop, so loading is not timed.
    if (audio.isEmpty() || !decoder.load(QStringLiteral("en-US"), &error)) {
        static std::string why;
        why = audio.isEmpty() ? std::string("no flite speech") : error.toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    // Two bytes a sample: 1,920,000 bytes are 960,000 samples, or 60 s at 16 kHz.
    const double audioSeconds = double(audio.size()) / 2 / WSpeechDecoder::kSampleRate;
    constexpr qsizetype step = 4096 * 2;
    double worst = 0;
    int finals = 0;
    for (auto _ : state) {
        // Each run starts afresh, before the clock does.
        decoder.restart();
        const auto started = std::chrono::steady_clock::now();
        for (qsizetype at = 0; at < audio.size(); at += step) {
            // The last step is cut to what remains, as slicing past the end is not allowed:
            // 1,920,000 bytes make 234 full steps and one of 3,072.
            for (const WSpeechResult& result : decoder.process(QByteArrayView(audio).sliced(at, std::min(step, audio.size() - at))))
                finals += result.isFinal ? 1 : 0;
        }
        // Whatever finish returns counts as final, and its time belongs to the decoding.
        finals += int(decoder.finish().size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // 30 s spent on 60 s of audio gives 0.5, the most the goal allows.
        worst = std::max(worst, seconds / audioSeconds);
    }
    state.counters["audio_s"] = audioSeconds;
    state.counters["rtf_worst"] = worst;
    // Decoding time over audio time: the audio itself is the reference.
    benchgoals::atMost("real-time factor of the offline recogniser, worst of the runs", worst, 0.5, "x",
        benchgoals::figure(audioSeconds) + " s of speech");
    // The sum over all runs, divided by the number of iterations.
    state.counters["finals"] = benchmark::Counter(double(finals), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpeechEngineRealTimeFactor)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmark runs its QProcess children.
    QCoreApplication app(argc, argv);
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
