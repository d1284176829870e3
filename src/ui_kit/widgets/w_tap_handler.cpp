#include "ui_kit/widgets/w_tap_handler.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

void wRunTapHandler(const std::function<void()>& handler, const QString& tag)
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const WException& e) {
        WLogger(tag).error(QStringLiteral("tap handler failed: ") + e.toString());
    } catch (const std::exception& e) {
        WLogger(tag).error(QStringLiteral("tap handler failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        WLogger(tag).error(QStringLiteral("tap handler failed"));
    }
}

WTapTracker* WTapTracker::attach(QWidget* target, Options options)
{
    return new WTapTracker(target, std::move(options));
}

WTapTracker* WTapTracker::attachButton(QWidget* target, std::function<void()> onTap, QString tag)
{
    return attach(target,
        { .onTap = std::move(onTap),
            .buttons = Qt::AllButtons,
            .press = Take::all,
            .release = Take::all,
            .releaseAlone = true,
            .tag = std::move(tag) });
}

WTapTracker* WTapTracker::attachOnRelease(
    QWidget* target, std::function<void()> onTap, QString tag, Qt::MouseButtons buttons)
{
    return attach(target,
        { .onTap = std::move(onTap),
            .buttons = buttons,
            .press = Take::none,
            .release = Take::all,
            .releaseAlone = true,
            .tag = std::move(tag) });
}

WTapTracker::WTapTracker(QWidget* target, Options options)
    : QObject(target)
    , m_target(target)
    , m_options(std::move(options))
{
    if (m_options.tag.isEmpty())
        m_options.tag = QString::fromLatin1(target->metaObject()->className());
    // Texts and pictures let the pointer through to their parents; one that taps must be found.
    target->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // A Tab reaches the control; a click does not take the focus from a text field.
    if (m_options.onTap && m_options.keyboard && target->focusPolicy() == Qt::NoFocus)
        target->setFocusPolicy(Qt::TabFocus);
    target->installEventFilter(this);
}

bool wIsActivationKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

bool WTapTracker::inside(const std::function<bool(const QPointF&)>& area, const QPointF& position) const
{
    return area ? area(position) : m_target->rect().contains(position.toPoint());
}

bool WTapTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    // A hidden widget gets no release, nor does a disabled one; the held tap ends here.
    if (event->type() == QEvent::Hide || (event->type() == QEvent::EnabledChange && !m_target->isEnabled())) {
        cancel();
        return false;
    }
    // A disabled widget's handlers see no mouse events; neither does the tracker.
    if (!m_target->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        return moved(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // a widget's double click is a press unless it handles it
        return pressed(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return released(static_cast<QMouseEvent*>(event));
    case QEvent::KeyPress:
        return keyPressed(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool WTapTracker::pressed(QMouseEvent* event)
{
    const bool starts = m_options.onTap && m_options.buttons.testFlag(event->button())
        && inside(m_options.pressArea, event->position());
    if (starts) {
        m_down |= event->button();
        setPressed(inside(m_options.releaseArea, event->position()));
    }
    if (m_options.press == Take::all || (m_options.press == Take::taps && starts)) {
        event->accept();
        return true;
    }
    return false;
}

bool WTapTracker::keyPressed(QKeyEvent* event)
{
    if (!m_options.onTap || !m_options.keyboard || !wIsActivationKey(event))
        return false;
    event->accept();
    // Holding the key down taps once.
    if (!event->isAutoRepeat()) {
        const std::function<void()> onTap = m_options.onTap;
        wRunTapHandler(onTap, m_options.tag);
    }
    return true;
}

bool WTapTracker::released(QMouseEvent* event)
{
    const bool ends = m_down.testFlag(event->button())
        || (m_options.releaseAlone && m_options.onTap && m_options.buttons.testFlag(event->button()));
    m_down.setFlag(event->button(), false);
    if (!m_down)
        setPressed(false);
    const bool taken = m_options.release == Take::all || (m_options.release == Take::taps && ends);
    if (ends && inside(m_options.releaseArea, event->position())) {
        // The handler may delete the widget and this tracker with it: only copies are used
        // from here on, and the event stops here if the widget is gone.
        const QPointer<QWidget> target = m_target;
        const std::function<void()> onTap = m_options.onTap;
        const QString tag = m_options.tag;
        wRunTapHandler(onTap, tag);
        if (!target) {
            event->accept();
            return true;
        }
    }
    if (!taken)
        return false;
    event->accept();
    return true;
}

bool WTapTracker::moved(QMouseEvent* event)
{
    if (!m_options.onPressedChanged || !m_down)
        return false;
    setPressed(inside(m_options.releaseArea, event->position()));
    // A press left to the parents leaves them its moves as well.
    if (m_options.press == Take::none)
        return false;
    event->accept();
    return true;
}

void WTapTracker::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    if (const std::function<void(bool)> onPressedChanged = m_options.onPressedChanged)
        wRunTapHandler([&onPressedChanged, pressed] { onPressedChanged(pressed); }, m_options.tag);
}

void WTapTracker::cancel()
{
    m_down = Qt::NoButton;
    setPressed(false);
}
