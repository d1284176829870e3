/*
 * Turns a cmark syntax tree into HtmlNode elements under a given parent. Blocks go through
 * appendBlockAt, which creates the element and recurses; inline content goes through
 * appendInlines, which first lays the siblings out as a flat list of Items so that appendItems can
 * pair raw opening and closing tags. Raw HTML blocks are cut into tokens here and either join the
 * same item path or, with app tags on, go to appendAppHtmlBlock. The depth passed down limits the
 * recursion and also picks the reused item list. Heading ids collect in m_usedIds, so one builder
 * keeps them unique across its calls.
 */
#include "export/markdown/md_dom_builder.h"

#include "export/markdown/md_app_tags.h"
#include "export/markdown/md_parser.h"
#include "export/markdown/md_url_policy.h"

#include <cmark-gfm.h>

#include <QString>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Deeper nesting than this is written as plain text: the walk is recursive, and so are the walks
// over the tree it builds.
constexpr int kMdDomMaxDepth = 200;

std::string_view mdDomLiteral(cmark_node* node)
{
    // The view points into the node's own memory and holds only while the cmark tree is alive and
    // unchanged. cmark gives null for node types that have no literal.
    const char* literal = cmark_node_get_literal(node);
    return literal ? std::string_view(literal) : std::string_view();
}

// Byte length of the white-space character at the start of `text`, 0 when there is none.
size_t mdDomLeadingSpace(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x80)
        return (first == ' ' || (first >= '\t' && first <= '\r')) ? 1 : 0;
    // Four bytes is the longest UTF-8 sequence, so this always covers the first character. A
    // no-break space gives 2 and an ideographic space gives 3.
    const QString head = QString::fromUtf8(text.substr(0, std::min<size_t>(4, text.size())));
    if (head.isEmpty() || !head.at(0).isSpace())
        return 0;
    return size_t(head.left(1).toUtf8().size());
}

// "<br>" (which also takes one following blank), "<br />" with any one blank.
bool mdDomIsBreak(std::string_view literal, bool* takesBlank)
{
    *takesBlank = literal == "<br>";
    if (*takesBlank)
        return true;
    // Position 3 may hold any one ASCII blank, a tab as well as a space. takesBlank stays false
    // for this form, so the blank that follows it in the text is kept.
    return literal.size() == 6 && literal.substr(0, 3) == "<br" && mdDomLeadingSpace(literal.substr(3, 1)) == 1
        && literal.substr(4) == "/>";
}

HtmlTag mdDomPairTag(std::string_view literal, bool extra)
{
    if (literal == "<u>")
        return HtmlTag::u;
    // HtmlTag::text stands for "no pair". Without `extra`, only "<u>" is paired.
    if (!extra)
        return HtmlTag::text;
    if (literal == "<sub>")
        return HtmlTag::sub;
    if (literal == "<sup>")
        return HtmlTag::sup;
    if (literal == "<kbd>")
        return HtmlTag::kbd;
    return HtmlTag::text;
}

// The text of everything below `node`, a break read as a blank. A walk with cmark's iterator,
// not a recursion: this is where nesting too deep for the builder ends up.
std::string mdDomPlainText(cmark_node* node)
{
    std::string out;
    cmark_iter* iter = cmark_iter_new(node);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        cmark_node* current = cmark_iter_get_node(iter);
        // Containers are reported on entry and on exit; counting entries alone takes each node
        // once, and the root itself is left out.
        if (event != CMARK_EVENT_ENTER || current == node)
            continue;
        switch (cmark_node_get_type(current)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            out += mdDomLiteral(current);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += ' ';
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return out;
}

} // namespace

struct MdDomBuilder::Item {
    // html and text items carry a literal, node items are handled through their cmark node, and a
    // softBreak needs neither. The literals are views, so the source they point into must outlive
    // the list.
    enum class Kind { html, text, softBreak, node };
    Kind kind;
    std::string_view literal;
    cmark_node* node = nullptr;
};

MdDomBuilder::MdDomBuilder(HtmlDocument& document, Options options)
    : m_document(document)
    , m_options(options)
{ }

// Defined where Item is a complete type, since destroying the builder destroys the item lists it
// keeps.
MdDomBuilder::~MdDomBuilder() = default;

