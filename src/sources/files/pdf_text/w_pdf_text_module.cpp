// The PDF module (libostrel_pdf_text.so): poppler behind the WPdfTextDocument interface, and the
// QtPdf page renderer; loaded by the application library on the first PDF it reads.
#include "sources/files/w_pdf_text.h"

#include <QPdfDocument>
#include <QRectF>
#include <QVariant>

#include <poppler-qt6.h>

#include <mutex>

namespace {

class PopplerTextDocument : public WPdfTextDocument {
public:
    explicit PopplerTextDocument(std::unique_ptr<Poppler::Document> document)
        : m_document(std::move(document))
    { }

    bool isLocked() const override { return m_document->isLocked(); }
    int pageCount() const override { return m_document->numPages(); }
    std::optional<QString> pageText(int index) const override
    {
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        if (!page)
            return std::nullopt;
        return page->text(QRectF());
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

} // namespace

extern "C" __attribute__((visibility("default"))) WPdfTextDocument* ostrel_pdf_text_open(const QString& path)
{
    static std::once_flag quiet;
    // Damaged files are reported through the caller's errors; the library's own lines are noise.
    std::call_once(quiet, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    return document ? new PopplerTextDocument(std::move(document)) : nullptr;
}

// Opens the document with the page renderer: false when it cannot; `notPdf` tells a file that is
// no PDF at all.
extern "C" __attribute__((visibility("default"))) bool ostrel_pdf_probe(
    const QString& path, bool* notPdf, int* pageCount)
{
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    *notPdf = error == QPdfDocument::Error::InvalidFileFormat;
    *pageCount = error == QPdfDocument::Error::None ? document.pageCount() : 0;
    document.close();
    return error == QPdfDocument::Error::None;
}

extern "C" __attribute__((visibility("default"))) bool ostrel_pdf_cover(
    const QString& path, int width, QImage* image, int* pageCount)
{
    QPdfDocument document;
    document.load(path);
    *pageCount = document.pageCount();
    if (*pageCount <= 0)
        return false;
    const QSizeF points = document.pagePointSize(0);
    const int height = points.width() > 0 ? qRound(width * points.height() / points.width()) : 0;
    if (height > 0)
        *image = document.render(0, QSize(width, height));
    return !image->isNull();
}
