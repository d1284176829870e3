#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

// A pass-through box around one child, as large as its child. After each of its layouts (it
// is resized, moved or its child asks for new geometry) it calls back, once the frame is done,
// with itself; the caller reads `offset` and the size there. It calls back after every layout,
// not only the first.
class RenderAfterLayout : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(RenderAfterLayout& box)>;

    RenderAfterLayout(Callback callback, QWidget* child, QWidget* parent = nullptr);

    // Replaces the held callback.
    void setCallback(Callback callback);
    // The box's top-left corner in its window's coordinates.
    QPointF offset() const;
    QWidget* child() const { return m_child; }

protected:
    bool event(QEvent* event) override;

private:
    void scheduleCallback();

    Callback m_callback;
    QWidget* m_child;
    bool m_pending = false;
};

// The view form of the box: `WAfterLayout(callback, child)`.
class WAfterLayout : public RenderAfterLayout {
    Q_OBJECT
public:
    WAfterLayout(Callback callback, QWidget* child, QWidget* parent = nullptr);
};
