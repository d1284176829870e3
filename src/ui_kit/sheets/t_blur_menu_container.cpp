/*
 * Draws a rounded menu panel around one child. An inner widget paints the fill and border beneath
 * the child, and the outer one cuts itself to the same radius with a mask rebuilt on each resize,
 * so the content cannot paint into the corners.
 */
#include "ui_kit/sheets/t_blur_menu_container.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// The surface and its border, under the content.
class BlurMenuFill : public QWidget {
public:
    BlurMenuFill(QWidget* child, double radius)
        : m_radius(radius)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (child)
            layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double border = 1.5_w;
        // A pen is centred on its path, so the box is inset by half the border width; without that
        // the outer half of the line would be cut off.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setBrush(TBlurMenuContainer::fill().toQColor());
        painter.setPen(QPen(TBlurMenuContainer::border().toQColor(), border));
        painter.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    double m_radius;
};

} // namespace

WColor TBlurMenuContainer::fill()
{
    return theming(myColorTheme().neutral9, myColorTheme().neutral7);
}

WColor TBlurMenuContainer::border() { return theming(WColor(0xCCFFFFFF), WColor(0xFF1C1C1E)); }

TBlurMenuContainer::TBlurMenuContainer(QWidget* child, std::optional<double> borderRadius, QWidget* parent)
    : QWidget(parent)
    , m_radius(borderRadius.value_or(kDefaultRadius))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BlurMenuFill(child, m_radius));
}

void TBlurMenuContainer::resizeEvent(QResizeEvent*)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // A mask works in whole pixels, hence the integer polygon.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

