/*
 * Fills a QTextDocument from one block of an HTML node tree, using text formats alone. The build
 * method clears the document and hands the element to block or list; quotes and lists recurse with
 * an altered copy of Context, while blocks of text go through startBlock, which opens the text
 * block, and then inlines, which walks the child nodes and passes a copy of Inline down. Two
 * members tie the steps together: m_fresh tells that the document's initial empty block is still
 * unused, and m_groups numbers quotes and code blocks. The continueList method needs the marks
 * that an earlier build recorded for the same document. Both entry points end in finishDocument,
 * once the first and last blocks are settled.
 */
#include "export/view/md_text_builder.h"

#include "export/html/html_node.h"
#include "export/view/md_code_highlighter.h"

#include <QFontDatabase>
#include <QPointF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Past this depth (the Markdown tree's own bound) what is left is written as plain text.
constexpr int kMdTextMaxDepth = 200;
// Quotes and lists deeper than this stop moving their text to the right: it would leave the
// view, one letter per line.
constexpr int kMdTextMaxIndentDepth = 8;

QString mdTextOf(const HtmlNode* node)
{
    return node->textContent();
}

// Decides how list splits an item's children: a tag named here gets its own call to block, and
// other nodes join a run of inline content. A tag handled by block but absent here would be
// flattened into the paragraph around it.
bool mdTextIsBlock(HtmlTag tag)
{
    switch (tag) {
    case HtmlTag::p:
    case HtmlTag::h1:
    case HtmlTag::h2:
    case HtmlTag::h3:
    case HtmlTag::h4:
    case HtmlTag::h5:
    case HtmlTag::h6:
    case HtmlTag::ul:
    case HtmlTag::ol:
    case HtmlTag::blockquote:
    case HtmlTag::pre:
    case HtmlTag::hr:
    case HtmlTag::table:
        return true;
    default:
        return false;
    }
}

// Numbers and literals share one colour, and tags take the variable colour. Plain leaves the
// switch for the last return.
WColor mdTextTokenColor(const MdCodeColors& colors, MdCodeToken token)
{
    switch (token) {
    case MdCodeToken::comment:
        return colors.comment;
    case MdCodeToken::string:
        return colors.string;
    case MdCodeToken::number:
    case MdCodeToken::literal:
        return colors.literal;
    case MdCodeToken::keyword:
        return colors.keyword;
    case MdCodeToken::title:
        return colors.title;
    case MdCodeToken::tag:
        return colors.variable;
    case MdCodeToken::plain:
        break;
    }
    return colors.plain;
}

} // namespace

// Block-level state on the way down the tree. Containers change a copy, so siblings are
// unaffected, but startBlock clears the marker through the reference it gets, so that one block
// takes it.
struct MdTextBuilder::Context {
    double left = 0;
    // Counts the lists and quotes around a block. Both depth limits are checked against it.
    int depth = 0;
    bool inQuote = false;
    // When set, startBlock adds no block margin above the next block.
    bool tight = false;
    // One point per enclosing quote, outermost first: its group number and the x of its bar.
    QVariantList quoteBars;
    // The marker waiting for the first block of a list item.
    QString marker;
    // -1 for no task box, 0 for open, 1 for ticked. It is stored only together with a marker that
    // is not null.
    int task = -1;
};

// Inline formatting in force. Each nested element works on its own copy, so its effect ends with
// the element.
struct MdTextBuilder::Inline {
    WTextStyle style;
    bool italic = false;
    // Null means no link; an empty string that is not null still makes an anchor in insert.
    QString href;
};

// The look is held by reference, so it must outlive the builder.
MdTextBuilder::MdTextBuilder(const MyMarkdownStyle& look)
    : m_look(look)
{ }

QTextCharFormat MdTextBuilder::charFormat(const WTextStyle& style) const
{
    QTextCharFormat format;
    WTextStyle resolved = style;
    if (!resolved.fontSize)
        resolved.fontSize = m_look.baseSize;
    // Sets every font property, so that nothing is left to the document's default font. The size
    // must be filled in before this, because a style may come without one.
    format.setFont(resolved.toFont(), QTextCharFormat::FontPropertiesAll);
    const WColor color = resolved.color.value_or(m_look.text);
    format.setForeground(color.toQColor());
    // Without a decoration the format leaves underline and strike-out as the font gave them. The
    // line takes the text's colour unless the style names another.
    if (resolved.decoration) {
        format.setFontUnderline(*resolved.decoration == WTextDecoration::underline);
        format.setFontStrikeOut(*resolved.decoration == WTextDecoration::lineThrough);
        format.setUnderlineColor(resolved.decorationColor.value_or(color).toQColor());
    }
    return format;
}

