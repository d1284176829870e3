#include "ui_kit/scroll/w_masonry_grid_view.h"

#include "kit/ui/w_core_utils.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/scroll_rules.h"
#include "ui_kit/scroll/w_scroll_controller.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QScrollBar>
#include <QTimer>
#include <QVarLengthArray>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// Passes over the entries near the viewport until their measured heights stop moving them.
constexpr int kMaxLayoutPasses = 8;
// Entries are measured in order, so that what is placed never moves when later entries are
// measured; a jump past more than this many unmeasured entries measures only what it shows.
constexpr size_t kInOrderBudget = 96;
// The share by which the mean measured height may drift before the entries not yet measured are
// placed anew.
constexpr double kGuessDrift = 0.02;

} // namespace

WMasonryGridView::WMasonryGridView(
    int crossAxisCount, ItemBuilder itemBuilder, int itemCount, Options options, QWidget* parent)
    : QScrollArea(parent)
    , m_columns(std::max(1, crossAxisCount))
    , m_mainSpacing(options.mainAxisSpacing.value_or(options.gap))
    , m_crossSpacing(options.crossAxisSpacing.value_or(options.gap))
    , m_padding(options.padding)
    , m_shrinkWrap(options.shrinkWrap)
    , m_cacheExtent(options.cacheExtent)
    , m_anchorEnd(options.anchorEnd)
    , m_keepEnd(options.anchorEnd || options.keepEnd)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (options.neverScrollable || options.shrinkWrap)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The entries are the content's children, placed by the view. A child that asks for a new
    // size posts a layout request to the content, which the view answers by measuring again.
    auto* content = new QWidget;
    if (options.background) {
        // Opaque: moved by a scroll, its pixels are moved too. Static: it paints its background
        // only, and its entries repaint themselves when they move, so a new height (the estimate
        // of the entries not yet measured changes as the view scrolls) repaints only what it adds.
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, *options.background);
        content->setPalette(palette);
        content->setAutoFillBackground(true);
        content->setAttribute(Qt::WA_StaticContents);
    } else {
        content->setAutoFillBackground(false);
    }
    setWidget(content);
    content->installEventFilter(this);
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A scroll decides whether the view is at its end; a new size of the viewport does not.
        if (!m_inLayout)
            m_atEnd = value >= verticalScrollBar()->maximum();
        placeEdgeFade();
        relayoutKeepingView();
    });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_sliderHeld = true; });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_sliderHeld = false;
        // The default reach comes back in steps, one per turn as after the first frame: letting
        // go builds no viewport's worth at once.
        if (!m_cacheExtent && m_widenStep == 0) {
            setCacheExtent(0);
            m_widenStep = 1;
            QTimer::singleShot(0, this, &WMasonryGridView::widenStep);
        } else {
            relayoutKeepingView();
        }
    });
    if (options.controller)
        options.controller->attach(this);
    setItems(itemCount, std::move(itemBuilder));
}

WMasonryGridView::~WMasonryGridView()
{
    // The entries go with the content; nothing may lay them out on the way.
    m_inLayout = true;
}

void WMasonryGridView::setItems(int itemCount, ItemBuilder itemBuilder, ItemKey keyOf)
{
    m_builder = std::move(itemBuilder);
    const int anchor = anchorIndex();
    const QString anchorKey = anchor >= 0 ? m_entries[size_t(anchor)].key : QString();
    const double anchorOffset = anchor >= 0 ? contentTop(m_entries[size_t(anchor)]) - verticalScrollBar()->value() : 0;

    // The entry holding the keyboard's focus, should it go: the one built in its place takes it.
    const int focused = focusedIndex();
    const QString focusedKey = focused >= 0 ? m_entries[size_t(focused)].key : QString();

    std::vector<Entry> entries(size_t(std::max(0, itemCount)));
    if (keyOf) {
        QHash<QString, size_t> old;
        old.reserve(qsizetype(m_entries.size()));
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].key.isEmpty())
                old.insert(m_entries[i].key, i);
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].key = keyOf(int(i));
            const auto found = old.constFind(entries[i].key);
            if (found == old.cend())
                continue;
            Entry& was = m_entries[found.value()];
            entries[i].widget = was.widget;
            entries[i].height = was.height;
            entries[i].measuredWidth = was.measuredWidth;
            entries[i].empty = was.empty;
            was.widget = nullptr;
            old.erase(found);
        }
    }
    for (size_t index : std::set<size_t>(m_builtSet))
        releaseEntry(m_entries[index]);
    m_entries = std::move(entries);
    m_builtSet.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].widget)
            m_builtSet.insert(i);
    // Kept entries may stand in another order now.
    m_unordered = m_builtSet;
    m_placed = false;
    // The measured figures are counted again over what is kept.
    const int width = m_width;
    m_width = -1;
    forgetWidth(width);
    int newAnchor = -1;
    if (!anchorKey.isEmpty()) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key == anchorKey && m_entries[i].widget) {
                newAnchor = int(i);
                break;
            }
        }
    }
    relayout(newAnchor, anchorOffset);
    if (focused >= 0) {
        // Hiding the released entry may already have moved the focus on to a neighbour.
        int successor = -1;
        for (size_t i = 0; !focusedKey.isEmpty() && successor < 0 && i < m_entries.size(); ++i)
            successor = m_entries[i].key == focusedKey ? int(i) : -1;
        if (successor < 0)
            successor = std::min(focused, int(m_entries.size()) - 1);
        if (focusedIndex() != successor)
            giveFocusTo(successor);
    }
}

