#include "export/view/my_markdown.h"

#include "data/config/config_provider_extension.h"
#include "export/html/html_node.h"
#include "export/markdown/md_dom_builder.h"
#include "export/markdown/md_parser.h"
#include "export/view/md_block_view.h"
#include "export/view/md_text_builder.h"
#include "kit/config/w_config_provider.h"
#include "kit/ui/w_core_utils.h"
#include "kit/w_string_utils.h"

#include <cmark-gfm.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString& mdViewFence()
{
    static const QString fence = QStringLiteral("```");
    return fence;
}

// A bold run ending in a full-width colon would not close: the colon moves after the asterisks.
// The same length in and out, and only three characters wide, so it can run on a text's end.
void mdViewFixColons(QString& text)
{
    static const QString from = QStringLiteral("\uFF1A**");
    static const QString to = QStringLiteral("**\uFF1A");
    text.replace(from, to);
}

bool mdViewRemoveFences()
{
    WConfigProvider* holder = WConfigProvider::find();
    return holder && ConfigProviderExtension(holder->config()).removeMarkdownCodeBlock();
}

// A link reference definition makes earlier blocks depend on later text.
bool mdViewHasDefinition(QStringView text)
{
    static const QRegularExpression definition(QStringLiteral("(^|\\n) {0,3}\\[[^\\]\\n]+\\]:"));
    return definition.match(text).hasMatch();
}

// Where each line of `text` begins.
std::vector<qsizetype> mdViewLineStarts(QStringView text)
{
    std::vector<qsizetype> starts { 0 };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text.at(i + 1) != u'\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

// Where the line a node begins on begins.
qsizetype mdViewLineOffset(const std::vector<qsizetype>& lineStarts, cmark_node* node)
{
    const int line = std::clamp(cmark_node_get_start_line(node), 1, int(lineStarts.size()));
    return lineStarts[size_t(line - 1)];
}

// The first character after the indentation of the line at `offset`: a list item's marker.
QChar mdViewMarker(QStringView text, qsizetype offset)
{
    while (offset < text.size() && (text.at(offset) == u' ' || text.at(offset) == u'\t'))
        ++offset;
    return offset < text.size() ? text.at(offset) : QChar();
}

} // namespace

struct MyMarkdown::ListState {
    int type = 0;
    int delimiter = 0;
    QChar marker; // "-", "+" or "*" of a bullet list: another one begins a new list
    bool tight = true;
    int start = 1;
    std::vector<qsizetype> offsets; // where each item's first line begins in the cleaned text
    std::vector<MdListMark> marks;
};

MyMarkdown::MyMarkdown(QString text, MyMarkdownOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_look(resolveMyMarkdownStyle(m_options))
    , m_raw(std::move(text))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_rawHasFence = m_raw.contains(mdViewFence());
    m_cleanWasFull = true;
    rebuild();
}

MyMarkdown::~MyMarkdown() = default;

QString MyMarkdown::normalizeText(const QString& text)
{
    QString result = text;
    mdViewFixColons(result);
    if (mdViewRemoveFences())
        result = WStringUtils::removeMarkdownCodeBlock(result);
    return result;
}

QWidget* MyMarkdown::blockView(int index) const
{
    return index >= 0 && index < blockCount() ? m_blocks[size_t(index)].view : nullptr;
}

QTextDocument* MyMarkdown::blockDocument(int index) const
{
    QWidget* view = blockView(index);
    if (auto* table = qobject_cast<MdTableView*>(view))
        return table->table()->document();
    if (auto* block = qobject_cast<MdBlockView*>(view))
        return block->document();
    return nullptr;
}

void MyMarkdown::setText(const QString& text)
{
    if (text == m_raw)
        return;
    if (text.startsWith(m_raw)) {
        appendText(text.mid(m_raw.size()));
        return;
    }
    m_raw = text;
    m_rawHasFence = m_raw.contains(mdViewFence());
    m_hasDefinitions = false;
    m_cleanWasFull = true;
    scheduleRebuild();
}

void MyMarkdown::appendText(const QString& piece)
{
    if (piece.isEmpty())
        return;
    const qsizetype old = m_raw.size();
    m_raw += piece;
    if (!m_rawHasFence)
        m_rawHasFence = m_raw.indexOf(mdViewFence(), std::max<qsizetype>(0, old - 2)) >= 0;
    scheduleRebuild();
}

void MyMarkdown::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    // One rebuild per frame however many pieces arrive; the view may be gone by then.
    QPointer<MyMarkdown> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self && self->m_pending)
            self->rebuild();
    });
    requestFrame();
}

void MyMarkdown::requestFrame()
{
    // The window is asked for a frame that draws nothing new: this view's pixels change only
    // once it is rebuilt, after that frame. Drawing it now would draw the old blocks again (and
    // inside a shadowed card, the whole card).
    if (isVisible())
        QCoreApplication::postEvent(window(), new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void MyMarkdown::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pending)
        requestFrame();
}

