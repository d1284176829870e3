/*
 * Draws one Markdown block from a QTextDocument reached through document(), and puts tables into
 * an area that scrolls sideways. Measuring, painting and hit testing share that one document and
 * its current text width, so painting and resizing set the width back to the widget's own after
 * layoutHeight() has measured at another. A change of the text clears the kept sizes, and the next
 * measurement or paint makes them anew. Painting goes from decorations to text to list markers,
 * steered by properties on the block formats. Mouse input either follows a link or builds
 * m_selection, which copying reads.
 */
#include "export/view/md_block_view.h"

#include "export/view/md_task_box.h"
#include "export/view/md_text_builder.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace {

// More characters than this without a place to break a line is no text a reader wrote as words.
constexpr qsizetype kMdBlockLongRun = 1000;

// Walks the places where a line may break and measures the gaps between them. The end of the text
// counts as a boundary too, so a long tail is found: in 2500 characters whose only break is at
// 1200, the first gap of 1200 already returns true.
bool mdBlockHasLongRun(const QString& text)
{
    // A text of up to 1000 characters cannot hold a longer run, so ordinary blocks skip the
    // boundary search.
    if (text.size() <= kMdBlockLongRun)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        if (at - last > kMdBlockLongRun)
            return true;
        last = at;
    }
    return false;
}

} // namespace

MdBlockView::MdBlockView(const MyMarkdownStyle& look, bool selectable, std::function<void(const QString&)> onTapLink,
    bool naturalWidth, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_document(new QTextDocument(this))
    , m_selectable(selectable)
    , m_naturalWidth(naturalWidth)
    , m_onTapLink(std::move(onTapLink))
{
    // Nothing is ever loaded: the document holds no images or other resources.
    m_document->setUndoRedoEnabled(false);
    // Without tracking, move events arrive only while a button is down, and the cursor would not
    // change over links.
    setMouseTracking(true);
    // Copy and select-all come in as key events, so a selectable view has to take the focus when
    // clicked.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(!naturalWidth);
    setSizePolicy(policy);
    // The text can change at any time through document(). Everything derived from it is dropped
    // here, otherwise layoutHeight() would go on returning heights of the old text.
    connect(m_document, &QTextDocument::contentsChanged, this, [this] {
        m_naturalSize = QSize();
        m_heights[0] = m_heights[1] = QPoint(-1, 0);
        m_shapesKept = false;
    });
}

// Prepares the document before it is laid out: glyph caching for each block and one wrap mode for
// the whole document. It is const and cheap to repeat, so the measuring, resizing and painting
// code can each call it first; the work is done once until the contents change.
void MdBlockView::keepShapes() const
{
    if (m_shapesKept)
        return;
    m_shapesKept = true;
    bool longRun = false;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (QTextLayout* layout = block.layout())
            layout->setCacheEnabled(true);
        // One long run in any block decides for all of them, as the wrap mode belongs to the
        // document and not to a block.
        longRun = longRun || mdBlockHasLongRun(block.text());
    }
    // Breaking a run that long at word boundaries costs time that grows with the square of its
    // length (a pasted blob, tags shown as text): such a text breaks anywhere instead.
    QTextOption option = m_document->defaultTextOption();
    const QTextOption::WrapMode wrap = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    // Setting the option makes the document lay itself out again, so it is set only when the mode
    // differs.
    if (option.wrapMode() != wrap) {
        option.setWrapMode(wrap);
        m_document->setDefaultTextOption(option);
    }
}

// At natural width the argument is ignored and a single size is kept. Otherwise a known width is
// answered from m_heights without touching the document, so after a call the document's text width
// need not be the width asked for. Code that needs positions must set the width itself, as
// paintEvent() and taskBoxes() do.
int MdBlockView::layoutHeight(int width) const
{
    keepShapes();
    if (m_naturalWidth) {
        if (m_naturalSize.isEmpty()) {
            // A width of -1 turns wrapping off, which lets idealWidth() report what the text
            // really needs. The second call then fixes that width, so alignment and table columns
            // have a definite extent.
            m_document->setTextWidth(-1);
            m_document->setTextWidth(m_document->idealWidth());
            m_naturalSize
                = QSize(int(std::ceil(m_document->size().width())), int(std::ceil(m_document->size().height())));
        }
        return m_naturalSize.height();
    }
    // After asking for 400 and then 385, both heights are kept and a further call with 400 returns
    // here, while the document stays laid out at 385.
    for (const QPoint& known : m_heights) {
        if (known.x() == width)
            return known.y();
    }
    // The width is held at 1 or more because a negative text width would mean no wrapping at all.
    if (m_document->textWidth() != width)
        m_document->setTextWidth(std::max(1, width));
    // Rounded up, so that a fraction of a pixel does not cut off the last line.
    const int height = int(std::ceil(m_document->size().height()));
    m_heights[1] = m_heights[0];
    m_heights[0] = QPoint(width, height);
    return height;
}

