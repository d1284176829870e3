/*
 * Draws a filled circle with the phone icon centred on it. resolveLook() works out sizes and
 * colours from the theme once, in the constructor, and paintEvent() fills the circle from that
 * stored Look. The icon is a child widget, so Qt paints it after, and thus on top of, the circle.
 */
#include "recording/phone/phone_badge.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

PhoneBadge::Look PhoneBadge::resolveLook(bool green)
{
    const WColorTheme& colors = myColorTheme();
    Look look;
    look.diameter = 72_w;
    look.iconSize = 32_w;
    // The brand tint is twice as strong outside light mode, 0.24 against 0.12; green is used at
    // the theme's own strength.
    look.fill = green ? colors.green : colors.brand.withOpacity(isLightMode() ? 0.12 : 0.24);
    look.icon = green ? WColor(0xFFFFFFFF) : colors.brand;
    return look;
}

PhoneBadge::PhoneBadge(bool green, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(green))
{
    setObjectName(QStringLiteral("PhoneBadge"));
    const int side = int(std::lround(m_look.diameter));
    setFixedSize(side, side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/phone.svg")),
                          .width = m_look.iconSize,
                          .height = m_look.iconSize,
                          .color = m_look.icon }),
        0, Qt::AlignCenter);
}

void PhoneBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.fill.toQColor());
    painter.drawEllipse(QRectF(rect()));
}
