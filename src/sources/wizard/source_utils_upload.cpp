/*
 * Takes a picked audio or video file to an unsaved source with a filled payload, and later adds
 * that source to the store and starts its job. prepareUploadedAudio runs in a fixed order: sheet,
 * audio extraction for a video, duration check, compression, size check, upload, local copy,
 * payload. Extraction, compression and upload run under cancellable overlays, with a token made
 * for each run. Closing the sheet or exceeding a limit ends with none, while a failed extraction
 * or upload removes its temporary files and throws. _handleCreateUploadedAudioSource expects the
 * source which that road produced.
 */
#include "sources/wizard/source_utils_audio.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/extensions/user_provider_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_number_utils.h"
#include "kit/w_path_utils.h"
#include "kit/w_string_utils.h"
#include "recording/media/audio_utils.h"
#include "recording/recognisers/w_locale_utils_extension.h"
#include "shell/utils/page_sheets.h"
#include "sources/files/file_utils.h"
#include "sources/job/source_job.h"
#include "sources/job/source_job_item.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/upload_audio_sheet.h"
#include "ui_kit/dialogs/standard_dialogs.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

WLogger& uploadRoadLogger()
{
    static WLogger logger(SourceUtilsAudio::kLoggerTag);
    return logger;
}

// Keeps a missing answer apart from an empty one: an invalid or null variant gives none, a stored
// "" stays an empty string.
std::optional<QString> uploadRoadText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

WException uploadRoadTmpError()
{
    return WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
}

// Follows a streamed ffmpeg run to its end, feeding the overlay's percentage. A failed record
// ends it with its error.
QCoro::Task<void> uploadRoadFollow(WStream<WProgressStatus> run, WStream<double> percent)
{
    WStream<WProgressStatus>::Reader reader = run.reader();
    while (true) {
        QCoro::Task<std::optional<WProgressStatus>> reading = reader.next();
        const std::optional<WProgressStatus> record = co_await std::move(reading);
        // The stream ended before a record reached 1.0, so the run counts as failed.
        if (!record)
            throw uploadRoadTmpError();
        if (!record->isSuccess)
            throw record->exception.value_or(uploadRoadTmpError());
        // A record without a progress shows 50% and keeps the loop going. A record of 1.02 is
        // shown as 1.0 and then ends the run, because the test below reads the raw value.
        const double progress = record->progress.value_or(0.5);
        percent.add(std::min(progress, 1.0));
        if (record->progress && *record->progress >= 1.0)
            co_return;
    }
}

// One ffmpeg run under the cancellable upload overlay titled `titleKey`: the cancel stops the run.
// A plain function: GCC 12 mishandles temporaries of this call inside a coroutine.
using UploadRoadRun = std::function<WStream<WProgressStatus>(WCancelTokenPtr token)>;
QCoro::Task<void> uploadRoadRunUnderOverlay(QLatin1StringView titleKey, UploadRoadRun start)
{
    // The same token goes to the run and to the overlay's cancel callback; with two tokens the
    // cancel button would not reach the run.
    auto token = std::make_shared<WCancelToken>();
    WStream<double> percent;
    // The task is returned, not awaited, so the locals here are gone while it runs. The lambdas
    // therefore capture by value; a reference capture would dangle.
    return WLoadingUtils::showAsyncUploading(
        [start = std::move(start), token, percent](WAsyncLoadingContextPtr) {
            return uploadRoadFollow(start(token), percent);
        },
        [token] { token->cancel(); }, percent, wTr(titleKey));
}