QTextBlockFormat MdTextBuilder::blockFormat(const Context& context, const WTextStyle& style) const
{
    QTextBlockFormat format;
    format.setLeftMargin(context.left);
    // A minimum height lets a line grow when its content is taller than the style's line height.
    if (const std::optional<double> line = style.lineHeightPixels())
        format.setLineHeight(*line, QTextBlockFormat::MinimumHeight);
    if (!context.quoteBars.isEmpty())
        format.setProperty(MdTextProperty::quoteBars, context.quoteBars);
    return format;
}

void MdTextBuilder::build(const HtmlNode* element, QTextDocument* document, std::vector<MdListMark>* items)
{
    // Clearing leaves one empty block, which the first call of startBlock formats and reuses
    // because m_fresh is set below.
    document->clear();
    // Qt gives a document a margin by default; without it, left offsets count from the document's
    // edge.
    document->setDocumentMargin(0);
    document->setIndentWidth(m_look.listIndent);
    QTextCursor cursor(document);
    // One change for the layout instead of one per insertion.
    cursor.beginEditBlock();
    m_fresh = true;
    Context context;
    // Marks are recorded for a list alone. For other elements the vector is left as it was, not
    // even cleared.
    if (items && (element->tag() == HtmlTag::ul || element->tag() == HtmlTag::ol)) {
        items->clear();
        list(element, cursor, context, items);
    } else {
        block(element, cursor, context);
    }
    cursor.endEditBlock();
    finishDocument(document);
}

void MdTextBuilder::continueList(
    const HtmlNode* element, QTextDocument* document, size_t from, std::vector<MdListMark>& items)
{
    // Copied because the resize below destroys the element. The index must lie within the marks.
    // With three items and an index of 2, two marks stay and list appends those of the new items.
    const MdListMark mark = items[from];
    items.resize(from);
    // Back to where the item began: the document then is as it was before the item was built.
    // Removing the item's first block break hands that break's formats to the block before it
    // when that block is empty (after a table): they are put back.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The mark was taken before the item's block was inserted, so it points at the end of what
    // precedes the item, and the selection includes the block break.
    cursor.setPosition(mark.position);
    const QTextBlockFormat blockFormat = cursor.blockFormat();
    const QTextCharFormat blockCharFormat = cursor.blockCharFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(blockFormat);
    cursor.setBlockCharFormat(blockCharFormat);
    // The kept items occupy the document, so the first new item must insert a block; with the flag
    // set it would overwrite the format of the block before it.
    m_fresh = false;
    // Numbering resumes where the kept items left off: if they used groups 1 and 2, the next quote
    // or code block gets 3 and is not merged with an earlier one.
    m_groups = mark.groups;
    Context context;
    // The last argument makes the first new item follow the kept ones as a later item of the same
    // list, without the gap that opens a list. A default context fits because marks come from
    // top-level lists.
    list(element, cursor, context, &items, true);
    cursor.endEditBlock();
    finishDocument(document);
}

void MdTextBuilder::finishDocument(QTextDocument* document) const
{
    // The layout drops the first block's top and the last block's bottom margin; a code block's
    // padding must stay, so the document's frame carries them.
    // A new frame format lays the whole document out again: set only when it changes.
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    const double top = document->begin().blockFormat().topMargin();
    const double bottom = document->lastBlock().blockFormat().bottomMargin();
    // An exact comparison is enough, as the frame holds the very values an earlier call copied
    // from the block formats.
    if (frame.topMargin() == top && frame.bottomMargin() == bottom)
        return;
    frame.setTopMargin(top);
    frame.setBottomMargin(bottom);
    document->rootFrame()->setFrameFormat(frame);
}

// Opens the text block that following insertions write into. The format comes by value because the
// marker and the margin are added to it here.
void MdTextBuilder::startBlock(
    QTextCursor& cursor, QTextBlockFormat format, const QTextCharFormat& charFormat, Context& context)
{
    // The first block of an item takes the marker and clears it, so the item's later blocks show
    // none.
    if (!context.marker.isNull()) {
        format.setProperty(MdTextProperty::listMarker, context.marker);
        if (context.task >= 0)
            format.setProperty(MdTextProperty::taskState, context.task);
        context.marker = QString();
        context.task = -1;
    }
    // The empty block of a cleared document is formatted in place; inserting one would leave a
    // blank line at the top. No block margin is added here, since nothing stands above.
    if (m_fresh) {
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(charFormat);
        cursor.setCharFormat(charFormat);
        m_fresh = false;
        return;
    }
    // Blocks after the first stand apart by the block margin (none between tight list items).
    if (!context.tight && format.topMargin() == 0)
        format.setTopMargin(m_look.blockMargin);
    cursor.insertBlock(format, charFormat);
}

