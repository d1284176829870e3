/*
 * Inspects media files with ffprobe and converts them with ffmpeg, building an argument list for
 * each job and handing it to WFfmpegRunner. Streamed jobs go through
 * ffmpegExecuteWithArgumentsAsync, which spawns audioUtilsRunStreamed to measure the source, start
 * the run and turn its statistics and outcome into WProgressStatus records. Awaited jobs read that
 * same stream through ffmpegExecuteWithArguments, which turns a failed record into an exception. A
 * state object shared with the cancel token's handler carries a cancellation across the time
 * before the run exists. The probes take a shorter path and answer failures with plain values
 * instead of throwing.
 */
#include "recording/media/audio_utils.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "recording/media/w_ffmpeg_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>
#include <memory>

namespace {

using Ms = std::chrono::milliseconds;

// Carries the general message for the user; technical detail, such as ffmpeg's log, travels in the
// stacktrace argument.
WException audioUtilsTmpError(std::optional<QString> stacktrace = std::nullopt)
{
    return WException(QStringLiteral("error"), wTr(Msg::messageTmpError), std::nullopt, std::move(stacktrace));
}

// What one streamed run shares with the cancel token's handler.
struct AudioRunState {
    // Remembers a cancellation that arrives while `run` is still null, so that it can be applied
    // once the run has started.
    bool cancelRequested = false;
    std::shared_ptr<WFfmpegRun> run;
};

// Tells the stream's consumers that the run could not even start, after a short delay so that a
// caller who just got the stream has subscribed. A cancellation ends the stream without a record.
void audioUtilsFailLater(WStream<WProgressStatus> stream, std::exception_ptr failure)
{
    WUiClock::instance().singleShot(50, nullptr, [stream, failure]() mutable {
        // A stream closed by someone else during the 50 ms gets neither a record nor a second
        // close.
        if (stream.isClosed())
            return;
        const WException exception = WException::from(failure);
        if (!exception.isCancelledError())
            stream.add(WProgressStatus { std::nullopt, false, exception });
        stream.close();
    });
}

// Either way out closes the stream: a failure up to the start goes through audioUtilsFailLater,
// anything later ends in the final record below. The parameters are taken by value because the
// coroutine outlives the call that created it.
QCoro::Task<void> audioUtilsRunStreamed(WStream<WProgressStatus> stream, QStringList arguments,
    WCancelTokenPtr cancelToken, std::optional<QString> src)
{
    auto state = std::make_shared<AudioRunState>();
    QMetaObject::Connection onCancel;
    if (cancelToken) {
        // The signal only tells of cancellations from now on, so a token that was already
        // cancelled has to be asked.
        state->cancelRequested = cancelToken->isCancelled();
        onCancel = QObject::connect(cancelToken.get(), &WCancelToken::cancelled, [state]() {
            state->cancelRequested = true;
            if (state->run)
                state->run->cancel();
        });
    }
    std::exception_ptr failure;
    try {
        std::optional<double> total;
        if (src) {
            const Ms duration = co_await AudioUtils::instance().getDuration(*src);
            // A length of zero means unknown: `total` stays empty, the statistics callback adds
            // nothing and the consumer sees only the final record.
            if (duration.count() != 0)
                total = double(duration.count());
        }
        WFfmpegRun::Callbacks callbacks;
        callbacks.log = [](const QString&) { };
        callbacks.statistics = [stream, total](double processedMs) mutable {
            if (!total || *total <= 0)
                return;
            // Both times are in milliseconds: 3000 processed of 12000 gives 0.25. The processed
            // time can run slightly past the measured length, hence the cap at 1.
            double progress = processedMs / *total;
            if (progress > 1)
                progress = 1;
            stream.add(WProgressStatus { progress, true, std::nullopt });
        };
        state->run = co_await WFfmpegRunner::instance().start(arguments, std::move(callbacks));
        // The handler could not reach the run while start() was being awaited, so a cancellation
        // from that time, or from the measuring before it, is passed on here.
        if (state->cancelRequested)
            state->run->cancel();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without a token this is a default connection, and disconnecting it does nothing.
        QObject::disconnect(onCancel);
        audioUtilsFailLater(stream, failure);
        co_return;
    }
    const std::shared_ptr<WFfmpegRun> run = state->run;
    const WFfmpegRun::Outcome outcome = co_await run->finished();
    QObject::disconnect(onCancel);
    std::optional<WException> exception;
    // An empty return code, left by a process that died without one, matches neither comparison
    // and ends as the general error with the log attached.
    if (outcome.returnCode == 0)
        exception = std::nullopt;
    else if (outcome.returnCode == WFfmpegRun::kCancelledCode)
        exception = WException::createCancelException();
    else
        exception = audioUtilsTmpError(outcome.log);
    // The progress is 1.0 even when the run failed or was cancelled, so a consumer must look at
    // isSuccess to know how it went.
    stream.add(WProgressStatus { 1.0, outcome.returnCode == 0, exception });
    stream.close();
}

// ffprobe's arguments: errors only, then `options`, then the input.
QStringList audioUtilsProbeArguments(std::initializer_list<const char*> options, const QString& input)
{
    QStringList arguments { QStringLiteral("-v"), QStringLiteral("error") };
    for (const char* option : options)
        arguments.append(QString::fromLatin1(option));
    arguments.append(input);
    return arguments;
}

QString audioUtilsLocalFile(const QString& path)
{
    return path.startsWith(QLatin1String("file://")) ? QUrl(path).toLocalFile() : path;
}

} // namespace

