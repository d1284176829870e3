#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class QWidget;

// The app's image compression, added to the kit's photo-library service.
class GalleryUtilsExtension {
public:
    // The file's picture as JPEG at `quality` (0 to 100): turned upright by its orientation tag,
    // scaled down (never up) only as far as both sides stay at least the minimum, no metadata.
    static QCoro::Task<QByteArray> compressImage(
        QString file, int quality, int minHeight = 640, int minWidth = 640);
    // The same for bytes, with minHeight 640, minWidth 500 and quality 98 (images added as sources).
    static QCoro::Task<QByteArray> compressImageBytes(QByteArray bytes);

    // The one compression step: bytes, else the file read first. Fails with "Unable to compress
    // the image" without either or when the picture cannot be read.
    static QByteArray compress(std::optional<QByteArray> bytes, std::optional<QString> file, int minHeight,
        int minWidth, int quality);
    // The size a picture of `size` is scaled to for the minimums.
    static QSize targetSize(QSize size, int minWidth, int minHeight);
};

// Remote files handed to the system share sheet.
class WShareUtilsExtension {
public:
    // Downloads `url` under the cancellable loading dialog into a fresh temporary folder, shares it
    // with `subject`, and removes the folder `cleanupDelay` later. The file is called `name` with
    // the URL's extension, or, without a name, after the URL's file name (without the query).
    // Download and share failures reach the caller.
    static QCoro::Task<void> shareNetworkFileAndShowLoading(QWidget* context, QString subject, QString url,
        QString name = {}, std::chrono::milliseconds cleanupDelay = std::chrono::milliseconds(2000));
};

class PathUtilsExtension {
public:
    // "source_images" under the user's document folder; made (with its parents) when asked.
    static QDir getSourceImageDirectory(bool ensureExists = false);
};
