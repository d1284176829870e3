#pragma once

#include "kit/theme/w_theme_parts.h"

#include <QImage>
#include <QRectF>
#include <QRegion>

class QPainter;

// Paints the box shadows of a rounded box. Each shadow is the box moved by its
// offset, grown by its spread and blurred. A shadow is drawn in pieces from the
// blur of a short box with the same corners, kept in a process-wide cache: boxes
// of any length share it, and a repaint blurs nothing.
class WBoxShadowPainter {
public:
    // The area one shadow of `box` covers, blur included.
    static QRectF shadowBounds(const QRectF& box, const WBoxShadow& shadow);
    // The box united with the area of every shadow.
    static QRectF boundsWithShadows(const QRectF& box, const WShadowList& shadows);

    // Paints the shadows in order, the first beneath the rest; with `area` (in the painter's
    // coordinates), only the part inside it, a rectangle at a time.
    static void paint(QPainter& painter, const QRectF& box, double radius, const WShadowList& shadows,
        const QRegion& area = QRegion());

    // The tinted, blurred picture of one shadow for a box of `boxSize`, as paint() draws it at
    // shadowBounds(...).topLeft(); null when the grown box is empty. Made anew on each call.
    static QImage shadowImage(const QSizeF& boxSize, double radius, const WBoxShadow& shadow, double devicePixelRatio);

    // Short blurred boxes in the cache.
    static int cachedImageCount();
    static void clearCache();
};
