#include "export/md_to_html_utils.h"

#include "export/html/html_node.h"
#include "export/html/html_serializer.h"
#include "export/html/md_css_rules.h"
#include "export/html/md_inline_styler.h"
#include "export/markdown/md_dom_builder.h"
#include "export/markdown/md_parser.h"
#include "kit/w_logger.h"

namespace {

constexpr std::string_view kMdHtmlDoctype = "<!DOCTYPE html>";

} // namespace

MdToHtmlUtils& MdToHtmlUtils::instance()
{
    static MdToHtmlUtils utils;
    return utils;
}

std::shared_ptr<HtmlDocument> MdToHtmlUtils::toDocument(const QString& markdown)
{
    const QByteArray utf8 = markdown.toUtf8();
    const MdParser::Tree tree = MdParser::parse(utf8);
    auto document = std::make_shared<HtmlDocument>();
    MdDomBuilder builder(*document, MdDomBuilder::Options {});
    builder.appendDocument(tree.get(), document->body());
    return document;
}

std::string MdToHtmlUtils::toHtmlText(const QString& markdown, bool inlineStyles)
{
    const std::shared_ptr<HtmlDocument> document = toDocument(markdown);
    HtmlNode* head = document->head();
    HtmlNode* body = document->body();
    HtmlNode* meta = document->createElement(HtmlTag::meta);
    meta->setAttribute("http-equiv", "Content-Type");
    meta->setAttribute("content", "text/html; charset=UTF-8");
    head->appendChild(meta);
    if (inlineStyles) {
        body->addClass("markdown-body");
    } else {
        HtmlNode* division = document->createElement(HtmlTag::div);
        division->setAttribute("class", "markdown-body");
        division->adoptChildrenOf(body);
        body->appendChild(division);
    }
    // Task items that are done: the item carries "checked" for its marker.
    htmlForEachElement(body, [](HtmlNode* element) {
        if (element->tag() != HtmlTag::input)
            return;
        const std::string* checked = element->attribute("checked");
        HtmlNode* parent = element->parent();
        if (checked && *checked == "true" && parent && parent->hasClass("task-list-item"))
            parent->addClass("checked");
    });
    if (inlineStyles) {
        MdInlineStyler::instance().apply(*document);
    } else {
        HtmlNode* style = document->createElement(HtmlTag::style);
        style->appendChild(document->createText(mdStyleSheetText()));
        head->appendChild(style);
    }
    std::string text;
    text.reserve(size_t(markdown.size()) * (inlineStyles ? 8 : 2) + 16384);
    htmlSerializeChildren(document->root(), text);
    // The document never writes a doctype of its own; a "DOCTYPE" in the note's text is no doctype.
    if (text.compare(0, 9, "<!DOCTYPE") != 0)
        text.insert(0, kMdHtmlDoctype);
    return text;
}

QCoro::Task<std::shared_ptr<HtmlDocument>> MdToHtmlUtils::markdownToHtml(QString markdown)
{
    co_return toDocument(markdown);
}

QCoro::Task<QString> MdToHtmlUtils::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    const std::string text = toHtmlText(markdown, inlineStyles);
    // The document is the user's note: only its size goes to the log.
    WLogger::dev(QStringLiteral("[MdToHtmlUtils] html length ") + QString::number(qulonglong(text.size())));
    co_return QString::fromStdString(text);
}
