#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class WFfmpegRun;

// The peaks of a whole audio file: one absolute peak per window of the decoded mono samples.
struct WWaveformData {
    QList<int> peaks;
    qint64 durationMs = 0;
};

// One progress record of an extraction; the last successful one carries the waveform.
struct WWaveformProgress {
    double progress = 0;
    std::optional<WWaveformData> waveform;
};

// Cancels its extraction when released: a view keeps one while it wants the records.
class WWaveformSubscription {
public:
    virtual ~WWaveformSubscription() = default;
    virtual void cancel() = 0;
};

// Decodes an audio file to 8 kHz mono 16-bit samples in `outputPath` through the ffmpeg runner,
// then reduces them to peaks; the duration comes from ffprobe. Records arrive on the event loop;
// a failed or cancelled run sends nothing more.
class WWaveformExtractor {
public:
    static constexpr int kSampleRate = 8000;
    // Samples per peak: 10 ms of audio.
    static constexpr int kWindow = 80;

    using Listener = std::function<void(const WWaveformProgress&)>;
    static std::unique_ptr<WWaveformSubscription> extract(
        const QString& audioPath, const QString& outputPath, Listener listener);

    // The absolute peak of each window of little-endian 16-bit samples.
    static QList<int> peaksOf(const QByteArray& pcm, int window = kWindow);
};
