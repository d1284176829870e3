/*
 * Turns an audio file into a list of peak levels for drawing a waveform. The spawned waveformRun
 * measures the audio, has ffmpeg decode it to raw mono 16-bit samples in the output file, then
 * reads that file back and reduces it with peaksOf. The caller's subscription owns the extraction
 * state and the run holds only a weak pointer to it, so dropping the subscription cancels the
 * work.
 */
#include "recording/media/w_waveform_extractor.h"

#include "kit/async/spawn.h"
#include "recording/media/audio_utils.h"
#include "recording/media/w_ffmpeg_runner.h"

#include <QFile>
#include <QPointer>
#include <QtEndian>

#include <cstdlib>

namespace {

struct WaveformExtraction : WWaveformSubscription {
    bool cancelled = false;
    std::shared_ptr<WFfmpegRun> run;
    void cancel() override
    {
        cancelled = true;
        if (run)
            run->cancel();
    }
    // Stops ffmpeg when the subscription is dropped without a call to cancel().
    ~WaveformExtraction() override { cancel(); }
};

QCoro::Task<void> waveformRun(std::weak_ptr<WaveformExtraction> weak, QString audioPath, QString outputPath,
    WWaveformExtractor::Listener listener)
{
    const qint64 durationMs = (co_await AudioUtils::instance().getDuration(audioPath)).count();
    if (weak.expired() || weak.lock()->cancelled)
        co_return;
    WFfmpegRun::Callbacks callbacks;
    // The weak pointer avoids a cycle, since the extraction owns the run and the run owns this
    // callback.
    callbacks.statistics = [weak, durationMs, listener](double processedMs) {
        auto self = weak.lock();
        if (!self || self->cancelled || durationMs <= 0)
            return;
        // The final record alone reports 1.0.
        listener(WWaveformProgress { std::min(0.99, processedMs / double(durationMs)), std::nullopt });
    };
    const QStringList arguments { QStringLiteral("-i"), audioPath, QStringLiteral("-ac"), QStringLiteral("1"),
        QStringLiteral("-ar"), QString::number(WWaveformExtractor::kSampleRate), QStringLiteral("-f"),
        QStringLiteral("s16le"), outputPath };
    std::shared_ptr<WFfmpegRun> run = co_await WFfmpegRunner::instance().start(arguments, callbacks);
    {
        // This strong pointer must be gone before finished() is awaited; otherwise dropping the
        // subscription could not destroy the extraction and stop ffmpeg.
        auto self = weak.lock();
        if (!self)
            co_return;
        self->run = run;
        if (self->cancelled)
            run->cancel();
    }
    const WFfmpegRun::Outcome outcome = co_await run->finished();
    auto self = weak.lock();
    // A cancelled or failed run ends silently: the listener gets no final record.
    if (!self || self->cancelled || outcome.returnCode != 0)
        co_return;
    QFile file(outputPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    WWaveformData data;
    data.peaks = WWaveformExtractor::peaksOf(file.readAll());
    // Without a measured length it is worked out from the decoded file, at two bytes per sample.
    data.durationMs = durationMs > 0 ? durationMs
                                     : qint64(file.size() / 2) * 1000 / WWaveformExtractor::kSampleRate;
    listener(WWaveformProgress { 1.0, std::move(data) });
}

} // namespace

std::unique_ptr<WWaveformSubscription> WWaveformExtractor::extract(
    const QString& audioPath, const QString& outputPath, Listener listener)
{
    auto extraction = std::make_shared<WaveformExtraction>();
    spawn(waveformRun(extraction, audioPath, outputPath, std::move(listener)), QStringLiteral("waveform"));
    // The subscription owns the extraction; the run only watches it.
    struct Holder : WWaveformSubscription {
        std::shared_ptr<WaveformExtraction> inner;
        void cancel() override { inner->cancel(); }
    };
    auto holder = std::make_unique<Holder>();
    holder->inner = std::move(extraction);
    return holder;
}

// Gives the largest absolute sample of each window: with a window of 3, the samples 1, -5, 2, 4
// give 5 and 4. The last window may be short, an odd last byte is ignored, and `window` must be
// positive for the loop to advance.
QList<int> WWaveformExtractor::peaksOf(const QByteArray& pcm, int window)
{
    QList<int> peaks;
    const qsizetype samples = pcm.size() / 2;
    const auto* data = reinterpret_cast<const uchar*>(pcm.constData());
    for (qsizetype start = 0; start < samples; start += window) {
        int peak = 0;
        const qsizetype end = std::min(samples, start + window);
        // Widening to int before std::abs lets -32768 become 32768, which a 16-bit value cannot
        // hold.
        for (qsizetype i = start; i < end; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(data + 2 * i))));
        peaks.append(peak);
    }
    return peaks;
}
