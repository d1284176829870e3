/*
 * Arranges items in equal columns. The virtual calls Qt makes on a layout all end in doLayout,
 * which measures each item at the column width, lets wMasonryPlace choose a column and top for
 * each, and then either moves the items or just reports the height. Measuring and placing share
 * that path, so the height promised by heightForWidth matches what setGeometry draws at that
 * width.
 */
#include "ui_kit/scroll/w_masonry_layout.h"

#include "kit/ui/w_layout_items.h"
#include "ui_kit/scroll/scroll_rules.h"

#include <algorithm>
#include <cmath>

WMasonryLayout::WMasonryLayout(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, QWidget* parent)
    : QLayout(parent)
    , m_columns(std::max(1, crossAxisCount))
    , m_mainSpacing(mainAxisSpacing)
    , m_crossSpacing(crossAxisSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WMasonryLayout::~WMasonryLayout()
{
    // The items must go while this class's overrides still work: once ~QLayout runs, virtual calls
    // no longer reach m_items.
    WLayoutItems::clear(this, { .widgets = WLayoutItems::Widgets::keep });
}

void WMasonryLayout::setCrossAxisCount(int crossAxisCount)
{
    const int columns = std::max(1, crossAxisCount);
    if (columns == m_columns)
        return;
    m_columns = columns;
    invalidate();
}

double WMasonryLayout::columnWidth(double width) const
{
    return std::max(0.0, (width - (m_columns - 1) * m_crossSpacing) / m_columns);
}

void WMasonryLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* WMasonryLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* WMasonryLayout::takeAt(int index)
{
    // An index out of range gives nullptr, the end mark Qt's takeAt(0) loops wait for.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize WMasonryLayout::sizeHint() const
{
    const int width = 400;
    return QSize(width, heightForWidth(width));
}

QSize WMasonryLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // Just the margins, so the items never stop a parent from shrinking.
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int WMasonryLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

void WMasonryLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int WMasonryLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect inner = rect.marginsRemoved(margins);
    const double column = columnWidth(inner.width());
    // Widths are floored but left edges are rounded from the exact column, so errors do not add
    // up. With 400 wide, 3 columns and spacing 10, a column is 126.67: items are 126 wide at 0,
    // 137 and 273.
    const int itemWidth = int(std::floor(column));
    QList<double> heights;
    heights.reserve(m_items.size());
    for (QLayoutItem* item : m_items) {
        const int height = item->hasHeightForWidth() ? item->heightForWidth(itemWidth) : item->sizeHint().height();
        heights.append(std::max(0, height));
    }
    const QList<WMasonrySlot> placed = wMasonryPlace(heights, m_columns, m_mainSpacing);
    double bottom = 0;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const double left = inner.left() + placed[i].column * (column + m_crossSpacing);
        if (apply)
            m_items[i]->setGeometry(QRect(int(std::lround(left)), int(std::lround(inner.top() + placed[i].top)),
                itemWidth, int(heights[i])));
        bottom = std::max(bottom, placed[i].top + heights[i]);
    }
    return int(std::ceil(bottom)) + margins.top() + margins.bottom();
}
