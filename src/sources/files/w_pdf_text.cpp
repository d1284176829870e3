/*
 * Calls the PDF functions of a separately loaded module, finding each by its symbol name. When a
 * symbol is not found, the caller gets an empty answer instead of an error.
 */
#include "sources/files/w_pdf_text.h"

#include "platform/w_module.h"

namespace {

const QString& pdfModule()
{
    static const QString name = QStringLiteral("libostrel_pdf_text.so");
    return name;
}

} // namespace

std::unique_ptr<WPdfTextDocument> wOpenPdfText(const QString& path)
{
    const auto open = wModuleFunction<WPdfTextOpen>(pdfModule(), kWPdfTextOpenSymbol);
    // The raw pointer from the module is owned by the returned unique_ptr from here on.
    return std::unique_ptr<WPdfTextDocument>(open ? open(path) : nullptr);
}

WPdfProbe wProbePdf(const QString& path)
{
    using Probe = bool (*)(const QString&, bool*, int*);
    WPdfProbe probe;
    if (const auto run = wModuleFunction<Probe>(pdfModule(), "ostrel_pdf_probe"))
        probe.opened = run(path, &probe.notPdf, &probe.pageCount);
    return probe;
}

QImage wRenderPdfCover(const QString& path, int width, int* pageCount)
{
    using Cover = bool (*)(const QString&, int, QImage*, int*);
    QImage image;
    int pages = 0;
    if (const auto render = wModuleFunction<Cover>(pdfModule(), "ostrel_pdf_cover"))
        render(path, width, &image, &pages);
    // Written even when nothing was rendered: the count is then whatever the module set, or 0
    // without it.
    if (pageCount)
        *pageCount = pages;
    return image;
}
