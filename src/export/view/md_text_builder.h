#pragma once

#include "export/view/my_markdown_style.h"

#include <QTextCharFormat>
#include <QTextFormat>

#include <vector>

class HtmlNode;
class QTextCursor;
class QTextDocument;

// What the block view paints besides the text, kept in the formats of the blocks.
namespace MdTextProperty {
enum : int {
    listMarker = QTextFormat::UserProperty + 1, // QString drawn left of the item's first block
    taskState, // int 0 open, 1 done: a task box instead of a marker
    rule, // bool: a thematic break
    codeGroup, // int: blocks of one code block share a number
    codeBoxLeft, // double: left edge of the code block's background
    quoteBars, // QVariantList of QPointF(group, bar x): the quotes a block stands in
};
}

// Where one item of a top-level list begins in its document, and how many code and quote groups
// come before it: what continuing the list from that item needs.
struct MdListMark {
    int position = 0;
    int groups = 0;
};

// Fills a QTextDocument with one top-level block of the converted Markdown: Qt text formats
// only, no HTML and no resources (an image shows its alt text), so nothing in it is active
// but links, which act only through the view.
class MdTextBuilder {
public:
    explicit MdTextBuilder(const MyMarkdownStyle& look);

    // `items`, when given and `element` is a list, receives a mark for each of its items.
    void build(const HtmlNode* element, QTextDocument* document, std::vector<MdListMark>* items = nullptr);
    // The document holds a list built with `items`: its items from `from` on (from > 0) are
    // replaced by the items of `list`, which continues it ("start" numbers the first of them as
    // its place in the whole list). `items` then marks the whole list again.
    void continueList(const HtmlNode* list, QTextDocument* document, size_t from, std::vector<MdListMark>& items);

    // The character format of a text style (colour from the look when the style has none).
    QTextCharFormat charFormat(const WTextStyle& style) const;

private:
    struct Context;
    struct Inline;

    void block(const HtmlNode* element, QTextCursor& cursor, Context& context);
    void list(const HtmlNode* element, QTextCursor& cursor, Context& context, std::vector<MdListMark>* marks = nullptr,
        bool continued = false);
    void finishDocument(QTextDocument* document) const;
    void table(const HtmlNode* element, QTextCursor& cursor, Context& context);
    void codeBlock(const HtmlNode* element, QTextCursor& cursor, Context& context);
    void paragraph(const HtmlNode* container, QTextCursor& cursor, Context& context, const WTextStyle& style,
        const QTextBlockFormat& format);
    void startBlock(QTextCursor& cursor, QTextBlockFormat format, const QTextCharFormat& charFormat, Context& context);
    // The inline nodes from `first` up to (not including) `stop`.
    void inlines(const HtmlNode* first, const HtmlNode* stop, QTextCursor& cursor, const Inline& state, int depth);
    void insert(QTextCursor& cursor, const QString& text, const Inline& state);
    QTextBlockFormat blockFormat(const Context& context, const WTextStyle& style) const;

    const MyMarkdownStyle& m_look;
    int m_groups = 0;
    bool m_fresh = true;
};
