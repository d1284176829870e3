/*
 * Paints a rounded highlight behind an optional child, fading it with the pointer. Enter and leave
 * drive one animation, whose ticks repaint the surface, and the paint reads its strength from
 * highlight().
 */
#include "shell/home/home_hover_surface.h"

#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_ui_animation.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

HomeHoverSurface::HomeHoverSurface(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_params.child)
        layout->addWidget(m_params.child);
    m_animation = new WUiAnimation(kHighlightMs, this);
    // Without a tap handler the surface still highlights but gets no hand cursor, tap tracking or
    // focus radius.
    if (m_params.onTap) {
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachOnRelease(this, [this] { tap(); });
        WKeyboardFocus::setRadius(this, m_params.radius);
    }
    connect(m_animation, &WUiAnimation::ticked, this, qOverload<>(&QWidget::update));
}

// A fixed highlight outranks the animation, so hovering changes nothing visible.
double HomeHoverSurface::highlight() const { return m_params.highlighted ? 1 : m_animation->value(); }

WColor HomeHoverSurface::defaultHoverColor()
{
    return theming(WColor(0xFFF0F0F2), myColorTheme().neutral1.withOpacity(0.06));
}

void HomeHoverSurface::tap()
{
    if (m_params.onTap)
        wRunTapHandler(m_params.onTap, QStringLiteral("HomeHoverSurface"));
}

void HomeHoverSurface::paintEvent(QPaintEvent*)
{
    const double amount = highlight();
    if (amount <= 0)
        return;
    QPainter painter(this);
    // Multiplies with the colour's own opacity: halfway through the fade, a colour at 0.06 is
    // drawn at 0.03.
    painter.setOpacity(amount);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_params.radius, m_params.radius);
    // The default is worked out at each paint, so a repaint picks up a changed theme.
    painter.fillPath(path, m_params.hoverColor.value_or(defaultHoverColor()).toQColor());
}

void HomeHoverSurface::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    m_animation->forward();
}

void HomeHoverSurface::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_animation->reverse();
}
