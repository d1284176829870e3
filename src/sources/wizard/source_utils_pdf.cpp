// The PDF road of the source wizard: a document uploaded whole (with its cover and text), or its
// text extracted into the text sheet.
#include "sources/wizard/source_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "data/net/upload/upload_utils.h"
#include "kit/async/w_stream.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_option_item.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_number_utils.h"
#include "shell/utils/utils_extensions.h"
#include "sources/files/file_utils.h"
#include "sources/files/w_pdf_utils.h"
#include "sources/store/source_provider.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Taller than the two rows: the sheet opens at its full height, with nothing to scroll.
constexpr double kPdfOptionsSheetHeight = 1000;
// The document's share of the upload progress once the cover is done.
constexpr double kPdfCoverShare = 0.3;

// Creates the payload on first use. The reference points into `source` and must not outlive it or
// a replacement of its payload.
SourceModel::Payload& pdfPayload(SourceModel& source)
{
    if (!source.payload)
        source.payload = SourceModel::Payload {};
    return *source.payload;
}

// The alert that ends the road without a source.
void pdfShowAlert(QWidget* context, const QString& text)
{
    spawn(WPageUtils::showInfo(context, text, QStringLiteral("Opps! 🙁"), wTr(Msg::commonConfirm)),
        QStringLiteral("SourceUtils.pdfAlert"));
}

// The ids are the values showPdfOptionsDialog returns. handlePdfSource compares only with "pdf"
// and sends any other id down the text road, so a renamed id changes the routing.
QList<WOptionItem> pdfOptionItems()
{
    const QColor iconColor = myColorTheme().neutral1.withOpacity(0.8).toQColor();
    auto item = [&iconColor](const char* id, QLatin1StringView title, QLatin1StringView description, const char* icon) {
        WOptionItem option;
        option.id = QString::fromLatin1(id);
        option.name = wTr(title);
        option.description = wTr(description);
        option.icon = QString::fromLatin1(icon);
        option.iconColor = iconColor;
        return option;
    };
    return { item("pdf", Msg::dialogPdfOptionsUploadFullPdf, Msg::dialogPdfOptionsUploadFullPdfDesc,
                 "svgs/common/upload.svg"),
        item("text", Msg::dialogPdfOptionsExtract, Msg::dialogPdfOptionsExtractDesc, "svgs/common/scan.svg") };
}

// `coverUrl` stays empty when the cover could not be made or uploaded; the document is uploaded
// regardless.
struct PdfUploaded {
    QString url;
    std::optional<QString> coverUrl;
};

// The cover (best effort) and then the document, one after the other, each with its own token.
QCoro::Task<PdfUploaded> pdfUploadWithCover(
    QString path, QString name, WCancelTokenPtr coverToken, WCancelTokenPtr documentToken, WStream<double> progress)
{
    PdfUploaded result;
    try {
        const QByteArray cover = co_await WPdfUtils::instance().getCover(path);
        const QByteArray jpeg = co_await GalleryUtilsExtension::compressImageBytes(cover);
        UploadOptions options;
        options.bytes = jpeg;
        options.cancelToken = coverToken;
        options.onSendProgress = [progress](qint64 sent, qint64 total) mutable {
            // The cover fills the first 0.3 of the bar: 50 of 100 bytes sent gives 0.3 * 0.5 =
            // 0.15. An unknown total of 0 is skipped, which avoids a division by zero.
            if (total > 0)
                progress.add(kPdfCoverShare * double(sent) / double(total));
        };
        QCoro::Task<WImageModel> uploading = UploadApis::instance().upload(
            QStringLiteral("cover.jpeg"), QStringLiteral("source/pdf2/cover"), std::move(options));
        const WImageModel uploaded = co_await uploading;
        result.coverUrl = uploaded.url;
    } catch (...) {
        // This handler swallows cover failures, so a cancellation has to be told apart here;
        // otherwise stopping during the cover would still go on to the document.
        if (coverToken->isCancelled())
            throw WException::createCancelException();
        SourceUtils::logger().error(
            QStringLiteral("Error getting pdf cover: ") + WException::from(std::current_exception()).message);
    }
    UploadOptions options;
    options.file = path;
    options.cancelToken = documentToken;
    options.onSendProgress = [progress](qint64 sent, qint64 total) mutable {
        // Continues where the cover's share ends: half of the document gives 0.3 + 0.7 * 0.5 =
        // 0.65. After a failed cover the bar moves on to 0.3 or above from wherever it stood.
        if (total > 0)
            progress.add(kPdfCoverShare + (1 - kPdfCoverShare) * double(sent) / double(total));
    };
    QCoro::Task<WImageModel> uploading = UploadApis::instance().upload(
        name + QStringLiteral(".pdf"), QStringLiteral("source/pdf2"), std::move(options));
    const WImageModel uploaded = co_await uploading;
    result.url = uploaded.url.value_or(QString());
    co_return result;
}

} // namespace

