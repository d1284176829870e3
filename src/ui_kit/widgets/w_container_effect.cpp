#include "ui_kit/widgets/w_container_effect.h"

#include "ui_kit/widgets/w_box_shadow_painter.h"

#include <QPainter>

WContainerEffect::WContainerEffect(QObject* parent)
    : QGraphicsEffect(parent)
{ }

void WContainerEffect::setShadows(const WShadowList& shadows, double radius)
{
    if (shadows == m_shadows && radius == m_radius)
        return;
    m_shadows = shadows;
    m_radius = radius;
    updateBoundingRect();
    update();
}

void WContainerEffect::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QRectF WContainerEffect::boundingRectFor(const QRectF& rect) const
{
    return WBoxShadowPainter::boundsWithShadows(rect, m_shadows);
}

void WContainerEffect::draw(QPainter* painter)
{
    if (m_shadows.empty() && m_opacity >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    WBoxShadowPainter::paint(*painter, box, m_radius, m_shadows);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
