/*
 * Builds the complete HTML page, styles included, that the PDF renderer lays out. The Markdown
 * form and the plain-text form share the page rules, the text rules, the header and the footer,
 * and each adds its own styles and body. All sizes are in points, and the watermark option changes
 * both the page margins and the content, so the two have to agree. The footer is an ordinary
 * element that the page rules lift into the bottom margin of the pages. Titles, dates, branding
 * and plain lines are escaped here, while the Markdown body is expected to be finished HTML.
 */
#include "export/pdf/pdf_document.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/w_i18n.h"

#include <QUrl>

namespace {

// Between the top margin and the content: a thin spacer on screen copies, more on paper.
constexpr double kPdfSpacer = 8;
// Both spacers are added to the page's top margin, not to the content, so they apply to every page
// and not just the first.
constexpr double kPdfPrintSpacer = 32;
// The plain-text pages keep 10 pt under the top margin (the first one holds the branding row
// instead when watermarked).
constexpr double kPdfPlainSpacer = 10;

// Fixed notation with two decimals and a point whatever the locale, as CSS needs: 10 gives
// "10.00pt" and 14.166 gives "14.17pt".
QString pdfPt(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("pt");
}

// The order matters: CSS tries the families from left to right for each character, so the
// fallbacks serve only what `face` lacks.
QString pdfFamilies(const PdfFont& face, const std::vector<PdfFont>& fallbacks)
{
    std::vector<PdfFont> fonts { face };
    fonts.insert(fonts.end(), fallbacks.begin(), fallbacks.end());
    return PdfFonts::familyList(fonts);
}

} // namespace

// Target and address are set together or both stay empty, so the footer and the brand row test the
// target alone. The address is just the host, without scheme or path.
PdfBranding PdfBranding::inForce()
{
    PdfBranding branding;
    branding.text = wTr(Msg::extensionsConfigProviderCopyHeader);
    const QString website = ConfigProviderExtension::inForce().websiteUrl();
    if (ConfigProviderExtension::isWebLink(website)) {
        branding.target = website;
        branding.address = QUrl(website).host();
    }
    return branding;
}

// Double quotes are escaped too, which lets the result stand in an attribute such as href. Single
// quotes are not, so attributes filled with it must be written in double quotes.
QString PdfDocument::escape(const QString& text)
{
    return text.toHtmlEscaped();
}

QString PdfDocument::pageRules(const PdfDocumentOptions& options, double top, double footerGap)
{
    // The bottom margin grows by exactly the footer's height: the gap is the footer's top padding,
    // and the bar is kFooterHeight - 1 plus its 1 pt border. Change one of these and the other
    // must follow, or the footer no longer fits its margin.
    const double bottom = kMarginBottom + (options.withWatermark ? footerGap + kFooterHeight : 0);
    QString rules = QStringLiteral("@page { size: %1 %2; margin: %3 %4 %5 %6;")
                        .arg(pdfPt(kPageWidth), pdfPt(kPageHeight), pdfPt(top), pdfPt(kMarginRight), pdfPt(bottom),
                            pdfPt(kMarginLeft));
    if (options.withWatermark)
        rules += QStringLiteral(" @bottom-center { content: element(footer); vertical-align: top; width: 100%; }");
    rules += QStringLiteral(" }\n");
    // running() takes the element out of the normal flow, and element(footer) in the page rule
    // draws it in the margin box. Without a watermark there is no such element and the rule
    // matches nothing.
    rules += QStringLiteral(".footer { position: running(footer); padding-top: %1; }\n").arg(pdfPt(footerGap));
    rules += QStringLiteral(".footer .bar { height: %1; border-top: 1pt solid #e5e4e4; display: flex; "
                            "align-items: center; justify-content: flex-end; font-family: %2; font-weight: %3; "
                            "font-size: 8pt; line-height: 1.25; }\n")
                 .arg(pdfPt(kFooterHeight - 1), pdfFamilies(options.regular, options.fallbacks))
                 .arg(options.regular.weight);
    rules += QStringLiteral(".footer a { color: inherit; text-decoration: none; }\n");
    return rules;
}