int MdBlockView::naturalWidth() const
{
    // Called for its side effect: at natural width it fills m_naturalSize, which is read next.
    layoutHeight(0);
    return m_naturalWidth ? m_naturalSize.width() : int(std::ceil(m_document->size().width()));
}

QSize MdBlockView::sizeHint() const
{
    if (m_naturalWidth) {
        const int height = layoutHeight(0);
        return QSize(naturalWidth(), height);
    }
    // Before the first layout the widget may have no width yet; 400 stands in so that a height can
    // still be worked out.
    const int width = this->width() > 0 ? this->width() : 400;
    return QSize(width, layoutHeight(width));
}

void MdBlockView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Has to come before the width is set, so that the layout made there already uses the glyph
    // cache and the right wrap mode.
    keepShapes();
    // Setting the width lays the whole document out again, even when it is the same.
    if (!m_naturalWidth && m_document->textWidth() != width())
        m_document->setTextWidth(width());
}

// Works in two passes, because one code box or quote bar can span several blocks. The first pass
// unites the areas of blocks with the same group and draws rules directly; the second paints each
// united area once. The text is drawn afterwards, on top.
void MdBlockView::paintDecorations(QPainter& painter, const QRect& clip) const
{
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    struct Box {
        QRectF rect;
        bool code = false;
    };
    // Code groups are stored under their number and quote groups under the negated number, so code
    // group 3 and quote group 3 stay apart in one hash. This relies on group numbers being
    // positive.
    QHash<int, Box> groups;
    const double right = m_document->textWidth() > 0 ? m_document->textWidth() : width();
    // Blocks further below the clip than the widest gap within a code box or a quote bar add
    // nothing visible; a long document stops there (the layout below it is not even needed).
    const double slack = 2 * (m_look.codeBlockMargin + m_look.codeBlockPadding + m_look.blockMargin)
        + m_look.quotePadding.top() + m_look.quotePadding.bottom();
    // Blocks above the clip are still visited, since a box that starts there may reach down into
    // the visible part.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.top() > clip.bottom() + slack)
            break;
        if (format.hasProperty(MdTextProperty::codeGroup) && block.layout() && block.layout()->lineCount() > 0) {
            // The code's lines, from the first line's top to the last line's bottom.
            const QTextLayout* lines = block.layout();
            const QTextLine last = lines->lineAt(lines->lineCount() - 1);
            const double top = lines->position().y() + lines->lineAt(0).y();
            const double bottom = lines->position().y() + last.y() + last.height();
            const double left = format.doubleProperty(MdTextProperty::codeBoxLeft);
            const QRectF area(left, top, right - left, bottom - top);
            Box& box = groups[format.intProperty(MdTextProperty::codeGroup)];
            box.code = true;
            // Uniting also closes the gaps between blocks: areas from 10 to 28 and from 30 to 48
            // become one from 10 to 48.
            box.rect = box.rect.isNull() ? area : box.rect.united(area);
        }
        const QVariantList bars = format.property(MdTextProperty::quoteBars).toList();
        for (const QVariant& bar : bars) {
            // Each bar is stored as a point: x carries the quote's group number, y the left edge
            // of the bar.
            const QPointF value = bar.toPointF();
            const QRectF area(value.y(), rect.top() - m_look.quotePadding.top(), m_look.quoteBarWidth,
                rect.height() + m_look.quotePadding.top() + m_look.quotePadding.bottom());
            Box& box = groups[-int(value.x())];
            box.rect = box.rect.isNull() ? area : box.rect.united(area);
        }
        if (format.boolProperty(MdTextProperty::rule)) {
            // The half pixel puts a line one unit wide onto a single pixel row instead of smearing
            // it over two: a centre of 20.3 becomes 20.5 and covers 20 to 21.
            const double y = std::round(rect.center().y()) + 0.5;
            painter.setPen(QPen(m_look.ruleColor.toQColor(), 1));
            painter.drawLine(QPointF(format.leftMargin(), y), QPointF(right, y));
        }
    }
    painter.setPen(Qt::NoPen);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it->code) {
            // The padded box in the theme's tint, the highlighting's own ground inside it.
            const double padding = m_look.codeBlockPadding;
            painter.setBrush(m_look.codeBlockBackground.toQColor());
            painter.drawRoundedRect(
                it->rect.adjusted(0, -padding, 0, padding), m_look.codeBlockRadius, m_look.codeBlockRadius);
            painter.fillRect(it->rect.adjusted(padding, 0, -padding, 0), m_look.code.plainBackground.toQColor());
        } else {
            painter.fillRect(it->rect, m_look.quoteBar.toQColor());
        }
    }
}

