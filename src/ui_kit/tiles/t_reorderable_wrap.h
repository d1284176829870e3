#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// Chips laid out in rows that wrap at the widget's width. The movable chips come first and the
// user drags them to a new place with the mouse; fixed chips (such as an add button) stay after
// them. A press and release without a drag still reaches the chip, so taps keep working.
class TReorderableWrap : public QWidget {
    Q_OBJECT
public:
    struct Params {
        double spacing = 8; // between chips of a row
        double runSpacing = 8; // between rows
        // After a drop that changed the order: the dragged chip's old and new index.
        std::function<void(int oldIndex, int newIndex)> onReorder {};
    };
    explicit TReorderableWrap(Params params, QWidget* parent = nullptr);

    // Takes ownership; a movable chip goes after the other movable ones, before the fixed ones.
    void addItem(QWidget* item, bool movable = true);
    const QList<QWidget*>& items() const { return m_items; }
    int movableCount() const { return m_movableCount; }
    bool isDragging() const { return m_dragging; }

    // Where each chip sits at `width`, in item order.
    QList<QRect> layoutFor(int width) const;
    // The index a chip dropped at `position` (this widget's coordinates) takes: the movable chip
    // under it or nearest to it; past the last movable chip it goes last.
    int dropIndex(const QPoint& position) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QWidget* widget);
    int itemIndexOf(QObject* watched) const;
    void relayout();
    void finishDrag(const QPoint& position);
    void resetDrag();

    Params m_params;
    QList<QWidget*> m_items;
    int m_movableCount = 0;
    // The drag under way: the pressed chip, where the press was, where the chip sat then.
    int m_pressIndex = -1;
    QPoint m_pressPosition;
    QPoint m_pressOrigin;
    bool m_dragging = false;
};