void MdTextBuilder::paragraph(const HtmlNode* container, QTextCursor& cursor, Context& context, const WTextStyle& style,
    const QTextBlockFormat& format)
{
    startBlock(cursor, format, charFormat(style), context);
    Inline state;
    state.style = style;
    // Inline nesting is counted from 0 in each paragraph, apart from the block depth in the
    // context.
    inlines(container->firstChild(), nullptr, cursor, state, 0);
}

void MdTextBuilder::block(const HtmlNode* element, QTextCursor& cursor, Context& context)
{
    // Ends the recursion through nested quotes and lists. Line breaks become blanks because
    // insertText would start a new text block at each of them.
    if (context.depth > kMdTextMaxDepth) {
        startBlock(cursor, blockFormat(context, m_look.paragraph), charFormat(m_look.paragraph), context);
        Inline plain;
        plain.style = m_look.paragraph;
        insert(cursor, mdTextOf(element).replace(QLatin1Char('\n'), QLatin1Char(' ')), plain);
        return;
    }
    // Within a quote only the colour differs. Headings do not use this style and keep their own
    // colour there.
    const WTextStyle paragraphStyle
        = context.inQuote ? m_look.paragraph.copyWith({ .color = m_look.quoteText }) : m_look.paragraph;
    switch (element->tag()) {
    case HtmlTag::h1:
    case HtmlTag::h2:
    case HtmlTag::h3:
    case HtmlTag::h4:
    case HtmlTag::h5:
    case HtmlTag::h6: {
        // Relies on h1 to h6 being consecutive in HtmlTag and on the headings having an entry for
        // each: h3 gives index 2.
        const WTextStyle& style = m_look.headings[size_t(int(element->tag()) - int(HtmlTag::h1))];
        paragraph(element, cursor, context, style, blockFormat(context, style));
        return;
    }
    // A rule is an empty text block with a property that the view paints from.
    case HtmlTag::hr: {
        QTextBlockFormat format = blockFormat(context, paragraphStyle);
        format.setProperty(MdTextProperty::rule, true);
        startBlock(cursor, format, charFormat(paragraphStyle), context);
        return;
    }
    case HtmlTag::ul:
    case HtmlTag::ol:
        list(element, cursor, context);
        return;
    case HtmlTag::blockquote: {
        // The copy must be taken before the marker is cleared below, or the marker would be lost
        // to the quote's content.
        Context inner = context;
        inner.depth++;
        inner.inQuote = true;
        inner.tight = false;
        // A pending list marker goes to the quote's first block.
        context.marker = QString();
        context.task = -1;
        // Depth counts lists as well as quotes. At depths 0 to 7 a quote adds a bar at the current
        // left edge and moves its text past the bar and the padding; deeper ones add neither.
        if (context.depth < kMdTextMaxIndentDepth) {
            inner.quoteBars.append(QPointF(++m_groups, context.left));
            inner.left = context.left + m_look.quoteBarWidth + m_look.quotePadding.left();
        }
        // Text nodes directly inside the quote are skipped; its content is in child elements.
        for (const HtmlNode* child = element->firstChild(); child; child = child->nextSibling()) {
            if (child->isElement())
                block(child, cursor, inner);
        }
        return;
    }
    case HtmlTag::pre:
        codeBlock(element, cursor, context);
        return;
    case HtmlTag::table:
        table(element, cursor, context);
        return;
    default:
        paragraph(element, cursor, context, paragraphStyle, blockFormat(context, paragraphStyle));
        return;
    }
}

