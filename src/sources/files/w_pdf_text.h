#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// A PDF document opened for its text. The reader lives in a module of its own
// (libostrel_pdf_text.so beside the application library) with the page renderer, loaded on the
// first read: the PDF libraries behind them are large, and most starts read no PDF.
class WPdfTextDocument {
public:
    virtual ~WPdfTextDocument() = default;
    // An encrypted document whose text stays closed without its password.
    virtual bool isLocked() const = 0;
    virtual int pageCount() const = 0;
    // The page's text; none when the page cannot be read.
    virtual std::optional<QString> pageText(int index) const = 0;
};

// The module's entry: the document at `path`, or null when it cannot be opened as a PDF.
using WPdfTextOpen = WPdfTextDocument* (*)(const QString& path);
inline constexpr char kWPdfTextOpenSymbol[] = "ostrel_pdf_text_open";

// Opens `path` through the module, loading it on first use; null when the document cannot be
// opened or the module is missing.
std::unique_ptr<WPdfTextDocument> wOpenPdfText(const QString& path);

// What the page renderer makes of a document: whether it opened, whether it is no PDF at all,
// and its pages.
struct WPdfProbe {
    bool opened = false;
    bool notPdf = false;
    int pageCount = 0;
};
WPdfProbe wProbePdf(const QString& path);

// The first page rendered `width` pixels wide, as tall as its shape makes it; a null image when
// the document has no page to render (`pageCount` tells how many it has).
QImage wRenderPdfCover(const QString& path, int width, int* pageCount);