void MdBlockView::paintEvent(QPaintEvent* event)
{
    keepShapes();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // layoutHeight() may have left the document at another width, and the text would be drawn
    // wrapped for that one.
    if (!m_naturalWidth && m_document->textWidth() != width())
        m_document->setTextWidth(width());
    // Comes before the text, or the filled code boxes would cover it.
    paintDecorations(painter, event->rect());

    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = event->rect();
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_look.text.toQColor());
    if (m_selection.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_selection;
        selection.format.setBackground(palette().color(QPalette::Highlight));
        selection.format.setForeground(palette().color(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&painter, context);

    // Markers and task boxes left of each item's first line.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(MdTextProperty::listMarker))
            continue;
        const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
        if (origin.y() > event->rect().bottom())
            break;
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        // A task item carries a list marker as well; its box is drawn in place of the marker text.
        if (format.hasProperty(MdTextProperty::taskState)) {
            mdPaintTaskBox(painter, taskBoxOf(block), format.intProperty(MdTextProperty::taskState) == 1);
            continue;
        }
        const QTextLine line = layout->lineAt(0);
        const double textLeft = origin.x() + line.x();
        const QRectF slot(textLeft - m_look.listIndent, origin.y() + line.y(), m_look.listIndent, line.height());
        QFont font = block.charFormat().font();
        painter.setFont(font);
        painter.setPen(block.charFormat().foreground().color());
        // The marker is right-aligned and ends 6 pixels before the text. With text at 40 and an
        // indent of 28, the slot runs from 12 to 40 and the marker ends at 34, so "9." and "10."
        // line up on their right side.
        const QRectF textSlot(slot.left(), origin.y() + line.y(), slot.width() - 6, line.ascent() + line.descent());
        painter.drawText(
            textSlot, Qt::AlignRight | Qt::AlignVCenter, format.stringProperty(MdTextProperty::listMarker));
    }
}

// Used both for painting and for taskBoxes(), so the reported boxes match the drawn ones. With
// text at 40, a gap of 6 and an extent of 16, the box runs from 18 to 34. A block without laid out
// lines gives an empty rectangle.
QRectF MdBlockView::taskBoxOf(const QTextBlock& block) const
{
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLine line = layout->lineAt(0);
    // Left of the item's text by the gap, in the middle of its first line.
    const double extent = std::min(m_look.taskBoxExtent, line.height());
    const double textLeft = origin.x() + line.x();
    const double middle = origin.y() + line.y() + line.height() / 2;
    return QRectF(textLeft - m_look.taskBoxGap - extent, middle - extent / 2, extent, extent);
}

QList<QRectF> MdBlockView::taskBoxes() const
{
    // The boxes are wanted as painted, so the document must first be at the widget's width, not at
    // the last one measured.
    if (!m_naturalWidth && m_document->textWidth() != width())
        m_document->setTextWidth(width());
    QList<QRectF> boxes;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().hasProperty(MdTextProperty::taskState))
            boxes.append(taskBoxOf(block));
    }
    return boxes;
}

int MdBlockView::hitPosition(const QPointF& point) const
{
    // A fuzzy hit gives the nearest position for a point beside the text, so a drag past the end
    // of a line keeps selecting.
    return m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
}