AudioUtils& AudioUtils::instance()
{
    static AudioUtils utils;
    return utils;
}

// The prefix alone decides and nothing is looked up on disk. "audios/a.mp3" becomes
// ":/assets/audios/a.mp3", and whatever matches neither prefix counts as a file.
WAudioSource AudioUtils::getSource(const QString& path)
{
    if (path.startsWith(QLatin1String("http")))
        return { WAudioSource::Kind::remote, path };
    if (path.startsWith(QLatin1String("audios/")))
        return { WAudioSource::Kind::asset, QStringLiteral(":/assets/") + path };
    return { WAudioSource::Kind::file, audioUtilsLocalFile(path) };
}

// Handles the recorder's headerless dump by its size and asks ffprobe about everything else,
// remote URLs included. Failures come back as zero, so a caller cannot tell an unreadable file
// from an empty one.
QCoro::Task<Ms> AudioUtils::getDuration(QString pathOrUrl)
{
    if (!pathOrUrl.startsWith(QLatin1String("http"))) {
        // The raw recorder dump: 16-bit mono PCM at 44100 Hz, measured by its size.
        const QFileInfo info(pathOrUrl);
        // Two bytes make a sample, so 88200 bytes are 44100 samples, or 1000 ms.
        if (info.fileName().startsWith(QLatin1String("my_recorder_tmp")) && info.isFile())
            co_return Ms(qint64(double(info.size()) / 2.0 / 44100.0 * 1000.0));
    }
    try {
        const WAudioSource source = getSource(pathOrUrl);
        // ffprobe cannot read the resources: an asset is read from a temporary copy.
        std::unique_ptr<QTemporaryFile> copy;
        QString location = source.location;
        if (source.kind == WAudioSource::Kind::asset) {
            // createNativeFile writes the resource out to a real file. `copy` has to stay in scope
            // until the probe has finished, because its destructor removes that file.
            copy.reset(QTemporaryFile::createNativeFile(source.location));
            if (!copy)
                co_return Ms(0);
            location = copy->fileName();
        }
        const QStringList arguments = audioUtilsProbeArguments(
            { "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1" }, location);
        const WFfmpegRun::Outcome outcome = co_await WFfmpegRunner::instance().probe(arguments);
        if (outcome.returnCode != 0)
            co_return Ms(0);
        bool ok = false;
        const double seconds = QString::fromUtf8(outcome.output).trimmed().toDouble(&ok);
        // ffprobe prints "N/A" for a length it does not know, which fails to parse; "nan" and
        // "inf" do parse and need the isfinite test.
        if (!ok || !std::isfinite(seconds) || seconds <= 0)
            co_return Ms(0);
        // Cuts to microseconds and then to whole milliseconds without rounding up: 1.2349 s
        // becomes 1234 ms.
        co_return Ms(qint64(seconds * 1e6) / 1000);
    } catch (...) {
        m_logger.warning(QStringLiteral("failed to measure ") + pathOrUrl + QStringLiteral(": ")
            + describeError(std::current_exception()));
        co_return Ms(0);
    }
}

