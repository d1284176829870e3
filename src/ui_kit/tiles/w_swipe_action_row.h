#pragma once

#include "kit/theme/w_color.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class WHorizontalDrag;
class WUiAnimation;

// One action behind a swipe row.
struct WSwipeActionItem {
    QString id; // what the row's onTap receives ("edit", "delete")
    QString icon; // a symbol name
    bool isDestructive = false; // red with a white glyph
};

// A list row that reveals a pane of rounded action buttons behind it when swiped toward its start
// edge: by a mouse drag, a trackpad's sideways scroll, or from the keyboard (Left opens the pane
// and focuses its first action, Enter or Space runs the focused one, Right or Escape closes). The
// pane closes again when the surrounding list scrolls and after an action ran. Slides run on the
// kit's clock.
class WSwipeActionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kExtentPerItem = 0.24;
    static constexpr int kSlideMs = 200;
    static constexpr quint32 kDestructiveColor = 0xFFFF3B30;

    struct ActionLook {
        double radius = 0;
        WColor fill;
        WColor glyph;
        bool operator==(const ActionLook&) const = default;
    };

    WSwipeActionRow(QWidget* child, QList<WSwipeActionItem> items, std::function<void(const QString& id)> onTap,
        QWidget* parent = nullptr);

    // The share of the row's width the open pane takes: 0.24 per action.
    static double extentRatio(int count) { return kExtentPerItem * count; }
    static double paneWidth(double rowWidth, int count);
    // Each action's box inside the pane, from the pane's start: a gap of 8w before each action.
    static QList<QRectF> actionRects(double rowWidth, double rowHeight, int count);
    static ActionLook resolveActionLook(bool destructive);

    QWidget* child() const { return m_child; }
    const QList<WSwipeActionItem>& items() const { return m_items; }
    // The action views, in order.
    QList<QWidget*> actions() const { return m_actions; }
    // How far the row has slid, in pixels (0 closed, the pane's width open).
    double offset() const { return m_offset; }
    bool isOpen() const;
    bool isClosed() const { return m_offset <= 0; }
    void open();
    void close();
    // What a tap on action `index` does: report it, then close.
    void triggerAction(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Action;
    double fullOffset() const;
    // Toward the start edge: -1 in left-to-right text, +1 in right-to-left.
    double startSign() const;
    void setOffset(double offset);
    void slideTo(double offset);
    void place();
    void followList();

    QWidget* m_child;
    QList<WSwipeActionItem> m_items;
    std::function<void(const QString&)> m_onTap;
    QWidget* m_reveal = nullptr;
    QWidget* m_pane = nullptr;
    QWidget* m_focusRing = nullptr;
    QList<QWidget*> m_actions;
    WHorizontalDrag* m_drag = nullptr;
    WUiAnimation* m_slide = nullptr;
    double m_offset = 0;
    double m_dragStart = 0;
    double m_slideFrom = 0;
    double m_slideTo = 0;
    QPointer<QWidget> m_list;
    QMetaObject::Connection m_listConnection;
};