void WMasonryGridView::rebuildItem(int index)
{
    if (index < 0 || index >= itemCount() || !m_entries[size_t(index)].widget)
        return;
    const int anchor = anchorIndex();
    const double offset = anchor >= 0 ? contentTop(m_entries[size_t(anchor)]) - verticalScrollBar()->value() : 0;
    const bool focused = focusedIndex() == index;
    releaseEntry(m_entries[size_t(index)]);
    relayout(anchor == index ? -1 : anchor, offset);
    if (focused)
        giveFocusTo(index);
}

int WMasonryGridView::indexOf(const QWidget* widget) const
{
    // Up to the child of the content, then that child among the built: scrolling asks this often.
    while (widget && widget->parentWidget() != this->widget())
        widget = widget->parentWidget();
    if (!widget)
        return -1;
    for (size_t index : m_builtSet) {
        if (m_entries[index].widget == widget)
            return int(index);
    }
    return -1;
}

int WMasonryGridView::focusedIndex() const { return indexOf(QApplication::focusWidget()); }

void WMasonryGridView::focusItem(int index)
{
    if (m_entries.empty())
        return;
    index = std::clamp(index, 0, itemCount() - 1);
    scrollToItem(index);
    giveFocusTo(index);
}

void WMasonryGridView::giveFocusTo(int index)
{
    if (index < 0 || index >= itemCount())
        return;
    if (QWidget* widget = m_entries[size_t(index)].widget)
        widget->setFocus(Qt::OtherFocusReason);
}

void WMasonryGridView::setCacheExtent(std::optional<int> cacheExtent)
{
    if (cacheExtent == m_cacheExtent)
        return;
    m_cacheExtent = cacheExtent;
    relayoutKeepingView();
}

void WMasonryGridView::setCrossAxisCount(int crossAxisCount)
{
    const int columns = std::max(1, crossAxisCount);
    if (columns == m_columns)
        return;
    m_columns = columns;
    relayoutKeepingView();
}

QWidget* WMasonryGridView::itemWidget(int index) const
{
    return index >= 0 && index < itemCount() ? m_entries[size_t(index)].widget.data() : nullptr;
}

QList<int> WMasonryGridView::builtIndexes() const
{
    QList<int> indexes;
    indexes.reserve(qsizetype(m_builtSet.size()));
    for (size_t index : m_builtSet)
        indexes.append(int(index));
    return indexes;
}

QRect WMasonryGridView::itemRect(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    const Entry& entry = m_entries[size_t(index)];
    if (entry.empty)
        return {};
    const int width = columnWidth();
    const double left = m_padding.left() + entry.column * (width + m_crossSpacing);
    const int height = entry.height >= 0 ? entry.height : int(std::lround(m_guess));
    return QRect(int(std::lround(left)), contentTop(entry), width, height);
}

