/*
 * Gathers a note's pictures into one folder and reports them by their address in the note. The
 * addresses are taken in turn: the bytes land in a numbered file without a suffix, by a checked
 * copy or a guarded download, and that file is then probed, measured and renamed after its real
 * format. The pictures share only the folder and the result map, so one that fails is dropped and
 * the loop goes on with the next.
 */
#include "export/pdf/pdf_images.h"

#include "data/net/signed_url/upload_apis.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/crypto/w_object_store_settings.h"
#include "kit/net/guarded_http.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "platform/w_file_copy.h"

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

// Resolves links and dots so that two spellings of a folder compare equal. A folder that does not
// exist gives an empty string, which the caller takes as matching nothing.
QString pdfCanonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The root folder is no app folder: every file would be under it.
    if (canonical.isEmpty() || canonical == QLatin1String("/"))
        return {};
    return canonical;
}

} // namespace

HttpAddressPolicy PdfImages::addressPolicy()
{
    HttpAddressPolicy policy;
    for (const QString& base : { AppConfig::apiBase(), WObjectStoreSettings::requestBase() }) {
        // An unset base is skipped, or an empty address would join the trusted origins.
        if (!base.isEmpty())
            policy.trustedOrigins.append(QUrl(base));
    }
    return policy;
}

bool PdfImages::isInAppFolders(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return false;
    // Links are followed before the comparison, so a link inside an app folder is judged by where
    // it leads.
    const QString file = info.canonicalFilePath();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    for (const QString& folder :
        { WPathUtils::instance().applicationDirectoryPath(), WPathUtils::instance().temporaryDirectoryPath() }) {
        // The added slash keeps siblings out: with the root /data/app, /data/app/a.png matches and
        // /data/app-old/a.png does not.
        const QString root = pdfCanonicalFolder(folder);
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

std::optional<PdfImage> PdfImages::adopt(const QString& file, const QString& stem)
{
    // The file carries no suffix yet, so the reader finds the format from the content.
    QImageReader reader(file);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    const QSize size = reader.size();
    if (!kPdfImageFormats.contains(format) || !size.isValid() || size.isEmpty()) {
        QFile::remove(file);
        return std::nullopt;
    }
    // A PNG in image-3 becomes image-3.png.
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
    const GuardedHttp http(addressPolicy());
    int index = 0;
    for (const QString& source : sources) {
        // Cancelling between pictures throws nothing: the caller gets those gathered so far and
        // has to look at the token itself.
        if (cancel && cancel->isCancelled())
            break;
        // The number moves on for failed pictures too, so names do not repeat: when the second of
        // three fails, the first and third keep numbers 1 and 3.
        const QString stem = QStringLiteral("image-%1").arg(++index);
        const QString file = QDir(folder).filePath(stem);
        try {
            if (!source.startsWith(QLatin1String("http"))) {
                // Only the app's own files: a note cannot reach into the rest of the disk.
                if (!isInAppFolders(source)
                    || !WFileCopy::toNewFile(QFileInfo(source).canonicalFilePath(), file, WFileCopy::kPrivate))
                    continue;
            } else {
                // A note's address is outside material: the same guard as the assistant's requests,
                // the app's own servers allowed.
                GuardedHttpRequest request;
                request.url = QUrl(UploadApis::instance().getSignedUrl(source));
                request.deadlineMs = kDeadlineMs;
                request.maxBodyBytes = kMaxBytes;
                request.cancel = cancel;
                QCoro::Task<GuardedHttpResult> sending = http.send(std::move(request));
                const GuardedHttpResult result = co_await std::move(sending);
                if (const QString* failure = std::get_if<QString>(&result))
                    throw WException(QStringLiteral("error"), *failure);
                const GuardedHttpResponse& response = std::get<GuardedHttpResponse>(result);
                // A body cut at the cap (26214400 bytes) is only part of a picture.
                if (response.cut)
                    throw WException(QStringLiteral("error"), QStringLiteral("Error: larger than the cap"));
                if (response.status < 200 || response.status > 299)
                    throw WException(QStringLiteral("error"), QStringLiteral("Error: status %1").arg(response.status));
                // The file object ends with this branch, which flushes and closes it before
                // adopt() reads the file.
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly) || out.write(response.body) != response.body.size())
                    throw WException(
                        QStringLiteral("error"), QStringLiteral("Error: cannot write ") + out.errorString());
            }
            // Keyed by the address as the note has it, not the signed one, so that the HTML writer
            // can look it up.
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
