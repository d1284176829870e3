/*
 * Recognises Drive share links, rewrites them to a direct-download address and saves the file
 * under the name the server offers. The download runs in two steps: a HEAD request obtains the
 * headers and the name, then the caller's function picks the path and DownloadUtils transfers the
 * body. The base address is shared state on the single instance, used both for recognising links
 * and for building addresses.
 */
#include "data/net/download/google_drive_utils.h"

#include "data/net/download/download_utils.h"
#include "kit/net/w_file_download.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_path_utils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

constexpr int kHeadCancelDelayMs = 2000;

// The name's last path part, without control characters; nothing when no usable name is left.
std::optional<QString> safeBaseName(const QString& name)
{
    // Control characters go first, so "a<tab>b.pdf" becomes "ab.pdf" and none can hide in a "." or
    // ".." checked below.
    QString cleaned;
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control)
            cleaned += c;
    }
    // Backslashes become slashes so that one split handles both styles: "C:\docs\a.pdf" gives
    // "a.pdf". A name ending in a slash leaves an empty part and so no name.
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    cleaned = cleaned.section(QLatin1Char('/'), -1).trimmed();
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return std::nullopt;
    return WPathUtils::shortenFileName(cleaned);
}

} // namespace

GoogleDriveUtils& GoogleDriveUtils::instance()
{
    static GoogleDriveUtils utils;
    return utils;
}

void GoogleDriveUtils::setDriveBaseUrl(QString baseUrl)
{
    // Trailing slashes are dropped because directDownloadUrl appends "/uc" itself; keeping them
    // would double the slash.
    while (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    m_baseUrl = baseUrl;
}

QString GoogleDriveUtils::driveHost() const
{
    // The part after "://", by default "drive.google.com"; the base address must therefore include
    // its scheme.
    return m_baseUrl.section(QStringLiteral("://"), 1);
}

bool GoogleDriveUtils::isGoogleDrive(const QString& url) const
{
    return url.contains(driveHost());
}

std::optional<QString> GoogleDriveUtils::extractGoogleDriveFileId(const QString& url)
{
    // Takes the run of letters, digits, "_" and "-" after "/d/": ".../file/d/abc_1-X/view" gives
    // "abc_1-X".
    static const QRegularExpression pattern(
        QStringLiteral("\\/d\\/([a-zA-Z0-9_-]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString GoogleDriveUtils::directDownloadUrl(const QString& url) const
{
    // Tested before the id is looked up, so a link already in download form is not rewritten.
    if (url.contains(QLatin1String("download")))
        return url;
    const std::optional<QString> id = extractGoogleDriveFileId(url);
    if (!id)
        return url;
    return m_baseUrl + QStringLiteral("/uc?export=download&id=") + *id;
}

std::optional<QString> GoogleDriveUtils::fileNameFromContentDisposition(const QString& value)
{
    std::optional<QString> name;
    for (const QString& rawPart : value.split(QLatin1Char(';'))) {
        const QString part = rawPart.trimmed();
        // Split at the first "=" only, so a name holding "=" stays whole.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // The key must be exactly "filename": in `attachment; filename="a=b.pdf"` the first part
        // has no "=" and is skipped, and a "filename*" key is passed over too.
        if (equals < 0 || part.left(equals) != QLatin1String("filename"))
            continue;
        name = part.mid(equals + 1);
        break;
    }
    if (!name)
        return std::nullopt;
    QString text = *name;
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    // Header text arrives as Latin-1 characters; a name sent as UTF-8 is read back as such.
    bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    // Characters above 0xFF cannot be raw header bytes, so such a name is left as it is.
    if (latin1) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Assigning to a QString runs the decoding, so hasError must be asked afterwards. Bytes C3
        // A9 become "é", while a lone E9 is invalid UTF-8 and keeps its Latin-1 reading.
        const QString decoded = decoder.decode(text.toLatin1());
        if (!decoder.hasError())
            text = decoded;
    }
    return safeBaseName(text);
}

QCoro::Task<QString> GoogleDriveUtils::download(QString url, PathFunction pathFunction)
{
    if (!isGoogleDrive(url))
        throw WException(QStringLiteral("error"), QStringLiteral("invalid url"));
    const QString target = directDownloadUrl(url);
    const WCancelTokenPtr token = WCancelToken::create();
    QCoro::Task<WDownloadResponse> asking = WLoadingUtils::showAsyncLoading(
        [target, token](WAsyncLoadingContextPtr) {
            return WFileDownload::head(QUrl(target), WDownloadOptions { .cancelToken = token });
        },
        std::nullopt, std::nullopt, [token]() { token->cancel(WException::createCancelException()); },
        kHeadCancelDelayMs);
    const WDownloadResponse head = co_await asking;
    const QStringList dispositions = head.headers.value(QStringLiteral("content-disposition"));
    // The emptiness check guards first(), which must not be called on an empty list.
    const std::optional<QString> fileName
        = dispositions.isEmpty() ? std::nullopt : fileNameFromContentDisposition(dispositions.first());
    if (!fileName)
        throw WException(QStringLiteral("error"), QStringLiteral("The file has no name"));
    // Called only once a name is known and before the transfer starts, so the caller can still
    // choose the folder or throw to stop.
    const QString path = pathFunction(*fileName, head.headers);
    QCoro::Task<bool> fetching = DownloadUtils::instance().downloadFromUrlWithoutContext(path, target);
    // The result can be ignored because failure arrives as an exception; the path is returned only
    // after a completed transfer.
    co_await fetching;
    co_return path;
}