void WMasonryGridView::scrollToItem(int index)
{
    if (index < 0 || index >= itemCount())
        return;
    // Twice: the entries built on the way may move the target.
    for (int round = 0; round < 2; ++round) {
        const QRect rect = itemRect(index);
        QScrollBar* bar = verticalScrollBar();
        const int viewHeight = viewport()->height();
        if (rect.top() < bar->value())
            bar->setValue(rect.top());
        else if (rect.bottom() > bar->value() + viewHeight)
            bar->setValue(std::min(rect.top(), rect.bottom() - viewHeight + 1));
    }
}

QSize WMasonryGridView::sizeHint() const
{
    if (!m_shrinkWrap)
        return QScrollArea::sizeHint();
    const int width = viewport()->width() > 0 ? viewport()->width() : 400;
    return QSize(width, m_contentHeight > 0 ? m_contentHeight : int(std::lround(m_padding.top() + m_padding.bottom())));
}

bool WMasonryGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest && !m_inLayout) {
        // An entry wants another size: measure what is built again, keeping the view still.
        m_remeasure = true;
        relayoutKeepingView();
    }
    return QScrollArea::eventFilter(watched, event);
}

void WMasonryGridView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayoutKeepingView();
    placeEdgeFade();
}

void WMasonryGridView::setBottomInset(int inset)
{
    inset = std::max(0, inset);
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    setViewportMargins(0, 0, 0, inset);
    relayoutKeepingView();
    placeEdgeFade();
}

void WMasonryGridView::setEdgeFade(const WFadeStops& stops, QColor color, bool reverse)
{
    if (!stops.endFade) {
        if (m_fade)
            m_fade->hide();
        return;
    }
    if (!m_fade) {
        m_fade = new WFadeEdgeOverlay(widget());
        m_fade->setObjectName(QStringLiteral("GridEdgeFade"));
    }
    m_fadeStart = stops.fadeStart;
    m_fadeReverse = reverse;
    // The fade covers its band only: the ramp runs over the whole of it.
    m_fade->setFade(Qt::Vertical, reverse, WFadeStops { true, 0 }, color);
    m_fade->raise();
    m_fade->show();
    placeEdgeFade();
}

WFadeEdgeOverlay* WMasonryGridView::edgeFade() const
{
    return m_fade && !m_fade->isHidden() ? m_fade : nullptr;
}

void WMasonryGridView::placeEdgeFade()
{
    if (!m_fade || m_fade->isHidden())
        return;
    const int height = viewport()->height();
    const int band = int(std::lround(height * (1 - m_fadeStart)));
    const int top = verticalScrollBar()->value() + (m_fadeReverse ? 0 : height - band);
    const QRect rect(0, top, viewport()->width(), band);
    if (m_fade->geometry() != rect)
        m_fade->setGeometry(rect);
}

void WMasonryGridView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    relayout();
}

void WMasonryGridView::relayoutKeepingView()
{
    if (m_inLayout)
        return;
    const int anchor = anchorIndex();
    relayout(anchor, anchor >= 0 ? contentTop(m_entries[size_t(anchor)]) - verticalScrollBar()->value() : 0);
}

int WMasonryGridView::innerWidth() const
{
    return std::max(0, viewport()->width() - int(std::lround(m_padding.left() + m_padding.right())));
}

int WMasonryGridView::columnWidth() const
{
    return int(std::floor(std::max(0.0, (innerWidth() - (m_columns - 1) * m_crossSpacing) / m_columns)));
}

double WMasonryGridView::topInset() const
{
    return m_padding.top() + m_lead;
}

int WMasonryGridView::contentTop(const Entry& entry) const
{
    return int(std::lround(topInset() + entry.top));
}

void WMasonryGridView::buildVisibleFirst()
{
    setCacheExtent(0);
    const bool armed = m_widenStep > 0;
    m_widenStep = 1;
    if (armed)
        return;
    QPointer<WMasonryGridView> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self)
            self->widenStep();
    });
}

void WMasonryGridView::widenStep()
{
    constexpr int kSteps = 4;
    if (m_widenStep == 0)
        return;
    if (m_widenStep >= kSteps) {
        m_widenStep = 0;
        // One viewport each way from now on, following the viewport's size.
        setCacheExtent(std::nullopt);
        return;
    }
    setCacheExtent(std::max(1, viewport()->height()) * m_widenStep / kSteps);
    ++m_widenStep;
    QTimer::singleShot(0, this, &WMasonryGridView::widenStep);
}

