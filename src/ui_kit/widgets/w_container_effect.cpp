#include "ui_kit/widgets/w_container_effect.h"

#include "ui_kit/widgets/w_box_shadow_painter.h"

#include <QBackingStore>
#include <QPainter>
#include <QWidget>

#include <cmath>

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

namespace {

bool drawsThroughEffect(const QWidget* widget)
{
    const QGraphicsEffect* effect = widget->graphicsEffect();
    return effect && effect->isEnabled();
}

// Whether a view inside `widget` draws through an effect of its own.
bool holdsEffects(const QObject* widget)
{
    for (const QObject* child : widget->children()) {
        if (!child->isWidgetType())
            continue;
        if (drawsThroughEffect(static_cast<const QWidget*>(child)) || holdsEffects(child))
            return true;
    }
    return false;
}

// Whether a view above `widget` draws through an effect: then `widget` is drawn into that
// effect's picture.
bool insideEffect(const QWidget* widget)
{
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (drawsThroughEffect(above))
            return true;
    }
    return false;
}

} // namespace

bool WContainerEffect::intoWindowFrame(const QPainter* painter) const
{
    const auto* box = qobject_cast<const QWidget*>(parent());
    if (!box || holdsEffects(box) || insideEffect(box))
        return false;
    QBackingStore* frame = box->window()->backingStore();
    return frame && painter->device() == frame->paintDevice();
}

void WContainerEffect::draw(QPainter* painter)
{
    if (m_shadows.empty() && m_opacity >= 1) {
        drawSource(painter);
        return;
    }
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    // A solid box painted into its window's frame is drawn straight over its shadows, as the
    // views around it are: a picture of it would render its whole tree again offscreen at every
    // paint. A fade needs that picture; so does a see-through box, whose content would blend
    // into the picture's transparency instead, and so do effects inside the box or around it.
    // Qt draws an effect's source straight right only into the window's own frame, not when the
    // box is rendered elsewhere (a grab, a backdrop's capture).
    if (m_opacity >= 1 && m_solid && intoWindowFrame(painter)) {
        // The solid fill covers the box but its rounded corners: the shadows beneath it are
        // painted around it only.
        const QRect box = bounds.toAlignedRect();
        const int corner = int(std::ceil(m_radius));
        QRegion around(boundingRectFor(bounds).toAlignedRect());
        around -= box.adjusted(corner, 0, -corner, 0);
        around -= box.adjusted(0, corner, 0, -corner);
        // Qt clips the box to its parent; what lies past it is the shadow layer's to paint.
        if (const auto* widget = qobject_cast<const QWidget*>(parent()); widget && widget->parentWidget())
            around &= QRect(-widget->pos(), widget->parentWidget()->size());
        // An empty area would mean everything to the painter.
        if (!around.isEmpty())
            WBoxShadowPainter::paint(*painter, bounds, m_radius, m_shadows, around);
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    WBoxShadowPainter::paint(*painter, bounds, m_radius, m_shadows);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