void MdDomBuilder::appendDocument(cmark_node* document, HtmlNode* parent)
{
    // Top-level blocks start at depth 0 and are not tight, so their paragraphs get a p element.
    for (cmark_node* block = cmark_node_first_child(document); block; block = cmark_node_next(block))
        appendBlockAt(block, parent, false, 0);
}

void MdDomBuilder::appendBlock(cmark_node* block, HtmlNode* parent)
{
    appendBlockAt(block, parent, false, 0);
}

HtmlNode* MdDomBuilder::appendElement(HtmlNode* parent, HtmlTag tag)
{
    HtmlNode* element = m_document.createElement(tag);
    parent->appendChild(element);
    return element;
}

void MdDomBuilder::appendText(HtmlNode* parent, std::string_view text)
{
    if (text.empty())
        return;
    // Neighbouring text is merged into one node, so "a", a newline and "b" added in turn give a
    // single text node "a\nb". Empty text adds no node at all.
    HtmlNode* last = parent->lastChild();
    if (last && last->isText()) {
        last->appendToText(text);
        return;
    }
    parent->appendChild(m_document.createText(std::string(text)));
}

void MdDomBuilder::appendNewline(HtmlNode* parent)
{
    appendText(parent, "\n");
}

void MdDomBuilder::appendChildren(cmark_node* node, HtmlNode* parent, bool tight, int depth)
{
    // This is where block nesting is counted: each level of children is one deeper than its
    // container, which appendBlockAt checks against kMdDomMaxDepth.
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        appendBlockAt(child, parent, tight, depth + 1);
}

void MdDomBuilder::appendBlockAt(cmark_node* block, HtmlNode* parent, bool tight, int depth)
{
    // Past the limit the whole subtree becomes the text of one paragraph, which ends the recursion
    // here.
    if (depth > kMdDomMaxDepth) {
        appendText(appendElement(parent, HtmlTag::p), mdDomPlainText(block));
        return;
    }
    const int type = cmark_node_get_type(block);
    switch (type) {
    case CMARK_NODE_PARAGRAPH:
        // In a tight list the paragraph's content goes straight into the li, without a p and
        // without a newline after it.
        if (tight) {
            appendInlines(block, parent, depth);
        } else {
            appendInlines(block, appendElement(parent, HtmlTag::p), depth);
            appendNewline(parent);
        }
        return;
    case CMARK_NODE_HEADING: {
        const int level = std::clamp(cmark_node_get_heading_level(block), 1, 6);
        // Relies on h1 to h6 being consecutive in HtmlTag: level 3 is h1 + 2. The clamp keeps the
        // sum inside that range.
        HtmlNode* heading = appendElement(parent, HtmlTag(int(HtmlTag::h1) + level - 1));
        appendInlines(block, heading, depth);
        if (m_options.headingIds) {
            // The id is derived from the text already placed in the heading, so this has to follow
            // appendInlines.
            const std::string id = headingId(heading);
            if (!id.empty())
                heading->setAttribute("id", id);
        }
        appendNewline(parent);
        return;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        appendElement(parent, HtmlTag::hr);
        appendNewline(parent);
        return;
    case CMARK_NODE_BLOCK_QUOTE: {
        HtmlNode* quote = appendElement(parent, HtmlTag::blockquote);
        appendNewline(quote);
        appendChildren(block, quote, false, depth);
        appendNewline(parent);
        return;
    }
    case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(block) == CMARK_ORDERED_LIST;
        HtmlNode* list = appendElement(parent, ordered ? HtmlTag::ol : HtmlTag::ul);
        const int start = cmark_node_get_list_start(block);
        // 1 is what a browser assumes without the attribute. Any other start is written, 0
        // included.
        if (ordered && start != 1)
            list->setAttribute("start", std::to_string(start));
        appendNewline(list);
        const bool tightList = cmark_node_get_list_tight(block) != 0;
        for (cmark_node* item = cmark_node_first_child(block); item; item = cmark_node_next(item)) {
            HtmlNode* li = appendElement(list, HtmlTag::li);
            // The checkbox is added before the item's own blocks, so it stands first in the li.
            if (MdParser::isTaskItem(item)) {
                li->setAttribute("class", "task-list-item");
                HtmlNode* box = appendElement(li, HtmlTag::input);
                box->setAttribute("type", "checkbox");
                box->setAttribute("disabled", "true");
                if (MdParser::isTaskChecked(item))
                    box->setAttribute("checked", "true");
            }
            if (!tightList)
                appendNewline(li);
            // Tightness is a property of the list and is handed to the item's blocks, where the
            // paragraph case reads it. A list nested inside sets its own.
            appendChildren(item, li, tightList, depth);
            appendNewline(list);
        }
        appendNewline(parent);
        return;
    }
    case CMARK_NODE_CODE_BLOCK: {
        HtmlNode* pre = appendElement(parent, HtmlTag::pre);
        HtmlNode* code = appendElement(pre, HtmlTag::code);
        const char* fence = cmark_node_get_fence_info(block);
        std::string_view info(fence ? fence : "");
        const size_t start = info.find_first_not_of(" \t");
        // The first word of the info string is the language: "  cpp title" gives class
        // "language-cpp". A blank info string gives no class.
        if (start != std::string_view::npos) {
            info.remove_prefix(start);
            const std::string_view language = info.substr(0, info.find_first_of(" \t"));
            code->setAttribute("class", "language-" + std::string(language));
        }
        appendText(code, mdDomLiteral(block));
        appendNewline(parent);
        return;
    }
    case CMARK_NODE_HTML_BLOCK:
        appendRawHtmlBlock(block, parent);
        appendNewline(parent);
        return;
    default:
        break;
    }
    // Compared after the switch because the table type comes from a call and not from a cmark
    // constant usable as a case label.
    if (type == MdParser::tableType()) {
        appendTable(block, parent, depth);
        appendNewline(parent);
        return;
    }
    // A block type not handled above adds no element of its own; its children land in the parent
    // with the same tightness.
    appendChildren(block, parent, tight, depth);
}