void MdTextBuilder::list(
    const HtmlNode* element, QTextCursor& cursor, Context& context, std::vector<MdListMark>* marks, bool continued)
{
    const bool ordered = element->tag() == HtmlTag::ol;
    int number = 1;
    // The start attribute sets the first number: "4" gives "4.", "5." and so on. Text that is not
    // a number counts as 0.
    if (const std::string* start = element->attribute("start"))
        number = std::atoi(start->c_str());
    const WTextStyle paragraphStyle
        = context.inQuote ? m_look.paragraph.copyWith({ .color = m_look.quoteText }) : m_look.paragraph;
    bool firstItem = !continued;
    for (const HtmlNode* item = element->firstChild(); item; item = item->nextSibling()) {
        if (item->tag() != HtmlTag::li)
            continue;
        // Must come before anything of the item is inserted: continueList removes from this
        // position on and restores this group count.
        if (marks)
            marks->push_back({ cursor.position(), m_groups });
        Context inner = context;
        inner.depth++;
        const double indent = context.depth < kMdTextMaxIndentDepth ? m_look.listIndent : 0;
        inner.left = context.left + indent;
        // A task item gets a marker as well, and uses up a number in an ordered list, because
        // startBlock stores the task state only when a marker is pending.
        inner.marker = ordered ? QString::number(number++) + QLatin1Char('.') : QStringLiteral("\u2022");
        inner.task = -1;
        // A list stands apart from what precedes it; the items of a tight list follow each other.
        inner.tight = !firstItem;
        firstItem = false;
        const HtmlNode* firstBlock = item->firstElementChild();
        // A task box precedes the item's content, so it is passed over to find the block that
        // tells whether the item is loose.
        if (firstBlock && firstBlock->tag() == HtmlTag::input)
            firstBlock = firstBlock->nextElementSibling();
        const bool loose = firstBlock && firstBlock->tag() == HtmlTag::p;
        const HtmlNode* child = item->firstChild();
        while (child) {
            if (child->tag() == HtmlTag::input) {
                // The presence of the attribute counts, not its value.
                inner.task = child->attribute("checked") ? 1 : 0;
                // The box takes the place where other items' text starts; this item's text follows it.
                inner.left = context.left + indent + m_look.taskBoxExtent + m_look.taskBoxGap;
                child = child->nextSibling();
                continue;
            }
            // The context goes by reference, so a paragraph or code block here takes the marker
            // and the item's next block finds none. In a loose item, blocks after the first get
            // the block margin.
            if (child->isElement() && mdTextIsBlock(child->tag())) {
                if (loose && child != firstBlock)
                    inner.tight = false;
                block(child, cursor, inner);
                inner.tight = !loose;
                child = child->nextSibling();
                continue;
            }
            // A run of inline content (a tight item's text) forms one paragraph.
            const HtmlNode* end = child;
            // The node at the start of the run is neither a block nor an input, so the run has at
            // least one node and the outer loop moves forward.
            while (end && !(end->isElement() && (mdTextIsBlock(end->tag()) || end->tag() == HtmlTag::input)))
                end = end->nextSibling();
            // Runs of nothing but blanks and line breaks, such as those between block elements,
            // are dropped. They would otherwise make an empty paragraph, which could also take the
            // marker.
            bool blank = true;
            for (const HtmlNode* n = child; n != end; n = n->nextSibling())
                blank = blank && n->isText() && n->text().find_first_not_of(" \n") == std::string::npos;
            if (!blank) {
                startBlock(cursor, blockFormat(inner, paragraphStyle), charFormat(paragraphStyle), inner);
                inner.tight = true;
                Inline state;
                state.style = paragraphStyle;
                inlines(child, end, cursor, state, 0);
            }
            child = end;
        }
        // An empty item still shows its marker.
        if (!inner.marker.isNull())
            startBlock(cursor, blockFormat(inner, paragraphStyle), charFormat(paragraphStyle), inner);
    }
}