// Meant for files on disk: a remote URL fails the isFile test and gives false before ffprobe is
// started.
QCoro::Task<bool> AudioUtils::isAudioFileOk(QString path)
{
    const QString file = audioUtilsLocalFile(path);
    if (!QFileInfo(file).isFile())
        co_return false;
    try {
        const QStringList arguments = audioUtilsProbeArguments(
            { "-select_streams", "a", "-show_entries", "stream=codec_type", "-of", "csv=p=0" }, file);
        const WFfmpegRun::Outcome outcome = co_await WFfmpegRunner::instance().probe(arguments);
        // ffprobe can succeed on a file without an audio stream and print nothing, so the exit
        // code alone is not enough.
        co_return outcome.returnCode == 0 && outcome.output.contains("audio");
    } catch (...) {
        co_return false;
    }
}

// Gives the file the benefit of the doubt: it is refused only when it is missing or its log shows
// a missing moov atom. Code 1 with any other text still gives isOk true, with the message
// "returnCode=1". `path` must be a plain path, since file URLs are not converted here.
QCoro::Task<WCheckAudioResult> AudioUtils::checkM4aAudioIsOk(QString path)
{
    if (!QFileInfo::exists(path))
        co_return WCheckAudioResult { false, QStringLiteral("file not exists"), std::nullopt };
    try {
        const QStringList arguments = audioUtilsProbeArguments({ "-show_format" }, path);
        const WFfmpegRun::Outcome outcome = co_await WFfmpegRunner::instance().probe(arguments);
        // The whole text of the run: errors first, then what it printed.
        const QString log = outcome.log + QString::fromUtf8(outcome.output);
        if (!outcome.returnCode)
            co_return WCheckAudioResult { true, QStringLiteral("return code is null"), std::nullopt };
        const int code = *outcome.returnCode;
        // This is what ffmpeg's MP4 reader reports when the index is absent, as in a recording cut
        // off before the file was finalised.
        const bool truncated = log.contains(QLatin1String("moov atom not found"));
        if (code == 0)
            co_return WCheckAudioResult { !truncated, QStringLiteral("success"), log };
        if (code == WFfmpegRun::kCancelledCode)
            co_return WCheckAudioResult { true, QStringLiteral("cancelled"), log };
        co_return WCheckAudioResult { !truncated, QStringLiteral("returnCode=") + QString::number(code), log };
    } catch (...) {
        co_return WCheckAudioResult {
            true, QStringLiteral("caught ") + describeError(std::current_exception()), std::nullopt
        };
    }
}