// The tap handler pops the sheet with the item's id as its result, and the awaited show hands that
// id back.
QCoro::Task<std::optional<QString>> SourceUtils::showPdfOptionsDialog(QWidget* context)
{
    TDraggableMenuSheet::Options options;
    options.showPin = false;
    QCoro::Task<std::optional<QVariant>> shown = TDraggableMenuSheet::show(
        context, pdfOptionItems(),
        [context = QPointer<QWidget>(context)](const WOptionItem& item) {
            if (context)
                WNavigatorUtils::safePop(context.data(), item.id);
        },
        kPdfOptionsSheetHeight, std::move(options));
    const std::optional<QVariant> chosen = co_await shown;
    // A sheet closed without a choice has no string result and counts as no option.
    if (!chosen || chosen->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return chosen->toString();
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::handlePdfSource(
    QWidget* context, SourceModel source, std::optional<QString> file)
{
    std::optional<QString> option;
    // A file handed in skips the menu and is always taken as a whole document.
    if (file) {
        option = QStringLiteral("pdf");
    } else {
        QCoro::Task<std::optional<QString>> asking = showPdfOptionsDialog(context);
        option = co_await asking;
    }
    if (!option)
        co_return std::nullopt;
    // Only the chosen road is started, and `file` is moved only into the document road; the text
    // road picks its own file.
    QCoro::Task<std::optional<SourceModel>> road = *option == QLatin1String("pdf")
        ? handlePdfFileSource(context, std::move(source), std::move(file))
        : handlePdfTextSource(context, std::move(source));
    co_return co_await road;
}

// Checks the document, uploads it with its cover, then reads its text. A file handed in is checked
// here against the page and size limits, while a picked one has them passed to the picker. Too
// many pages or a password end in an alert and no source; a file that is too large throws.
QCoro::Task<std::optional<SourceModel>> SourceUtils::handlePdfFileSource(
    QWidget* context, SourceModel source, std::optional<QString> file)
{
    QPointer<QWidget> page(context);
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    const qint64 maxPage = config.maxPdfPage();
    const qint64 maxSizeInKb = config.maxUploadedPdfSizeInKb();
    QString path;
    if (file) {
        path = *file;
        // An unknown page count is treated as 0 and so passes the page limit.
        const qint64 pages = (co_await WPdfUtils::instance().getPageCount(path)).value_or(0);
        if (pages > maxPage) {
            pdfShowAlert(page.data(), wTrCount(Msg::commonFileTooManyPages, maxPage));
            co_return std::nullopt;
        }
        // The limit is in units of 1024 bytes: 2048 allows 2,097,152 bytes, and a file of exactly
        // that size passes.
        if (QFileInfo(path).size() > maxSizeInKb * 1024) {
            throw WException(QStringLiteral("error"),
                wTr(Msg::commonFileTooLarge,
                    { { QStringLiteral("display_max_size"), WIntExtension::toMbWithUnit(maxSizeInKb * 1024) } }));
        }
    } else {
        QCoro::Task<QString> picking = FileUtils::instance().pickPDF(maxSizeInKb, maxPage);
        path = co_await picking;
    }
    if (co_await WPdfUtils::instance().isPasswordProtected(path)) {
        pdfShowAlert(page.data(), wTr(Msg::commonPwdPdfErrorText));
        co_return std::nullopt;
    }
    const QFileInfo info(path);
    const QString name = info.completeBaseName();
    const qint64 size = info.size();
    // Kept optional here, unlike in the check above, so an unknown count is stored as absent and
    // not as 0.
    const std::optional<qint64> pageCount = co_await WPdfUtils::instance().getPageCount(path);

    // One token for each upload; the cover's is also what tells a cancellation from an ordinary
    // cover failure.
    const WCancelTokenPtr coverToken = WCancelToken::create();
    const WCancelTokenPtr documentToken = WCancelToken::create();
    WStream<double> progress;
    QCoro::Task<PdfUploaded> uploading = UploadUtils::upload(
        page.data(),
        [path, name, coverToken, documentToken, progress] {
            return pdfUploadWithCover(path, name, coverToken, documentToken, progress);
        },
        [coverToken, documentToken, progress]() mutable {
            // Both tokens are cancelled because either upload may be the one running.
            coverToken->cancel(WException::createCancelException());
            documentToken->cancel(WException::createCancelException());
            progress.close();
        },
        progress);
    const PdfUploaded uploaded = co_await uploading;
    // The overlay covers the text reading below, which starts once the upload is over. Both
    // outcomes of that reading lead to the dismiss at the end.
    WLoadingUtils::showLoading();
    progress.close();

    source.title = name;
    SourceModel::Payload& payload = pdfPayload(source);
    payload.remote_url = uploaded.url;
    payload.thumbnail_url = uploaded.coverUrl;
    // Stored in units of 1000 bytes, rounded down, unlike the 1024 of the size limit: 2,500,999
    // bytes become 2500.
    payload.file_size = size / 1000;
    payload.pdf_page = pageCount;
    // The text is best effort: the document is already uploaded, so a reading failure is logged
    // and the source is returned with its content as it was.
    try {
        source.content = co_await WPdfUtils::instance().readPdfText(path);
    } catch (...) {
        logger().error(QStringLiteral("Error reading pdf text: ") + WException::from(std::current_exception()).message);
    }
    WLoadingUtils::dismiss();
    co_return source;
}

// Turns a picked document into text the user can edit before it is stored. Nothing is uploaded as
// a PDF: the payload's `url` is that of the stored text.
QCoro::Task<std::optional<SourceModel>> SourceUtils::handlePdfTextSource(QWidget* context, SourceModel source)
{
    QPointer<QWidget> page(context);
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    const qint64 maxLength = config.textSourceMaxLengthV2();
    // Only a size limit is passed here, with no page limit as on the document road.
    QCoro::Task<QString> picking = FileUtils::instance().pickPDF(config.maxPdfSizeInKb());
    const QString path = co_await picking;
    if (co_await WPdfUtils::instance().isPasswordProtected(path)) {
        pdfShowAlert(page.data(), wTr(Msg::commonPwdPdfErrorText));
        co_return std::nullopt;
    }
    // A long document takes a while to read: the user sees the wait.
    WLoadingUtils::showLoading();
    QString text;
    try {
        text = co_await WPdfUtils::instance().readPdfTextWithMaxLength(path, maxLength);
    } catch (...) {
        // Dismissed before rethrowing, or the overlay would stay up after the failure.
        WLoadingUtils::dismiss();
        throw;
    }
    WLoadingUtils::dismiss();
    const QString name = QFileInfo(path).completeBaseName();
    // The page may have closed during the reading, and the sheet needs it as its context.
    if (!page)
        co_return std::nullopt;
    // The cut keeps the initial text within the limit whatever length the reader returned; a
    // shorter text is left whole. The file's base name serves as both the suggested title and the
    // sheet's own title.
    const TextForm initial { { QStringLiteral("text"), text.left(maxLength) }, { QStringLiteral("title"), name } };
    QCoro::Task<std::optional<TextForm>> asking = showSourceTextFormDialog(page.data(), false, initial, name);
    const std::optional<TextForm> answer = co_await asking;
    if (!answer)
        co_return std::nullopt;
    // A form without a title leaves the source's title unchanged.
    if (answer->contains(QStringLiteral("title")))
        source.title = answer->value(QStringLiteral("title"));
    source.content = answer->value(QStringLiteral("text"));
    // Measured on the submitted text, after the user's edits, in UTF-16 code units; a character
    // outside the basic plane counts as 2.
    pdfPayload(source).text_length = source.content->size();

    // Content and length must be set before this call, since storeSourceText takes the source by
    // value. If it throws, no source is returned.
    QCoro::Task<std::optional<QString>> storing = storeSourceText(source);
    pdfPayload(source).url = co_await storing;
    co_return source;
}