// Writes one text block per line of code. The text is highlighted as a whole first, so that a
// token can run over several lines, and the spans are then cut at the line ends.
void MdTextBuilder::codeBlock(const HtmlNode* element, QTextCursor& cursor, Context& context)
{
    const HtmlNode* code = element->firstElementChild();
    QString text = mdTextOf(element);
    // Drops one final line break, which would give an empty last line after the split. Only one
    // goes, so a text ending in two keeps a blank line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QString language;
    if (code) {
        // The class "language-cpp" gives "cpp", as the prefix is 9 characters long. Without that
        // prefix the language stays empty.
        const QString classes = code->attributeText("class");
        if (classes.startsWith(QStringLiteral("language-")))
            language = classes.mid(9);
    }
    WTextStyle style;
    style.fontSize = m_look.codeBlockTextSize;
    style.color = m_look.code.plain;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QTextCharFormat base = charFormat(style);
    // Only the families come from the system's fixed font; size and colour stay those of the
    // style.
    base.setFontFamilies(mono.families());
    base.setFontFixedPitch(true);

    // One number for all lines of this code block, so that the view can tell which belong
    // together.
    const int group = ++m_groups;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The loop below writes text only through these spans, so they must be in order and leave no
    // gaps: characters outside them would not appear.
    const QList<MdCodeSpan> spans = mdHighlightCode(text, language);
    qsizetype offset = 0;
    int spanIndex = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QTextBlockFormat format = blockFormat(context, style);
        format.setLeftMargin(context.left + m_look.codeBlockPadding);
        format.setRightMargin(m_look.codeBlockPadding);
        format.setProperty(MdTextProperty::codeGroup, group);
        // The text is set in by the padding, so the background's own left edge is stored
        // separately.
        format.setProperty(MdTextProperty::codeBoxLeft, context.left);
        // The first line's top margin holds both the space outside the box and the padding inside
        // it; the last line's bottom margin does the same. A single line carries both.
        format.setTopMargin(i == 0 ? m_look.codeBlockMargin + m_look.codeBlockPadding : 0);
        if (i + 1 == lines.size())
            format.setBottomMargin(m_look.codeBlockMargin + m_look.codeBlockPadding);
        format.setNonBreakableLines(false);
        startBlock(cursor, format, base, context);
        const qsizetype lineEnd = offset + lines[i].size();
        while (spanIndex < spans.size() && spans[spanIndex].start < lineEnd) {
            const MdCodeSpan& span = spans[spanIndex];
            const qsizetype from = std::max(span.start, offset);
            const qsizetype to = std::min(span.start + span.length, lineEnd);
            // False for a span that covers just a line break, since the break lies between one
            // line's end and the next one's start.
            if (to > from) {
                QTextCharFormat format = base;
                if (span.token != MdCodeToken::plain)
                    format.setForeground(mdTextTokenColor(m_look.code, span.token).toQColor());
                cursor.insertText(text.mid(from, to - from), format);
            }
            if (span.start + span.length <= lineEnd)
                ++spanIndex;
            else
                break;
        }
        // Steps over the line break that the split removed.
        offset = lineEnd + 1;
    }
}

