#pragma once

#include <QWidget>

#include <functional>

// Tells when the on-screen keyboard shows or hides (the window's bottom inset turns positive or
// back to 0). Each check runs after the frame that caused it, and the callback hears only of
// changes: the first check that finds the keyboard hidden stays silent.
class WMetricsObserverContainer : public QWidget {
    Q_OBJECT
public:
    // The window's bottom inset; by default the input method's keyboard height while shown.
    using BottomInsetReader = std::function<double()>;

    WMetricsObserverContainer(std::function<void(bool visible)> onKeyboardVisibleChanged, QWidget* child,
        QWidget* parent = nullptr, BottomInsetReader bottomInset = {});

    bool keyboardVisible() const { return m_visible; }
    // Checks the keyboard once the current frame is done.
    void handleChange();

private:
    void check();

    std::function<void(bool)> m_onKeyboardVisibleChanged;
    BottomInsetReader m_bottomInset;
    bool m_visible = false;
};
