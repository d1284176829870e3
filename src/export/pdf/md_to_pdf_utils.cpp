/*
 * Turns Markdown or groups of plain lines into PDF bytes and, for the sharing calls, into a file
 * for the share sheet. Both kinds take one path: the text is scanned for the fonts it needs, an
 * HTML page is built around it, and PdfRenderer lays that page out beside a temporary work folder.
 * Markdown first becomes a document tree, whose images are fetched into that folder. Sharing wraps
 * the same rendering in a Generator, so a single flow handles the loading display, errors and
 * clean-up. One cancel token per export runs through fetching and rendering and decides how
 * sharing ends.
 */
#include "export/pdf/md_to_pdf_utils.h"

#include "data/catalog/app_message_keys.h"
#include "export/html/html_node.h"
#include "export/md_to_html_utils.h"
#include "export/pdf/pdf_document.h"
#include "export/pdf/pdf_fonts.h"
#include "export/pdf/pdf_html_writer.h"
#include "export/pdf/pdf_images.h"
#include "export/pdf/pdf_renderer.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_locale_utils.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "kit/w_string_utils.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace {

const WLogger kMdToPdfLog(QStringLiteral("MdToPdfUtils"));

// Throws a plain std::runtime_error, not a WException, so exportAndShare shows its general message
// while the path and the system's reason stay in the exception. The file closes on return, so the
// path can be handed on at once.
void mdToPdfWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// The faces of the named styles and the header, and the fallback list for `scanText`.
QCoro::Task<PdfDocumentOptions> mdToPdfOptions(const QString& scanText, std::optional<QString> title,
    std::optional<QDateTime> createdTime, bool withWatermark, bool isPrint)
{
    PdfFonts& fonts = PdfFonts::instance();
    PdfDocumentOptions options;
    options.regular = fonts.getFont(QStringLiteral("interRegular"));
    options.semiBold = fonts.getFont(QStringLiteral("interSemiBold"));
    options.bold = fonts.getFont(QStringLiteral("interBold"));
    options.italic = fonts.getFont(QStringLiteral("italic"));
    // `scanText` is a reference held across this wait. That works because the callers await the
    // task in the same expression that starts it, which keeps their string alive; a task stored
    // for later would need its own copy.
    options.fallbacks = co_await fonts.documentFallbacks(scanText, WLocaleUtils::instance().startLanguageCode());
    options.title = std::move(title);
    // An unreadable date counts as none, so the header leaves its date line out.
    if (createdTime && createdTime->isValid())
        options.date = WDayUtils::yMd(*createdTime);
    options.withWatermark = withWatermark;
    options.isPrint = isPrint;
    // Taken anew for each export, so a changed language or website shows in the next document.
    options.branding = PdfBranding::inForce();
    co_return options;
}

} // namespace

MdToPdfUtils& MdToPdfUtils::instance()
{
    static MdToPdfUtils utils;
    return utils;
}