QString PdfDocument::textRules(const PdfDocumentOptions& options)
{
    const QString body = pdfFamilies(options.regular, options.fallbacks);
    const QString strong = pdfFamilies(options.semiBold, options.fallbacks);
    const QString bold = pdfFamilies(options.bold, options.fallbacks);
    const QString italic = pdfFamilies(options.italic, options.fallbacks);
    // Only the fallbacks get @font-face rules here; the four named faces are referred to by family
    // name.
    QString rules = PdfFonts::fontFaceRules(options.fallbacks);
    // Long words and addresses wrap rather than run past the page's edge.
    rules += QStringLiteral("html, body { margin: 0; padding: 0; }\n"
                            "body { font-family: %1; font-weight: %2; font-size: 13pt; line-height: 1.4; "
                            "color: #000000; overflow-wrap: anywhere; }\n")
                 .arg(body)
                 .arg(options.regular.weight);
    // The title's line height is a ratio that comes to whole points: 19 pt times 1.1578947 is 22
    // pt.
    rules += QStringLiteral(".doc-header { margin-bottom: 24pt; }\n"
                            ".doc-title { font-family: %1; font-weight: %2; font-size: 19pt; "
                            "line-height: 1.1578947368421053; }\n"
                            ".doc-date { font-family: %3; font-weight: %4; font-size: 10pt; line-height: 1.4; "
                            "color: #666666; margin-top: 4pt; }\n")
                 .arg(bold)
                 .arg(options.bold.weight)
                 .arg(body)
                 .arg(options.regular.weight);
    // The inherited weight lets emphasis inside strong text keep the strong weight while its
    // family changes to the italic face.
    rules += QStringLiteral("strong { font-family: %1; font-weight: %2; }\n"
                            "em { font-family: %3; font-weight: inherit; font-style: italic; }\n")
                 .arg(strong)
                 .arg(options.semiBold.weight)
                 .arg(italic);
    return rules;
}

QString PdfDocument::header(const PdfDocumentOptions& options)
{
    // With neither title nor date the whole block is left out, and its 24 pt bottom margin with
    // it.
    if (!options.title && !options.date)
        return {};
    QString block = QStringLiteral("<div class=\"doc-header\">");
    if (options.title)
        block += QStringLiteral("<div class=\"doc-title\">") + escape(*options.title) + QStringLiteral("</div>");
    if (options.date)
        block += QStringLiteral("<div class=\"doc-date\">") + escape(*options.date) + QStringLiteral("</div>");
    return block + QStringLiteral("</div>");
}

QString PdfDocument::footer(const PdfDocumentOptions& options)
{
    if (!options.withWatermark)
        return {};
    const PdfBranding& branding = options.branding;
    if (branding.target.isEmpty())
        return QStringLiteral("<div class=\"footer\"><div class=\"bar\">") + escape(branding.text)
            + QStringLiteral("</div></div>");
    // The whole text is the link.
    return QStringLiteral("<div class=\"footer\"><div class=\"bar\"><a href=\"") + escape(branding.target)
        + QStringLiteral("\">") + escape(branding.text + QStringLiteral(" - ") + branding.address)
        + QStringLiteral("</a></div></div>");
}

QByteArray PdfDocument::document(const QString& styles, const QString& body)
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>\n") + styles.toUtf8()
        + QByteArrayLiteral("</style></head><body>") + body.toUtf8() + QByteArrayLiteral("</body></html>\n");
}

// `body` goes in as it is, so it must already be escaped HTML whose class names match the rules
// below.
QByteArray PdfDocument::markdown(const PdfDocumentOptions& options, const std::string& body)
{
    const double top = kMarginTop + (options.isPrint ? kPdfPrintSpacer : kPdfSpacer);
    QString styles = pageRules(options, top, 4) + textRules(options);
    const QString strong = pdfFamilies(options.semiBold, options.fallbacks);
    const QString bold = pdfFamilies(options.bold, options.fallbacks);
    // %3 and %4 each appear twice, and a single arg() fills both places, so .h2 and .h4 share the
    // semi-bold face. The arguments must stay in the order of their numbers.
    styles += QStringLiteral(".h1 { font-family: %1; font-weight: %2; font-size: 18pt; line-height: 1.2; "
                             "color: #EBA907; margin: 10pt 0 6pt 0; }\n"
                             ".h2 { font-family: %3; font-weight: %4; font-size: 15pt; line-height: 1.3; "
                             "margin: 8pt 0 4pt 0; }\n"
                             ".h4 { font-family: %3; font-weight: %4; font-size: 13pt; line-height: 1.3; "
                             "margin: 6pt 0 4pt 0; }\n")
                  .arg(bold)
                  .arg(options.bold.weight)
                  .arg(strong)
                  .arg(options.semiBold.weight);
    // List and task markers are placed absolutely inside the item's left padding, so wrapped lines
    // stay clear of them. The offsets centre them on the first text line, which is 13 pt times
    // 1.4, or 18.2 pt high: the bullet's middle is at 7 + 2.125, about 9.1 pt. Numbers end at 20
    // pt, 5 pt before the text. A new font size or line height means new offsets.
    styles += QStringLiteral(
        ".p { margin: 0 0 6pt 0; }\n"
        "del { text-decoration: line-through; }\n"
        ".code { background-color: #f2f2f1; border-radius: 3pt; }\n"
        ".pre { background-color: #f2f2f1; border-radius: 3pt; padding: 4pt 6pt; white-space: pre-wrap; "
        "margin: 0 0 6pt 0; }\n"
        ".pre .code { background-color: transparent; }\n"
        "a { color: #2196F3; text-decoration: underline; text-decoration-color: #2196F3; }\n"
        "a.link { display: block; }\n"
        ".ul, .ol { margin: 0 0 6pt 0; }\n"
        ".li .ul, .li .ol, .task-text .ul, .task-text .ol { margin-bottom: 0; }\n"
        ".li { position: relative; padding-left: 25pt; }\n"
        ".ul > .li::before { content: \"\"; position: absolute; left: 14.17pt; top: 7pt; width: 4.25pt; "
        "height: 4.25pt; border-radius: 50%; background-color: #000000; }\n"
        ".ol > .li { counter-increment: item; }\n"
        ".ol > .li::before { content: counter(item) \".\"; position: absolute; left: 0; top: 0; width: 20pt; "
        "text-align: right; }\n"
        ".li > .p, .task-text > .p { margin: 0; }\n"
        ".task { position: relative; padding-left: 20pt; }\n"
        ".task > img.check { position: absolute; left: 0; top: 3.5pt; width: 12pt; height: 12pt; }\n"
        ".task.done > .task-text { text-decoration: line-through; }\n"
        ".task-text > .p { display: inline; }\n"
        ".hr .rule { height: 0; border-top-width: 1pt; border-top-style: solid; }\n"
        ".quote { margin: 0 0 6pt 5pt; border-left: 4pt solid #D9D9D9; padding-left: 10pt; color: #666666; }\n"
        "table { border-collapse: collapse; width: 100%; margin: 0 0 6pt 0; border: 1pt solid #000000; }\n"
        "td { border: 1pt solid #000000; padding: 5pt; vertical-align: top; }\n"
        "td.left { text-align: left; } td.center { text-align: center; } td.right { text-align: right; }\n"
        "tbody.head td { font-weight: 700; }\n"
        ".img { text-align: center; margin: 0 0 6pt 0; }\n");
    // The footer has to come first: a running element is available from the page where it occurs,
    // so placed after the text it would be missing from the earlier pages.
    return document(styles, footer(options) + header(options) + QString::fromStdString(body));
}

