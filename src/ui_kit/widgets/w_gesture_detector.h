#pragma once

#include <QWidget>

#include <functional>

// Who takes a tap on a gesture detector: only taps on its child
// (deferToChild), or any tap inside its bounds (opaque, translucent).
enum class WHitTestBehavior { deferToChild, opaque, translucent };

// Reports taps on its area: a left-button press and release both inside.
class WGestureDetector : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget* child = nullptr;
        std::function<void()> onTap {};
        WHitTestBehavior behavior = WHitTestBehavior::deferToChild;
    };
    explicit WGestureDetector(Params params, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hits(const QPoint& position) const;

    QWidget* m_child;
    std::function<void()> m_onTap;
    WHitTestBehavior m_behavior;
    bool m_tracking = false;
};
