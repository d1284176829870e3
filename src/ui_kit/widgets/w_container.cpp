/*
 * Draws a decorated box around one child. The constructor resolves the parameters into a look that
 * layout, painting and the graphics effect read from then on. paintEvent draws just the fill and
 * the border; shadows and the pressed fade go through a WContainerEffect, which updateEffect
 * installs or drops. Presses reported by the tap tracker reach it through setPressed, colour
 * changes through recolor.
 */
#include "ui_kit/widgets/w_container.h"

#include "kit/ui/w_keyboard_focus.h"
#include "ui_kit/widgets/w_container_effect.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_shadow_layer.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest pixel with halves going up, and turns negative lengths into 0: 10.5 gives
// 11, -3 gives 0.
int containerPx(double length)
{
    return std::max(0, int(std::lround(length)));
}

} // namespace

WContainerLook WContainer::resolveLook(const Params& p)
{
    WContainerLook look;
    // An axis's own length wins over size: size 40 with width 100 gives 100 by 40.
    look.width = p.width ? p.width : p.size;
    look.height = p.height ? p.height : p.size;
    look.radius = std::max(0.0, p.radius.value_or(0));
    look.color = p.color;
    look.gradient = p.gradient;
    look.shadows = p.boxShadow.value_or(WShadowList {});
    if (p.borderWidth) {
        look.borderWidth = std::max(0.0, *p.borderWidth);
        look.borderColor = p.borderColor.value_or(WColors::transparent);
    }
    look.padding = p.padding.value_or(QMarginsF());
    const double border = look.borderWidth.value_or(0);
    // Padding 8 with a border of 1.5 gives 9.5 a side, which containerPx later rounds to 10.
    look.childInsets = look.padding + QMarginsF(border, border, border, border);
    look.center = p.center;
    look.tappable = bool(p.onTap);
    look.pressedOpacity = look.tappable ? std::clamp(p.pressedOpacity, 0.0, 1.0) : 1.0;
    return look;
}

WContainer::WContainer(Params params, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(params))
    , m_child(params.child)
{
    auto* layout = new QVBoxLayout(this);
    const QMarginsF& in = m_look.childInsets;
    layout->setContentsMargins(containerPx(in.left()), containerPx(in.top()), containerPx(in.right()), containerPx(in.bottom()));
    layout->setSpacing(0);
    // Without an alignment the child fills the room inside the insets; centred, it keeps its own
    // size.
    if (m_child)
        layout->addWidget(m_child, 0, m_look.center ? Qt::AlignCenter : Qt::Alignment());
    // The fixed size includes the insets: width 100 with 10 on both sides leaves 80 for the child.
    if (m_look.width)
        setFixedWidth(containerPx(*m_look.width));
    if (m_look.height)
        setFixedHeight(containerPx(*m_look.height));
    if (!m_look.shadows.empty())
        m_shadowTracker = new WShadowTracker(this);
    if (params.onTap) {
        // A Tab reaches a tappable box; a click leaves the focus where it is.
        setFocusPolicy(Qt::TabFocus);
        WKeyboardFocus::setRadius(this, m_look.radius);
        WTapTracker::attach(this,
            { .onTap = std::move(params.onTap),
                .onPressedChanged = [this](bool pressed) { setPressed(pressed); },
                .tag = QStringLiteral("WContainer") });
    }
    updateEffect();
}

WContainer::~WContainer()
{
    // Off the shadow layer while this is still a whole container.
    delete m_shadowTracker;
}

void WContainer::recolor(std::optional<WColor> color, std::optional<WColor> borderColor, WShadowList shadows)
{
    m_look.color = color;
    if (m_look.borderWidth)
        m_look.borderColor = borderColor.value_or(WColors::transparent);
    m_look.shadows = std::move(shadows);
    if (!m_look.shadows.empty() && !m_shadowTracker)
        m_shadowTracker = new WShadowTracker(this);
    updateEffect();
    // updateEffect may find nothing changed in the effect, so the new fill and border need their
    // own repaint.
    update();
}

double WContainer::contentOpacity() const
{
    return m_pressed ? m_look.pressedOpacity : 1.0;
}

void WContainer::paintEvent(QPaintEvent*)
{
    const WContainerLook& look = m_look;
    const bool fill = look.gradient || look.color;
    // A pen of width 0 still draws a one-pixel line in Qt, so a zero width must not get that far.
    const bool border = look.borderWidth && *look.borderWidth > 0;
    if (!fill && !border)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // A radius past half the shorter side makes a pill, not an ellipse.
    const double cornerRadius = std::min(look.radius, std::min(box.width(), box.height()) / 2);
    if (fill) {
        QPainterPath path;
        path.addRoundedRect(box, cornerRadius, cornerRadius);
        // A gradient paints over the colour, as the decoration does.
        if (look.gradient)
            painter.fillPath(path, look.gradient->toQGradient(box));
        else
            painter.fillPath(path, wPaintColor(*look.color));
    }
    if (border) {
        // The border lies inside the box.
        const double width = *look.borderWidth;
        // A pen is centred on its line, so the line moves in by half the width: a border of 2 runs
        // 1 pixel inside the edge and covers 0 to 2. The radius shrinks as much, which keeps the
        // outer curve on the fill's.
        const double half = width / 2;
        QPen pen(wPaintColor(look.borderColor), width);
        // Keeps square corners sharp; the pen's default join would cut them off.
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double radius = std::max(0.0, cornerRadius - half);
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius, radius);
    }
}

void WContainer::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    updateEffect();
}

void WContainer::updateEffect()
{
    const double opacity = contentOpacity();
    // The effect renders the box offscreen: only worth it with shadows or a fade.
    if (m_look.shadows.empty() && opacity >= 1) {
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<WContainerEffect*>(graphicsEffect());
    if (!effect) {
        effect = new WContainerEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setShadows(m_look.shadows, m_look.radius);
    effect->setOpacity(opacity);
    const auto opaque = [](const WColor& color) { return color.alpha() == 255; };
    // A gradient without an opaque colour under it doesn't count as solid, and setSolid asks for
    // no repaint itself.
    effect->setSolid(m_look.color && opaque(*m_look.color)
        && (!m_look.gradient || std::all_of(m_look.gradient->colors.begin(), m_look.gradient->colors.end(), opaque)));
    if (m_shadowTracker)
        m_shadowTracker->repaint();
}
