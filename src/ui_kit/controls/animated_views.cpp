/*
 * Widgets that show one picture or child animated, turned or zoomed. In the first four a
 * WUiAnimation value between 0 and 1 is the state: its ticks either place the child again (the
 * expansion tile and the appearing view) or ask for a repaint (the two rotating ones).
 * ExpandableWidget has no animation; wheel, drag and pinch change its scale and pan, and
 * paintEvent() applies them. Children are placed by hand or drawn from a picture, so size changes
 * have to be passed on explicitly.
 */
#include "ui_kit/controls/animated_views.h"

#include "kit/ui/w_ui_animation.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGestureEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Slow start, t squared: halfway through the run, 0.5 gives 0.25.
double animatedEaseIn(double t)
{
    return QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
}

// Slow at both ends: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
double animatedEaseInOut(double t)
{
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}

} // namespace

MyExpansionTile::MyExpansionTile(TitleBuilder titleBuilder, QWidget* child, bool initiallyExpanded,
    std::function<void(bool)> onExpansionChanged, QWidget* parent)
    : QWidget(parent)
    , m_titleBuilder(std::move(titleBuilder))
    , m_onExpansionChanged(std::move(onExpansionChanged))
    , m_child(child)
    , m_animation(new WUiAnimation(kDurationMs, this))
    , m_expanded(initiallyExpanded)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    m_clip = new QWidget(this);
    column->addWidget(m_clip);
    // The content is placed by hand, not laid out: a change of its height (a preview that grows
    // once its text is laid out) reaches the clip as a layout request, and the clip follows.
    m_clip->installEventFilter(this);
    if (m_child)
        m_child->setParent(m_clip);
    // Set before the signals are connected, so the handlers below cannot run before the first
    // header and geometry are made by the explicit calls at the end.
    m_animation->setValue(m_expanded ? 1 : 0);
    // The header follows the turn value (chevron, spacing): built again at every step.
    connect(m_animation, &WUiAnimation::ticked, this, [this](double) {
        rebuildHeader();
        applyFactor();
        emit turnsChanged(iconTurns());
    });
    // Applied once more after the run, when contentPresent() no longer counts it as animating, so
    // a closed tile hides its content.
    connect(m_animation, &WUiAnimation::completed, this, [this](bool) { applyFactor(); });
    rebuildHeader();
    applyFactor();
}

double MyExpansionTile::iconTurns() const
{
    // Runs from 0 when closed to 0.5 when open, half a turn; halfway through it is 0.5 * 0.25 =
    // 0.125.
    return 0.5 * animatedEaseIn(m_animation->value());
}

double MyExpansionTile::heightFactor() const
{
    return animatedEaseIn(m_animation->value());
}

bool MyExpansionTile::contentPresent() const
{
    // The content stays while the tile is closing, although m_expanded is already false, and goes
    // once the value is back at 0.
    return m_expanded || m_animation->isAnimating() || m_animation->value() > 0;
}

void MyExpansionTile::toggle()
{
    // Flipped first, because the header builder is given the new state and contentPresent() reads
    // it. The callback comes last and finds the tile already updated.
    m_expanded = !m_expanded;
    rebuildHeader();
    if (m_expanded)
        m_animation->forward();
    else
        m_animation->reverse();
    applyFactor();
    if (m_onExpansionChanged)
        m_onExpansionChanged(m_expanded);
}

void MyExpansionTile::rebuildHeader()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    QWidget* old = m_header;
    const QWidget* focused = QApplication::focusWidget();
    // Asked before the old header is hidden, since hiding a widget takes the focus away from it.
    const bool hadFocus = old && focused && (old == focused || old->isAncestorOf(focused));
    if (old)
        column->removeWidget(old);
    m_header = nullptr;
    if (m_titleBuilder) {
        // The toggle function is handed out to the header, which may call it after the tile has
        // gone; the guarded pointer makes that a no-op.
        QPointer<MyExpansionTile> self = this;
        m_header = m_titleBuilder(this, m_expanded, [self] {
            if (self)
                self->toggle();
        });
        if (m_header)
            column->insertWidget(0, m_header);
    }
    // A header opened from the keyboard keeps it through every step of the turn.
    if (hadFocus && m_header) {
        // Shown before it is focused: a widget that is still hidden cannot take the keyboard focus
        // at once.
        m_header->show();
        m_header->setFocus(Qt::OtherFocusReason);
    }
    if (old) {
        // Out of sight at once: it may be running the click that got us here.
        old->hide();
        old->deleteLater();
    }
}