void MdDomBuilder::appendRawHtmlBlock(cmark_node* block, HtmlNode* parent)
{
    std::string_view literal = mdDomLiteral(block);
    // Trailing line ends are dropped first, otherwise the paragraph would finish with a br.
    while (!literal.empty() && (literal.back() == '\n' || literal.back() == '\r'))
        literal.remove_suffix(1);
    if (m_options.appTags && m_options.rawHtml) {
        appendAppHtmlBlock(literal, parent);
        return;
    }
    HtmlNode* paragraph = appendElement(parent, HtmlTag::p);
    std::vector<Item> items;
    size_t position = 0;
    // An empty literal still runs one round with an empty line and leaves an empty paragraph.
    while (position <= literal.size()) {
        size_t lineEnd = literal.find('\n', position);
        if (lineEnd == std::string_view::npos)
            lineEnd = literal.size();
        std::string_view line = literal.substr(position, lineEnd - position);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tags as they stand in the line; the rest is text. The first '>' after a '<' is searched
        // again only once the cursor has passed it, so a line of many '<' costs one pass.
        size_t cursor = 0;
        size_t close = line.find('>');
        while (cursor < line.size()) {
            const size_t open = line.find('<', cursor);
            if (open != std::string_view::npos && close != std::string_view::npos && close < open)
                close = line.find('>', open);
            const size_t nextOpen = open == std::string_view::npos ? open : line.find('<', open + 1);
            // A "<" counts as a tag start only if a ">" comes before the next "<". In "a < b <br>
            // c" the ">" is at 9 and the second "<" at 6, so "a < b " becomes text and the next
            // round finds "<br>" as a tag.
            if (open == std::string_view::npos || close == std::string_view::npos || nextOpen < close) {
                const size_t end = nextOpen < close && nextOpen != std::string_view::npos ? nextOpen : line.size();
                items.push_back({ Item::Kind::text, line.substr(cursor, end - cursor) });
                cursor = end;
                continue;
            }
            if (open > cursor)
                items.push_back({ Item::Kind::text, line.substr(cursor, open - cursor) });
            items.push_back({ Item::Kind::html, line.substr(open, close + 1 - open) });
            cursor = close + 1;
        }
        // Each line is resolved by itself, so a tag opened on one line cannot be closed on
        // another. The list holds html and text items only, so nothing recurses from here and
        // depth 0 is enough.
        appendItems(items, paragraph, 0);
        items.clear();
        if (lineEnd >= literal.size())
            break;
        appendElement(paragraph, HtmlTag::br);
        position = lineEnd + 1;
    }
}