// Walks the text once and, at each position, takes the first pair in list order that matches. With
// {src} set to "/a/{dest}.pcm", the item "{src}" yields exactly that text, braces included.
// Placeholders must not be empty, because a match moves `i` on by the placeholder's length.
QString AudioUtils::replacePlaceholders(const QString& item, const QList<std::pair<QString, QString>>& values)
{
    QString result;
    qsizetype i = 0;
    while (i < item.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            if (QStringView(item).mid(i).startsWith(placeholder)) {
                result += value;
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += item.at(i++);
    }
    return result;
}

// A configured template replaces the whole list, item by item, so a path with spaces stays one
// argument. In the built-in list the format, rate and channel count must stand before "-i": raw
// PCM has no header, and ffmpeg applies options to the input that follows them.
QStringList AudioUtils::pcmToM4aArguments(const QString& source, const QString& destination) const
{
    const QString encoder = getCompressEncoder();
    if (const std::optional<QStringList> configured = ConfigProviderExtension::inForce().ffmpegPcmM4aTemplate()) {
        const QList<std::pair<QString, QString>> values { { QStringLiteral("{src}"), source },
            { QStringLiteral("{dest}"), destination }, { QStringLiteral("{encoder}"), encoder } };
        QStringList arguments;
        for (const QString& item : *configured)
            arguments.append(replacePlaceholders(item, values));
        return arguments;
    }
    return { QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QString::number(48000),
        QStringLiteral("-ac"), QString::number(1), QStringLiteral("-i"), source, QStringLiteral("-c:a"), encoder,
        destination };
}

// The bit rate, encoder, channel count and sample rate shape only the built-in list; a configured
// template receives just the two paths. There "-vn" drops any picture or video stream, and a
// bitRate of 16 becomes "16k".
QStringList AudioUtils::compressArguments(const QString& source, const QString& destination, int bitRate,
    const std::optional<QString>& encoder, int numChannels, int sampleRate) const
{
    if (const std::optional<QStringList> configured = ConfigProviderExtension::inForce().ffmpegM4aTemplate()) {
        const QList<std::pair<QString, QString>> values { { QStringLiteral("{src}"), source },
            { QStringLiteral("{dest}"), destination } };
        QStringList arguments;
        for (const QString& item : *configured)
            arguments.append(replacePlaceholders(item, values));
        return arguments;
    }
    return { QStringLiteral("-i"), source, QStringLiteral("-vn"), QStringLiteral("-c:a"),
        encoder.value_or(getCompressEncoder()), QStringLiteral("-ac"), QString::number(numChannels),
        QStringLiteral("-ar"), QString::number(sampleRate), QStringLiteral("-b:a"),
        QString::number(bitRate) + QLatin1Char('k'), destination };
}

// Fits the picture inside `size` without distorting it, then centres it on a black canvas whose
// sides are rounded up to multiples of ten. The canvas is thus never smaller than the scaled
// picture, and its sides are even, as H.264 in yuv420p requires.
QString AudioUtils::videoFilter(QSizeF size)
{
    const qint64 width = qint64(size.width());
    const qint64 height = qint64(size.height());
    // 1275 becomes 1280, while 1280 stays as it is.
    const auto roundUp = [](qint64 value) { return value % 10 == 0 ? value : (value / 10 + 1) * 10; };
    return QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%3:%4:(ow-iw)/2:(oh-ih)/2:"
                          "color=black,setsar=1,format=yuv420p")
        .arg(width)
        .arg(height)
        .arg(roundUp(width))
        .arg(roundUp(height));
}

