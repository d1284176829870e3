#pragma once

#include "kit/models/w_kit_enums.h"
#include "kit/net/w_cancel_token.h"
#include "kit/w_exception.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <exception>
#include <optional>

// Picking photos and videos, saving to the photo library, downloading a file to a path and
// measuring an image.
class WGalleryUtils {
public:
    static constexpr int kDownloadReceiveTimeoutMs = 6000;

    static WGalleryUtils& instance();

    // The picked or captured file's path. Nothing picked fails with type "notFound"; a refused
    // permission with "permissionDenied" after offering the system settings.
    // `title` says what a picked photo is for, where the picker shows one.
    static QCoro::Task<QString> pick(WMediaTypeEnum type, std::optional<QString> title = std::nullopt);
    // Up to `max` picked images, in the picked order.
    static QCoro::Task<QStringList> pickMultiple(int max);
    // Saved as `name` (without extension; the file's own name when empty). The saved item's path as
    // the library reports it, or none.
    static QCoro::Task<std::optional<QString>> saveToGallery(QString path, QString name = {});
    // Downloads `url` to `savePath` unless a file is already there.
    static QCoro::Task<void> download(QString url, QString savePath, WCancelTokenPtr cancelToken = {});
    // Width and height in pixels; an invalid size when the bytes are no image.
    static QSize getImageSize(const QByteArray& bytes);

    // The error a failed pick of `typeName` ("photo", "video", "camera") ends with.
    static QCoro::Task<WException> permissionError(QString typeName, std::exception_ptr failure);

private:
    WGalleryUtils() = default;
};
