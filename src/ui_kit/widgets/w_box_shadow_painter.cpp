#include "ui_kit/widgets/w_box_shadow_painter.h"

#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Cost in KiB: about 32 MiB of shadow images.
QCache<QString, QImage>& imageCache()
{
    static QCache<QString, QImage> cache(32 * 1024);
    return cache;
}

double blurPadding(const WBoxShadow& shadow)
{
    return std::ceil(3 * wShadowSigma(shadow.blurRadius));
}

} // namespace

QRectF WBoxShadowPainter::shadowBounds(const QRectF& box, const WBoxShadow& shadow)
{
    const double grow = shadow.spreadRadius + blurPadding(shadow);
    return box.translated(shadow.offset).adjusted(-grow, -grow, grow, grow);
}

QRectF WBoxShadowPainter::boundsWithShadows(const QRectF& box, const WShadowList& shadows)
{
    QRectF bounds = box;
    for (const WBoxShadow& shadow : shadows) {
        const QRectF area = shadowBounds(box, shadow);
        if (area.width() > 0 && area.height() > 0)
            bounds = bounds.united(area);
    }
    return bounds;
}

QImage WBoxShadowPainter::shadowImage(const QSizeF& boxSize, double radius, const WBoxShadow& shadow, double dpr)
{
    const QColor color = wPaintColor(shadow.color);
    const double spread = shadow.spreadRadius;
    const QSizeF shape(boxSize.width() + 2 * spread, boxSize.height() + 2 * spread);
    if (shape.width() <= 0 || shape.height() <= 0 || color.alpha() == 0)
        return {};
    const double shapeRadius = std::clamp(radius + spread, 0.0, std::min(shape.width(), shape.height()) / 2);
    const double sigma = wShadowSigma(shadow.blurRadius);
    const double pad = blurPadding(shadow);

    const QString key = QStringLiteral("%1x%2 r%3 s%4 c%5 d%6")
                            .arg(shape.width(), 0, 'f', 2)
                            .arg(shape.height(), 0, 'f', 2)
                            .arg(shapeRadius, 0, 'f', 2)
                            .arg(sigma, 0, 'f', 3)
                            .arg(color.rgba(), 8, 16)
                            .arg(dpr, 0, 'f', 2);
    if (const QImage* cached = imageCache().object(key))
        return *cached;

    const QSize pixels(
        int(std::ceil((shape.width() + 2 * pad) * dpr)), int(std::ceil((shape.height() + 2 * pad) * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(pad, pad), shape), shapeRadius, shapeRadius);
        p.fillPath(path, Qt::black);
    }
    // The shape is black, so only its alpha needs the blur; the colour comes after.
    image = wGaussianBlurAlpha(image, sigma * dpr).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    imageCache().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

void WBoxShadowPainter::paint(QPainter& painter, const QRectF& box, double radius, const WShadowList& shadows)
{
    const double dpr = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    for (const WBoxShadow& shadow : shadows) {
        const QImage image = shadowImage(box.size(), radius, shadow, dpr);
        if (!image.isNull())
            painter.drawImage(shadowBounds(box, shadow).topLeft(), image);
    }
}

int WBoxShadowPainter::cachedImageCount()
{
    return int(imageCache().count());
}

void WBoxShadowPainter::clearCache()
{
    imageCache().clear();
}
