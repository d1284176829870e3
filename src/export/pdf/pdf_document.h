#pragma once

#include "export/pdf/pdf_fonts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// The product's mark in a PDF: "Created with Ostrel - " and the site's address, linked to the
// website setting. Without a web host there is no address to show or link.
struct PdfBranding {
    QString text;
    QString address;
    QString target;

    static PdfBranding inForce();
};

// What a PDF page carries besides its content.
struct PdfDocumentOptions {
    std::optional<QString> title;
    std::optional<QString> date; // as shown
    bool withWatermark = true;
    bool isPrint = false;
    // The four faces of the named styles and the document's fallback list.
    PdfFont regular;
    PdfFont semiBold;
    PdfFont bold;
    PdfFont italic;
    std::vector<PdfFont> fallbacks;
    PdfBranding branding;
};

// The HTML documents the renderer lays out on A4 pages (595.28 x 841.89 pt; margins 24 pt, 32 pt
// at the top): the page rules with the branding footer on every page, the header block of title
// and date, and the styles of the blocks PdfHtmlWriter writes.
class PdfDocument {
public:
    static constexpr double kPageWidth = 595.275590551181;
    static constexpr double kPageHeight = 841.8897637795275;
    static constexpr double kMarginLeft = 24;
    static constexpr double kMarginTop = 32;
    static constexpr double kMarginRight = 24;
    static constexpr double kMarginBottom = 24;
    static constexpr double kFooterHeight = 18;

    // A Markdown document whose body blocks are `body` (PdfHtmlWriter's HTML).
    static QByteArray markdown(const PdfDocumentOptions& options, const std::string& body);
    // Groups of plain lines, each group from a new page.
    static QByteArray plainText(const PdfDocumentOptions& options, const QList<QStringList>& pages);

    // Escaped for HTML text and attribute values.
    static QString escape(const QString& text);

private:
    static QString pageRules(const PdfDocumentOptions& options, double top, double footerGap);
    static QString textRules(const PdfDocumentOptions& options);
    static QString header(const PdfDocumentOptions& options);
    static QString footer(const PdfDocumentOptions& options);
    static QByteArray document(const QString& styles, const QString& body);
};
