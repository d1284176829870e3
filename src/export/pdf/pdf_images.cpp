#include "export/pdf/pdf_images.h"

#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/net/w_file_download.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace {

const WLogger kPdfImagesLog(QStringLiteral("MdToPdfUtils"));

// The formats the renderer draws.
const QStringList kPdfImageFormats { QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("svg") };

QString pdfCanonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The root folder is no app folder: every file would be under it.
    if (canonical.isEmpty() || canonical == QLatin1String("/"))
        return {};
    return canonical;
}

} // namespace

bool PdfImages::isInAppFolders(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return false;
    const QString file = info.canonicalFilePath();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    for (const QString& folder :
        { WPathUtils::instance().applicationDirectoryPath(), WPathUtils::instance().temporaryDirectoryPath() }) {
        const QString root = pdfCanonicalFolder(folder);
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

std::optional<PdfImage> PdfImages::adopt(const QString& file, const QString& stem)
{
    QImageReader reader(file);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    const QSize size = reader.size();
    if (!kPdfImageFormats.contains(format) || !size.isValid() || size.isEmpty()) {
        QFile::remove(file);
        return std::nullopt;
    }
    const QString name = stem + QLatin1Char('.') + format;
    const QString target = QFileInfo(file).dir().filePath(name);
    if (target != file && !QFile::rename(file, target)) {
        QFile::remove(file);
        return std::nullopt;
    }
    return PdfImage { name, QSizeF(size) };
}

QCoro::Task<QHash<QString, PdfImage>> PdfImages::fetch(QStringList sources, QString folder, WCancelTokenPtr cancel)
{
    QHash<QString, PdfImage> images;
    int index = 0;
    for (const QString& source : sources) {
        if (cancel && cancel->isCancelled())
            break;
        const QString stem = QStringLiteral("image-%1").arg(++index);
        const QString file = QDir(folder).filePath(stem);
        try {
            if (!source.startsWith(QLatin1String("http"))) {
                // Only the app's own files: a note cannot reach into the rest of the disk.
                if (!isInAppFolders(source) || !QFile::copy(QFileInfo(source).canonicalFilePath(), file))
                    continue;
            } else {
                const QUrl url(UploadApis::instance().getSignedUrl(source));
                WDownloadOptions options;
                options.receiveTimeoutMs = kTimeoutMs;
                options.cancelToken = cancel;
                co_await WFileDownload::toFile(url, file, options);
            }
            if (std::optional<PdfImage> image = adopt(file, stem))
                images.insert(source, *image);
        } catch (...) {
            // The address is the note's: only that a picture is missing goes to the log.
            kPdfImagesLog.warning(QStringLiteral("a picture is left out: ")
                + describeError(std::current_exception()).section(QLatin1Char(':'), 0, 0));
            QFile::remove(file);
        }
    }
    co_return images;
}
