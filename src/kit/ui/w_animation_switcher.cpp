/*
 * Swaps one child widget for another and animates the change. setChild compares the two, keeps
 * pictures of what leaves or arrives, and runs m_animation from 0 to 1. Its ticks go to
 * applyProgress, which fades or hides the live child and asks for a repaint; paintEvent then draws
 * the kept pictures beneath it. A value of 1 means rest: the pictures are dropped and the child
 * alone shows.
 */
#include "kit/ui/w_animation_switcher.h"

#include "kit/ui/w_ui_animation.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>

namespace {

// Two nulls match, a single null does not. A class without its own Q_OBJECT reports its base's
// meta object, so two such classes count as one kind and need different keys to be animated.
bool switcherSameKind(const QWidget* a, const QWidget* b)
{
    if (!a || !b)
        return a == b;
    return a->metaObject() == b->metaObject();
}

void switcherSetOpacity(QWidget* widget, double opacity)
{
    if (!widget)
        return;
    if (opacity >= 1) {
        // Removing the effect also deletes it, so a child at rest paints directly and not through
        // an off-screen picture.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

WAnimationSwitcher::WAnimationSwitcher(
    QWidget* child, int durationMs, std::optional<QString> switcherKey, Transition transition, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QGridLayout(this))
    , m_key(std::move(switcherKey))
    , m_transition(transition)
    , m_animation(new WUiAnimation(durationMs, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Set to 1 before the connection, so the first child shows at once, without a transition.
    m_animation->setValue(1);
    connect(m_animation, &WUiAnimation::ticked, this, [this](double value) { applyProgress(value); });
    if (child) {
        m_child = child;
        m_layout->addWidget(child, 0, 0, Qt::AlignCenter);
    }
}

WAnimationSwitcher* WAnimationSwitcher::fade(QWidget* child, int durationMs, std::optional<QString> switcherKey)
{
    return new WAnimationSwitcher(child, durationMs, std::move(switcherKey), Transition::fade);
}

WAnimationSwitcher* WAnimationSwitcher::scale(QWidget* child, int durationMs, std::optional<QString> switcherKey)
{
    return new WAnimationSwitcher(child, durationMs, std::move(switcherKey), Transition::scale);
}

void WAnimationSwitcher::setChild(QWidget* child, std::optional<QString> switcherKey)
{
    if (child == m_child && switcherKey == m_key)
        return;
    const bool equal = switcherSameKind(child, m_child) && switcherKey == m_key;
    QWidget* old = m_child;
    // Only what is on screen is worth a picture; otherwise one left from an interrupted switch is
    // cleared, so that it is not drawn in this one.
    if (!equal && old && old->isVisible() && isVisible())
        m_leaving = old->grab();
    else if (!equal)
        m_leaving = QPixmap();
    if (old) {
        m_layout->removeWidget(old);
        // deleteLater acts only once control is back in the event loop, so the old child is hidden
        // now to keep it from showing beside the new one.
        old->hide();
        old->deleteLater();
    }
    m_child = child;
    m_key = std::move(switcherKey);
    if (child) {
        m_layout->addWidget(child, 0, 0, Qt::AlignCenter);
        child->show();
    }
    updateGeometry();
    if (equal) {
        update();
        return;
    }
    m_arriving = QPixmap();
    if (m_transition == Transition::scale && child && isVisible()) {
        // The layout has to size the newcomer first, or the picture would be taken at its size
        // from before.
        m_layout->activate();
        m_arriving = child->grab();
    }
    m_animation->setValue(0);
    m_animation->forward();
}

bool WAnimationSwitcher::isSwitching() const
{
    return m_animation->isAnimating();
}

double WAnimationSwitcher::progress() const
{
    return m_animation->value();
}

void WAnimationSwitcher::applyProgress(double value)
{
    if (m_child) {
        if (m_transition == Transition::fade) {
            switcherSetOpacity(m_child, value);
        } else {
            // The picture stands in for the newcomer while it grows.
            m_child->setVisible(value >= 1 || m_arriving.isNull());
        }
    }
    if (value >= 1) {
        m_leaving = QPixmap();
        m_arriving = QPixmap();
    }
    update();
}

QSize WAnimationSwitcher::sizeHint() const
{
    return m_child ? m_layout->sizeHint() : QSize(0, 0);
}

QSize WAnimationSwitcher::minimumSizeHint() const
{
    return m_child ? m_layout->minimumSize() : QSize(0, 0);
}

void WAnimationSwitcher::paintEvent(QPaintEvent*)
{
    const double t = progress();
    if (t >= 1 || (m_leaving.isNull() && m_arriving.isNull()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    auto drawAt = [&](const QPixmap& picture, double amount) {
        if (picture.isNull() || amount <= 0)
            return;
        // The size is in logical units: a picture of 200 by 100 pixels at a device ratio of 2 is
        // centred as 100 by 50.
        const QSizeF size = picture.deviceIndependentSize();
        const QPointF centre = QRectF(rect()).center();
        painter.save();
        if (m_transition == Transition::fade) {
            painter.setOpacity(amount);
            painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), picture);
        } else {
            painter.translate(centre);
            painter.scale(amount, amount);
            painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), picture);
        }
        painter.restore();
    };
    // At t = 0.25 the leaver is drawn at 0.75 and the newcomer at 0.25, as opacity or as scale. In
    // a fade m_arriving stays null, because the live child carries its own opacity effect.
    drawAt(m_leaving, 1 - t);
    drawAt(m_arriving, t);
}