// Uploads `file` under an overlay of its own and answers the model that carries its URL. Like the
// function above it is no coroutine, so its lambdas hold copies too.
QCoro::Task<WImageModel> uploadRoadUploadUnderOverlay(QString file)
{
    auto token = std::make_shared<WCancelToken>();
    WStream<double> percent;
    return WLoadingUtils::showAsyncUploading(
        [file, token, percent](WAsyncLoadingContextPtr) {
            UploadOptions options;
            options.file = file;
            options.maxRetry = 2;
            options.cancelToken = token;
            options.onSendProgress = [percent](qint64 sent, qint64 total) mutable {
                // Without a known total there is nothing to divide by, and the percentage stays
                // where it was. With 3 of 4 bytes sent it becomes 0.75.
                if (total > 0)
                    percent.add(std::min(double(sent) / double(total), 1.0));
            };
            // The remote name is built from the date and the file's extension, not from the user's
            // file name.
            return UploadApis::instance().upload(FileUtils::getDateFileName(WPathUtils::getFileExtension(file)),
                QStringLiteral("source/uploaded_audio2"), std::move(options));
        },
        [token] { token->cancel(); }, percent, wTr(Msg::commonUploadingDots));
}

// Compresses `audio` into `target`, once more with "aac" after a failure that is not a cancel.
// Answers whether `target` was written; never fails.
QCoro::Task<bool> uploadRoadCompress(QString audio, QString target)
{
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    for (const bool retry : { false, true }) {
        try {
            // A failed first pass can leave a partial file behind, so the target is cleared before
            // each run.
            if (QFileInfo::exists(target))
                QFile::remove(target);
            const auto start = [audio, target, retry, config](WCancelTokenPtr token) {
                AudioStreamedCompressOptions options;
                options.bitRate = int(config.compressUploadedAudioBitRate());
                options.cancelToken = std::move(token);
                options.numChannels = int(config.compressUploadedAudioNumChannels());
                options.sampleRate = int(config.compressUploadedAudioSampleRate());
                if (retry)
                    options.encoder = QStringLiteral("aac");
                return AudioUtils::instance().compressAndConvertToM4aAsync(audio, target, std::move(options));
            };
            QCoro::Task<void> running = uploadRoadRunUnderOverlay(Msg::commonCompressingAudio, start);
            co_await std::move(running);
            co_return true;
        } catch (...) {
            const WException error = WException::from(std::current_exception());
            uploadRoadLogger().warning(QStringLiteral("compression failed: ") + error.message);
            // A cancel ends the loop at once; otherwise the "aac" pass would open a second overlay
            // after the user had stopped.
            if (error.isCancelledError())
                co_return false;
        }
    }
    // Both passes failed. The caller does not treat this as an error and goes on with the
    // uncompressed audio.
    co_return false;
}

// <documents>/audios/<title>_<4 letters or digits>.<extension>: a free name for the local copy.
QString uploadRoadCopyName(const QString& title, const QString& extension)
{
    const QString folder = QDir(WPathUtils::instance().applicationDirectoryPath()).filePath(QStringLiteral("audios"));
    // The title is the last segment of the picked path; fileInFolder refuses anything else.
    const QString base = title.isEmpty() ? QStringLiteral("audio") : title;
    // Draws a new suffix until the name is free: title "talk" and extension "m4a" may give
    // "talk_x7Qa.m4a". The test uses the shortened name, since that is the one returned.
    for (;;) {
        const QString name
            = WPathUtils::shortenFileName(base + QLatin1Char('_') + WStringUtils::randomString(4) + QLatin1Char('.') + extension);
        if (!QFileInfo::exists(WPathUtils::fileInFolder(folder, name)))
            return name;
    }
}

QCoro::Task<void> uploadRoadShowTooLarge(QWidget* context, qint64 maxSize)
{
    const QString text = wTr(
        Msg::commonFileTooLarge, { { QStringLiteral("display_max_size"), WIntExtension::toKbOrMbWithUnit(maxSize) } });
    // The dialog closes itself when its button is tapped.
    QCoro::Task<std::optional<QVariant>> shown
        = WNavigatorUtils::showDialog(context, new WarningDialog(text, wTr(Msg::commonGotIt)));
    co_await std::move(shown);
}

} // namespace