QByteArray PdfDocument::plainText(const PdfDocumentOptions& options, const QList<QStringList>& pages)
{
    QString styles = pageRules(options, kMarginTop + kPdfPlainSpacer, 12);
    // The :first rule outranks the plain @page rule but replaces only the top margin. The first
    // page gives up its 10 pt spacer because the brand row stands there.
    if (options.withWatermark)
        styles += QStringLiteral("@page :first { margin-top: %1; }\n").arg(pdfPt(kMarginTop));
    styles += textRules(options);
    // A line is 13 pt at 1.4 with 6 pt between wrapped lines.
    styles += QStringLiteral(".brand { margin-bottom: 12pt; }\n"
                             ".brand a { color: inherit; text-decoration: none; }\n"
                             ".group + .group { break-before: page; }\n"
                             ".gap { height: 16pt; }\n"
                             ".line { font-size: 13pt; line-height: 24.2pt; white-space: pre-wrap; }\n"
                             ".line.strong { font-family: %1; font-weight: %2; margin-bottom: 5pt; }\n")
                  .arg(pdfFamilies(options.semiBold, options.fallbacks))
                  .arg(options.semiBold.weight);
    QString body = footer(options);
    if (options.withWatermark) {
        const PdfBranding& branding = options.branding;
        body += QStringLiteral("<div class=\"brand\">") + escape(branding.text);
        // The address is a link of its own.
        if (!branding.target.isEmpty())
            body += escape(QStringLiteral(" - ")) + QStringLiteral("<a href=\"") + escape(branding.target)
                + QStringLiteral("\">") + escape(branding.address) + QStringLiteral("</a>");
        body += QStringLiteral("</div>");
    }
    // The page break belongs to a group that follows another, so the first one starts right under
    // the brand row. An empty group still writes its element and therefore still breaks the page.
    for (qsizetype group = 0; group < pages.size(); ++group) {
        body += QStringLiteral("<div class=\"group\">");
        if (group == 0)
            body += header(options);
        for (const QString& line : pages.at(group)) {
            // A line holding only a newline counts as empty too; both become a fixed 16 pt gap
            // instead of a full 24.2 pt line.
            if (line.isEmpty() || line == QLatin1String("\n")) {
                body += QStringLiteral("<div class=\"gap\"></div>");
                continue;
            }
            // Decided on the untouched line, before the stars are cut off. The length test keeps a
            // lone "*" from counting as both the opening and the closing star.
            const bool strong
                = line.size() >= 2 && line.startsWith(QLatin1Char('*')) && line.endsWith(QLatin1Char('*'));
            QString text = line;
            if (text.startsWith(QLatin1Char('*')))
                text.remove(0, 1);
            // Tests what the first cut left. "*Agenda*" becomes a strong "Agenda", "*note" a
            // normal "note", and a lone "*" is already empty here and gives a blank line of normal
            // height.
            if (text.endsWith(QLatin1Char('*')))
                text.chop(1);
            body += (strong ? QStringLiteral("<div class=\"line strong\">") : QStringLiteral("<div class=\"line\">"))
                + escape(text) + QStringLiteral("</div>");
        }
        body += QStringLiteral("</div>");
    }
    return document(styles, body);
}
