#pragma once

#include <QByteArray>

class QImage;

// PNG bytes of `image` written for speed: every row with the same filter ("up") and a light zlib
// level. Lossless like any PNG; on a full-size capture about three times as fast as the usual
// writer, for a file about as large as its fastest level gives. Empty when writing fails.
QByteArray slidePngFast(const QImage& image);