void MdTextBuilder::table(const HtmlNode* element, QTextCursor& cursor, Context& context)
{
    // Rows in order, head first.
    std::vector<const HtmlNode*> rows;
    // Rows are the grandchildren of the table element, one level below its sections.
    for (const HtmlNode* section = element->firstElementChild(); section; section = section->nextElementSibling()) {
        for (const HtmlNode* row = section->firstElementChild(); row; row = row->nextElementSibling())
            rows.push_back(row);
    }
    int columns = 0;
    for (const HtmlNode* row : rows) {
        int count = 0;
        for (const HtmlNode* cell = row->firstElementChild(); cell; cell = cell->nextElementSibling())
            ++count;
        // The widest row sets the column count; with rows of 3 and 2 cells, the second row's last
        // cell stays empty.
        columns = std::max(columns, count);
    }
    // A table without rows or cells inserts nothing and leaves m_fresh as it was, so the next
    // block is still treated as the first.
    if (rows.empty() || columns == 0)
        return;
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderBrush(m_look.tableBorder.toQColor());
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setLeftMargin(context.left);
    // Tables do not pass through startBlock, so the gap above and the m_fresh flag are handled
    // here.
    if (!m_fresh)
        format.setTopMargin(m_look.blockMargin);
    QList<QTextLength> widths;
    for (int i = 0; i < columns; ++i)
        widths.append(i < m_look.fixedTableColumns ? QTextLength(QTextLength::FixedLength, m_look.tableColumnWidth)
                                                   : QTextLength(QTextLength::VariableLength, 0));
    format.setColumnWidthConstraints(widths);
    QTextTable* table = cursor.insertTable(int(rows.size()), columns, format);
    m_fresh = false;
    for (int r = 0; r < int(rows.size()); ++r) {
        int c = 0;
        for (const HtmlNode* cell = rows[size_t(r)]->firstElementChild(); cell;
             cell = cell->nextElementSibling(), ++c) {
            QTextTableCell tableCell = table->cellAt(r, c);
            QTextCursor cellCursor = tableCell.firstCursorPosition();
            const WTextStyle& style = cell->tag() == HtmlTag::th ? m_look.strong : m_look.paragraph;
            QTextBlockFormat blockFormat;
            // The alignment is found by searching the style attribute for a word. Anything but
            // center or right keeps the default.
            const QString align = cell->attributeText("style");
            if (align.contains(QStringLiteral("center")))
                blockFormat.setAlignment(Qt::AlignHCenter);
            else if (align.contains(QStringLiteral("right")))
                blockFormat.setAlignment(Qt::AlignRight);
            cellCursor.setBlockFormat(blockFormat);
            Inline state;
            state.style = style;
            // Cells hold inline content in a single text block; their nodes do not go through
            // block.
            inlines(cell->firstChild(), nullptr, cellCursor, state, 0);
            // The cell's own format last: it lives on the cell's first character.
            QTextTableCellFormat cellFormat = tableCell.format().toTableCellFormat();
            cellFormat.setLeftPadding(m_look.cellPaddingHorizontal);
            cellFormat.setRightPadding(m_look.cellPaddingHorizontal);
            cellFormat.setTopPadding(m_look.cellPaddingVertical);
            cellFormat.setBottomPadding(m_look.cellPaddingVertical);
            tableCell.setFormat(cellFormat);
        }
    }
    // Leaves the last cell for the block after the table, so that what follows is not written into
    // the cell.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

// Writes one run of text in the given state. A line feed in the text would start a new text block,
// so callers turn it into a blank or a line separator first.
void MdTextBuilder::insert(QTextCursor& cursor, const QString& text, const Inline& state)
{
    if (text.isEmpty())
        return;
    QTextCharFormat format = charFormat(state.style);
    if (state.italic)
        format.setFontItalic(true);
    // Comes after the style's format so that the link's colour and underline win over it.
    // Strike-out stays.
    if (!state.href.isNull()) {
        format.setAnchor(true);
        format.setAnchorHref(state.href);
        format.setForeground(m_look.link.toQColor());
        format.setFontUnderline(true);
        format.setUnderlineColor(m_look.link.toQColor());
    }
    cursor.insertText(text, format);
}

// Walks siblings and recurses into their children with an altered state. A null stop means up to
// the last sibling.
void MdTextBuilder::inlines(
    const HtmlNode* first, const HtmlNode* stop, QTextCursor& cursor, const Inline& state, int depth)
{
    // Ends the recursion: the remaining nodes are written as one run of plain text in the state
    // reached so far.
    if (depth > kMdTextMaxDepth) {
        QString text;
        for (const HtmlNode* node = first; node && node != stop; node = node->nextSibling())
            text += mdTextOf(node);
        insert(cursor, text.replace(QLatin1Char('\n'), QLatin1Char(' ')), state);
        return;
    }
    for (const HtmlNode* node = first; node && node != stop; node = node->nextSibling()) {
        if (node->isText()) {
            // A soft line break reads as a blank.
            QString text = QString::fromStdString(node->text());
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            insert(cursor, text, state);
            continue;
        }
        Inline inner = state;
        switch (node->tag()) {
        case HtmlTag::strong:
            // Bold text is drawn in the strong style, whatever the style around it.
            inner.style = m_look.strong;
            break;
        case HtmlTag::em:
            inner.italic = true;
            break;
        case HtmlTag::del:
        case HtmlTag::u: {
            // Flattened to one run in the style around it, decorated in the style's own colour.
            QString text = mdTextOf(node);
            // A line separator keeps the break visible within the same text block, whereas
            // ordinary text gets a blank.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            if (!text.isEmpty()) {
                inner.style = state.style.copyWith({ .decoration
                    = node->tag() == HtmlTag::u ? WTextDecoration::underline : WTextDecoration::lineThrough });
                inner.style.decorationColor = state.style.color.value_or(m_look.text);
            }
            insert(cursor, text, inner);
            continue;
        }
        case HtmlTag::code: {
            // Starts from an empty state, so a code span looks the same within bold or italic
            // text.
            Inline code;
            code.style = m_look.codeSpan;
            QTextCharFormat format = charFormat(code.style);
            format.setBackground(m_look.codeSpanBackground.toQColor());
            cursor.insertText(mdTextOf(node), format);
            continue;
        }
        case HtmlTag::a:
            inner.href = node->attributeText("href");
            break;
        case HtmlTag::img:
            insert(cursor, node->attributeText("alt"), state);
            continue;
        case HtmlTag::br:
            // Breaks the line without starting a new text block, so no block margin or second
            // marker comes in.
            insert(cursor, QString(QChar::LineSeparator), state);
            continue;
        // The box is shown through the item's task state, so the input adds no text.
        case HtmlTag::input:
            continue;
        default:
            // Other tags add no formatting of their own; their children are written in the current
            // state.
            break;
        }
        inlines(node->firstChild(), nullptr, cursor, inner, depth + 1);
    }
}