QString MyMarkdown::cleanedText(bool* full)
{
    if (m_rawHasFence && mdViewRemoveFences()) {
        *full = true;
        return normalizeText(m_raw);
    }
    *full = false;
    if (m_cleanWasFull || m_cleanRawSize > m_raw.size()) {
        QString clean = m_raw;
        mdViewFixColons(clean);
        return clean;
    }
    // Only the last two characters of the old text can start a new colon match.
    qsizetype safe = std::max<qsizetype>(0, m_cleanRawSize - 2);
    static const QString colon = QStringLiteral("\uFF1A**");
    for (qsizetype i = std::max<qsizetype>(0, safe - 2); i < safe; ++i) {
        if (QStringView(m_raw).mid(i, 3) == colon) {
            safe = i;
            break;
        }
    }
    QString tail = m_raw.mid(safe);
    mdViewFixColons(tail);
    return m_clean.left(safe) + tail;
}

void MyMarkdown::rebuild()
{
    m_pending = false;
    ++m_rebuilds;
    const bool replaced = m_cleanWasFull;
    bool full = false;
    QString clean = cleanedText(&full);

    // Where the new text first differs from the text the blocks were made from.
    const qsizetype limit = std::min(clean.size(), m_clean.size());
    qsizetype common = (full || replaced) ? 0 : std::max<qsizetype>(0, std::min(limit, m_clean.size() - 4));
    while (common < limit && clean.at(common) == m_clean.at(common))
        ++common;
    if (m_blocks.empty())
        common = 0;

    // The first block the change reaches, never past the last (open) one.
    size_t first = 0;
    if (!m_blocks.empty()) {
        auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), common,
            [](qsizetype offset, const Block& block) { return offset < block.start; });
        first = after == m_blocks.begin() ? 0 : size_t(after - m_blocks.begin()) - 1;
        // While a block's first line is still growing it may yet join the block before it.
        const qsizetype start = m_blocks[first].start;
        if (first > 0 && !QStringView(clean).mid(start, std::max<qsizetype>(0, common - start)).contains(u'\n'))
            --first;
    }
    if (!(full || replaced) && first + 1 == m_blocks.size() && continueList(clean, common)) {
        finishRebuild(std::move(clean), full, first);
        return;
    }
    m_list.reset();
    qsizetype start = first < m_blocks.size() ? m_blocks[first].start : 0;
    if (!m_hasDefinitions && mdViewHasDefinition(QStringView(clean).mid(start)))
        m_hasDefinitions = true;
    if (m_hasDefinitions) {
        first = 0;
        start = 0;
    }
    for (size_t i = first; i < m_blocks.size(); ++i) {
        m_blocks[i].view->hide();
        m_blocks[i].view->deleteLater();
    }
    m_blocks.resize(first);

    const QString tail = clean.mid(start);
    const MdParser::Tree tree = MdParser::parse(tail.toUtf8());
    appendViews(cmark_node_first_child(tree.get()), tail, start);
    finishRebuild(std::move(clean), full, first);
}

void MyMarkdown::finishRebuild(QString clean, bool full, size_t first)
{
    m_clean = std::move(clean);
    m_cleanRawSize = m_raw.size();
    m_cleanWasFull = full;
    m_cachedWidth = -1;
    layoutBlocks(first);
    updateGeometry();
    update();
}

void MyMarkdown::appendViews(cmark_node* node, QStringView tail, qsizetype start)
{
    const std::vector<qsizetype> lineStarts = mdViewLineStarts(tail);
    HtmlDocument document;
    MdDomBuilder builder(
        document, { .extraInlineTags = false, .headingIds = false, .rawHtml = m_options.rawHtml });
    for (; node; node = cmark_node_next(node)) {
        HtmlNode* last = document.body()->lastChild();
        builder.appendBlock(node, document.body());
        const qsizetype offset = start + mdViewLineOffset(lineStarts, node);
        // A list that ends the text may grow: its items are remembered to continue it.
        const bool openList = cmark_node_get_type(node) == CMARK_NODE_LIST && !cmark_node_next(node);
        for (HtmlNode* element = last ? last->nextSibling() : document.body()->firstChild(); element;
             element = element->nextSibling()) {
            if (!element->isElement())
                continue;
            auto list = openList && (element->tag() == HtmlTag::ul || element->tag() == HtmlTag::ol)
                ? std::make_unique<ListState>()
                : nullptr;
            QWidget* view = makeView(element, list ? &list->marks : nullptr);
            m_blocks.push_back({ offset, view });
            if (list) {
                list->type = cmark_node_get_list_type(node);
                list->delimiter = cmark_node_get_list_delim(node);
                list->tight = cmark_node_get_list_tight(node) != 0;
                list->start = cmark_node_get_list_start(node);
                list->marker = mdViewMarker(tail, offset - start);
                for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item))
                    list->offsets.push_back(start + mdViewLineOffset(lineStarts, item));
                m_list = list->offsets.size() == list->marks.size() ? std::move(list) : nullptr;
            }
        }
    }
}

