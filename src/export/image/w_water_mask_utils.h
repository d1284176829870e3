#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>

#include <qcorotask.h>

// Stamps the product handle ("@" and the site's domain) into the pixels of a picture, at its
// bottom right, white, sized by the picture's shorter side.
class WWaterMaskUtils {
public:
    // Font size F and margin M (pixels) for a picture of `size`: F = max(0.04 s, 34) and
    // M = max(0.03 s, 24), s its shorter side.
    struct Stamp {
        double fontSize = 0;
        double margin = 0;
    };
    static Stamp stampFor(const QSize& size);
    // Where text of `textSize` goes: its right and bottom edges M inside the picture's.
    static QRectF stampRect(const QSize& size, const QSizeF& textSize);
    // "@" and the domain of the site's address; empty without a web host.
    static QString handle();

    // The picture (any format Qt decodes; the first frame) with the stamp, as PNG of the same
    // size. Decoding and encoding run off the UI thread, the text is drawn on it. Fails with a
    // WException of type "error" when the bytes are no picture, no navigator is mounted or there
    // is no handle to stamp.
    static QCoro::Task<QByteArray> addWatermark(QByteArray image);
};
