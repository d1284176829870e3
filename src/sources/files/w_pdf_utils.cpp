/*
 * Reads text, page count and cover out of PDF files and writes images as one PDF. The text readers
 * go through pdfUtilsOpenText, which turns a missing or locked document into an exception, while
 * the probing methods answer with plain values. No document is kept between calls, so each call
 * opens the file anew. Apart from readPdfText, which awaits readPdf, the coroutines await nothing
 * and do their work in the calling thread before they return.
 */
#include "sources/files/w_pdf_utils.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_path_utils.h"
#include "kit/w_string_utils.h"
#include "sources/files/file_utils.h"
#include "sources/files/w_pdf_text.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace {

WException pdfUtilsError(const QString& message)
{
    return WException(QStringLiteral("error"), message);
}

// The reading failure as the user sees it: a file that is not named as a PDF is told so.
WException pdfUtilsReadError(const QString& path)
{
    return pdfUtilsError(
        FileUtils::isPDF(path) ? wTr(Msg::utilsPdfErrorOccurredAndTryAnotherFile) : wTr(Msg::utilsPdfNotAPdfFile));
}

// The result is never null and never locked, so callers use it without a check of their own.
std::unique_ptr<WPdfTextDocument> pdfUtilsOpenText(const QString& path)
{
    std::unique_ptr<WPdfTextDocument> document = wOpenPdfText(path);
    if (!document || document->isLocked())
        throw pdfUtilsReadError(path);
    return document;
}

} // namespace

WPdfUtils& WPdfUtils::instance()
{
    static WPdfUtils utils;
    return utils;
}

WPdfUtils::WPdfUtils() = default;

QCoro::Task<QStringList> WPdfUtils::readPdf(QString path)
{
    const std::unique_ptr<WPdfTextDocument> document = pdfUtilsOpenText(path);
    QStringList texts;
    for (int i = 0; i < document->pageCount(); ++i) {
        const std::optional<QString> page = document->pageText(i);
        // One unreadable page fails the whole document here, unlike in readPdfTextWithMaxLength.
        if (!page)
            throw pdfUtilsReadError(path);
        texts.append(*page);
    }
    // The list holds exactly one text, an empty one for a document without pages.
    co_return QStringList { texts.join(QLatin1Char('\n')) };
}

QCoro::Task<QString> WPdfUtils::readPdfText(QString path)
{
    const QStringList texts = co_await readPdf(path);
    co_return texts.isEmpty() ? QString() : texts.first();
}

QCoro::Task<QString> WPdfUtils::readPdfTextWithMaxLength(QString path, qsizetype maxLength)
{
    const std::unique_ptr<WPdfTextDocument> document = pdfUtilsOpenText(path);
    QString text;
    for (int i = 0; i < document->pageCount(); ++i) {
        const std::optional<QString> page = document->pageText(i);
        if (!page)
            continue;
        // The added line break counts towards the limit. With maxLength 5, a first page "abcd"
        // makes 5 characters and stops the loop, and trimming then leaves "abcd".
        text += *page + QLatin1Char('\n');
        if (text.size() >= maxLength)
            break;
    }
    co_return WStringUtils::truncate(text.trimmed(), std::max<qsizetype>(0, maxLength));
}

QCoro::Task<bool> WPdfUtils::isPasswordProtected(QString path)
{
    const std::unique_ptr<WPdfTextDocument> document = wOpenPdfText(path);
    // A file that cannot be opened at all answers false, the same as an unlocked one.
    co_return document && document->isLocked();
}

QCoro::Task<bool> WPdfUtils::isValidPdf(QString path)
{
    co_return !wProbePdf(path).notPdf;
}

QCoro::Task<std::optional<qint64>> WPdfUtils::getPageCount(QString path)
{
    const WPdfProbe probe = wProbePdf(path);
    // Keeps a failed opening apart from a document that opened with 0 pages.
    if (!probe.opened)
        co_return std::nullopt;
    co_return qint64(probe.pageCount);
}

QCoro::Task<QByteArray> WPdfUtils::getCover(QString path)
{
    int pages = 0;
    const QImage image = wRenderPdfCover(path, 500, &pages);
    // The page count is tested first because a null image alone does not tell an empty document
    // from a page that failed to render.
    if (pages <= 0)
        throw pdfUtilsError(QStringLiteral("Invalid pdf"));
    if (image.isNull())
        throw pdfUtilsError(QStringLiteral("unable to generate cover"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return bytes;
}

QCoro::Task<QString> WPdfUtils::exportImagesToPdf(QList<QByteArray> images, QString path)
{
    QSizeF pageSize(1376, 768);
    if (!images.isEmpty()) {
        const QImage first = QImage::fromData(images.first());
        if (!first.isNull())
            pageSize = QSizeF(first.width(), first.height());
    }
    QFile::remove(path);
    {
        // The inner block destroys the writer, and with it closes the file, before the path is
        // returned.
        QPdfWriter writer(path);
        // One device unit per point, so the pages measure what the first image measures in pixels.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            throw pdfUtilsError(QStringLiteral("unable to write ") + path);
        const QRectF page(QPointF(0, 0), pageSize);
        for (qsizetype i = 0; i < images.size(); ++i) {
            // The writer starts on its first page, so a new one is needed from the second image
            // on. An image that cannot be decoded leaves its page blank, which keeps page numbers
            // in step with the list.
            if (i > 0)
                writer.newPage();
            const QImage image = QImage::fromData(images.at(i));
            if (image.isNull())
                continue;
            // On an 800 × 600 page a 400 × 400 image grows to 600 × 600 and is centred with 100
            // points free on either side.
            QSizeF fitted = QSizeF(image.size()).scaled(pageSize, Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), fitted);
            target.moveCenter(page.center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
        }
        painter.end();
    }
    co_return path;
}
