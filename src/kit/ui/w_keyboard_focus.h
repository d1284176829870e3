#pragma once

#include "kit/theme/w_color.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// How the control with the keyboard focus is marked, from the theme in force.
struct WFocusMarkLook {
    WColor color; // the theme's blue of the mode in force
    double width = 0; // the ring's line
    double offset = 0; // between the control's edge and the ring
    double radius = 0; // the ring's corners unless the control gives its own
    bool operator==(const WFocusMarkLook&) const = default;
};

// The ring drawn around the marked control: a view beside it, above its other siblings, that
// takes no input.
class WFocusRing : public QWidget {
    Q_OBJECT
public:
    explicit WFocusRing(QWidget* parent);
    // Places the ring around `control` (a child of the ring's parent).
    void follow(QWidget* control);
    QWidget* control() const { return m_control; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_control;
};

// The keyboard's side of the app's focus, for as long as it lives (one per application):
// - the control that has the focus is marked with a ring while the keyboard moves the focus
//   (a key before the focus changes); a mouse press takes the ring away, as pointing at a
//   control shows where it is;
// - a Tab or Shift+Tab that reaches a window with no focus starts on the window's first (or
//   last) control.
class WKeyboardFocus : public QObject {
    Q_OBJECT
public:
    explicit WKeyboardFocus(QObject* parent = nullptr);
    ~WKeyboardFocus() override;

    static WFocusMarkLook resolveLook();
    // The ring goes around `frame` when `control` has the focus (a text field inside its box),
    // with `radius` when given.
    static void setFrame(QWidget* control, QWidget* frame, double radius = -1);
    static void setRadius(QWidget* frame, double radius);
    static double radiusOf(const QWidget* frame);

    // The ring shown now, or nullptr.
    WFocusRing* ring() const;
    bool keyboardMoving() const { return m_keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* now);
    void mark(QWidget* control);
    void unmark();

    bool m_keyboard = false;
    QPointer<WFocusRing> m_ring;
    QPointer<QWidget> m_frame;
    QMetaObject::Connection m_frameGone;
};
