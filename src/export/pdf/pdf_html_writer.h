#pragma once

#include "export/html/html_node.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <string>

// A picture of the note as the PDF has it: its file in the render folder and its pixel size.
struct PdfImage {
    QString fileName;
    QSizeF size;
};

// Writes the blocks of a Markdown document's body as the PDF's HTML, in classes the PDF style
// sheet (pdf_document.h) draws: paragraphs, headings, lists with their markers, task rows with
// check boxes, rules, quotes, code boxes, tables, pictures and links on their own lines. Only the
// elements and attributes written here reach the renderer; every text is escaped.
class PdfHtmlWriter {
public:
    // Picture boxes are at most this large (points); a picture is scaled to fit, ratio kept.
    static constexpr double kImageMaxWidth = 500;
    static constexpr double kImageMaxHeight = 700;
    static constexpr const char* kCheckIcon = "check.svg";
    static constexpr const char* kUncheckIcon = "uncheck.svg";

    // `images`: the pictures at hand by their address; one that is missing is left out.
    explicit PdfHtmlWriter(QHash<QString, PdfImage> images = {});

    // The picture addresses of the body, each once, in order.
    static QStringList imageSources(const HtmlNode* body);
    // The check-box icon files (12 x 12 SVG).
    static QByteArray checkIcon(bool checked);
    // A picture's size in its box (points).
    static QSizeF fittedImageSize(const QSizeF& pixels);

    std::string write(const HtmlNode* body);
    // Whether the written blocks hold task rows (and so need the icon files).
    bool usesCheckIcons() const { return m_checkIcons; }

private:
    void writeNode(const HtmlNode* node);
    void writeChildren(const HtmlNode* node);
    void writeBlock(const HtmlNode* node, const char* className, const std::string& style = {});
    void writeList(const HtmlNode* list);
    void writeItem(const HtmlNode* item);
    void writeTable(const HtmlNode* table);
    void writeRule(const HtmlNode* rule);
    void writeImage(const HtmlNode* image);
    void writeLink(const HtmlNode* link);
    void writeText(std::string_view text);

    QHash<QString, PdfImage> m_images;
    std::string m_out;
    bool m_checkIcons = false;
};
