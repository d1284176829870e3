#pragma once

#include "export/html/html_node.h"

#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

struct cmark_node;

// Turns cmark-gfm's tree into HTML elements, treating the text as outside material: raw HTML
// becomes text except the underline pair "<u>…</u>", the line breaks "<br>", "<br />" and "<br>"
// followed by a blank (which it takes), and, when asked, attribute-free "<sub>", "<sup>" and
// "<kbd>" pairs. A pair only matches between siblings with content between its tags. Link and
// image targets other than http, https, mailto and relative ones are dropped (the link's text,
// the image's alt text stays).
class MdDomBuilder {
public:
    struct Options {
        bool extraInlineTags = true; // sub, sup, kbd
        bool headingIds = true;
        bool rawHtml = true; // false: HTML in the text stays text
        // The tags the app writes into what it prints (md_app_tags.h) make their elements.
        bool appTags = false;
    };

    MdDomBuilder(HtmlDocument& document, Options options);
    ~MdDomBuilder();

    // Every block of a parsed document, appended to `parent`.
    void appendDocument(cmark_node* document, HtmlNode* parent);
    // One top-level block (the streaming view builds block by block).
    void appendBlock(cmark_node* block, HtmlNode* parent);

private:
    struct Item;

    void appendBlockAt(cmark_node* block, HtmlNode* parent, bool tight, int depth);
    void appendChildren(cmark_node* node, HtmlNode* parent, bool tight, int depth);
    void appendInlines(cmark_node* container, HtmlNode* parent, int depth);
    void appendItems(const std::vector<Item>& items, HtmlNode* parent, int depth);
    void appendInline(cmark_node* node, HtmlNode* parent, int depth);
    void appendRawHtmlBlock(cmark_node* block, HtmlNode* parent);
    void appendAppHtmlBlock(std::string_view literal, HtmlNode* parent);
    void appendTable(cmark_node* table, HtmlNode* parent, int depth);
    void appendText(HtmlNode* parent, std::string_view text);
    HtmlNode* appendElement(HtmlNode* parent, HtmlTag tag);
    void appendNewline(HtmlNode* parent);
    std::string headingId(const HtmlNode* heading);

    HtmlDocument& m_document;
    Options m_options;
    std::unordered_set<std::string> m_usedIds;
    // The inline items of each nesting depth, kept between containers so that their room is
    // reused (a deque: a deeper level never moves the items of the levels in use).
    std::deque<std::vector<Item>> m_itemsByDepth;
};