WCancelTokenPtr MdToPdfUtils::appToken()
{
    WCancelTokenPtr token = WCancelToken::create();
    // The connections capture the raw pointer, as a captured WCancelTokenPtr could keep the token
    // alive through its own connections. With the token as their context object they end when it
    // does, so a late signal cannot reach a deleted token.
    WCancelToken* raw = token.get();
    if (QWidget* navigator = WKeys::instance().navigatorKey.currentWidget())
        QObject::connect(navigator->window(), &QObject::destroyed, raw, [raw] { raw->cancel(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, raw, [raw] { raw->cancel(); });
    // The renderer exists from now on, and with it its stop at the app's end.
    PdfRenderer::instance();
    return token;
}

QCoro::Task<QByteArray> MdToPdfUtils::convert(QString markdown, std::optional<QDateTime> createdTime,
    std::optional<QString> title, bool withWatermark, bool isPrint)
{
    const WCancelTokenPtr cancel = appToken();
    co_return co_await renderMarkdown(
        std::move(markdown), std::move(createdTime), std::move(title), withWatermark, isPrint, cancel);
}

QCoro::Task<QByteArray> MdToPdfUtils::convertPlainText(
    QList<QStringList> pages, std::optional<QDateTime> createdTime, std::optional<QString> title, bool withWatermark)
{
    const WCancelTokenPtr cancel = appToken();
    co_return co_await renderPlainText(
        std::move(pages), std::move(createdTime), std::move(title), withWatermark, cancel);
}

QCoro::Task<QByteArray> MdToPdfUtils::renderMarkdown(QString markdown, std::optional<QDateTime> createdTime,
    std::optional<QString> title, bool withWatermark, bool isPrint, WCancelTokenPtr cancel)
{
    // Fenced blocks hold the note's own Markdown more often than code: they render as Markdown.
    const QString text = WStringUtils::removeMarkdownCodeBlock(markdown);
    // The second argument turns on the app's own tags, which toHtmlText leaves off.
    const std::shared_ptr<HtmlDocument> document = MdToHtmlUtils::toDocument(text, true);
    if (!document || !document->body())
        throw WException(QStringLiteral("error"), wTr(Msg::utilsPdfExportFailed));
    // The title is drawn with the same fallback list as the text, so its characters have to be in
    // the scan too.
    const QString scan = title.value_or(QString()) + text;
    const PdfDocumentOptions options = co_await mdToPdfOptions(scan, title, createdTime, withWatermark, isPrint);

    PdfWorkFolder folder(QStringLiteral("render"));
    // The tree is walked twice: once to collect the image sources, then by the writer, which needs
    // the finished map of fetched images. The folder must live until render returns, since it is
    // passed there as well.
    const QHash<QString, PdfImage> images
        = co_await PdfImages::fetch(PdfHtmlWriter::imageSources(document->body()), folder.path(), cancel);
    PdfHtmlWriter writer(images);
    const std::string body = writer.write(document->body());
    // Known only once write has gone through the whole body. The icons must be in the folder
    // before render starts, under the names the writer declares for them.
    if (writer.usesCheckIcons()) {
        mdToPdfWriteFile(
            folder.filePath(QString::fromLatin1(PdfHtmlWriter::kCheckIcon)), PdfHtmlWriter::checkIcon(true));
        mdToPdfWriteFile(
            folder.filePath(QString::fromLatin1(PdfHtmlWriter::kUncheckIcon)), PdfHtmlWriter::checkIcon(false));
    }
    const PdfRenderResult result = co_await PdfRenderer::instance().render(
        PdfDocument::markdown(options, body), folder.path(), PdfFonts::instance().settings().cacheFolder, cancel);
    co_return result.pdf;
}

QCoro::Task<QByteArray> MdToPdfUtils::renderPlainText(QList<QStringList> pages, std::optional<QDateTime> createdTime,
    std::optional<QString> title, bool withWatermark, WCancelTokenPtr cancel)
{
    // The joined text serves the font scan alone; the layout below still gets the separate groups
    // and lines.
    QStringList groups;
    for (const QStringList& page : pages)
        groups.append(page.join(QLatin1Char(' ')));
    const PdfDocumentOptions options
        = co_await mdToPdfOptions(groups.join(QLatin1Char(' ')), title, createdTime, withWatermark, false);
    WLogger::dev(QStringLiteral("pages: ") + QString::number(pages.size()));
    PdfWorkFolder folder(QStringLiteral("render"));
    const PdfRenderResult result = co_await PdfRenderer::instance().render(
        PdfDocument::plainText(options, pages), folder.path(), PdfFonts::instance().settings().cacheFolder, cancel);
    co_return result.pdf;
}

QCoro::Task<void> MdToPdfUtils::convertAndShare(QString markdown, std::optional<QDateTime> createdTime,
    QString fileName, std::optional<QString> title, bool withWatermark)
{
    // The lambda is not a coroutine: it copies the captured Markdown into renderMarkdown's
    // by-value parameter, so the running task owns its text. The fixed false selects the screen
    // layout, as shared files never use the print one.
    Generator generator = [this, markdown = std::move(markdown), withWatermark](std::optional<QString> title,
                              std::optional<QDateTime> createdTime, WCancelTokenPtr cancel) {
        return renderMarkdown(
            markdown, std::move(createdTime), std::move(title), withWatermark, false, std::move(cancel));
    };
    co_await exportAndShare(std::move(createdTime), std::move(fileName), std::move(generator), std::move(title));
}

QCoro::Task<void> MdToPdfUtils::convertPlainTextAndShare(QList<QStringList> pages, std::optional<QDateTime> createdTime,
    QString fileName, std::optional<QString> title, bool withWatermark)
{
    Generator generator = [this, pages = std::move(pages), withWatermark](std::optional<QString> title,
                              std::optional<QDateTime> createdTime, WCancelTokenPtr cancel) {
        return renderPlainText(pages, std::move(createdTime), std::move(title), withWatermark, std::move(cancel));
    };
    co_await exportAndShare(std::move(createdTime), std::move(fileName), std::move(generator), std::move(title));
}

// The token is made here rather than in the generator, because this flow has to ask afterwards
// whether the export was cancelled. Everything that can fail early, the folder included, sits
// inside the try and ends as a toast.
QCoro::Task<void> MdToPdfUtils::exportAndShare(
    std::optional<QDateTime> createdTime, QString fileName, Generator generator, std::optional<QString> title)
{
    const WCancelTokenPtr cancel = appToken();
    std::unique_ptr<PdfWorkFolder> folder;
    try {
        folder = std::make_unique<PdfWorkFolder>(QStringLiteral("share"));
        // Only the path uses the cleaned name; the share sheet is given the name as the caller
        // wrote it.
        const QString path = WPathUtils::fileInFolder(folder->path(), WPathUtils::normalizeFileName(fileName));
        WLoadingUtils::showLoading(true);
        const QByteArray pdf = co_await generator(title, createdTime, cancel);
        mdToPdfWriteFile(path, pdf);
        // The share covers its own wait and ends with where the file went.
        WLoadingUtils::dismiss();
        co_await WShareUtils::instance().shareFile(path, fileName);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Gone with the app's window: nobody is left to read a toast.
        if (!cancel->isCancelled()) {
            kMdToPdfLog.warning(QStringLiteral("Error exporting document to pdf: ") + describeError(error));
            QString message = wTr(Msg::utilsPdfExportFailedTryAgain);
            try {
                // Rethrown only to find out its type: a WException brings a message meant for the
                // user, and anything else keeps the general try-again text.
                std::rethrow_exception(error);
            } catch (const WException& failure) {
                message = failure.message;
            } catch (...) { }
            WLoadingUtils::showToast(message);
        }
    }
    // The wait stands after the try because co_await is not allowed inside a catch handler. A
    // cancelled export skips it and drops the folder at once; otherwise the file stays for the
    // 5000 ms, so a receiving app can still read it after the sheet has closed.
    if (!cancel->isCancelled())
        co_await WUiClock::instance().delay(kDeleteAfterMs);
    folder.reset();
}