int WMasonryGridView::cacheExtent() const
{
    if (m_shrinkWrap)
        return std::numeric_limits<int>::max() / 4;
    if (m_sliderHeld)
        return 0;
    return m_cacheExtent.value_or(viewport()->height());
}

int WMasonryGridView::measure(QWidget* widget, int width) const
{
    // Measured as a layout item, so the widget's size limits count as they would in a layout.
    QWidgetItem item(widget);
    const int height = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
    return std::max(0, height);
}

void WMasonryGridView::setMeasured(Entry& entry, int height, int width)
{
    if (entry.measuredWidth == m_width && entry.height >= 0 && !entry.empty) {
        m_measuredSum -= entry.height;
        --m_measuredCount;
    }
    if (entry.height != height)
        m_placed = false;
    entry.height = height;
    entry.measuredWidth = width;
    if (width == m_width && !entry.empty) {
        m_measuredSum += height;
        ++m_measuredCount;
    }
}

void WMasonryGridView::forgetWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_placed = false;
    m_measuredSum = 0;
    m_measuredCount = 0;
    m_prefix = 0;
    for (const Entry& entry : m_entries) {
        if (entry.measuredWidth == width && entry.height >= 0 && !entry.empty) {
            m_measuredSum += entry.height;
            ++m_measuredCount;
        }
    }
}

double WMasonryGridView::estimate() const
{
    if (m_measuredCount > 0)
        return m_measuredSum / m_measuredCount;
    // Nothing measured at this width: heights from another width are the next best guess.
    double sum = 0;
    int count = 0;
    for (const Entry& entry : m_entries) {
        if (entry.height >= 0 && !entry.empty) {
            sum += entry.height;
            ++count;
        }
    }
    if (count > 0)
        return sum / count;
    // Nothing measured at all: an entry about as tall as it is wide.
    return std::max(1, columnWidth());
}

void WMasonryGridView::place()
{
    const double guess = m_guess;
    QVarLengthArray<double, 8> bottoms(m_columns, 0.0);
    QVarLengthArray<bool, 8> used(m_columns, false);
    double bottom = 0;
    while (m_prefix < m_entries.size() && (m_entries[m_prefix].empty || m_entries[m_prefix].measuredWidth == m_width))
        ++m_prefix;
    m_prefixBottoms.clear();
    m_prefixUsed.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (i == m_prefix) {
            m_prefixBottoms = QList<double>(bottoms.begin(), bottoms.end());
            m_prefixUsed = QList<bool>(used.begin(), used.end());
        }
        if (entry.empty) {
            // Where the next entry would go, so that tops stay in order.
            entry.top = *std::min_element(bottoms.begin(), bottoms.end());
            continue;
        }
        const double height = entry.height >= 0 ? entry.height : guess;
        // The shortest column; equal heights go left.
        int column = 0;
        for (int c = 1; c < m_columns; ++c)
            if (bottoms[c] < bottoms[column])
                column = c;
        const double top = used[column] ? bottoms[column] + m_mainSpacing : 0;
        used[column] = true;
        entry.top = top;
        entry.column = column;
        bottoms[column] = top + height;
        bottom = std::max(bottom, top + height);
    }
    // Rounded as the entries' tops are, so that the last one ends the content exactly. Nothing to
    // show pads nothing either: a short grid would otherwise scroll through its empty padding.
    const bool anything = std::any_of(used.begin(), used.end(), [](bool column) { return column; });
    m_contentHeight = anything ? int(std::lround(bottom)) + int(std::lround(m_padding.top() + m_padding.bottom())) : 0;
    m_placed = true;
    m_placedGuess = guess;
    m_placedColumns = m_columns;
}

void WMasonryGridView::measureBuilt(int width)
{
    for (size_t index : m_builtSet) {
        Entry& entry = m_entries[index];
        setMeasured(entry, measure(entry.widget, width), width);
    }
}

bool WMasonryGridView::buildEntry(size_t index, int width)
{
    Entry& entry = m_entries[index];
    if (entry.widget || entry.empty)
        return false;
    QWidget* item = m_builder ? m_builder(int(index)) : nullptr;
    ++m_buildsTotal;
    if (!item) {
        if (entry.measuredWidth == m_width && entry.height >= 0) {
            m_measuredSum -= entry.height;
            --m_measuredCount;
        }
        entry.empty = true;
        m_placed = false;
        return true;
    }
    item->setParent(widget());
    // The fade stays over every entry.
    if (m_fade)
        item->stackUnder(m_fade);
    // Shown before it is measured: a hidden widget measures as empty. It is placed before the
    // next paint.
    item->show();
    entry.widget = item;
    m_builtSet.insert(index);
    m_unordered.insert(index);
    ++m_built;
    setMeasured(entry, measure(item, width), width);
    return true;
}

