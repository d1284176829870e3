#include "ui_kit/widgets/w_box_shadow_painter.h"

#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// What a shadow image is made of: the grown box, its corners, the blur, the colour and the scale,
// to the hundredth (the blur to the thousandth).
struct ShadowKey {
    double width = 0;
    double height = 0;
    double radius = 0;
    double sigma = 0;
    QRgb color = 0;
    double dpr = 1;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.radius, key.sigma, key.color, key.dpr);
}

// Cost in KiB: about 32 MiB of shadow images.
QCache<ShadowKey, QImage>& imageCache()
{
    static QCache<ShadowKey, QImage> cache(32 * 1024);
    return cache;
}

// The short boxes long ones are made from, blurred; cost in KiB, about 4 MiB of them.
QCache<ShadowKey, QImage>& coreCache()
{
    static QCache<ShadowKey, QImage> cache(4 * 1024);
    return cache;
}

double blurPadding(const WBoxShadow& shadow)
{
    return std::ceil(3 * wShadowSigma(shadow.blurRadius));
}

// How many pixels the blur of `sigma` (in pixels) reaches on each side: its three boxes' radii.
int blurReach(double sigma)
{
    int reach = 0;
    for (int box : wBlurBoxSizes(sigma))
        reach += (box - 1) / 2;
    return reach;
}

// The rounded `shape` drawn at (pad, pad), blurred and tinted.
QImage blurredShape(const QSizeF& shape, double shapeRadius, double sigma, double pad, const QColor& color, double dpr)
{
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
    return image;
}

// `image` with its column `column` repeated `columns` more times, and its row `row` `rows` more
// times.
QImage repeatMiddle(const QImage& image, int column, int columns, int row, int rows)
{
    QImage out(image.width() + columns, image.height() + rows, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    const int width = image.width();
    for (int y = 0; y < out.height(); ++y) {
        const int from = y <= row ? y : (y <= row + rows ? row : y - rows);
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(from));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::copy_n(src, column + 1, dst);
        std::fill_n(dst + column + 1, columns, src[column]);
        std::copy(src + column + 1, src + width, dst + column + 1 + columns);
    }
    return out;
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

    const auto hundredths = [](double value) { return std::round(value * 100) / 100; };
    const ShadowKey key { hundredths(shape.width()), hundredths(shape.height()), hundredths(shapeRadius),
        std::round(sigma * 1000) / 1000, color.rgba(), hundredths(dpr) };
    if (const QImage* cached = imageCache().object(key))
        return *cached;

    // A long side is the same line of pixels over and over between the corners, and stays so once
    // blurred: the picture of a long box is that of a short one with its middle line repeated.
    // Only the short box is blurred, so a card of a new size costs a copy, not a blur.
    const bool wholePixels = dpr == std::round(dpr);
    const int reach = blurReach(sigma * dpr);
    const auto cut = [&](double length) {
        // Enough alike lines between the corners for the blur's reach on both sides.
        const double shortest = 2 * shapeRadius + (2 * reach + 8) / dpr;
        return wholePixels && length > shortest + 1 ? int(std::floor(length - shortest)) : 0;
    };
    const int cutWidth = cut(shape.width());
    const int cutHeight = cut(shape.height());
    QImage image;
    if (cutWidth > 0 || cutHeight > 0) {
        const QSizeF core(shape.width() - cutWidth, shape.height() - cutHeight);
        const ShadowKey coreKey { hundredths(core.width()), hundredths(core.height()), key.radius, key.sigma, key.color,
            key.dpr };
        QImage small;
        if (const QImage* cached = coreCache().object(coreKey)) {
            small = *cached;
        } else {
            small = blurredShape(core, shapeRadius, sigma, pad, color, dpr);
            coreCache().insert(coreKey, new QImage(small), std::max<qsizetype>(1, small.sizeInBytes() / 1024));
        }
        // The middle line of the alike ones, in pixels.
        const auto middle = [&](double length) {
            return (int(std::ceil((pad + shapeRadius) * dpr)) + int(std::floor((pad + length - shapeRadius) * dpr)))
                / 2;
        };
        image = repeatMiddle(small, middle(shape.width() - cutWidth), int(std::lround(cutWidth * dpr)),
            middle(shape.height() - cutHeight), int(std::lround(cutHeight * dpr)));
    } else {
        image = blurredShape(shape, shapeRadius, sigma, pad, color, dpr);
    }
    imageCache().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

void WBoxShadowPainter::paint(
    QPainter& painter, const QRectF& box, double radius, const WShadowList& shadows, const QRegion& area)
{
    const double dpr = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    for (const WBoxShadow& shadow : shadows) {
        const QImage image = shadowImage(box.size(), radius, shadow, dpr);
        if (image.isNull())
            continue;
        const QRectF bounds = shadowBounds(box, shadow);
        if (area.isEmpty()) {
            painter.drawImage(bounds.topLeft(), image);
            continue;
        }
        // One rectangle at a time: an image clipped to a rectangle is blended straight, one
        // clipped to a region of several is filled span by span.
        for (const QRect& part : area) {
            if (!bounds.intersects(part))
                continue;
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            painter.drawImage(bounds.topLeft(), image);
            painter.restore();
        }
    }
}

int WBoxShadowPainter::cachedImageCount()
{
    return int(imageCache().count());
}

void WBoxShadowPainter::clearCache()
{
    imageCache().clear();
    coreCache().clear();
}
