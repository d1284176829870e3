#include "export/md_to_html_utils.h"

#include "export/html/html_node.h"
#include "export/html/html_serializer.h"
#include "export/html/md_css_rules.h"
#include "export/html/md_inline_styler.h"
#include "export/markdown/md_dom_builder.h"
#include "export/markdown/md_parser.h"
#include "kit/w_logger.h"

#include <cmark-gfm.h>

namespace {

constexpr std::string_view kMdHtmlDoctype = "<!DOCTYPE html>";

// A top-level block fenced as Markdown (generated answers often come wrapped in one) holds the
// text's own Markdown: it is drawn, not shown as code. Every other fence is code.
bool mdHtmlIsMarkdownFence(cmark_node* block)
{
    if (cmark_node_get_type(block) != CMARK_NODE_CODE_BLOCK)
        return false;
    const char* info = cmark_node_get_fence_info(block);
    const QString language = QString::fromUtf8(info ? info : "").trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    return language == QLatin1String("markdown") || language == QLatin1String("md");
}

} // namespace

MdToHtmlUtils& MdToHtmlUtils::instance()
{
    static MdToHtmlUtils utils;
    return utils;
}

std::shared_ptr<HtmlDocument> MdToHtmlUtils::toDocument(const QString& markdown, bool appTags)
{
    const MdParser::Tree tree = MdParser::parse(markdown.toUtf8());
    auto document = std::make_shared<HtmlDocument>();
    MdDomBuilder::Options options;
    options.appTags = appTags;
    MdDomBuilder builder(*document, options);
    for (cmark_node* block = cmark_node_first_child(tree.get()); block; block = cmark_node_next(block)) {
        if (!mdHtmlIsMarkdownFence(block)) {
            builder.appendBlock(block, document->body());
            continue;
        }
        const char* literal = cmark_node_get_literal(block);
        const MdParser::Tree inner = MdParser::parse(std::string_view(literal ? literal : ""));
        builder.appendDocument(inner.get(), document->body());
    }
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
    // The document never writes a doctype of its own (it starts with its html element) and a
    // "DOCTYPE" in the note's text is no doctype, so the doctype always leads.
    std::string text;
    // Room for the whole file at once: inline styles make it about 12 times the note, the style
    // sheet form about twice the note plus the sheet.
    const size_t noteSize = size_t(markdown.size());
    text.reserve(inlineStyles ? noteSize * 13 + 4096 : noteSize * 5 / 2 + mdStyleSheetText().size() + 4096);
    text += kMdHtmlDoctype;
    htmlSerializeChildren(document->root(), text);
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
