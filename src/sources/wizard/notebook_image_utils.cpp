/*
 * Uploads a batch of pictures one after another: each is compressed for the server, a separate
 * copy is saved in the local image folder, and then the compressed bytes are sent. A shared
 * ImageUploadRun connects the working coroutine with the overlay's cancel callback. Cancelling
 * sets its flag, cancels the current token and removes what has been recorded so far; the
 * coroutine tests the flag after its awaits and throws the cancellation error.
 */
#include "sources/wizard/notebook_image_utils.h"

#include "data/config/config_provider_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"
#include "kit/config/w_config_provider.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_keys.h"
#include "shell/utils/utils_extensions.h"
#include "sources/files/file_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace {

// A local copy up to this size keeps the picked bytes.
constexpr qint64 kImageLocalKeepBytes = 512000;
constexpr int kImageLocalQuality = 99;
constexpr int kImageLocalMinWidth = 1600;
constexpr int kImageLocalMinHeight = 900;
constexpr int kImageQualityWithoutConfig = 50;

// What one run has made so far; a cancel removes all of it.
struct ImageUploadRun {
    // Token of the picture being worked on. It is empty between pictures, so the cancel callback
    // tests it first.
    WCancelTokenPtr current;
    QStringList localFiles;
    QStringList urls;
    WStream<double> progress;
    bool cancelled = false;
};

// Can run twice in one run, from the cancel callback and again from an upload that finished just
// after it. Emptying both lists keeps the second call from repeating deletions. Remote deletions
// are spawned, as this function cannot await them.
void imageRunCleanUp(ImageUploadRun& run)
{
    for (const QString& file : std::as_const(run.localFiles))
        QFile::remove(file);
    run.localFiles.clear();
    for (const QString& url : std::as_const(run.urls)) {
        if (!url.isEmpty())
            spawn(CommonApis::deleteGcpFile(url), QStringLiteral("uploadImages.deleteGcpFile"));
    }
    run.urls.clear();
}

// Compression is given no token, so a cancel during it shows only in this flag and has to be
// tested afterwards.
void imageRunCheck(const ImageUploadRun& run)
{
    if (run.cancelled)
        throw WException::createCancelException();
}

QCoro::Task<QList<SourceImage>> imageRunUpload(
    std::shared_ptr<ImageUploadRun> run, QStringList paths, int quality, WAsyncLoadingContextPtr context)
{
    Q_UNUSED(context);
    const QDir folder = PathUtilsExtension::getSourceImageDirectory(true);
    QList<SourceImage> result;
    const qsizetype count = paths.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString path = paths.at(i);
        const WCancelTokenPtr token = WCancelToken::create();
        run->current = token;

        const QByteArray uploadCopy = co_await GalleryUtilsExtension::compressImage(path, quality);
        imageRunCheck(*run);
        QByteArray localCopy;
        // The size of the picked file decides: 512000 bytes or fewer are copied unchanged,
        // anything larger is compressed again at the higher local quality.
        if (QFileInfo(path).size() > kImageLocalKeepBytes) {
            localCopy = co_await GalleryUtilsExtension::compressImage(
                path, kImageLocalQuality, kImageLocalMinHeight, kImageLocalMinWidth);
        } else {
            QFile picked(path);
            if (!picked.open(QIODevice::ReadOnly))
                throw WException(QStringLiteral("error"), picked.errorString());
            localCopy = picked.readAll();
        }
        // No await follows until the local file is written and recorded, so a cancel on the same
        // thread cannot fall between those two steps.
        imageRunCheck(*run);

        QStringList taken;
        for (const QString& file : std::as_const(run->localFiles))
            taken.append(QFileInfo(file).fileName());
        const QString name = notebookImageFreeName(folder, taken);
        const QString local = folder.filePath(name);
        // QSaveFile puts the file under its final name on commit, so a failed or short write
        // leaves no partial picture there.
        QSaveFile out(local);
        if (!out.open(QIODevice::WriteOnly) || out.write(localCopy) != localCopy.size() || !out.commit())
            throw WException(QStringLiteral("error"), out.errorString());
        // Recorded before the upload starts, so a cancel during the upload removes this copy too.
        run->localFiles.append(local);

        UploadOptions options;
        options.bytes = uploadCopy;
        options.maxRetry = 3;
        options.cancelToken = token;
        options.onSendProgress = [run, i, count](qint64 sent, qint64 total) {
            // Each picture counts as an equal share: with 4 pictures and the second (i = 1) half
            // sent, the value is (1 + 0.5) / 4 = 0.375. A total of zero or less is skipped, as it
            // cannot be divided by.
            if (total > 0)
                run->progress.add((double(i) + double(sent) / double(total)) / double(count));
        };
        QCoro::Task<WImageModel> uploading = UploadApis::instance().upload(
            QStringLiteral("image.jpeg"), QStringLiteral("source/image"), std::move(options));
        const WImageModel uploaded = co_await uploading;
        // Recorded before the flag is tested, so the clean-up below also covers this object.
        run->urls.append(uploaded.url.value_or(QString()));
        if (run->cancelled) {
            // Finished just after the cancel: what it made goes too.
            imageRunCleanUp(*run);
            throw WException::createCancelException();
        }
        run->current.reset();
        SourceImage image;
        image.url = uploaded.url.value_or(QString());
        // Only the file name is kept, without the folder.
        image.local = name;
        result.append(image);
    }
    co_return result;
}

} // namespace

QString notebookImageFreeName(const QDir& directory, const QStringList& taken)
{
    const QString plain = FileUtils::getDateFileName(QStringLiteral("jpeg"));
    const QString stem = plain.chopped(5); // without ".jpeg"
    QString name = plain;
    // Each try starts from the stem again, so "_2" replaces "_1" instead of following it.
    for (int suffix = 1; taken.contains(name) || QFileInfo::exists(directory.filePath(name)); ++suffix)
        name = QStringLiteral("%1_%2.jpeg").arg(stem).arg(suffix);
    return name;
}

QCoro::Task<QList<SourceImage>> uploadImages(QStringList paths, std::optional<WStream<double>> progress)
{
    // Read once, so the whole batch uses one quality even if the configuration changes meanwhile.
    const int quality = WKeys::instance().holder<WConfigProvider>()
        ? int(ConfigProviderExtension::inForce().imageCompressionQuality())
        : kImageQualityWithoutConfig;
    auto run = std::make_shared<ImageUploadRun>();
    // Has to happen before run->progress is handed to the overlay, which would otherwise get the
    // run's own stream.
    if (progress)
        run->progress = *progress;
    QCoro::Task<QList<SourceImage>> uploading = WLoadingUtils::showAsyncUploading(
        [run, paths, quality](
            WAsyncLoadingContextPtr context) { return imageRunUpload(run, paths, quality, std::move(context)); },
        [run] {
            // Set before the token is cancelled, so a coroutine resumed by that cancel already
            // finds the flag.
            run->cancelled = true;
            if (run->current)
                run->current->cancel(WException::createCancelException());
            imageRunCleanUp(*run);
        },
        run->progress);
    co_return co_await uploading;
}
