#include "export/html/html_serializer.h"

namespace {

void htmlEscapeInto(std::string_view text, bool attribute, std::string& out)
{
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* replacement = nullptr;
        size_t length = 1;
        switch (c) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = attribute ? "&quot;" : nullptr;
            break;
        case '\xC2':
            if (i + 1 < text.size() && text[i + 1] == '\xA0') {
                replacement = "&nbsp;";
                length = 2;
            }
            break;
        default:
            break;
        }
        if (!replacement)
            continue;
        out.append(text.data() + copied, i - copied);
        out.append(replacement);
        i += length - 1;
        copied = i + 1;
    }
    out.append(text.data() + copied, text.size() - copied);
}

void htmlOpenTag(const HtmlNode* element, std::string& out)
{
    out += '<';
    out += element->tagName();
    for (const HtmlAttribute& attribute : element->attributes()) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        htmlEscapeInto(attribute.value, true, out);
        out += '"';
    }
    out += '>';
}

void htmlCloseTag(const HtmlNode* element, std::string& out)
{
    if (htmlTagIsVoid(element->tag()))
        return;
    out += "</";
    out += element->tagName();
    out += '>';
}

} // namespace

void htmlSerializeChildren(const HtmlNode* root, std::string& out)
{
    // Without recursion: outside material may nest deeply.
    const HtmlNode* node = root->firstChild();
    while (node) {
        if (node->isText()) {
            const HtmlNode* parent = node->parent();
            if (parent && parent->tag() == HtmlTag::style)
                out += node->text();
            else
                htmlEscapeInto(node->text(), false, out);
        } else if (node->isElement()) {
            htmlOpenTag(node, out);
            if (node->firstChild()) {
                node = node->firstChild();
                continue;
            }
            htmlCloseTag(node, out);
        }
        while (node && node != root && !node->nextSibling()) {
            node = node->parent();
            if (node && node != root)
                htmlCloseTag(node, out);
        }
        if (!node || node == root)
            return;
        node = node->nextSibling();
    }
}

void htmlSerializeNode(const HtmlNode* node, std::string& out)
{
    if (node->isText()) {
        htmlEscapeInto(node->text(), false, out);
        return;
    }
    if (node->isElement())
        htmlOpenTag(node, out);
    htmlSerializeChildren(node, out);
    if (node->isElement())
        htmlCloseTag(node, out);
}