// The picture is the first input and "-loop 1" must stay in front of it, since it applies to the
// next input only. It repeats the still picture without end, so the audio has to set the length of
// the video.
QStringList AudioUtils::generateVideoArguments(
    const QString& audio, const QString& output, const QString& picture, QSizeF size)
{
    return { QStringLiteral("-y"), QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"), picture,
        QStringLiteral("-i"), audio, QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-r"),
        QStringLiteral("15"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-vf"), videoFilter(size),
        // "-shortest" alone overshoots the audio by seconds (the looped picture is buffered
        // ahead); letting the muxer see the end of the audio early makes the video end with it.
        QStringLiteral("-shortest"), QStringLiteral("-fflags"), QStringLiteral("+shortest"),
        QStringLiteral("-max_interleave_delta"), QStringLiteral("100M"), output };
}

// Returns at once, while the spawned run goes on feeding the stream.
WStream<WProgressStatus> AudioUtils::ffmpegExecuteWithArgumentsAsync(
    QStringList arguments, WCancelTokenPtr cancelToken, std::optional<QString> src)
{
    WStream<WProgressStatus> stream;
    // A listener of our own takes the records nobody else listens to: the stream is a broadcast.
    stream.listen([](const WProgressStatus&) { });
    spawn(audioUtilsRunStreamed(stream, std::move(arguments), std::move(cancelToken), std::move(src)),
        QStringLiteral("AudioUtils"));
    return stream;
}

// Waits for the stream to end and throws at the first record that is not a success. No `src` is
// passed, so no time is spent on measuring and no progress records come.
QCoro::Task<void> AudioUtils::ffmpegExecuteWithArguments(QStringList arguments)
{
    auto reader = ffmpegExecuteWithArgumentsAsync(std::move(arguments)).reader();
    while (const std::optional<WProgressStatus> record = co_await reader.next()) {
        if (record->isSuccess)
            continue;
        throw record->exception.value_or(audioUtilsTmpError());
    }
}

// Whatever is thrown leaves as a WException. The destination folder must already exist, because it
// is not created here.
QCoro::Task<void> AudioUtils::convertPcmFileToM4a(QString source, QString destination)
{
    try {
        co_await ffmpegExecuteWithArguments(pcmToM4aArguments(source, destination));
    } catch (...) {
        throw WException::from(std::current_exception());
    }
}

QCoro::Task<void> AudioUtils::compressAndConvertToM4a(QString source, QString destination, CompressOptions options)
{
    // The failure is kept for after the handler, because C++ does not allow co_await inside a
    // catch block and the retry needs one.
    std::optional<WException> failure;
    try {
        const QStringList arguments = compressArguments(
            source, destination, options.bitRate, options.encoder, options.numChannels, options.sampleRate);
        // ffmpeg does not create missing folders for its output.
        QDir().mkpath(QFileInfo(destination).absolutePath());
        co_await ffmpegExecuteWithArguments(arguments);
    } catch (...) {
        failure = WException::from(std::current_exception());
    }
    if (!failure)
        co_return;
    // A cancellation must not start the work again, and a failed retry is final, so there are at
    // most two runs.
    if (options.isRetry || failure->isCancelledError())
        throw *failure;
    m_logger.warning(QStringLiteral("compression failed, retrying with aac: ") + failure->toString());
    CompressOptions retry = options;
    retry.encoder = QStringLiteral("aac");
    retry.isRetry = true;
    co_await compressAndConvertToM4a(source, destination, retry);
}

// Unlike the awaited form this makes a single attempt, and a failure reaches the consumer as a
// record. The source doubles as `src` so that progress can be measured.
WStream<WProgressStatus> AudioUtils::compressAndConvertToM4aAsync(
    QString source, QString destination, StreamedCompressOptions options)
{
    const QStringList arguments = compressArguments(
        source, destination, options.bitRate, options.encoder, options.numChannels, options.sampleRate);
    QDir().mkpath(QFileInfo(destination).absolutePath());
    return ffmpegExecuteWithArgumentsAsync(arguments, std::move(options.cancelToken), source);
}

// Has neither a token nor a `src`: the run cannot be cancelled by the caller and reports only its
// end.
WStream<WProgressStatus> AudioUtils::convertToM4aAsync(QString source, QString destination)
{
    return ffmpegExecuteWithArgumentsAsync({ QStringLiteral("-i"), source, QStringLiteral("-c:a"),
        getCompressEncoder(), QStringLiteral("-b:a"), QStringLiteral("128k"), destination });
}

// The audio is copied without encoding it again, which is quick and lossless, but the
// destination's container must be able to hold the source's codec.
WStream<WProgressStatus> AudioUtils::convertVideoToAudioAsync(
    QString source, QString destination, WCancelTokenPtr cancelToken)
{
    return ffmpegExecuteWithArgumentsAsync({ QStringLiteral("-i"), source, QStringLiteral("-vn"),
                                               QStringLiteral("-acodec"), QStringLiteral("copy"), destination },
        std::move(cancelToken), source);
}

WStream<WProgressStatus> AudioUtils::generateVideoAsync(
    QString audio, QString output, QString picture, QSizeF size, WCancelTokenPtr cancelToken)
{
    const QStringList arguments = generateVideoArguments(audio, output, picture, size);
    return ffmpegExecuteWithArgumentsAsync(arguments, std::move(cancelToken), audio);
}

QCoro::Task<void> AudioUtils::generateVideo(QString audio, QString output, QString picture, QSizeF size)
{
    try {
        co_await ffmpegExecuteWithArguments(generateVideoArguments(audio, output, picture, size));
    } catch (...) {
        const WException exception = WException::from(std::current_exception());
        // A cancellation is rethrown as an ordinary "error" with a translated text, so callers
        // cannot recognise it through isCancelledError and see a message to show instead.
        if (exception.isCancelledError())
            throw WException(QStringLiteral("error"), wTr(Msg::commonCancelled));
        throw exception;
    }
}
