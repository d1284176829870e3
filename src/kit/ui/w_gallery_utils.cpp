/*
 * Wraps the platform's media picker and gallery saver, file downloads and image measuring for the
 * rest of the program, mostly as coroutines. A failed pick goes through `permissionError`, which
 * turns the caught exception into the `WException` that the pick then throws. On a refused photo
 * or camera permission that step first asks the user whether to open the settings, so a failing
 * pick can stay suspended until the dialog is answered. Saving and downloading let their
 * exceptions pass straight to the caller.
 */
#include "kit/ui/w_gallery_utils.h"

#include "kit/app_config.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_file_download.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_platform_call.h"
#include "kit/ui/w_review_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "platform/w_platform_services.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {

QLatin1StringView notPickedKey(WMediaTypeEnum type)
{
    switch (type) {
    case WMediaTypeEnum::video:
        return Msg::commonNoVideoSelected;
    case WMediaTypeEnum::camera:
        return Msg::commonNoImageCaptured;
    case WMediaTypeEnum::photo:
        break;
    }
    return Msg::commonNoImageSelected;
}

// Only the photo branch uses `title`. The local shared pointer lives in the coroutine frame and
// keeps the picker alive while the pick is pending.
QCoro::Task<std::optional<QString>> pickOne(WMediaTypeEnum type, std::optional<QString> title)
{
    const std::shared_ptr<WMediaPicker> picker = WPlatformServices::mediaPicker();
    switch (type) {
    case WMediaTypeEnum::video: {
        QCoro::Task<std::optional<QString>> picking = wPlatformCall(picker->pickVideo());
        std::optional<QString> picked = co_await picking;
        co_return picked;
    }
    case WMediaTypeEnum::camera: {
        QCoro::Task<std::optional<QString>> picking = wPlatformCall(picker->takePhoto());
        std::optional<QString> picked = co_await picking;
        co_return picked;
    }
    case WMediaTypeEnum::photo:
        break;
    }
    QCoro::Task<std::optional<QString>> picking = wPlatformCall(picker->pickImage(std::move(title)));
    std::optional<QString> picked = co_await picking;
    co_return picked;
}

} // namespace

WGalleryUtils& WGalleryUtils::instance()
{
    static WGalleryUtils utils;
    return utils;
}

QCoro::Task<QString> WGalleryUtils::pick(WMediaTypeEnum type, std::optional<QString> title)
{
    // A handler cannot contain `co_await`, so the exception is carried out of the `catch` and
    // converted after it.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> picking = pickOne(type, std::move(title));
        const std::optional<QString> picked = co_await picking;
        // Thrown inside the `try`, so an empty pick takes the same way through `permissionError`
        // as a platform failure.
        if (!picked)
            throw WException(QStringLiteral("notFound"), wTr(notPickedKey(type)));
        co_return QString(*picked);
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<WException> converting = permissionError(nameOf(type), failure);
    const WException error = co_await converting;
    throw error;
}

QCoro::Task<QStringList> WGalleryUtils::pickMultiple(int max)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<QStringList> picking = wPlatformCall(WPlatformServices::mediaPicker()->pickImages());
        const QStringList picked = co_await picking;
        // A negative length would make `mid` return the whole list; clamping turns it into an
        // empty one. With `max` 3 and five picked, the first three remain. Unlike in `pick`, an
        // empty choice is returned and not thrown.
        co_return picked.mid(0, std::max(0, max));
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<WException> converting = permissionError(QStringLiteral("photo"), failure);
    const WException error = co_await converting;
    throw error;
}

// Returns the error instead of throwing it; the caller throws. `failure` must hold an exception,
// as it is rethrown here to learn its type.
QCoro::Task<WException> WGalleryUtils::permissionError(QString typeName, std::exception_ptr failure)
{
    // Without a navigator widget no dialog is shown, and even a refused permission is converted
    // directly.
    if (!WKeys::instance().navigatorKey.currentWidget())
        co_return WException::from(failure);
    // No table names the media types: the word shows as its key, as any missing message does.
    const QString type = QStringLiteral("common.") + typeName;
    const QString title = wTr(Msg::commonPermissionRequired);
    const QString message = wTr(Msg::commonLetAppToAccessToCreateEffect)
                                .replace(QStringLiteral("{app}"), AppConfig::appName())
                                .replace(QStringLiteral("{type}"), type);
    const QString errorMessage = wTr(Msg::commonPermissionRequiredErrorMessage).replace(QStringLiteral("{type}"), type);
    bool denied = false;
    // Rethrowing is the way to look inside an `exception_ptr`. Other exception types leave
    // `denied` false and are converted below without a question.
    try {
        std::rethrow_exception(failure);
    } catch (const WPlatformFailure& platform) {
        denied = platform.code == QLatin1String("photo_access_denied")
            || platform.code == QLatin1String("camera_access_denied");
    } catch (...) { }
    if (!denied)
        co_return WException::from(failure);
    // The loading overlay goes before the question is asked, as the user now has to answer.
    if (WLoadingUtils::isShowing())
        WLoadingUtils::dismiss();
    QCoro::Task<bool> asking = WPageUtils::showOkCancelAlertDialog(
        nullptr, wTr(Msg::commonOpenSettings), message, false, WOkCancelAlertOptions { .title = title });
    const bool openSettings = co_await asking;
    if (openSettings) {
        QCoro::Task<void> opening = WSettingsUtils::instance().openAppSettings();
        co_await opening;
    }
    // The result is the same whether or not the settings were opened: the pick is not tried again,
    // so the user has to start it anew.
    co_return WException(QStringLiteral("permissionDenied"), errorMessage);
}

QCoro::Task<std::optional<QString>> WGalleryUtils::saveToGallery(QString path, QString name)
{
    QCoro::Task<QVariant> saving = wPlatformCall(WPlatformServices::gallerySaver()->save(path, name));
    const QVariant answer = co_await saving;
    // An answer that is not a map tells neither success nor failure, and counts as saved without a
    // known path.
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = answer.toMap();
    // A missing `isSuccess` reads as false and so throws as well.
    if (!map.value(QStringLiteral("isSuccess")).toBool()) {
        const QVariant message = map.value(QStringLiteral("errorMessage"));
        throw WException(QStringLiteral("error"),
            message.typeId() == QMetaType::QString ? message.toString() : QStringLiteral("Failed to save"));
    }
    const QVariant filePath = map.value(QStringLiteral("filePath"));
    // An empty result here still means the save succeeded; failures reported in the map throw
    // above.
    if (filePath.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return filePath.toString();
}

QCoro::Task<void> WGalleryUtils::download(QString url, QString savePath, WCancelTokenPtr cancelToken)
{
    // Only existence is checked, not content: a file already at the path ends the call without a
    // request, whatever `url` is.
    if (QFileInfo::exists(savePath))
        co_return;
    QCoro::Task<WDownloadResponse> transfer = WFileDownload::toFile(QUrl(url), savePath,
        WDownloadOptions { .receiveTimeoutMs = kDownloadReceiveTimeoutMs, .cancelToken = cancelToken });
    co_await transfer;
}

QSize WGalleryUtils::getImageSize(const QByteArray& bytes)
{
    // The reader keeps a pointer to the buffer, so the buffer is declared first and destroyed
    // last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return QSize();
    const QSize size = reader.size();
    // Some formats tell their size only by decoding.
    return size.isValid() ? size : reader.read().size();
}
