/*
 * Re-encodes pictures as size-limited JPEGs, hands remote files to the system share sheet and
 * finds the folder for source images. The public compression calls differ in their input and
 * limits but end in the same synchronous step, which runs off the event loop on its own copies. A
 * share runs in a fixed order: settle the file name, make a private folder, download, share, then
 * remove the folder after a delay. Failures are thrown as exceptions for the caller to handle.
 */
#include "shell/utils/utils_extensions.h"

#include "data/net/download/download_utils.h"
#include "kit/async/off_thread.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_path_utils.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>


#include <cmath>
#include <memory>

namespace {

WException utilsCompressError()
{
    return WException(QStringLiteral("error"), QStringLiteral("Unable to compress the image"));
}

} // namespace

// The smaller of the two ratios decides, so neither side falls below its minimum. With 4000x3000
// and minimums of 500 wide and 640 high, the ratios are 8 and 4.6875; dividing by 4.6875 gives
// 853x640, while dividing by 8 would leave a height of 375.
QSize GalleryUtilsExtension::targetSize(QSize size, int minWidth, int minHeight)
{
    // An empty picture or a minimum of zero or less comes back unchanged, which also keeps zero
    // out of the divisions below.
    if (size.isEmpty() || minWidth <= 0 || minHeight <= 0)
        return size;
    const double ratio = std::min(double(size.width()) / minWidth, double(size.height()) / minHeight);
    if (ratio <= 1)
        return size;
    return QSize(std::max(1, int(std::lround(size.width() / ratio))), std::max(1, int(std::lround(size.height() / ratio))));
}

QByteArray GalleryUtilsExtension::compress(
    std::optional<QByteArray> bytes, std::optional<QString> file, int minHeight, int minWidth, int quality)
{
    // Given bytes win: the file is opened when there are none.
    if (!bytes && file) {
        QFile input(*file);
        if (!input.open(QIODevice::ReadOnly))
            throw utilsCompressError();
        bytes = input.readAll();
    }
    if (!bytes)
        throw utilsCompressError();
    QBuffer source(&*bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Must be set before read(): the size measured below is then that of the upright picture, so
    // the minimums apply to the sides as they are seen.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw utilsCompressError();
    const QSize target = targetSize(image.size(), minWidth, minHeight);
    // Drawn onto a fresh opaque picture: no transparency for JPEG and none of the source's
    // text entries or other metadata carried over.
    QImage plain(target, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and white is what shows through where the source is
    // transparent.
    plain.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is encoded.
        QPainter painter(&plain);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), target), image);
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpeg");
    // Out-of-range values are pulled to the nearest end, so 120 becomes 100.
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(plain))
        throw utilsCompressError();
    return out;
}

namespace {

// Decoding a photo takes a while: it runs off the event loop.
QCoro::Task<QByteArray> utilsCompressOffThread(
    std::optional<QByteArray> bytes, std::optional<QString> file, int minHeight, int minWidth, int quality)
{
    // The lambda holds copies because this function is no coroutine: its parameters are gone once
    // it has returned the task.
    return wOffThread([bytes, file, minHeight, minWidth, quality] {
        return GalleryUtilsExtension::compress(bytes, file, minHeight, minWidth, quality);
    });
}

} // namespace

QCoro::Task<QByteArray> GalleryUtilsExtension::compressImage(QString file, int quality, int minHeight, int minWidth)
{
    return utilsCompressOffThread(std::nullopt, file, minHeight, minWidth, quality);
}

QCoro::Task<QByteArray> GalleryUtilsExtension::compressImageBytes(QByteArray bytes)
{
    // The minimums go height first here (640, then 500), the reverse of targetSize.
    return utilsCompressOffThread(bytes, std::nullopt, 640, 500, 98);
}

QCoro::Task<void> WShareUtilsExtension::shareNetworkFileAndShowLoading(
    QWidget* context, QString subject, QString url, QString name, std::chrono::milliseconds cleanupDelay)
{
    const QString urlName = WPathUtils::getFileName(url);
    if (!name.trimmed().isEmpty()) {
        // The extension comes from the URL: the name "report" with a URL file "a.pdf" becomes
        // "report.pdf".
        const QString extension = WPathUtils::getFileExtension(urlName);
        name = WPathUtils::normalizeFileName(extension.isEmpty() ? name : name + QLatin1Char('.') + extension);
    }
    // Also catches a name that normalising left empty; "download" is the last resort.
    if (name.isEmpty())
        name = WPathUtils::normalizeFileName(urlName);
    if (name.isEmpty())
        name = QStringLiteral("download");
    // A folder of its own for every share: a second share of the same file never removes the
    // file of the first.
    auto folder = std::make_shared<QTemporaryDir>(
        QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("share_XXXXXX")));
    if (!folder->isValid())
        throw WException(QStringLiteral("error"), folder->errorString());
    const QString path = WPathUtils::fileInFolder(folder->path(), name);
    QCoro::Task<void> downloading = DownloadUtils::instance().downloadFromUrl(context, path, url);
    // If the download or the share throws, the last reference to the folder goes with this
    // coroutine and QTemporaryDir deletes it at once. After a share, the timer's copy of the
    // pointer keeps it alive until the delay is over.
    co_await downloading;
    QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareFile(path, subject);
    co_await sharing;
    // The share sheet may still be reading the file: the folder goes a little later.
    WUiClock::instance().singleShot(cleanupDelay.count(), nullptr, [folder] { folder->remove(); });
}

// Without ensureExists the returned folder may not exist yet, so writers should pass true.
QDir PathUtilsExtension::getSourceImageDirectory(bool ensureExists)
{
    const QDir directory(
        QDir(WPathUtils::instance().applicationDirectoryWithUserNamespace()).filePath(QStringLiteral("source_images")));
    if (ensureExists && !directory.exists())
        QDir().mkpath(directory.path());
    return directory;
}
