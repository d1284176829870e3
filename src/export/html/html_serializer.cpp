/*
 * Turns a node tree into HTML text appended to the caller's string, in one walk in document order.
 * An open tag with its attributes is written on the way down and the close tag on the way back up,
 * while text and attribute values pass through a table-driven escaper. Escaped shared attribute
 * values are kept by address in a map that lives for one walk, so the shared strings must stay
 * alive and unchanged while it runs.
 */
#include "export/html/html_serializer.h"

#include <unordered_map>

namespace {

// Which bytes need a look: "&", "<", ">", '"' (attributes only) and the lead byte of a no-break space.
struct HtmlEscapeTable {
    bool text[256] = {};
    bool attribute[256] = {};
    constexpr HtmlEscapeTable()
    {
        for (const unsigned char c : { '&', '<', '>', '\xC2' }) {
            text[c] = true;
            attribute[c] = true;
        }
        attribute[static_cast<unsigned char>('"')] = true;
    }
};

constexpr HtmlEscapeTable kHtmlEscapeTable;

// One pass: runs without a special byte are copied whole.
void htmlEscapeInto(std::string_view text, bool attribute, std::string& out)
{
    const bool* special = attribute ? kHtmlEscapeTable.attribute : kHtmlEscapeTable.text;
    const char* data = text.data();
    const size_t size = text.size();
    size_t copied = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!special[static_cast<unsigned char>(data[i])])
            continue;
        std::string_view replacement;
        size_t length = 1;
        switch (data[i]) {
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
            replacement = "&quot;";
            break;
        default: // '\xC2'
            // 0xC2 also leads other UTF-8 characters. For C2 A3 the replacement stays empty and
            // copied does not move, so both bytes go out with the run around them.
            if (i + 1 < size && data[i + 1] == '\xA0') {
                replacement = "&nbsp;";
                length = 2;
            }
            break;
        }
        if (replacement.empty())
            continue;
        // For "a<b", i is 1 here: "a" and "&lt;" are appended, copied becomes 2, and the append
        // after the loop adds "b".
        out.append(data + copied, i - copied);
        out.append(replacement);
        i += length - 1;
        copied = i + 1;
    }
    out.append(data + copied, size - copied);
}

// Shared attribute texts (the inline styles) are escaped once per serialisation.
using HtmlEscapedShared = std::unordered_map<const std::string*, std::string>;

void htmlOpenTag(const HtmlNode* element, std::string& out, HtmlEscapedShared& escaped)
{
    out += '<';
    out += element->tagName();
    for (const HtmlAttribute& attribute : element->attributes()) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        if (attribute.shared) {
            auto found = escaped.find(attribute.shared);
            if (found == escaped.end()) {
                std::string text;
                htmlEscapeInto(*attribute.shared, true, text);
                found = escaped.emplace(attribute.shared, std::move(text)).first;
            }
            out += found->second;
        } else {
            htmlEscapeInto(attribute.own, true, out);
        }
        out += '"';
    }
    out += '>';
}

void htmlCloseTag(const HtmlNode* element, std::string& out)
{
    // Void elements have no end tag in HTML; the callers need not check for them.
    if (htmlTagIsVoid(element->tag()))
        return;
    out += "</";
    out += element->tagName();
    out += '>';
}

} // namespace

void htmlSerializeChildren(const HtmlNode* root, std::string& out)
{
    HtmlEscapedShared escaped;
    // Without recursion: outside material may nest deeply.
    const HtmlNode* node = root->firstChild();
    while (node) {
        if (node->isText()) {
            const HtmlNode* parent = node->parent();
            // HTML parsers do not decode entities inside a style element, so an escaped ">" would
            // break a child selector there.
            if (parent && parent->tag() == HtmlTag::style)
                out += node->text();
            else
                htmlEscapeInto(node->text(), false, out);
        } else if (node->isElement()) {
            htmlOpenTag(node, out, escaped);
            if (node->firstChild()) {
                node = node->firstChild();
                continue;
            }
            htmlCloseTag(node, out);
        }
        // Climbs while there is nothing to the right, closing each element it leaves. In
        // <p>a<b>c</b></p>, after "c" it closes b, then p, and stops at the root, whose own tags
        // are left to the caller.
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
    if (node->isElement()) {
        HtmlEscapedShared escaped;
        htmlOpenTag(node, out, escaped);
    }
    htmlSerializeChildren(node, out);
    if (node->isElement())
        htmlCloseTag(node, out);
}