void MdDomBuilder::appendAppHtmlBlock(std::string_view literal, HtmlNode* parent)
{
    // Paragraphs and headings open at the top only; what stands outside them goes into a plain
    // paragraph, its lines kept apart.
    std::vector<HtmlNode*> open;
    // The paragraph now collecting text outside app elements, or null. It is made on first use and
    // reset whenever a block element or a rule is added, so that later text starts a new paragraph
    // after that element.
    HtmlNode* loose = nullptr;
    std::vector<HtmlNode*> looseParagraphs;
    auto looseParagraph = [&]() {
        if (!loose) {
            loose = appendElement(parent, HtmlTag::p);
            looseParagraphs.push_back(loose);
        }
        return loose;
    };
    auto appendLoose = [&](std::string_view text) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // Empty lines add no text, but the br between lines is still written. "x\n" gives "x",
            // a br and nothing more; the final trimming removes that br.
            appendText(looseParagraph(), line);
            if (end >= text.size())
                break;
            appendElement(looseParagraph(), HtmlTag::br);
            start = end + 1;
        }
    };
    auto appendLiteral = [&](std::string_view text) {
        // References are decoded only in text between tokens. A token that turns out not to be a
        // tag is written with its characters unchanged.
        const std::string decoded = mdDecodeReferences(text);
        if (!open.empty()) {
            appendText(open.back(), decoded);
            return;
        }
        const bool blank = std::all_of(
            decoded.begin(), decoded.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        // Blank text between two app blocks must not start a paragraph. Once a loose paragraph
        // exists the blank is kept, as it may separate two words or strong elements.
        if (blank && !loose)
            return;
        appendLoose(decoded);
    };
    size_t cursor = 0;
    while (cursor < literal.size()) {
        const size_t openAt = literal.find('<', cursor);
        // A "<" with no ">" after it ends the token search, and everything left is treated as
        // text.
        const size_t closeAt = openAt == std::string_view::npos ? openAt : literal.find('>', openAt);
        if (openAt == std::string_view::npos || closeAt == std::string_view::npos) {
            appendLiteral(literal.substr(cursor));
            break;
        }
        if (openAt > cursor)
            appendLiteral(literal.substr(cursor, openAt - cursor));
        const std::string_view token = literal.substr(openAt, closeAt + 1 - openAt);
        cursor = closeAt + 1;
        const std::optional<MdAppTag> tag = mdReadAppTag(token);
        // Everything mdReadAppTag accepts except strong counts as a block.
        const bool block = tag && tag->tag != HtmlTag::strong;
        // A block opens only while nothing is open. A "<p>" inside a paragraph, or inside a
        // strong, falls to the last branch and shows as characters.
        if (tag && tag->kind == MdAppTag::Kind::open && block && open.empty()) {
            HtmlNode* element = appendElement(parent, tag->tag);
            if (!tag->className.empty())
                element->setAttribute("class", tag->className);
            open.push_back(element);
            loose = nullptr;
        } else if (tag && tag->kind == MdAppTag::Kind::open && !block && open.size() < size_t(kMdDomMaxDepth)) {
            HtmlNode* element = appendElement(open.empty() ? looseParagraph() : open.back(), HtmlTag::strong);
            if (!tag->style.empty())
                element->setAttribute("style", tag->style);
            open.push_back(element);
        } else if (tag && tag->kind == MdAppTag::Kind::empty && open.empty()) {
            HtmlNode* rule = appendElement(parent, HtmlTag::hr);
            if (!tag->style.empty())
                rule->setAttribute("style", tag->style);
            loose = nullptr;
        } else if (tag && tag->kind == MdAppTag::Kind::close && !open.empty() && open.back()->tag() == tag->tag) {
            open.pop_back();
        } else {
            // Not a form the app writes, or not where it writes it: the characters themselves.
            if (!open.empty())
                appendText(open.back(), token);
            else
                appendLoose(token);
        }
    }
    // The line breaks around the app's paragraphs belong to no text.
    auto isBlankNode = [](const HtmlNode* node) {
        return node->tag() == HtmlTag::br
            || (node->isText() && node->text().find_first_not_of(" \t\r\n") == std::string::npos);
    };
    // Runs last because only now is it known which breaks stand at a paragraph's edge. Breaks and
    // blank text between words stay, and a paragraph with nothing left is taken out of the parent.
    for (HtmlNode* paragraph : looseParagraphs) {
        while (paragraph->firstChild() && isBlankNode(paragraph->firstChild()))
            paragraph->removeChild(paragraph->firstChild());
        while (paragraph->lastChild() && isBlankNode(paragraph->lastChild()))
            paragraph->removeChild(paragraph->lastChild());
        if (!paragraph->firstChild())
            parent->removeChild(paragraph);
    }
}