QCoro::Task<std::optional<SourceModel>> SourceUtilsAudio::prepareUploadedAudio(
    QWidget* context, SourceModel source, bool isLive, std::optional<QString> file)
{
    // The widget can be destroyed during the awaits below, so the later dialogs are opened through
    // this guard and not through the raw pointer.
    QPointer<QWidget> guard(context);
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    const qint64 maxSize = config.maxUploadAudioSizePremium();
    const qint64 maxDuration = UserProviderExtension::maxUploadAudioDuration();

    // Presets for the sheet. A file handed in fills the file row at once, which also keeps the
    // sheet from opening the file panel by itself.
    QVariantMap form { { QStringLiteral("lang"), WLocaleUtilsExtension::getStartAwsLanguage() } };
    if (file && !file->isEmpty())
        form.insert(QStringLiteral("file"), *file);
    QCoro::Task<std::optional<QVariantMap>> asking = UploadAudioSheet::show(context, maxDuration, form);
    const std::optional<QVariantMap> answer = co_await std::move(asking);
    if (!answer)
        co_return std::nullopt;
    const QString picked = uploadRoadText(answer->value(QStringLiteral("file"))).value_or(QString());
    if (picked.isEmpty())
        co_return std::nullopt;
    // Taken from the picked file, before a video is replaced by its extracted track, whose
    // temporary name would mean nothing to the user.
    source.title = WPathUtils::getFileNameWithoutExtension(picked);

    // A video goes on as its audio track.
    QString audio = picked;
    std::optional<QString> extracted;
    if (FileUtils::isVideo(picked)) {
        const QString target = WPathUtils::instance().getTmpFilePath(QStringLiteral("m4a"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        const auto start = [picked, target](WCancelTokenPtr token) {
            return AudioUtils::instance().convertVideoToAudioAsync(picked, target, std::move(token));
        };
        QCoro::Task<void> extracting = uploadRoadRunUnderOverlay(Msg::commonExtractingAudio, start);
        try {
            co_await std::move(extracting);
        } catch (...) {
            // A failed or cancelled extraction may leave a partial track; it is removed before the
            // error goes on to the caller.
            QFile::remove(target);
            throw;
        }
        audio = target;
        extracted = target;
    }
    // Copies `extracted`, so it has to be defined after the extraction. For a picked audio file it
    // holds none and nothing is removed, which keeps the user's own file untouched.
    const auto dropExtracted = [extracted] {
        if (extracted)
            QFile::remove(*extracted);
    };

    // The sheet measures only files picked inside it. A preset file arrives unmeasured, so the
    // limit is checked here for both.
    QCoro::Task<std::chrono::milliseconds> measuring = AudioUtils::instance().getDuration(audio);
    const qint64 seconds = (co_await std::move(measuring)).count() / 1000;
    // Whole seconds are compared: with a limit of 3600 and the tolerance of 5, a file of 3605.9 s
    // counts as 3605 and passes, one of 3606 s is refused.
    if (seconds > maxDuration + UploadAudioSheet::kDurationToleranceSeconds) {
        dropExtracted();
        const QString minutes = WDayUtils::toMinutes(std::chrono::seconds(maxDuration));
        QCoro::Task<bool> warned = PageSheets::showCustomWarningDialog(guard, QString(), wTr(Msg::commonConfirm), false,
            wTr(Msg::recordingReachedUploadLimit, { { QStringLiteral("duration"), minutes } }));
        co_await std::move(warned);
        co_return std::nullopt;
    }

    // The compressed copy is used only when it is smaller.
    const QString compressed = WPathUtils::instance().getTmpFilePath(QStringLiteral("m4a"));
    QCoro::Task<bool> compressing = uploadRoadCompress(audio, compressed);
    const bool wasCompressed = co_await std::move(compressing);
    QString chosen = audio;
    // isFile is asked before the sizes are compared, because a missing file reports size 0 and
    // would win as the smaller one.
    if (wasCompressed && QFileInfo(compressed).isFile() && QFileInfo(compressed).size() < QFileInfo(audio).size())
        chosen = compressed;
    const auto dropCompressed = [compressed] {
        if (QFileInfo::exists(compressed))
            QFile::remove(compressed);
    };
    WLoadingUtils::dismiss();

    // The limit applies to the file that would be sent: with a limit of 50 MB, a 120 MB recording
    // compressed to 40 MB passes. A size equal to the limit passes too.
    if (QFileInfo(chosen).size() > maxSize) {
        dropCompressed();
        dropExtracted();
        QCoro::Task<void> warning = uploadRoadShowTooLarge(guard, maxSize);
        co_await std::move(warning);
        co_return std::nullopt;
    }

    // Declared outside the try block because the payload below reads its URL.
    WImageModel uploaded;
    try {
        QCoro::Task<WImageModel> uploading = uploadRoadUploadUnderOverlay(chosen);
        uploaded = co_await std::move(uploading);
        // An upload that answers without a URL is treated as failed, since the payload would have
        // no remote file to point to.
        if (!uploaded.url || uploaded.url->isEmpty())
            throw uploadRoadTmpError();
    } catch (...) {
        dropCompressed();
        dropExtracted();
        throw;
    }

    // The uncompressed audio is kept on this device.
    const QString extension = WPathUtils::getFileExtension(audio);
    const QString name = uploadRoadCopyName(*source.title, extension);
    const QString folder = QDir(WPathUtils::instance().applicationDirectoryPath()).filePath(QStringLiteral("audios"));
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, which is why a free name was drawn. A failed copy is logged
    // and does not end the road, as the upload has already succeeded.
    if (!QFile::copy(audio, QDir(folder).filePath(name)))
        uploadRoadLogger().warning(QStringLiteral("failed to keep a local copy of ") + audio);
    // Temporary files go only after the copy, because `audio` may be the extracted track itself.
    dropCompressed();
    dropExtracted();

    SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
    payload.is_sync = false;
    payload.file_name = name;
    payload.remote_url = uploaded.url;
    payload.public_url = uploaded.url;
    payload.duration = seconds;
    payload.audio_status = 4;
    payload.show_speaker_label = answer->value(QStringLiteral("show_speaker_label")).toBool();
    payload.device_transcript = false;
    payload.is_live = isLive;
    // An untouched translation switch has no key in the form and stays none here, apart from an
    // explicit false. The speaker switch above makes no such difference: a missing key becomes
    // false.
    payload.translatable = answer->contains(QStringLiteral("translatable"))
        ? std::optional<bool>(answer->value(QStringLiteral("translatable")).toBool())
        : std::nullopt;
    payload.mix_with_others = false;
    payload.translated_lang = uploadRoadText(answer->value(QStringLiteral("translated_lang")));
    payload.lang = uploadRoadText(answer->value(QStringLiteral("lang")));
    source.payload = payload;
    co_return source;
}

// Adds the prepared source to the store under the notebook and starts its job, without waiting for
// that job to finish.
QCoro::Task<std::optional<SourceModel>> SourceUtilsAudio::_handleCreateUploadedAudioSource(
    NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken)
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        throw WException(QStringLiteral("error"), QStringLiteral("no source store is mounted"));
    const qint64 pending = store->getUploadedPendingAudioSource().size();
    // The queue is counted before the new source is added: with a limit of 3, a fourth is refused
    // while 3 are pending.
    if (pending >= ConfigProviderExtension::inForce().maxUploadedQueueSize())
        throw WException(QStringLiteral("error"), wTr(Msg::handlersNoteSourceTooMuchPendingTranscriptTask));
    source.nid = notebook.id;
    QCoro::Task<SourceModel> adding = store->add(source, cancelToken);
    const SourceModel created = co_await std::move(adding);
    // The job is built from the model the store answered with, not from the one passed in. When no
    // job item can be made from it, the source is still returned.
    if (const std::optional<SourceJobItem> item = SourceJobItem::fromSource(created))
        spawn(SourceJob::instance().processAndAutoRefresh(*item), QStringLiteral("NoteSourceHandler.uploadedJob"));
    co_return created;
}
