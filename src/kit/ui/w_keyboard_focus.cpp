/*
 * Marks the focused control with a ring while the keyboard is in use. An application-wide event
 * filter notes whether the last input was a key or a press, and the application's focusChanged
 * signal, read with that flag, marks or unmarks. The filter sees a key before the focus change it
 * causes, so the flag is already right when the signal arrives. The ring is a sibling of the
 * framed widget and shares its coordinates; the same filter lets it follow that widget's moves,
 * resizes, shows and hides.
 */
#include "kit/ui/w_keyboard_focus.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_focus_order.h"
#include "kit/ui/w_navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const char* const kFrameProperty = "wFocusFrame";
const char* const kRadiusProperty = "wFocusRadius";

int focusRingPx(double value)
{
    // Rounded up so a fractional line is not cut at the edge: 2.5 takes 3 pixels.
    return int(std::ceil(value));
}

} // namespace

WFocusRing::WFocusRing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("wFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void WFocusRing::follow(QWidget* control)
{
    m_control = control;
    if (!control || !parentWidget()) {
        hide();
        return;
    }
    const WFocusMarkLook look = WKeyboardFocus::resolveLook();
    // With an offset of 2 and a width of 2 the outset is 4, so a control of 100 by 30 at (10, 10)
    // gets a ring of 108 by 38 at (6, 6).
    const int outset = focusRingPx(look.offset + look.width);
    // Inside the parent's edges, where the parent would cut it off.
    setGeometry(control->geometry().adjusted(-outset, -outset, outset, outset).intersected(parentWidget()->rect()));
    setVisible(control->isVisible());
    raise();
    update();
}

void WFocusRing::paintEvent(QPaintEvent*)
{
    if (!m_control)
        return;
    const WFocusMarkLook look = WKeyboardFocus::resolveLook();
    const double radius = WKeyboardFocus::radiusOf(m_control);
    const double half = look.width / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(look.color.toQColor(), look.width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path is drawn in by half the line to keep the whole
    // stroke inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    // The radius at the middle of the line, which keeps the ring's corners concentric with the
    // control's: 6 + 2 + 1 = 9 with the default look.
    const double corner = radius + look.offset + half;
    painter.drawRoundedRect(ring, corner, corner);
}

WKeyboardFocus::WKeyboardFocus(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

WKeyboardFocus::~WKeyboardFocus()
{
    // The application may already be gone when this object is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_ring)
        m_ring->deleteLater();
}

WFocusMarkLook WKeyboardFocus::resolveLook()
{
    // The system blue of the mode, also before a theme is set up.
    const WColor blue = AppTheme::instance().isInitialized() ? myColorTheme().info : WColors::systemBlue;
    return {
        .color = blue.resolve(isLightMode()),
        .width = 2,
        .offset = 2,
        .radius = 6,
    };
}

void WKeyboardFocus::setFrame(QWidget* control, QWidget* frame, double radius)
{
    // Stored as a QObject pointer because mark() reads that type back. It does not track deletion,
    // so the frame must live as long as the control can still be marked.
    control->setProperty(kFrameProperty, QVariant::fromValue<QObject*>(frame));
    if (radius >= 0)
        setRadius(frame, radius);
}

void WKeyboardFocus::setRadius(QWidget* frame, double radius)
{
    frame->setProperty(kRadiusProperty, radius);
}

double WKeyboardFocus::radiusOf(const QWidget* frame)
{
    const QVariant radius = frame->property(kRadiusProperty);
    return radius.isValid() ? radius.toDouble() : resolveLook().radius;
}

WFocusRing* WKeyboardFocus::ring() const
{
    return m_ring && m_ring->control() && m_ring->isVisible() ? m_ring.data() : nullptr;
}

bool WKeyboardFocus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        m_keyboard = true;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // A Tab with no focus anywhere lands on the window itself, which would start Qt's own
        // chain: the window's first control in reading order takes it instead.
        if (tab && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && (!QApplication::focusWidget() || QApplication::focusWidget() == watched)) {
            auto* window = static_cast<QWidget*>(watched);
            // Shift+Tab can arrive as Backtab or as Tab with Shift; both go backward.
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            // The root navigator serves only its own window. Another window uses a navigator found
            // among its children, and without one the order starts from no current control.
            WNavigator* navigator = WNavigator::rootNavigator();
            if (!navigator || navigator->window() != window)
                navigator = window->findChild<WNavigator*>();
            const bool moved = navigator ? navigator->moveFocus(forward) : WFocusOrder::move(window, nullptr, forward);
            // When no control took the focus, the key goes on to its usual handling.
            if (moved) {
                event->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        // Only the first press after a key has a ring to remove; until the next key,
        // focusChanged() draws none.
        if (m_keyboard) {
            m_keyboard = false;
            unmark();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_ring && watched == m_frame)
            m_ring->follow(m_frame);
        break;
    default:
        break;
    }
    return false;
}

void WKeyboardFocus::focusChanged(QWidget* now)
{
    // There is no focused widget when, for example, the application loses the focus to another
    // one.
    if (!now || !m_keyboard || WFocusOrder::isHolder(now)) {
        unmark();
        return;
    }
    mark(now);
}

void WKeyboardFocus::mark(QWidget* control)
{
    QWidget* frame = control;
    if (auto* given = qobject_cast<QWidget*>(control->property(kFrameProperty).value<QObject*>()))
        frame = given;
    QWidget* parent = frame->parentWidget();
    // The ring needs a parent to share with the frame, which a window does not offer.
    if (!parent || frame->isWindow()) {
        unmark();
        return;
    }
    if (!m_ring || m_ring->parentWidget() != parent) {
        if (m_ring) {
            // Hidden at once: a frame drawn before its deletion shows the new ring only.
            m_ring->hide();
            m_ring->deleteLater();
        }
        m_ring = new WFocusRing(parent);
    }
    // Marking the same frame again keeps its one connection instead of adding a second.
    if (m_frame != frame) {
        disconnect(m_frameGone);
        // A control deleted while marked takes its ring away.
        m_frameGone = connect(frame, &QObject::destroyed, this, &WKeyboardFocus::unmark);
    }
    m_frame = frame;
    m_ring->follow(frame);
}

void WKeyboardFocus::unmark()
{
    // This also runs from the frame's destroyed signal, so it touches the ring and the stored
    // pointer but not the frame.
    disconnect(m_frameGone);
    m_frame = nullptr;
    if (m_ring)
        m_ring->follow(nullptr);
}
