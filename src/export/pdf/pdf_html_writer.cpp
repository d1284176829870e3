/*
 * Rewrites a tree of HtmlNode as plainer HTML built from blocks with class names. write() resets
 * the output and starts the walk; writeNode picks the form of a node, and the methods it calls go
 * back through writeChildren for the content, all appending to m_out in document order. Of an
 * element's own style just colour, font size and height are read, and they are rebuilt from parsed
 * values instead of copied. Pictures come from the map given to the constructor, keyed by the
 * sources that imageSources lists, so that map has to be filled before write(). m_checkIcons tells
 * after a write whether a task item used the icon files.
 */
#include "export/pdf/pdf_html_writer.h"

#include "kit/w_string_utils.h"

#include <QColor>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// The colour of a "color" declaration: "#RGB", "#RRGGBB" or "#RRGGBBAA" (alpha last).
std::optional<QString> pdfHtmlColor(const QString& value)
{
    // Colour names and rgb() forms give no colour, and so leave the default look.
    if (!value.startsWith(QLatin1Char('#')))
        return std::nullopt;
    QString digits = value.mid(1);
    bool ok = false;
    // Refuses a bare "#", digits that are not hexadecimal, and values too large for 32 bits.
    digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Each digit is doubled: "#1af" becomes "#11aaff". Four digits match none of the lengths and
    // give no colour.
    if (digits.size() == 3)
        digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    if (digits.size() == 6)
        return QLatin1Char('#') + digits.toLower();
    if (digits.size() != 8)
        return std::nullopt;
    // Alpha is the lowest byte, scaled to 0..1: "#11223380" gives rgba(17, 34, 51, 0.502), since
    // 0x80 is 128 and 128 / 255 is 0.502.
    const uint rgba = digits.toUInt(nullptr, 16);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg((rgba >> 24) & 0xFF)
        .arg((rgba >> 16) & 0xFF)
        .arg((rgba >> 8) & 0xFF)
        .arg(double(rgba & 0xFF) / 255.0, 0, 'f', 3);
}

