/*
 * Small composed views: a picture-or-glyph view, the avatar badge around it, a shaded picture
 * frame and a named icon. WImageLikeImage inspects its source text once, in the constructor, and
 * builds a single centred child. ImageWithOverlayContainer stacks a shade over its child and
 * depends on resizeEvent() to keep shade and rounded mask at its current size.
 */
#include "ui_kit/controls/w_image_views.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A rounded black gradient over the whole widget, from alpha 8 at the top (0.03 * 255 = 7.65) to
// alpha 26 at the bottom (0.10 * 255 = 25.5).
class WImageOverlayShade : public QWidget {
public:
    explicit WImageOverlayShade(double radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
        // Lets clicks through to the picture beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Rebuilt at each paint from the current height, so the dark end stays at the bottom edge.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, int(std::lround(0.03 * 255))));
        gradient.setColorAt(1, QColor(0, 0, 0, int(std::lround(0.10 * 255))));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    double m_radius;
};

} // namespace

// The prefix test comes before the suffix test, so "images/a.svg" is handled by WImage with no
// tint passed, whereas an ".svg" source elsewhere is drawn in the theme's text colour.
WImageLikeImage::WImageLikeImage(
    const QString& source, std::optional<double> size, std::optional<double> fontSize, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The kit's asset test: images shipped with the app live under "images/".
    if (source.startsWith(QLatin1String("images/"))) {
        m_image = true;
        m_size = size.value_or(24_w);
        // Only the width is fixed; the height is left to the layout.
        layout->addWidget(new WImage({ .source = source, .cached = false, .width = m_size, .fit = WBoxFit::fitWidth }),
            0, Qt::AlignCenter);
        return;
    }
    // The theme's text colour, once there is a theme.
    const std::optional<WColor> foreground
        = AppTheme::instance().isInitialized() ? std::optional<WColor>(myColorTheme().text) : std::nullopt;
    if (source.endsWith(QLatin1String(".svg"))) {
        m_image = true;
        m_size = size.value_or(24_w);
        layout->addWidget(new WSvgPicture({ .path = wAssetPath(source),
                              .width = m_size,
                              .height = m_size,
                              .color = foreground.value_or(WColors::black) }),
            0, Qt::AlignCenter);
        return;
    }
    // An explicit font size wins, then the general size, then 24_w: fontSize 30 with size 20 gives
    // 30. The two picture branches above ignore fontSize.
    m_size = fontSize.value_or(size.value_or(24_w));
    WTextStyle glyph;
    glyph.fontSize = m_size;
    // A line height of 1.0 keeps the text box close to the glyph, so it centres like a picture.
    glyph.height = 1.0;
    glyph.color = foreground;
    auto* text = new WText(source, { .style = glyph, .softWrap = false });
    layout->addWidget(text, 0, Qt::AlignCenter);
}

// imageSize also sizes a text glyph when no fontSize is given.
WAvatar::WAvatar(const QString& source, double radius, WColor background, std::optional<double> imageSize,
    std::optional<double> fontSize, QWidget* parent)
    : WContainer(
        {
            .child = new WImageLikeImage(source, imageSize, fontSize),
            .size = 40_w,
            .radius = radius,
            .color = background,
            .center = true,
            .pressedOpacity = 0.4,
        },
        parent)
{ }

ImageWithOverlayContainer::ImageWithOverlayContainer(double radius, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a child only the shade is drawn.
    if (m_child)
        layout->addWidget(m_child);
    // The shade is kept out of the layout, which would place it below the child instead of over
    // it; resizeEvent() gives it its geometry.
    m_overlay = new WImageOverlayShade(radius, this);
    m_overlay->raise();
}

void ImageWithOverlayContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // The child paints itself, so its corners can only be cut by a mask on this parent. The
        // mask also excludes the corners from mouse input. With a radius of 0 no mask is set.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    m_overlay->raise();
}

// Left empty because the child and the shade do all the drawing.
void ImageWithOverlayContainer::paintEvent(QPaintEvent*) { }

QString AppIcon::symbolOf(const QString& name)
{
    if (name == QLatin1String("pin"))
        return QStringLiteral("star");
    if (name == QLatin1String("unpin"))
        return QStringLiteral("star.fill");
    if (name == QLatin1String("delete") || name == QLatin1String("trash"))
        return QStringLiteral("trash");
    return {};
}

AppIcon::AppIcon(const QString& name, std::optional<double> size, std::optional<WColor> color, QWidget* parent)
    : QWidget(parent)
{
    const double side = size.value_or(18_w);
    // The size is fixed before the lookup, so an unknown name still takes up its place in a row of
    // icons.
    setFixedSize(int(std::lround(side)), int(std::lround(side)));
    const QString symbol = symbolOf(name);
    if (symbol.isEmpty())
        return;
    m_shows = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WIcon(symbol, side, color));
}