void MdDomBuilder::appendTable(cmark_node* table, HtmlNode* parent, int depth)
{
    int columns = 0;
    const unsigned char* alignments = MdParser::tableAlignments(table, &columns);
    HtmlNode* element = appendElement(parent, HtmlTag::table);
    appendNewline(element);
    HtmlNode* head = nullptr;
    HtmlNode* body = nullptr;
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        const bool header = MdParser::isHeaderRow(row);
        // A reference to the pointer, so creating the section below also sets head or body. Each
        // section appears with its first row, and a table with only a header row gets no tbody.
        HtmlNode*& section = header ? head : body;
        if (!section) {
            section = appendElement(element, header ? HtmlTag::thead : HtmlTag::tbody);
            appendNewline(section);
        }
        HtmlNode* tr = appendElement(section, HtmlTag::tr);
        appendNewline(tr);
        int column = 0;
        for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell), ++column) {
            HtmlNode* td = appendElement(tr, header ? HtmlTag::th : HtmlTag::td);
            // Cells beyond the reported columns, or a table without alignment data, read as 0 and
            // get no style.
            const unsigned char alignment = alignments && column < columns ? alignments[column] : 0;
            if (alignment == 'l' || alignment == 'c' || alignment == 'r')
                td->setAttribute("style",
                    alignment == 'l'       ? "text-align: left"
                        : alignment == 'c' ? "text-align: center"
                                           : "text-align: right");
            // One level deeper than the table itself, although rows and cells add no further
            // levels to the count.
            appendInlines(cell, td, depth + 1);
            appendNewline(tr);
        }
        appendNewline(section);
    }
}

void MdDomBuilder::appendInlines(cmark_node* container, HtmlNode* parent, int depth)
{
    if (depth > kMdDomMaxDepth) {
        appendText(parent, mdDomPlainText(container));
        return;
    }
    // One list per depth is kept and reused, which saves an allocation for each container. An
    // inner call must therefore use a greater depth than the list being walked.
    while (m_itemsByDepth.size() <= size_t(depth))
        m_itemsByDepth.emplace_back();
    // Deeper calls may add lists to m_itemsByDepth while this reference is in use, so the
    // container must keep references valid when it grows at the back.
    std::vector<Item>& items = m_itemsByDepth[size_t(depth)];
    items.clear();
    // cmark gives "<u>" and "</u>" as separate siblings with the content between them, so pairs
    // can be found only across the whole list of children.
    for (cmark_node* child = cmark_node_first_child(container); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_HTML_INLINE:
            items.push_back({ Item::Kind::html, mdDomLiteral(child), child });
            break;
        case CMARK_NODE_TEXT:
            items.push_back({ Item::Kind::text, mdDomLiteral(child), child });
            break;
        case CMARK_NODE_SOFTBREAK:
            items.push_back({ Item::Kind::softBreak, {}, child });
            break;
        // Emphasis, links, code and the like stay whole as one item and are expanded later by
        // appendInline.
        default:
            items.push_back({ Item::Kind::node, {}, child });
        }
    }
    appendItems(items, parent, depth);
}

