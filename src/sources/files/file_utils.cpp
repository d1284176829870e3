/*
 * Classifies paths by extension against fixed tables, builds date-based file names and lets the
 * user pick a file through the platform media picker. The tables are built on first use and then
 * shared, and the type checks are plain membership tests on them. The PDF picker builds on the
 * general one and adds its own checks; both report failure by throwing a WException that carries a
 * translated message.
 */
#include "sources/files/file_utils.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_number_utils.h"
#include "kit/w_path_utils.h"
#include "platform/w_media_picker.h"
#include "platform/w_platform_services.h"
#include "sources/files/w_pdf_utils.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// The match is exact and case-sensitive, so a table entry must be spelled just as getFileExtension
// returns it.
bool fileUtilsHasExtension(const QStringList& table, const QString& path)
{
    return table.contains(WPathUtils::getFileExtension(path));
}

WException fileUtilsError(const QString& message)
{
    return WException(QStringLiteral("error"), message);
}

} // namespace

FileUtils& FileUtils::instance()
{
    static FileUtils utils;
    return utils;
}

const QStringList& FileUtils::textExtensions()
{
    static const QStringList table { QStringLiteral("txt") };
    return table;
}

const QStringList& FileUtils::pdfExtensions()
{
    static const QStringList table { QStringLiteral("pdf") };
    return table;
}

const QStringList& FileUtils::imageExtensions()
{
    static const QStringList table { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("webp"), QStringLiteral("bmp") };
    return table;
}

const QStringList& FileUtils::audioExtensions()
{
    static const QStringList table { QStringLiteral("webm"), QStringLiteral("wav"), QStringLiteral("flac"),
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("ogg"),
        QStringLiteral("opus"), QStringLiteral("pcm"), QStringLiteral("aiff") };
    return table;
}

// "webm" is in both the audio and the video table, so isAudio and isVideo are both true for such a
// path and the order in which a caller asks decides how it is treated.
const QStringList& FileUtils::videoExtensions()
{
    static const QStringList table { QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("avi") };
    return table;
}

bool FileUtils::isTxt(const QString& path)
{
    return fileUtilsHasExtension(textExtensions(), path);
}

bool FileUtils::isPDF(const QString& path)
{
    return fileUtilsHasExtension(pdfExtensions(), path);
}

bool FileUtils::isImage(const QString& path)
{
    return fileUtilsHasExtension(imageExtensions(), path);
}

bool FileUtils::isAudio(const QString& path)
{
    return fileUtilsHasExtension(audioExtensions(), path);
}

bool FileUtils::isVideo(const QString& path)
{
    return fileUtilsHasExtension(videoExtensions(), path);
}

QString FileUtils::getDateFileName(const QString& extension)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(WDayUtils::now());
    // Colons become hyphens to suit file systems that refuse them, and 19 characters cover exactly
    // the date, the "T" and the time to the second. Two names made within one second are equal.
    QString name = now.toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-')).left(19);
    QString bare = extension;
    if (bare.startsWith(QLatin1Char('.')))
        bare.remove(0, 1);
    return name + QLatin1Char('.') + bare;
}

QCoro::Task<QString> FileUtils::pickFile(QStringList extensions)
{
    const std::optional<QString> file = co_await WPlatformServices::mediaPicker()->pickFile(extensions);
    // A missing result and an empty path both count as no choice, so a path that is returned is
    // never empty.
    if (!file || file->isEmpty())
        throw fileUtilsError(wTr(Msg::commonNotFileSelected));
    co_return *file;
}

QCoro::Task<QString> FileUtils::pickPDF(qint64 maxSizeInKb, std::optional<qint64> page)
{
    // Both spellings are passed so that a filter which compares case also offers "REPORT.PDF".
    const QStringList extensions { QStringLiteral("pdf"), QStringLiteral("PDF") };
    const QString file = co_await pickFile(extensions);
    WPdfUtils& pdf = WPdfUtils::instance();
    const bool valid = co_await pdf.isValidPdf(file);
    if (!valid)
        throw fileUtilsError(wTr(Msg::utilsPdfInvalidPdf));
    // The limit is inclusive: with maxSizeInKb 10, a file of 10240 bytes passes and one of 10241
    // is refused.
    if (QFileInfo(file).size() > maxSizeInKb * 1024)
        throw fileUtilsError(wTr(Msg::commonFileTooLarge,
            QMap<QString, QString> {
                { QStringLiteral("display_max_size"), WIntExtension::toMbWithUnit(maxSizeInKb * 1024) } }));
    if (!page)
        co_return file;
    const std::optional<qint64> pages = co_await pdf.getPageCount(file);
    // An unknown count becomes 0, which is within any limit of zero or more. With a limit of 20, a
    // document of 20 pages passes and one of 21 throws; the message carries the limit, not the
    // document's own count.
    const qint64 count = pages.value_or(0);
    if (*page >= count)
        co_return file;
    throw fileUtilsError(wTrCount(Msg::commonFileTooManyPages, *page));
}