bool WMasonryGridView::buildWindow(int top, int bottom, int width)
{
    bool built = false;
    const double guess = m_guess;
    auto heightOf = [guess](const Entry& entry) { return entry.height >= 0 ? double(entry.height) : guess; };
    // The last entry that starts above the window's bottom: each entry goes under the shortest
    // column, so tops never decrease along the list.
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), bottom - topInset(),
        [](double y, const Entry& entry) { return y < entry.top; });
    if (after == m_entries.begin())
        return false;
    const size_t last = size_t(after - m_entries.begin()) - 1;
    // In order only while the first entry not measured reaches into the window: above it, the
    // entries would all be built at once (scrolling up from a jump), where measuring what shows
    // keeps the view still as well.
    const bool prefixInWindow
        = m_prefix < m_entries.size() && topInset() + m_entries[m_prefix].top + heightOf(m_entries[m_prefix]) >= top;
    if (m_prefix <= last && last - m_prefix < kInOrderBudget && prefixInWindow && !m_prefixBottoms.isEmpty()) {
        // In order from the first entry not measured, placing each as it is measured, until the
        // shortest column starts below the window.
        QVarLengthArray<double, 8> bottoms(m_prefixBottoms.begin(), m_prefixBottoms.end());
        QVarLengthArray<bool, 8> used(m_prefixUsed.begin(), m_prefixUsed.end());
        for (size_t i = m_prefix; i < m_entries.size(); ++i) {
            int column = 0;
            for (int c = 1; c < m_columns; ++c)
                if (bottoms[c] < bottoms[column])
                    column = c;
            const double entryTop = used[column] ? bottoms[column] + m_mainSpacing : 0;
            if (topInset() + entryTop > bottom)
                break;
            const Entry& entry = m_entries[i];
            const bool measured = entry.height >= 0 && entry.measuredWidth == width;
            if (!measured || topInset() + entryTop + entry.height >= top)
                built = buildEntry(i, width) || built;
            if (entry.empty)
                continue;
            bottoms[column] = entryTop + heightOf(entry);
            used[column] = true;
        }
        return built;
    }
    // A jump: only what shows is measured, placed after estimates. No entry is taller than the
    // tallest measured one or the estimate, so those that start higher above do not reach in.
    double tallest = guess;
    for (const Entry& entry : m_entries)
        tallest = std::max(tallest, double(entry.height));
    const auto first = std::lower_bound(m_entries.begin(), m_entries.end(), top - topInset() - tallest,
        [](const Entry& entry, double y) { return entry.top < y; });
    for (size_t i = size_t(first - m_entries.begin()); i <= last; ++i) {
        const Entry& entry = m_entries[i];
        if (entry.widget || entry.empty)
            continue;
        const double entryTop = topInset() + entry.top;
        if (entryTop + heightOf(entry) < top || entryTop > bottom)
            continue;
        built = buildEntry(i, width) || built;
    }
    return built;
}

void WMasonryGridView::releaseEntry(Entry& entry)
{
    if (!entry.widget)
        return;

    QWidget* item = entry.widget;
    entry.widget = nullptr;
    m_builtSet.erase(size_t(&entry - m_entries.data()));
    m_unordered.erase(size_t(&entry - m_entries.data()));
    --m_built;
    item->hide();
    // Later: the entry may be the one whose own handler brought it here.
    item->deleteLater();
}

void WMasonryGridView::releaseOutside(int top, int bottom)
{
    const int focused = focusedIndex();
    for (size_t index : std::set<size_t>(m_builtSet)) {
        Entry& entry = m_entries[index];
        const double entryTop = topInset() + entry.top;
        if (entryTop + entry.height >= top && entryTop <= bottom)
            continue;
        // The keyboard's entry stays, so focus never falls out of the grid.
        if (int(index) == focused)
            continue;
        releaseEntry(entry);
    }
}