void MyExpansionTile::resizeEvent(QResizeEvent* event)
{
    // A new width can wrap the content differently and so change its full height.
    QWidget::resizeEvent(event);
    applyFactor();
}

bool MyExpansionTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_clip && event->type() == QEvent::LayoutRequest)
        applyFactor();
    return QWidget::eventFilter(watched, event);
}

void MyExpansionTile::applyFactor()
{
    const bool present = contentPresent() && m_child;
    m_clip->setVisible(present);
    if (!present)
        return;
    // Before the first layout the clip may have no width yet, so the tile's own is used.
    const int width = m_clip->width() > 0 ? m_clip->width() : this->width();
    const int full = m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
    m_child->setGeometry(0, 0, width, full);
    m_child->show();
    // The child keeps its full height and the clip cuts it from below. With 200 pixels of content
    // and the animation at 0.5, the factor is 0.25 and 50 pixels show.
    m_clip->setFixedHeight(int(std::lround(full * heightFactor())));
}

WBottomAppearAnimation::WBottomAppearAnimation(bool visible, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_animation(new WUiAnimation(kDurationMs, this))
{
    if (m_child)
        m_child->setParent(this);
    connect(m_animation, &WUiAnimation::ticked, this, [this](double) { apply(); });
    connect(m_animation, &WUiAnimation::completed, this, [this](bool forward) {
        // Hiding waits for the end of the backward run; done earlier, the child would vanish
        // instead of sliding out.
        if (!forward) {
            m_shown = false;
            apply();
        }
    });
    if (visible) {
        m_shown = true;
        m_animation->forward();
    }
    apply();
}

double WBottomAppearAnimation::progress() const
{
    return animatedEaseInOut(m_animation->value());
}

void WBottomAppearAnimation::setAppearVisible(bool visible)
{
    if (visible) {
        // The child is made visible and placed at the current value before the run starts. On the
        // way out m_shown stays true until the run completes.
        m_shown = true;
        apply();
        m_animation->forward();
    } else {
        m_animation->reverse();
    }
}

QSize WBottomAppearAnimation::sizeHint() const
{
    // Asks for no room while hidden, so a surrounding layout closes up.
    return m_shown && m_child ? m_child->sizeHint() : QSize(0, 0);
}

void WBottomAppearAnimation::apply()
{
    if (!m_child)
        return;
    m_child->setVisible(m_shown);
    if (!m_shown) {
        setFixedSize(0, 0);
        return;
    }
    // Lifts the fixed 0 x 0 size set while hidden; without this the maximum width would stay 0.
    // Afterwards the height alone is fixed again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize hint = m_child->sizeHint();
    setFixedHeight(hint.height());
    const double t = progress();
    // Slides up from the bottom edge: with a height of 80 and t at 0.25 the child starts at y = 60
    // and reaches 0 when t is 1. What lies below this widget's edge is cut off.
    m_child->setGeometry(
        0, int(std::lround((1 - t) * hint.height())), width() > 0 ? width() : hint.width(), hint.height());
    // The effect is made once and reused for later steps; the child owns it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_child->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_child);
        m_child->setGraphicsEffect(effect);
    }
    effect->setOpacity(t);
    updateGeometry();
}

