// The image road of the source wizard: a camera shot or picked photos, uploaded as one source.
#include "sources/wizard/source_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/wizard/notebook_image_utils.h"
#include "ui_kit/dialogs/standard_dialogs.h"

#include <QPointer>

namespace {

// Most photos of one gallery pick, before the configured limit is applied.
constexpr int kImageGalleryPickMax = 999;

} // namespace

// Asks first and checks afterwards: too many photos end in a warning dialog, none in a toast, and
// both give an empty list.
QCoro::Task<QStringList> SourceUtils::showImageSourceFormDialog(QWidget* context, bool isCamera)
{
    QPointer<QWidget> page(context);
    const qint64 max = ConfigProviderExtension::inForce().sourceMaxImage();
    QStringList photos;
    if (isCamera) {
        photos.append(co_await WGalleryUtils::pick(WMediaTypeEnum::camera));
    } else {
        photos = co_await WGalleryUtils::pickMultiple(kImageGalleryPickMax);
    }
    // The widget may have been closed while the picker was open, and the dialog below needs it.
    if (!page)
        co_return QStringList();
    // The pick is refused as a whole, not cut down: with a limit of 9, picking 12 photos adds none
    // of them, while exactly 9 pass.
    if (photos.size() > max) {
        auto* dialog = new WarningDialog(
            wTr(Msg::handlersNoteSourceReachImageLimit, { { QStringLiteral("max"), QString::number(max) } }),
            wTr(Msg::commonGotIt));
        // Spawned, so the empty list is returned without waiting for the dialog to be closed.
        spawn(WNavigatorUtils::showDialog(page.data(), dialog), QStringLiteral("SourceUtils.imageLimit"));
        co_return QStringList();
    }
    if (photos.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonNoImageSelected));
        co_return QStringList();
    }
    co_return photos;
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::handleImageSource(
    QWidget* context, SourceModel source, QString workingType, bool shared, SourceCreateInputs inputs)
{
    QStringList paths;
    // Shared material takes precedence over a single file and never opens the picker; an empty
    // shared list ends without a source.
    if (shared) {
        paths = inputs.files;
    } else if (inputs.file) {
        paths = { *inputs.file };
    } else {
        QCoro::Task<QStringList> asking = showImageSourceFormDialog(context, workingType == QLatin1String("camera"));
        paths = co_await asking;
    }
    if (paths.isEmpty())
        co_return std::nullopt;
    QCoro::Task<QList<SourceImage>> uploading = uploadImages(paths);
    const QList<SourceImage> images = co_await uploading;
    // Set whatever the working type was, so a "camera" source also becomes an "image" one.
    source.type = QStringLiteral("image");
    SourceTraits::setLazySourceImages(source, images);
    co_return source;
}
