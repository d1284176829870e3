/*
 * Lays items out in wrapping rows and lets the movable ones be reordered by dragging. `m_items`
 * keeps the movable items first, in the range 0 to `m_movableCount` - 1, with the fixed ones
 * behind them. `layoutFor` is the single source of positions for size hints, placement and drop
 * targets. An event filter on the items turns press, move and release into a drag, and the order
 * changes only on release.
 */
#include "ui_kit/tiles/t_reorderable_wrap.h"

#include "kit/theme/w_screen_util.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int reorderableWrapPx(double value)
{
    return int(std::lround(value));
}

// An item wider than the wrap is narrowed to fit, and its height is then asked for at that width:
// a hint of 400 in a wrap of 300 gives 300 and the taller height.
QSize reorderableWrapItemSize(QWidget* item, int maxWidth)
{
    const QSize hint = item->sizeHint().expandedTo(item->minimumSizeHint());
    const int width = std::max(0, std::min(hint.width(), maxWidth));
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
    return { width, std::max(0, height) };
}

} // namespace

TReorderableWrap::TReorderableWrap(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how many rows the width allows, so layouts must ask `heightForWidth`.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TReorderableWrap::addItem(QWidget* item, bool movable)
{
    item->setParent(this);
    if (movable) {
        // Inserting at the end of the movable range pushes the fixed items back: with two movable
        // and one fixed, the new item takes index 2 and the fixed one moves to 3. Earlier indexes
        // stay valid.
        m_items.insert(m_movableCount, item);
        ++m_movableCount;
        watch(item);
    } else {
        m_items.append(item);
    }
    // Changing the parent hides a widget, so it must be shown again.
    item->show();
    updateGeometry();
    relayout();
}

void TReorderableWrap::watch(QWidget* widget)
{
    // The press lands on the innermost child under the mouse: every part of the chip reports.
    widget->installEventFilter(this);
    // Covers the descendants present now; a child added to the item later is not watched.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// With 100 available, both spacings 8 and items 40, 40 and 30 wide and 20 high, the first two
// start at 0 and 48. The third would span 96 to 126, so it wraps to x 0, y 28.
QList<QRect> TReorderableWrap::layoutFor(int width) const
{
    const int spacing = reorderableWrapPx(WScreenUtil::instance().w(m_params.spacing));
    const int runSpacing = reorderableWrapPx(WScreenUtil::instance().h(m_params.runSpacing));
    const int available = std::max(1, width);
    QList<QRect> rects;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* item : m_items) {
        const QSize size = reorderableWrapItemSize(item, available);
        // The first item of a row never wraps, which would only leave an empty row above it.
        if (x > 0 && x + size.width() > available) {
            x = 0;
            y += rowHeight + runSpacing;
            rowHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), size));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return rects;
}

int TReorderableWrap::heightForWidth(int width) const
{
    int bottom = 0;
    for (const QRect& rect : layoutFor(width))
        bottom = std::max(bottom, rect.bottom() + 1);
    return bottom;
}

QSize TReorderableWrap::sizeHint() const
{
    // One row as wide as the chips need; the parent's width decides the wrapping.
    const QList<QRect> row = layoutFor(std::numeric_limits<int>::max() / 2);
    int right = 0;
    for (const QRect& rect : row)
        right = std::max(right, rect.right() + 1);
    return { right, heightForWidth(width() > 0 ? width() : right) };
}

QSize TReorderableWrap::minimumSizeHint() const
{
    return { 0, 0 };
}

void TReorderableWrap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TReorderableWrap::relayout()
{
    const QList<QRect> rects = layoutFor(width());
    for (int i = 0; i < m_items.size(); ++i) {
        // The dragged item follows the mouse, so a relayout during the drag must not pull it back
        // to its slot.
        if (m_dragging && i == m_pressIndex)
            continue;
        m_items.at(i)->setGeometry(rects.at(i));
    }
}

// Maps an item or anything inside it to its index; fixed items give -1 and therefore cannot be
// dragged.
int TReorderableWrap::itemIndexOf(QObject* watched) const
{
    for (int i = 0; i < m_movableCount; ++i) {
        QWidget* item = m_items.at(i);
        if (watched == item || item->isAncestorOf(qobject_cast<QWidget*>(watched)))
            return i;
    }
    return -1;
}

// A point beyond the last movable slot means the last movable position, so nothing lands among the
// fixed items. Otherwise the slot under the point wins, and in a gap the one with the nearest
// centre.
int TReorderableWrap::dropIndex(const QPoint& position) const
{
    if (m_movableCount == 0)
        return -1;
    const QList<QRect> rects = layoutFor(width());
    const QRect last = rects.at(m_movableCount - 1);
    if (position.y() > last.bottom() || (position.y() >= last.top() && position.x() > last.right()))
        return m_movableCount - 1;
    int nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < m_movableCount; ++i) {
        const QRect& rect = rects.at(i);
        if (rect.contains(position))
            return i;
        const QPointF delta = QPointF(position) - QRectF(rect).center();
        const double distance = std::hypot(delta.x(), delta.y());
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

bool TReorderableWrap::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isAncestorOf(widget))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Event positions are relative to the watched widget, which itself moves during a drag; the
    // wrap's coordinates give a stable reference.
    const QPoint position = widget->mapTo(this, mouse->position().toPoint());

    if (type == QEvent::MouseButtonPress) {
        // Any new press drops earlier drag state. A button other than the left leaves the index at
        // -1, so the moves that follow are ignored.
        resetDrag();
        if (mouse->button() == Qt::LeftButton) {
            m_pressIndex = itemIndexOf(watched);
            m_pressPosition = position;
            if (m_pressIndex >= 0)
                m_pressOrigin = m_items.at(m_pressIndex)->pos();
        }
        return false; // the chip sees its press: a release in place is its tap
    }
    if (m_pressIndex < 0)
        return false;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        // Until the pointer has travelled the platform's drag distance, the gesture can still end
        // as a tap.
        if (!m_dragging && (position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_dragging = true;
        QWidget* dragged = m_items.at(m_pressIndex);
        dragged->raise();
        dragged->move(m_pressOrigin + (position - m_pressPosition));
        return true;
    }
    // Release: a drag ends here and the chip gets no tap.
    if (!m_dragging) {
        resetDrag();
        return false;
    }
    finishDrag(position);
    return true;
}

void TReorderableWrap::finishDrag(const QPoint& position)
{
    const int from = m_pressIndex;
    const int to = dropIndex(position);
    // The index is copied before this reset, and the reset must precede `relayout()`, which would
    // otherwise skip the dropped item. With an unchanged index the item just snaps back.
    resetDrag();
    if (to >= 0 && to != from)
        m_items.move(from, to);
    relayout();
    // Called last, once order, geometry and drag state are settled. `to` is the item's final
    // index: moving 0 to 2 turns A B C into B C A.
    if (to >= 0 && to != from && m_params.onReorder)
        m_params.onReorder(from, to);
}

void TReorderableWrap::resetDrag()
{
    m_pressIndex = -1;
    m_dragging = false;
}