RotatableWidget::RotatableWidget(QWidget* child, bool rotated, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_animation(new WUiAnimation(kDurationMs, this))
{
    if (m_child) {
        // Drawn turned from a picture of it, so the child itself stays off screen.
        m_child->setParent(this);
        m_child->hide();
    }
    m_animation->setValue(rotated ? 1 : 0);
    // update() has several overloads, so the one without arguments must be named.
    connect(m_animation, &WUiAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void RotatableWidget::setRotated(bool rotated)
{
    if (rotated)
        m_animation->forward();
    else
        m_animation->reverse();
}

double RotatableWidget::turns() const
{
    return 0.5 * animatedEaseIn(m_animation->value());
}

QSize RotatableWidget::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void RotatableWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the hidden child, so it gets the box's size here; paintEvent() takes the
    // picture at that size.
    if (m_child)
        m_child->resize(size());
}

void RotatableWidget::paintEvent(QPaintEvent*)
{
    if (!m_child)
        return;
    // Only what the child draws: grab() would fill its box with the window colour first.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: a 100 x 40 child at a ratio of 2 needs 200 x 80.
    // Setting the ratio on the picture makes it draw at 100 x 40 again.
    QPixmap picture(m_child->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    m_child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre before the turn, and the picture is drawn half its size up
    // and left of it, so it spins in place.
    painter.translate(QRectF(rect()).center());
    painter.rotate(turns() * 360);
    painter.drawPixmap(QPointF(-width() / 2.0, -height() / 2.0), picture);
}

RotationIcon::RotationIcon(QWidget* parent)
    : QWidget(parent)
    , m_animation(new WUiAnimation(kPeriodMs, this))
{
    setFixedSize(28, 28);
    connect(m_animation, &WUiAnimation::ticked, this, qOverload<>(&QWidget::update));
    connect(m_animation, &WUiAnimation::completed, this, [this](bool) {
        // Starts over after each run, which makes the spin endless. Values 0 and 1 are the same
        // angle, so the restart does not jump.
        m_animation->setValue(0);
        m_animation->forward();
    });
    m_animation->forward();
}

double RotationIcon::turns() const
{
    // Not eased, unlike the other turn: easing would slow the spin once in each round.
    return m_animation->value();
}

void RotationIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half of the fixed 28 pixels, so the icon turns about its centre.
    painter.translate(14, 14);
    painter.rotate(turns() * 360);
    painter.translate(-14, -14);
    WIcon icon(QStringLiteral("arrow.clockwise"), 28, WColor(0xFFBDBDBD));
    icon.resize(28, 28);
    icon.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

ExpandableWidget::ExpandableWidget(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    if (m_child) {
        m_child->setParent(this);
        m_child->hide();
        // The hidden child is in no layout, so it takes its preferred size here; that size gives
        // the picture its proportions.
        m_child->resize(m_child->sizeHint());
    }
    grabGesture(Qt::PinchGesture);
    setCursor(Qt::OpenHandCursor);
}

void ExpandableWidget::setScale(double scale)
{
    m_scale = std::clamp(scale, kMinScale, kMaxScale);
    // At or below its fitted size the picture returns to its resting place, so a pan left from a
    // closer zoom is dropped.
    if (m_scale <= 1)
        m_pan = QPointF();
    update();
}

void ExpandableWidget::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QRectF ExpandableWidget::fittedRect() const
{
    if (!m_child)
        return {};
    // A contained picture leaves spare room along one axis at most, so alignment shows on that
    // axis; without a flag for it the fitted position stands.
    const QRectF fitted = wFitRect(QSizeF(m_child->size()), rect(), WBoxFit::contain);
    const QRectF space(rect());
    double x = fitted.x();
    double y = fitted.y();
    if (m_alignment & Qt::AlignLeft)
        x = space.left();
    else if (m_alignment & Qt::AlignRight)
        x = space.right() + 1 - fitted.width();
    if (m_alignment & Qt::AlignTop)
        y = space.top();
    else if (m_alignment & Qt::AlignBottom)
        y = space.bottom() + 1 - fitted.height();
    return QRectF(QPointF(x, y), fitted.size());
}

void ExpandableWidget::paintEvent(QPaintEvent*)
{
    if (!m_child)
        return;
    const QPixmap picture = m_child->grab();
    const QRectF fitted = fittedRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Zoom and pan about the fitted picture's centre.
    painter.translate(fitted.center() + m_pan);
    // Scaling after the move keeps m_pan in widget pixels, so a drag of 10 pixels shifts the
    // picture by 10 at any zoom.
    painter.scale(m_scale, m_scale);
    painter.drawPixmap(QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()), picture,
        QRectF(QPointF(), picture.size()));
}

void ExpandableWidget::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing moves, so an enclosing scroll area does not scroll instead.
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        // A power makes equal wheel steps equal ratios: a step of 120 multiplies by about 1.2, and
        // -120 undoes it unless a limit was hit.
        setScale(m_scale * std::pow(1.0015, event->angleDelta().y()));
        return;
    }
    if (m_scale > 1) {
        // A quarter of the wheel angle: a step of 120 pans by 30 pixels.
        m_pan += QPointF(event->angleDelta()) / 4;
        update();
    }
}

void ExpandableWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_dragFrom = event->position();
}

void ExpandableWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_scale <= 1)
        return;
    m_pan += event->position() - m_dragFrom;
    // The start point moves along with the pointer, so each event adds just the distance since the
    // previous one.
    m_dragFrom = event->position();
    update();
}

bool ExpandableWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // The factor is relative to the previous pinch event, hence the multiplication by the
        // current scale. The pointer is null when the event carries no pinch.
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture)))
            setScale(m_scale * pinch->scaleFactor());
        return true;
    }
    return QWidget::event(event);
}
