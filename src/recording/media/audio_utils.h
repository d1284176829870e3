#pragma once

#include "kit/async/w_stream.h"
#include "kit/net/w_cancel_token.h"
#include "kit/w_logger.h"
#include "recording/media/w_progress_status.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

// Where a player takes a media path from: a remote URL, an application asset ("audios/..." inside
// the resources under ":/assets/") or a device file.
struct WAudioSource {
    enum class Kind { remote, asset, file };
    Kind kind = Kind::file;
    QString location;
};

// The named arguments of the compression runs.
struct AudioCompressOptions {
    int bitRate = 16; // kbit/s
    std::optional<QString> encoder;
    bool isRetry = false;
    int numChannels = 1;
    int sampleRate = 16000;
};

struct AudioStreamedCompressOptions {
    int bitRate = 16;
    WCancelTokenPtr cancelToken;
    int numChannels = 1;
    int sampleRate = 16000;
    std::optional<QString> encoder;
};

// The one service that inspects and converts media files: durations and playability through
// ffprobe, and ffmpeg runs, awaited or streamed as WProgressStatus records. A streamed run is a
// broadcast: records sent while nobody listens are lost, so subscribe right after the call.
class AudioUtils {
public:
    using CompressOptions = AudioCompressOptions;
    using StreamedCompressOptions = AudioStreamedCompressOptions;

    static AudioUtils& instance();

    // The AAC encoder of the compression runs.
    QString getCompressEncoder() const { return QStringLiteral("aac"); }
    static WAudioSource getSource(const QString& path);
    // Zero when the length cannot be measured.
    QCoro::Task<std::chrono::milliseconds> getDuration(QString pathOrUrl);
    // Whether a local file holds an audio stream ffprobe can read.
    QCoro::Task<bool> isAudioFileOk(QString path);
    QCoro::Task<WCheckAudioResult> checkM4aAudioIsOk(QString path);

    QCoro::Task<void> convertPcmFileToM4a(QString source, QString destination);
    QCoro::Task<void> compressAndConvertToM4a(QString source, QString destination, CompressOptions options = {});
    WStream<WProgressStatus> compressAndConvertToM4aAsync(
        QString source, QString destination, StreamedCompressOptions options);
    WStream<WProgressStatus> convertToM4aAsync(QString source, QString destination);
    WStream<WProgressStatus> convertVideoToAudioAsync(
        QString source, QString destination, WCancelTokenPtr cancelToken);
    QCoro::Task<void> generateVideo(QString audio, QString output, QString picture, QSizeF size);
    // The same render streamed, its progress measured over the audio's length; `cancelToken` stops
    // ffmpeg (the stream then ends with a cancellation).
    WStream<WProgressStatus> generateVideoAsync(
        QString audio, QString output, QString picture, QSizeF size, WCancelTokenPtr cancelToken);

    QCoro::Task<void> ffmpegExecuteWithArguments(QStringList arguments);
    // `src`: a file whose duration scales the progress; without it only the final record comes.
    WStream<WProgressStatus> ffmpegExecuteWithArgumentsAsync(
        QStringList arguments, WCancelTokenPtr cancelToken = {}, std::optional<QString> src = std::nullopt);

    // The argument lists, as the runs use them (without the runner's common prefix).
    QStringList pcmToM4aArguments(const QString& source, const QString& destination) const;
    QStringList compressArguments(const QString& source, const QString& destination, int bitRate,
        const std::optional<QString>& encoder, int numChannels, int sampleRate) const;
    static QStringList generateVideoArguments(
        const QString& audio, const QString& output, const QString& picture, QSizeF size);
    static QString videoFilter(QSizeF size);
    // Each placeholder found in `item` is replaced once; inserted text is not scanned again.
    static QString replacePlaceholders(const QString& item, const QList<std::pair<QString, QString>>& values);

private:
    AudioUtils() = default;

    WLogger m_logger { QStringLiteral("AudioUtils") };
};