void MdDomBuilder::appendItems(const std::vector<Item>& items, HtmlNode* parent, int depth)
{
    struct Open {
        // The current element and the index of the item that ends it. closeIndex gets smaller from
        // the bottom of the stack to the top, so checking the top entry alone is enough.
        HtmlNode* element;
        size_t closeIndex;
    };
    std::vector<Open> open;
    // For each kind of closing tag, the first one at or after every position, made on first need:
    // one backward pass per kind keeps the matching linear however many tags the text holds.
    std::vector<std::pair<HtmlTag, std::vector<size_t>>> closes;
    auto firstClose = [&items, &closes](HtmlTag tag, size_t from) {
        // Callers pass i + 2, which may lie past the end. items.size() is the answer for "no
        // closing tag".
        if (from >= items.size())
            return items.size();
        auto found
            = std::find_if(closes.begin(), closes.end(), [tag](const auto& entry) { return entry.first == tag; });
        if (found == closes.end()) {
            const std::string close = "</" + std::string(htmlTagName(tag)) + ">";
            // The extra last entry means "none" and gives the backward pass its starting value.
            // For "<u>", "a", "</u>" the table for u is 2, 2, 2, 3.
            std::vector<size_t> next(items.size() + 1, items.size());
            for (size_t j = items.size(); j-- > 0;)
                next[j] = items[j].kind == Item::Kind::html && items[j].literal == close ? j : next[j + 1];
            closes.emplace_back(tag, std::move(next));
            found = std::prev(closes.end());
        }
        return found->second[from];
    };
    HtmlNode* current = parent;
    bool trimBlank = false;
    for (size_t i = 0; i < items.size(); ++i) {
        // The closing tag was chosen when its opener was read, so it is recognised by position and
        // leaves no text behind.
        if (!open.empty() && i == open.back().closeIndex) {
            open.pop_back();
            current = open.empty() ? parent : open.back().element;
            trimBlank = false;
            continue;
        }
        const Item& item = items[i];
        // The trim request covers one item only; taking it here clears it for the ones after.
        const bool trimThis = std::exchange(trimBlank, false);
        switch (item.kind) {
        case Item::Kind::html: {
            if (!m_options.rawHtml) {
                // Untrusted text: a tag is shown as the characters it is.
                appendText(current, item.literal);
                break;
            }
            bool takesBlank = false;
            if (mdDomIsBreak(item.literal, &takesBlank)) {
                appendElement(current, HtmlTag::br);
                if (takesBlank && i + 1 < items.size()) {
                    const Item& next = items[i + 1];
                    // The newline after "<br>" is skipped as a whole item. No closing tag can be
                    // missed by this, because those are html items.
                    if (next.kind == Item::Kind::softBreak)
                        ++i;
                    else if (next.kind == Item::Kind::text && mdDomLeadingSpace(next.literal) > 0)
                        trimBlank = true;
                }
                break;
            }
            const std::optional<MdAppTag> appTag = m_options.appTags ? mdReadAppTag(item.literal) : std::nullopt;
            const bool appOpen = appTag && appTag->kind == MdAppTag::Kind::open
                && (appTag->tag == HtmlTag::p || appTag->tag == HtmlTag::strong);
            // Other app tags, such as headings and rules, have no inline form here; they reach
            // mdDomPairTag, match nothing and end up as text.
            const HtmlTag tag = appOpen ? appTag->tag : mdDomPairTag(item.literal, m_options.extraInlineTags);
            if (tag != HtmlTag::text) {
                // The first closing tag of its kind with something between, inside the enclosing pair.
                const size_t limit = open.empty() ? items.size() : open.back().closeIndex;
                // Searching from i + 2 demands at least one item in between, so "<u></u>" stays as
                // written.
                const size_t found = firstClose(tag, i + 2);
                // Pairs may not overlap. In "<u>", "a", "<sub>", "b", "</u>", "c", "</sub>" the u
                // closes at 4 and the sub would close at 6, so "<sub>" and later "</sub>" are
                // written as text.
                if (found < limit) {
                    current = appendElement(current, tag);
                    if (appOpen && !appTag->className.empty())
                        current->setAttribute("class", appTag->className);
                    if (appOpen && !appTag->style.empty())
                        current->setAttribute("style", appTag->style);
                    open.push_back({ current, found });
                    break;
                }
            }
            // Reached by unknown tags, openers without a usable end and end tags without an
            // opener.
            appendText(current, item.literal);
            break;
        }
        case Item::Kind::text:
            // Only the first white-space character goes: after "<br>" the text "  x" keeps one of
            // its two spaces.
            appendText(current, trimThis ? item.literal.substr(mdDomLeadingSpace(item.literal)) : item.literal);
            break;
        case Item::Kind::softBreak:
            appendNewline(current);
            break;
        case Item::Kind::node:
            // The step to depth + 1 is needed besides the nesting count: at the same depth
            // appendInlines would clear the very list this loop is reading.
            appendInline(item.node, current, depth + 1);
            break;
        }
    }
}

