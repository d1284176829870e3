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

private:
    bool hits(const QPoint& position) const;

    QWidget* m_child;
    WHitTestBehavior m_behavior;
};
