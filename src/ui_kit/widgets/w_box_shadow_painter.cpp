#include "ui_kit/widgets/w_box_shadow_painter.h"

#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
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

// The short boxes every shadow is drawn from, blurred; cost in KiB, about 16 MiB of them.
QCache<ShadowKey, QImage>& coreCache()
{
    static QCache<ShadowKey, QImage> cache(16 * 1024);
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

namespace {

// A shadow as a short blurred box and how much its middle line and column stand repeated: a long
// side is the same line of pixels over and over between the corners, and stays so once blurred.
// Only the short box is blurred and kept, so a box of a new size costs neither a blur nor an image.
struct ShadowSlices {
    QImage core;
    int column = 0; // the core's repeated column, in pixels
    int columns = 0; // how many more times it stands
    int row = 0;
    int rows = 0;
    bool isNull() const { return core.isNull(); }
    QSize size() const { return { core.width() + columns, core.height() + rows }; }
};

ShadowSlices shadowSlices(const QSizeF& boxSize, double radius, const WBoxShadow& shadow, double dpr)
{
    const QColor color = wPaintColor(shadow.color);
    const double spread = shadow.spreadRadius;
    const QSizeF shape(boxSize.width() + 2 * spread, boxSize.height() + 2 * spread);
    if (shape.width() <= 0 || shape.height() <= 0 || color.alpha() == 0)
        return {};
    const double shapeRadius = std::clamp(radius + spread, 0.0, std::min(shape.width(), shape.height()) / 2);
    const double sigma = wShadowSigma(shadow.blurRadius);
    const double pad = blurPadding(shadow);

    const bool wholePixels = dpr == std::round(dpr);
    const int reach = blurReach(sigma * dpr);
    const auto cut = [&](double length) {
        // Enough alike lines between the corners for the blur's reach on both sides.
        const double shortest = 2 * shapeRadius + (2 * reach + 8) / dpr;
        return wholePixels && length > shortest + 1 ? int(std::floor(length - shortest)) : 0;
    };
    const int cutWidth = cut(shape.width());
    const int cutHeight = cut(shape.height());
    const QSizeF core(shape.width() - cutWidth, shape.height() - cutHeight);

    const auto hundredths = [](double value) { return std::round(value * 100) / 100; };
    const ShadowKey key { hundredths(core.width()), hundredths(core.height()), hundredths(shapeRadius),
        std::round(sigma * 1000) / 1000, color.rgba(), hundredths(dpr) };
    ShadowSlices slices;
    if (const QImage* cached = coreCache().object(key)) {
        slices.core = *cached;
    } else {
        slices.core = blurredShape(core, shapeRadius, sigma, pad, color, dpr);
        coreCache().insert(key, new QImage(slices.core), std::max<qsizetype>(1, slices.core.sizeInBytes() / 1024));
    }
    // The middle line of the alike ones, in pixels.
    const auto middle = [&](double length) {
        return (int(std::ceil((pad + shapeRadius) * dpr)) + int(std::floor((pad + length - shapeRadius) * dpr))) / 2;
    };
    if (cutWidth > 0) {
        slices.column = middle(core.width());
        slices.columns = int(std::lround(cutWidth * dpr));
    }
    if (cutHeight > 0) {
        slices.row = middle(core.height());
        slices.rows = int(std::lround(cutHeight * dpr));
    }
    return slices;
}

// Draws `slices` with its top left at `origin` (device pixels of `painter`, whose world transform
// is the identity): nine pieces, the middle ones the repeated line stretched without smoothing.
// With `within` (device pixels), only the pieces that reach into it: a shadow painted a strip at a
// time (around a box, past its parent) skips the pieces the strip leaves out.
void drawSlices(QPainter& painter, const QPoint& origin, const ShadowSlices& slices, const QRect& within = QRect())
{
    const QImage& core = slices.core;
    const auto drawPiece = [&](const QRect& target, const QRect& source) {
        if (within.isNull() || within.intersects(target))
            painter.drawImage(target, core, source);
    };
    if (slices.columns == 0 && slices.rows == 0) {
        drawPiece(QRect(origin, core.size()), core.rect());
        return;
    }
    // Spans of the core and where they land: before the repeated line, the line, after it.
    struct Span {
        int from, length, to, toLength;
    };
    const auto spans = [](int line, int repeats, int whole) {
        if (repeats == 0)
            return std::array<Span, 3> { Span { 0, whole, 0, whole }, Span {}, Span {} };
        return std::array<Span, 3> { Span { 0, line + 1, 0, line + 1 }, Span { line, 1, line + 1, repeats },
            Span { line + 1, whole - line - 1, line + 1 + repeats, whole - line - 1 } };
    };
    const auto xs = spans(slices.column, slices.columns, core.width());
    const auto ys = spans(slices.row, slices.rows, core.height());
    for (const Span& y : ys) {
        for (const Span& x : xs) {
            if (x.toLength <= 0 || y.toLength <= 0 || x.length <= 0 || y.length <= 0)
                continue;
            drawPiece(QRect(origin.x() + x.to, origin.y() + y.to, x.toLength, y.toLength),
                QRect(x.from, y.from, x.length, y.length));
        }
    }
}

} // namespace

QImage WBoxShadowPainter::shadowImage(const QSizeF& boxSize, double radius, const WBoxShadow& shadow, double dpr)
{
    const ShadowSlices slices = shadowSlices(boxSize, radius, shadow, dpr);
    if (slices.isNull())
        return {};
    QImage image(slices.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        drawSlices(p, QPoint(0, 0), slices);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

void WBoxShadowPainter::paint(
    QPainter& painter, const QRectF& box, double radius, const WShadowList& shadows, const QRegion& area)
{
    const double dpr = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const QTransform toDevice = painter.deviceTransform();
    // Pieces are placed in device pixels, so their seams fall between pixels; a rotated or sheared
    // painter draws the whole picture instead.
    const bool aligned = toDevice.type() <= QTransform::TxScale;
    for (const WBoxShadow& shadow : shadows) {
        const ShadowSlices slices = shadowSlices(box.size(), radius, shadow, dpr);
        if (slices.isNull())
            continue;
        const QRectF bounds = shadowBounds(box, shadow);
        const auto draw = [&](const QRect& part) {
            if (!aligned) {
                painter.drawImage(bounds.topLeft(), shadowImage(box.size(), radius, shadow, dpr));
                return;
            }
            const QPoint origin = toDevice.map(bounds.topLeft()).toPoint();
            painter.save();
            // A world transform that undoes the device's own scale and offset: coordinates are pixels.
            painter.resetTransform();
            painter.setWorldTransform(painter.deviceTransform().inverted(), false);
            // The part in device pixels, a pixel wider on each side for rounding.
            const QRect within
                = part.isNull() ? QRect() : toDevice.mapRect(QRectF(part)).toAlignedRect().adjusted(-1, -1, 1, 1);
            drawSlices(painter, origin, slices, within);
            painter.restore();
        };
        if (area.isEmpty()) {
            draw(QRect());
            continue;
        }
        // One rectangle at a time: an image clipped to a rectangle is blended straight, one
        // clipped to a region of several is filled span by span.
        for (const QRect& part : area) {
            if (!bounds.intersects(part))
                continue;
            painter.save();
            painter.setClipRect(part, Qt::IntersectClip);
            draw(part);
            painter.restore();
        }
    }
}

int WBoxShadowPainter::cachedImageCount()
{
    return int(coreCache().count());
}

void WBoxShadowPainter::clearCache()
{
    coreCache().clear();
}