// Takes off "px", every occurrence or just the first, and reads the rest as a whole: "16px" gives
// 16, while "1.5em" and negative numbers give nothing. Zero is accepted. The number is not
// converted; callers write it out as points.
std::optional<double> pdfHtmlNumber(QString value, bool everyPx)
{
    if (everyPx) {
        value.remove(QLatin1String("px"));
    } else if (const qsizetype at = value.indexOf(QLatin1String("px")); at >= 0) {
        value.remove(at, 2);
    }
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

// The declarations of an element's own style attribute the PDF takes: text colour and size.
struct PdfElementStyle {
    // Text colour for most users of this struct, but the background for inline code and the line
    // colour for a rule.
    std::optional<QString> color;
    std::optional<double> fontSize;
    // Read by writeRule; pdfHtmlTextStyle leaves it out.
    std::optional<double> height;
};

PdfElementStyle pdfHtmlElementStyle(const HtmlNode* element)
{
    PdfElementStyle style;
    const std::string* text = element->attribute("style");
    // Null means the element has no style attribute, and all three fields stay empty.
    if (!text)
        return style;
    const QMap<QString, QString> declarations = WStringUtils::parseCssStyle(QString::fromStdString(*text));
    for (auto it = declarations.cbegin(); it != declarations.cend(); ++it) {
        const QString name = it.key().trimmed();
        const QString value = it.value().trimmed();
        // A value that cannot be read leaves its field empty, the same as a missing declaration,
        // so callers need one test.
        if (name == QLatin1String("color"))
            style.color = pdfHtmlColor(value);
        else if (name == QLatin1String("font-size"))
            style.fontSize = pdfHtmlNumber(value, false);
        else if (name == QLatin1String("height"))
            style.height = pdfHtmlNumber(value, true);
    }
    return style;
}

std::string pdfHtmlNumberText(double value)
{
    // QString::number ignores the user's locale, so the decimal sign is the dot CSS needs: 12.5
    // becomes "12.50".
    return QString::number(value, 'f', 2).toStdString();
}

// Colour and size of an element's own style, as declarations.
std::string pdfHtmlTextStyle(const HtmlNode* element)
{
    // A colour of #ABC and a size of 14px become "color:#aabbcc;font-size:14.00pt;". writeNode
    // puts this inside a quoted attribute without escaping, so it must hold nothing but rebuilt
    // colours and numbers.
    const PdfElementStyle style = pdfHtmlElementStyle(element);
    std::string out;
    if (style.color)
        out += "color:" + style.color->toStdString() + ";";
    if (style.fontSize)
        out += "font-size:" + pdfHtmlNumberText(*style.fontSize) + "pt;";
    return out;
}

// Works on bytes: those of multi-byte UTF-8 characters match no case and pass unchanged. The
// single quote is not replaced, so attributes filled with this must stand in double quotes. It
// appends to `out` and must run once per text, or "&amp;" would become "&amp;amp;".
void pdfHtmlEscape(std::string_view text, std::string& out)
{
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

bool pdfHtmlIsWebLink(const std::string& href)
{
    const QUrl url(QString::fromStdString(href));
    const QString scheme = url.scheme().toLower();
    // A mail link has no host, so its path, the mail address, must not be empty instead.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    // A relative link or a bare anchor has no scheme and fails here, so writeLink shows its
    // content without a link.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// A cell's alignment from its style attribute, compared as a whole ("text-align: left" with or
// without its final ";"); centre without one or for anything else.
const char* pdfHtmlCellAlignment(const HtmlNode* cell)
{
    const std::string* style = cell->attribute("style");
    if (!style)
        return "center";
    std::string value = *style;
    // One final semicolon is dropped. The spelling still counts: "text-align:left" without the
    // space is centred. The result doubles as the cell's class name in writeTable.
    if (!value.empty() && value.back() == ';')
        value.pop_back();
    if (value == "text-align: right")
        return "right";
    if (value == "text-align: left")
        return "left";
    return "center";
}

} // namespace

PdfHtmlWriter::PdfHtmlWriter(QHash<QString, PdfImage> images)
    : m_images(std::move(images))
{ }

QStringList PdfHtmlWriter::imageSources(const HtmlNode* body)
{
    QStringList sources;
    // The walk takes a non-const node, hence the cast; the callback just reads.
    htmlForEachElement(const_cast<HtmlNode*>(body), [&sources](HtmlNode* element) {
        if (element->tag() != HtmlTag::img)
            return;
        const QString source = element->attributeText("src");
        // A picture used several times is listed once, at the place where it is first met.
        if (!source.isEmpty() && !sources.contains(source))
            sources.append(source);
    });
    return sources;
}

QByteArray PdfHtmlWriter::checkIcon(bool checked)
{
    // A square outline with rounded corners (a stroke about 58 units wide), with a tick when
    // checked.
    const QByteArray box = checked
        ? "M142.57 23.27H875.43A122.3 122.3 0 0 1 997.73 145.57V878.43A122.3 122.3 0 0 1 875.43 1000.73H142.57"
          "A122.3 122.3 0 0 1 20.27 878.43V145.57A122.3 122.3 0 0 1 142.57 23.27ZM142.55 81.45A64.1 64.1 0 0 0 "
          "78.45 145.55V878.45A64.1 64.1 0 0 0 142.55 942.55H875.45A64.1 64.1 0 0 0 939.55 878.45V145.55"
          "A64.1 64.1 0 0 0 875.45 81.45Z"
        : "M145.57 23.27H878.43A122.3 122.3 0 0 1 1000.73 145.57V878.43A122.3 122.3 0 0 1 878.43 1000.73H145.57"
          "A122.3 122.3 0 0 1 23.27 878.43V145.57A122.3 122.3 0 0 1 145.57 23.27ZM145.55 81.45A64.1 64.1 0 0 0 "
          "81.45 145.55V878.45A64.1 64.1 0 0 0 145.55 942.55H878.45A64.1 64.1 0 0 0 942.55 878.45V145.55"
          "A64.1 64.1 0 0 0 878.45 81.45Z";
    // The path holds two closed outlines, one inside the other. The even-odd rule leaves the inner
    // area unfilled; without it the result could be a solid square.
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\" viewBox=\"0 0 1024 1024\">"
                     "<path fill=\"#000000\" fill-rule=\"evenodd\" d=\""
        + box + "\"/>";
    // The tick's stroke of 58 matches the frame, whose outlines lie 81.45 - 23.27 = 58.18 units
    // apart.
    if (checked)
        svg += "<path d=\"M256 490L460 681L762 392\" fill=\"none\" stroke=\"#000000\" stroke-width=\"58\" "
               "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
    return svg + "</svg>\n";
}

QSizeF PdfHtmlWriter::fittedImageSize(const QSizeF& pixels)
{
    // Guards the divisions below. The default QSizeF counts as empty, which writeImage takes as a
    // sign to leave the picture out.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return {};
    // The smaller ratio keeps both sides within their limits and the proportions unchanged. It is
    // not capped at 1, so a small picture grows until one side reaches its limit.
    const double scale = std::min(kImageMaxWidth / pixels.width(), kImageMaxHeight / pixels.height());
    return pixels * scale;
}

std::string PdfHtmlWriter::write(const HtmlNode* body)
{
    // The previous write moved the string out, which leaves its content unspecified, so it is
    // cleared before reuse.
    m_out.clear();
    m_checkIcons = false;
    writeChildren(body);
    // m_out is a member, so a plain return would copy it.
    return std::move(m_out);
}

void PdfHtmlWriter::writeText(std::string_view text)
{
    pdfHtmlEscape(text, m_out);
}

void PdfHtmlWriter::writeChildren(const HtmlNode* node)
{
    for (const HtmlNode* child = node->firstChild(); child; child = child->nextSibling())
        writeNode(child);
}

// Class name and style go in unescaped and must come from this code, not from the document. An
// empty style writes no attribute.
void PdfHtmlWriter::writeBlock(const HtmlNode* node, const char* className, const std::string& style)
{
    m_out += "<div class=\"";
    m_out += className;
    m_out += '"';
    if (!style.empty()) {
        m_out += " style=\"";
        m_out += style;
        m_out += '"';
    }
    m_out += '>';
    writeChildren(node);
    m_out += "</div>";
}

void PdfHtmlWriter::writeNode(const HtmlNode* node)
{
    if (node->isText()) {
        writeText(node->text());
        return;
    }
    // Nodes that are neither text nor elements, such as comments, leave nothing in the output.
    if (!node->isElement())
        return;
    switch (node->tag()) {
    case HtmlTag::p:
        writeBlock(node, "p", pdfHtmlTextStyle(node));
        return;
    case HtmlTag::h1:
        writeBlock(node, "h1", pdfHtmlTextStyle(node));
        return;
    // Six heading levels share three looks: h1, then h2 and h3, then h4 to h6.
    case HtmlTag::h2:
    case HtmlTag::h3:
        writeBlock(node, "h2", pdfHtmlTextStyle(node));
        return;
    case HtmlTag::h4:
    case HtmlTag::h5:
    case HtmlTag::h6:
        writeBlock(node, "h4", pdfHtmlTextStyle(node));
        return;
    case HtmlTag::blockquote:
        writeBlock(node, "quote");
        return;
    case HtmlTag::pre:
        writeBlock(node, "pre");
        return;
    case HtmlTag::ul:
    case HtmlTag::ol:
        writeList(node);
        return;
    case HtmlTag::li:
        writeItem(node);
        return;
    case HtmlTag::hr:
        writeRule(node);
        return;
    case HtmlTag::table:
        writeTable(node);
        return;
    case HtmlTag::img:
        writeImage(node);
        return;
    case HtmlTag::a:
        writeLink(node);
        return;
    case HtmlTag::br:
        m_out += "<br>";
        return;
    // writeItem draws a task's checkbox as an icon, so nothing is written when the walk reaches
    // the input itself.
    case HtmlTag::input:
        return;
    case HtmlTag::strong: {
        const std::string style = pdfHtmlTextStyle(node);
        m_out += style.empty() ? "<strong>" : "<strong style=\"" + style + "\">";
        writeChildren(node);
        m_out += "</strong>";
        return;
    }
    case HtmlTag::em:
        m_out += "<em>";
        writeChildren(node);
        m_out += "</em>";
        return;
    case HtmlTag::del:
        m_out += "<del>";
        writeChildren(node);
        m_out += "</del>";
        return;
    case HtmlTag::code: {
        // The element's own colour is the run's background, not its text colour.
        const std::optional<QString> color = pdfHtmlElementStyle(node).color;
        m_out += color ? "<span class=\"code\" style=\"background-color:" + color->toStdString() + "\">"
                       : "<span class=\"code\">";
        writeChildren(node);
        m_out += "</span>";
        return;
    }
    default:
        // Elements without a look of their own (underline, sub- and superscript, keys, divisions)
        // show their content.
        writeChildren(node);
        return;
    }
}

void PdfHtmlWriter::writeList(const HtmlNode* list)
{
    const bool ordered = list->tag() == HtmlTag::ol;
    std::string style;
    if (ordered) {
        const std::string* start = list->attribute("start");
        bool ok = false;
        const int first = start ? QString::fromStdString(*start).toInt(&ok) : 1;
        // The counter starts one below the first number, so that adding one for the first item
        // gives it: start="5" writes "item 4". Without the attribute `ok` stays false and `!start`
        // lets the 1 through, giving 0; an unreadable value also counts as 1.
        style = "counter-reset:item " + std::to_string((ok || !start ? first : 1) - 1);
    }
    writeBlock(list, ordered ? "ol" : "ul", style);
}

void PdfHtmlWriter::writeItem(const HtmlNode* item)
{
    if (!item->hasClass("task-list-item")) {
        writeBlock(item, "li");
        return;
    }
    const HtmlNode* box = nullptr;
    // Looks at direct children and stops at the first input. An item without one is drawn
    // unchecked.
    for (const HtmlNode* child = item->firstChild(); child && !box; child = child->nextSibling()) {
        if (child->tag() == HtmlTag::input)
            box = child;
    }
    const std::string* checkedValue = box ? box->attribute("checked") : nullptr;
    // The value has to be exactly "true"; an empty `checked` attribute counts as unchecked.
    const bool checked = checkedValue && *checkedValue == "true";
    m_checkIcons = true;
    m_out += checked ? "<div class=\"task done\"><img class=\"check\" src=\""
                     : "<div class=\"task\"><img class=\"check\" src=\"";
    m_out += checked ? kCheckIcon : kUncheckIcon;
    m_out += "\"><div class=\"task-text\">";
    // The input is among these children but writes nothing, so the box does not appear twice.
    writeChildren(item);
    m_out += "</div></div>";
}

void PdfHtmlWriter::writeRule(const HtmlNode* rule)
{
    const PdfElementStyle style = pdfHtmlElementStyle(rule);
    const double height = style.height.value_or(16);
    // One unit is taken off for the line and the rest is split above and below: the default 16
    // gives (16 - 1) / 2 = 7.50pt on each side. Heights under 1 would turn negative and are held
    // at 0.
    const std::string half = pdfHtmlNumberText(std::max(0.0, (height - 1) / 2));
    m_out += "<div class=\"hr\" style=\"padding:" + half + "pt 0 " + half
        + "pt 0\"><div class=\"rule\" style=\"border-top-color:"
        + style.color.value_or(QStringLiteral("#f2f2f1")).toStdString() + "\"></div></div>";
}

void PdfHtmlWriter::writeTable(const HtmlNode* table)
{
    const HtmlNode* head = nullptr;
    const HtmlNode* body = nullptr;
    for (const HtmlNode* child = table->firstChild(); child; child = child->nextSibling()) {
        // The first thead and the first tbody are taken; other children of the table are not
        // written.
        if (child->tag() == HtmlTag::thead && !head)
            head = child;
        if (child->tag() == HtmlTag::tbody && !body)
            body = child;
    }
    m_out += "<table>";
    // The head comes first, wherever it stood in the source, and a missing section is skipped.
    for (const HtmlNode* section : { head, body }) {
        if (!section)
            continue;
        // The head becomes a tbody with a class, and its cells become td, so its look has to come
        // from the stylesheet and not from the renderer's rules for table heads.
        m_out += section == head ? "<tbody class=\"head\">" : "<tbody>";
        for (const HtmlNode* row = section->firstChild(); row; row = row->nextSibling()) {
            // Whitespace between the tags is a text node and must not produce a row; the same
            // holds for cells below.
            if (!row->isElement())
                continue;
            m_out += "<tr>";
            for (const HtmlNode* cell = row->firstChild(); cell; cell = cell->nextSibling()) {
                if (!cell->isElement())
                    continue;
                m_out += "<td class=\"";
                m_out += pdfHtmlCellAlignment(cell);
                m_out += "\">";
                writeChildren(cell);
                m_out += "</td>";
            }
            m_out += "</tr>";
        }
        m_out += "</tbody>";
    }
    m_out += "</table>";
}

void PdfHtmlWriter::writeImage(const HtmlNode* image)
{
    const auto found = m_images.constFind(image->attributeText("src"));
    // A source missing from the map leaves no trace, not even its alternative text.
    if (found == m_images.constEnd())
        return;
    const QSizeF size = fittedImageSize(found->size);
    if (size.isEmpty())
        return;
    m_out += "<div class=\"img\"><img src=\"";
    // The name stands in a quoted attribute, so it is escaped like text.
    pdfHtmlEscape(found->fileName.toStdString(), m_out);
    m_out += "\" style=\"width:" + pdfHtmlNumberText(size.width()) + "pt;height:" + pdfHtmlNumberText(size.height())
        + "pt\"></div>";
}

void PdfHtmlWriter::writeLink(const HtmlNode* link)
{
    const std::string* href = link->attribute("href");
    if (!href || !pdfHtmlIsWebLink(*href)) {
        // The content keeps its formatting here, unlike in a real link, where it is flattened to
        // text.
        writeChildren(link);
        return;
    }
    // The link's text as a reader sees it, on a line of its own.
    m_out += "<a class=\"link\" href=\"";
    pdfHtmlEscape(*href, m_out);
    m_out += "\">";
    // Only the text is taken, so bold runs lose their look inside a link and a picture in it is
    // not drawn.
    writeText(link->textContentUtf8());
    m_out += "</a>";
}