void MdDomBuilder::appendInline(cmark_node* node, HtmlNode* parent, int depth)
{
    const int type = cmark_node_get_type(node);
    switch (type) {
    case CMARK_NODE_LINEBREAK:
        appendElement(parent, HtmlTag::br);
        return;
    case CMARK_NODE_CODE:
        appendText(appendElement(parent, HtmlTag::code), mdDomLiteral(node));
        return;
    case CMARK_NODE_EMPH:
        appendInlines(node, appendElement(parent, HtmlTag::em), depth);
        return;
    case CMARK_NODE_STRONG:
        appendInlines(node, appendElement(parent, HtmlTag::strong), depth);
        return;
    case CMARK_NODE_LINK: {
        const char* url = cmark_node_get_url(node);
        // When the address is missing or refused by mdIsSafeUrl, the link's content is still
        // written, without an element around it.
        if (!url || !mdIsSafeUrl(url)) {
            appendInlines(node, parent, depth);
            return;
        }
        HtmlNode* link = appendElement(parent, HtmlTag::a);
        link->setAttribute("href", url);
        const char* title = cmark_node_get_title(node);
        // cmark may give an empty title, and no attribute is written for it.
        if (title && *title)
            link->setAttribute("title", title);
        appendInlines(node, link, depth);
        return;
    }
    case CMARK_NODE_IMAGE: {
        const char* url = cmark_node_get_url(node);
        // Nested formatting in the description is flattened, since an attribute holds plain text.
        // The same string stands in for the picture when its address is refused.
        std::string alt = mdDomPlainText(node);
        if (!url || !mdIsSafeUrl(url)) {
            appendText(parent, alt);
            return;
        }
        HtmlNode* image = appendElement(parent, HtmlTag::img);
        image->setAttribute("src", url);
        image->setAttribute("alt", std::move(alt));
        const char* title = cmark_node_get_title(node);
        if (title && *title)
            image->setAttribute("title", title);
        return;
    }
    default:
        break;
    }
    // Like the table type, this value comes from a call and cannot be a case label.
    if (type == MdParser::strikethroughType()) {
        appendInlines(node, appendElement(parent, HtmlTag::del), depth);
        return;
    }
    // An unknown inline type loses its wrapper but keeps its content.
    appendInlines(node, parent, depth);
}

std::string MdDomBuilder::headingId(const HtmlNode* heading)
{
    const std::string content = heading->textContentUtf8();
    std::string id;
    if (std::all_of(content.begin(), content.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Plain ASCII, the common case, without a round trip through UTF-16: the same rules.
        auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        size_t begin = 0;
        size_t end = content.size();
        while (begin < end && isSpace(content[begin]))
            ++begin;
        while (end > begin && isSpace(content[end - 1]))
            --end;
        // Letters become lower case, each blank becomes a hyphen, and other characters are
        // dropped. "Hello, World!" gives "hello-world" and "A & B" gives "a--b", one hyphen for
        // each space.
        for (size_t i = begin; i < end; ++i) {
            const char c = content[i];
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
                id += c;
            else if (c >= 'A' && c <= 'Z')
                id += char(c - 'A' + 'a');
            else if (isSpace(c))
                id += '-';
        }
    } else {
        // Text outside ASCII keeps its letters, so "Über uns" gives "über-uns".
        const QString text = QString::fromStdString(content).trimmed().toLower();
        QString slug;
        for (const QChar c : text) {
            if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
                slug += c;
            else if (c.isSpace())
                slug += QLatin1Char('-');
        }
        id = slug.toStdString();
    }
    // A heading with only punctuation yields no slug; the caller then writes no id, and nothing is
    // recorded.
    if (id.empty())
        return id;
    std::string unique = id;
    // Repeats are numbered from 1: three headings "Intro" get "intro", "intro-1" and "intro-2".
    // Numbered ids are recorded as well, so a later "Intro 1" becomes "intro-1-1".
    for (int n = 1; m_usedIds.count(unique); ++n)
        unique = id + '-' + std::to_string(n);
    m_usedIds.insert(unique);
    return unique;
}
