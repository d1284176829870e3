#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWidget;

// Runs a tap handler; a failure it throws is logged under `tag` and stops
// there, since no exception may leave an event handler.
void wRunTapHandler(const std::function<void()>& handler, const QString& tag);
// Whether a key press taps the focused control: Return, Enter or Space without modifiers.
bool wIsActivationKey(const QKeyEvent* event);

// Tells a widget's taps from its other clicks: a press of a tapping button in the press area
// and the release of that button in the release area make a tap, which runs `onTap` through
// wRunTapHandler. It watches the widget's mouse events, so the widget needs no press or
// release handler of its own; what it does not take goes on to the widget's handlers (a
// plain widget leaves it to its parents). A tap from the keyboard (Return, Enter, Space on the
// focused widget) runs `onTap` as well. A widget that paints a pressed look follows it through
// `onPressedChanged`.
class WTapTracker final : public QObject {
    Q_OBJECT
public:
    // Which presses, or releases, the widget takes from its parents.
    enum class Take {
        none,
        // A press that starts a tap; a release that ends one (inside the area or not).
        taps,
        all,
    };
    struct Options {
        std::function<void()> onTap {};
        // Whether the widget looks pressed: a tap is held and a release where the pointer is would
        // make it one. Called as that changes: at the press, as the pointer leaves the release area
        // and comes back, and when the tap ends (before `onTap` runs) or is cancelled by the widget
        // being hidden or disabled. The moves of a held press the widget took stay with it.
        std::function<void(bool)> onPressedChanged {};
        Qt::MouseButtons buttons = Qt::LeftButton;
        Take press = Take::taps;
        Take release = Take::taps;
        // A release taps without the tracker seeing its press: Qt sends a release only where its
        // press landed, and a child may have taken that press and passed the release on.
        bool releaseAlone = false;
        // Where a press starts a tap and where its release makes it one, in the widget's
        // coordinates; each is the widget's rectangle when unset.
        std::function<bool(const QPointF&)> pressArea {};
        std::function<bool(const QPointF&)> releaseArea {};
        // Names the widget in the log when the handler throws; its class name when empty.
        QString tag {};
        // With a tap handler the widget is a control of the keyboard as well: a Tab reaches it
        // and Return, Enter or Space taps it. Off for surfaces whose tap only dismisses.
        bool keyboard = true;
    };

    // Starts tracking `target`'s taps; the tracker is the target's child.
    static WTapTracker* attach(QWidget* target, Options options);
    // The two usual kinds. A button of its own takes every press and release, of any mouse button.
    static WTapTracker* attachButton(QWidget* target, std::function<void()> onTap, QString tag = {});
    // A tap on release that leaves the press to the parents, so a scrolling or dragging parent still
    // sees it.
    static WTapTracker* attachOnRelease(
        QWidget* target, std::function<void()> onTap, QString tag = {}, Qt::MouseButtons buttons = Qt::LeftButton);

    bool isPressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WTapTracker(QWidget* target, Options options);
    bool inside(const std::function<bool(const QPointF&)>& area, const QPointF& position) const;
    bool pressed(QMouseEvent* event);
    bool released(QMouseEvent* event);
    bool moved(QMouseEvent* event);
    void setPressed(bool pressed);
    // Drops a held tap: its release no longer taps.
    void cancel();
    bool keyPressed(QKeyEvent* event);

    QWidget* m_target;
    Options m_options;
    // The tapping buttons whose press started a tap and that are still down.
    Qt::MouseButtons m_down;
    bool m_pressed = false;
};