void WMasonryGridView::positionBuilt(int width)
{
    for (size_t index : m_builtSet) {
        Entry& entry = m_entries[index];
        const double left = m_padding.left() + entry.column * (width + m_crossSpacing);
        const QRect rect(int(std::lround(left)), contentTop(entry), width, entry.height);
        // A scroll step moves the content, not the entries: most places stand.
        if (rect != entry.placed || entry.widget->geometry() != entry.placedGeometry) {
            QWidgetItem item(entry.widget);
            item.setGeometry(rect);
            entry.placed = rect;
            entry.placedGeometry = entry.widget->geometry();
        }
        if (entry.widget->isHidden())
            entry.widget->show();
    }
}

void WMasonryGridView::orderFocusChain()
{
    // Each new entry goes between its built neighbours, in the entries' order.
    for (size_t index : m_unordered) {
        const auto at = m_builtSet.find(index);
        if (at == m_builtSet.end())
            continue;
        if (at != m_builtSet.begin())
            QWidget::setTabOrder(m_entries[*std::prev(at)].widget, m_entries[index].widget);
        const auto next = std::next(at);
        if (next != m_builtSet.end())
            QWidget::setTabOrder(m_entries[index].widget, m_entries[*next].widget);
    }
    m_unordered.clear();
}

int WMasonryGridView::anchorIndex() const
{
    const int top = verticalScrollBar()->value();
    if (top <= 0)
        return -1;
    const int bottom = top + viewport()->height();
    for (size_t index : m_builtSet) {
        const Entry& entry = m_entries[index];
        const int entryTop = contentTop(entry);
        if (entryTop + entry.height > top && entryTop < bottom)
            return int(index);
    }
    return -1;
}

void WMasonryGridView::relayout(int anchor, double anchorOffset)
{
    if (m_inLayout || !widget())
        return;
    m_inLayout = true;
    const int width = columnWidth();
    QScrollBar* bar = verticalScrollBar();
    // A view at its end stays there, whatever else would hold still.
    const bool keepEnd = m_keepEnd && m_atEnd;
    forgetWidth(width);
    bool stale = m_remeasure;
    for (size_t index : m_builtSet)
        stale = stale || m_entries[index].measuredWidth != width;
    if (stale)
        measureBuilt(width);
    m_remeasure = false;
    // One estimate for the whole pass, so that entries not yet measured hold still while the
    // ones near the viewport are.
    m_guess = estimate();
    // A drift of the mean that small leaves the places as they are: each new guess moves every
    // entry placed after one not yet measured, and so every pixel the view shows.
    if (m_placed && m_placedColumns == m_columns && std::abs(m_guess - m_placedGuess) <= kGuessDrift * m_placedGuess)
        m_guess = m_placedGuess;
    // Until the grid is shown its size is not its own: nothing is built for it (unless it is
    // sized to all of its entries anyway).
    const bool build = isVisible() || m_shrinkWrap;
    for (int pass = 0;; ++pass) {
        // A scroll alone moves nothing: the places stand until a height, the estimate or the
        // columns change.
        if (!m_placed || m_placedGuess != m_guess || m_placedColumns != m_columns)
            place();
        m_lead = m_anchorEnd ? std::max(0, viewport()->height() - m_contentHeight) : 0;
        if (widget()->size() != QSize(viewport()->width(), m_contentHeight + m_lead))
            widget()->resize(viewport()->width(), m_contentHeight + m_lead);
        if (keepEnd)
            bar->setValue(bar->maximum());
        else if (anchor >= 0 && anchor < itemCount() && m_entries[size_t(anchor)].widget)
            bar->setValue(int(std::lround(contentTop(m_entries[size_t(anchor)]) - anchorOffset)));
        const int extent = cacheExtent();
        const int top = bar->value() - extent;
        const int bottom = bar->value() + std::max(viewport()->height(), 1) + extent;
        if (!build || pass == kMaxLayoutPasses || !buildWindow(top, bottom, width))
            break;
    }
    positionBuilt(width);
    const int keep = cacheExtent() + std::max(viewport()->height(), 1);
    releaseOutside(bar->value() - keep, bar->value() + viewport()->height() + keep);
    if (!m_unordered.empty())
        orderFocusChain();
    if (m_shrinkWrap)
        updateGeometry();
    m_atEnd = bar->value() >= bar->maximum();
    m_inLayout = false;
}