void MdBlockView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Remembered for the release, which follows the link only if it ends on the same one. A press
    // on a link starts no selection and leaves the present one alone.
    m_pressedAnchor = m_document->documentLayout()->anchorAt(event->position());
    if (m_selectable && m_pressedAnchor.isEmpty()) {
        const int position = hitPosition(event->position());
        if (position >= 0) {
            // A fresh cursor with no extent drops the old selection and becomes the anchor that
            // mouseMoveEvent() extends from.
            m_selection = QTextCursor(m_document);
            m_selection.setPosition(position);
            m_selecting = true;
            update();
        }
    }
    event->accept();
}

void MdBlockView::mouseMoveEvent(QMouseEvent* event)
{
    const QString anchor = m_document->documentLayout()->anchorAt(event->position());
    setCursor(anchor.isEmpty() ? (m_selectable ? Qt::IBeamCursor : Qt::ArrowCursor) : Qt::PointingHandCursor);
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        const int position = hitPosition(event->position());
        if (position >= 0) {
            m_selection.setPosition(position, QTextCursor::KeepAnchor);
            update();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void MdBlockView::mouseReleaseEvent(QMouseEvent* event)
{
    m_selecting = false;
    if (event->button() == Qt::LeftButton && !m_pressedAnchor.isEmpty()) {
        const QString anchor = m_document->documentLayout()->anchorAt(event->position());
        // Emptied in the same step, before the callback runs, so no member has to be touched after
        // it.
        const QString pressed = std::exchange(m_pressedAnchor, QString());
        if (anchor == pressed && m_onTapLink) {
            // The caller may replace this view from the callback; nothing here runs after it.
            const auto onTapLink = m_onTapLink;
            // Called through the local copy, because destroying the view would also destroy
            // m_onTapLink in the middle of its own call.
            onTapLink(anchor);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void MdBlockView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_selectable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const int position = hitPosition(event->position());
    if (position >= 0) {
        m_selection = QTextCursor(m_document);
        m_selection.setPosition(position);
        m_selection.select(QTextCursor::WordUnderCursor);
        update();
    }
}

QString MdBlockView::selectedText() const
{
    // QTextCursor separates paragraphs and lines with U+2029 and U+2028, which other programs may
    // not show as line breaks, so both become plain newlines.
    QString text = m_selection.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void MdBlockView::copySelection() const
{
    // Without this check, copying with nothing selected would wipe what the clipboard holds.
    if (m_selection.hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void MdBlockView::keyPressEvent(QKeyEvent* event)
{
    if (m_selectable && event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        m_selection = QTextCursor(m_document);
        m_selection.select(QTextCursor::Document);
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MdBlockView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_selectable || !m_selection.hasSelection()) {
        // Ignoring the event passes it on to the parent widget, which can then offer a menu of its
        // own.
        event->ignore();
        return;
    }
    // popup() returns at once, so the menu must outlive this method; it deletes itself when
    // closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(wTr(Msg::commonCopy));
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    menu->popup(event->globalPos());
}

// Sizes the table once, from the text it holds at this moment, so the table's document has to be
// filled before it is handed over. The scroll area then owns the table.
MdTableView::MdTableView(MdBlockView* table, QWidget* parent)
    : QScrollArea(parent)
    , m_table(table)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::NoRole);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(table);
    // Must follow setWidget(), which switches the widget's background filling on.
    table->setAutoFillBackground(false);
    table->resize(table->naturalWidth(), table->layoutHeight(0));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MdTableView::heightForWidth(int width) const
{
    const int height = m_table->layoutHeight(0);
    // Room for the scroll bar is added only when the table is wider than the space: a table of 620
    // by 200 with a bar of 12 needs 212 at width 500, but 200 at width 700.
    const bool scrolls = m_table->naturalWidth() > width;
    return height + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
}

QSize MdTableView::sizeHint() const
{
    return QSize(m_table->naturalWidth(), heightForWidth(width() > 0 ? width() : m_table->naturalWidth()));
}

void MdTableView::wheelEvent(QWheelEvent* event)
{
    // Only sideways wheel moves scroll the table; up and down belong to the page.
    if (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // An ignored wheel event goes on to the parent, so the page scrolls even with the pointer over
    // a table.
    event->ignore();
}
