/*
 * Puts a view inside a parent widget that pads it, paints shadows around it or clips its corners.
 * Each wrapper is filled by wrap, whose layout margins leave the room that padding or shadows
 * need. The shadow box paints within those margins, while the clipping wrapper sets a new mask on
 * its children when its size or layout changes.
 */
#include "kit/ui/w_widget_extension.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

QWidget* wrap(QWidget* wrapper, QWidget* view, const QMargins& margins)
{
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    // Adding the view to the layout makes the wrapper its parent. A null view gives an empty
    // wrapper.
    if (view)
        layout->addWidget(view);
    return wrapper;
}

// A rounded box of one colour with soft shadows painted around it.
class WShadowBox : public QWidget {
public:
    WShadowBox(WShadowList shadows, double radius, QColor color)
        : m_shadows(std::move(shadows))
        , m_radius(radius)
        , m_color(color)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // A widget cannot paint outside its own rectangle, so the margin must hold the farthest
    // shadow: blur 10, spread 2 and offset (0, 4) need 16. The largest reach is used on all four
    // sides. withShadow and paintEvent both take it from here, which keeps the painted body
    // exactly behind the view.
    QMargins shadowMargins() const
    {
        int margin = 0;
        for (const WBoxShadow& shadow : m_shadows) {
            const double reach = shadow.blurRadius + shadow.spreadRadius
                + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
            margin = std::max(margin, int(std::ceil(reach)));
        }
        return QMargins(margin, margin, margin, margin);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).marginsRemoved(shadowMargins());
        for (const WBoxShadow& shadow : m_shadows) {
            // Layers growing outwards, each fainter: a cheap blur.
            const int steps = std::max(1, int(std::ceil(shadow.blurRadius / 2)));
            // Blur 8 gives four layers, grown by 8, 6, 4 and 2 beyond the spread, each with a
            // quarter of the alpha. They overlap near the box, so the shadow is strongest there
            // and fades outwards.
            for (int i = steps; i >= 1; --i) {
                const double grow = shadow.spreadRadius + shadow.blurRadius * i / steps;
                QColor color = shadow.color.toQColor();
                color.setAlphaF(color.alphaF() / steps);
                QPainterPath path;
                path.addRoundedRect(
                    box.translated(shadow.offset).adjusted(-grow, -grow, grow, grow), m_radius + grow, m_radius + grow);
                painter.fillPath(path, color);
            }
        }
        // Painted last, to cover the parts of the shadows that lie under the box.
        QPainterPath body;
        body.addRoundedRect(box, m_radius, m_radius);
        painter.fillPath(body, m_color);
    }

private:
    WShadowList m_shadows;
    double m_radius;
    QColor m_color;
};

// Keeps a view's mask on rounded corners as it resizes.
class WRoundedClip : public QWidget {
public:
    explicit WRoundedClip(double radius)
        : m_radius(radius)
    { }

protected:
    bool event(QEvent* event) override
    {
        // A LayoutRequest can change a child's size while the wrapper keeps its own, so watching
        // Resize alone would leave an old mask.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            clipChild();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        clipChild();
    }

private:
    void clipChild()
    {
        for (QObject* object : children()) {
            // The layout is a child object too; the cast passes over it.
            if (auto* child = qobject_cast<QWidget*>(object)) {
                QPainterPath path;
                path.addRoundedRect(QRectF(child->rect()), m_radius, m_radius);
                // The mask is in the child's own coordinates and made of whole pixels, so the
                // corners are not antialiased. It replaces any mask the view had.
                child->setMask(QRegion(path.toFillPolygon().toPolygon()));
            }
        }
    }

    double m_radius;
};

} // namespace

QWidget* WWidgetExtension::withPadding(QWidget* view, const QMargins& padding)
{
    return wrap(new QWidget, view, padding);
}

QWidget* WWidgetExtension::withShadow(
    QWidget* view, const WShadowList& shadows, double borderRadius, const QColor& color)
{
    auto* box = new WShadowBox(shadows, borderRadius, color);
    return wrap(box, view, box->shadowMargins());
}

QWidget* WWidgetExtension::withRadius(QWidget* view, double radius)
{
    // No wrapper is made here, so the view's parent stays as it was.
    if (radius <= 0)
        return view;
    return wrap(new WRoundedClip(radius), view, QMargins());
}

QString WResourceExtension::startCase(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Only the start of the whole text is raised, not each word: "hELLO wORLD" becomes "Hello
    // world".
    return text.left(1).toUpper() + text.mid(1).toLower();
}