bool MyMarkdown::continueList(const QString& clean, qsizetype common)
{
    if (!m_list || m_hasDefinitions)
        return false;
    ListState& list = *m_list;
    auto* view = qobject_cast<MdBlockView*>(m_blocks.back().view);
    if (!view)
        return false;
    // Items before one whose first line is complete are finished: later text changes them only
    // through the list's looseness or a link definition. The item before that one is parsed
    // again as well, so that a blank line between the two shows in the new parse.
    size_t from = 0;
    for (size_t k = list.offsets.size(); k-- > 1;) {
        const qsizetype at = list.offsets[k];
        if (at < common && QStringView(clean).mid(at, common - at).contains(u'\n')) {
            from = k;
            break;
        }
    }
    if (from > 1)
        --from;
    if (from == 0)
        return false;
    const qsizetype start = list.offsets[from];
    const QStringView tail = QStringView(clean).mid(start);
    if (mdViewHasDefinition(tail)) {
        m_hasDefinitions = true;
        return false;
    }
    const MdParser::Tree tree = MdParser::parse(tail.toUtf8());
    cmark_node* node = cmark_node_first_child(tree.get());
    // The parse must go on with the same list, loose or tight as its finished items were drawn.
    if (!node || cmark_node_get_type(node) != CMARK_NODE_LIST || cmark_node_get_start_line(node) != 1
        || cmark_node_get_list_type(node) != list.type || cmark_node_get_list_delim(node) != list.delimiter
        || (cmark_node_get_list_tight(node) != 0) != list.tight
        || (list.type == CMARK_BULLET_LIST && mdViewMarker(tail, 0) != list.marker))
        return false;

    HtmlDocument document;
    MdDomBuilder builder(
        document, { .extraInlineTags = false, .headingIds = false, .rawHtml = m_options.rawHtml });
    builder.appendBlock(node, document.body());
    HtmlNode* element = document.body()->firstElementChild();
    if (!element || (element->tag() != HtmlTag::ul && element->tag() != HtmlTag::ol))
        return false;
    element->setAttribute("start", std::to_string(list.start + int(from)));
    MdTextBuilder(m_look).continueList(element, view->document(), from, list.marks);

    const std::vector<qsizetype> lineStarts = mdViewLineStarts(tail);
    list.offsets.resize(from);
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item))
        list.offsets.push_back(start + mdViewLineOffset(lineStarts, item));
    // Blocks after the list (it ended) are new; the list is then no longer the open block.
    cmark_node* next = cmark_node_next(node);
    if (next || list.offsets.size() != list.marks.size())
        m_list.reset();
    if (next)
        appendViews(next, tail, start);
    return true;
}

QWidget* MyMarkdown::makeView(const HtmlNode* element, std::vector<MdListMark>* items)
{
    MdTextBuilder builder(m_look);
    QWidget* view = nullptr;
    if (element->tag() == HtmlTag::table) {
        auto* table = new MdBlockView(m_look, m_options.selectable, m_options.onTapLink, true);
        builder.build(element, table->document());
        view = new MdTableView(table, this);
    } else {
        auto* block = new MdBlockView(m_look, m_options.selectable, m_options.onTapLink, false, this);
        builder.build(element, block->document(), items);
        view = block;
    }
    view->setVisible(true);
    return view;
}

int MyMarkdown::heightForWidth(int width) const
{
    if (width == m_layoutWidth)
        return m_layoutHeight;
    if (width == m_cachedWidth)
        return m_cachedHeight;
    int height = 0;
    const int gap = int(std::round(2 * m_look.blockMargin));
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        if (i)
            height += gap;
        height += m_blocks[i].view->heightForWidth(width);
    }
    m_cachedWidth = width;
    m_cachedHeight = height;
    return height;
}

QSize MyMarkdown::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return QSize(width, heightForWidth(width));
}

QSize MyMarkdown::minimumSizeHint() const
{
    return QSize(0, 0);
}

void MyMarkdown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBlocks();
}

void MyMarkdown::layoutBlocks(size_t from)
{
    const int width = this->width();
    const int gap = int(std::round(2 * m_look.blockMargin));
    if (width != m_layoutWidth)
        from = 0;
    from = std::min(from, m_blocks.size());
    int y = from > 0 ? m_blocks[from - 1].view->geometry().bottom() + 1 + gap : 0;
    for (size_t i = from; i < m_blocks.size(); ++i) {
        const int height = m_blocks[i].view->heightForWidth(width);
        m_blocks[i].view->setGeometry(0, y, width, height);
        y += height + gap;
    }
    m_layoutWidth = width;
    m_layoutHeight = m_blocks.empty() ? 0 : y - gap;
}
