/*
 * Shows a post through its first image, with a progress screen until it is ready, and shares it as
 * a link, an image or a PDF. The constructor joins a poller to a state body: a fresher post from
 * the poller goes through setPost to rebuildBody, and the body calls buildReady for the finished
 * view. The share button and the image both open showShareSheet, whose tiles start the matching
 * share coroutine. Polling starts last in the constructor, once the body exists, and is stopped by
 * the destructor.
 */
#include "outputs/slides/image_slide_details_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/post_model_extension.h"
#include "data/net/download/download_utils.h"
#include "data/net/rest/publish_post_apis.h"
#include "data/net/rest/zub_track_apis.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_path_utils.h"
#include "outputs/slides/slide_image.h"
#include "shell/layout/page_layout.h"
#include "shell/services/export_services.h"
#include "sources/files/w_pdf_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/transcript_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// The image's signed read address; the address as stored when it cannot be signed.
QString slideDetailsSigned(const QString& image)
{
    // A failure to sign is swallowed, so it neither stops the page from being built nor a PDF from
    // being started; the plain address is tried instead.
    try {
        return UploadApis::instance().getSignedUrl(image);
    } catch (...) {
        return image;
    }
}

// A folder of its own under the temporary directory, kept until its deletion is due.
QString slideDetailsShareFolder()
{
    // The XXXXXX part is replaced by random characters, so two shares running at once get
    // different folders and files of the same name cannot collide.
    QTemporaryDir folder(QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("slide-XXXXXX")));
    if (!folder.isValid())
        throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
    // Without this the folder would be deleted as soon as this function returns. From here on the
    // caller has to remove it.
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

// Supplies this page's full length of 30000 ms; the calculation itself is left to PostStateBody.
double ImageSlideDetailsPage::progressOf(const std::optional<WDateTime>& created, qint64 nowMs)
{
    return PostStateBody::progressOf(created, nowMs, kFullProgressMs);
}

// The bounds are tested from the highest down and are exclusive: 0.6 gives the last stage, 0.5 and
// 0.3 the middle one, 0.25 still the first.
QLatin1StringView ImageSlideDetailsPage::stageKeyOf(double progress)
{
    if (progress > 0.5)
        return Msg::sheetSlideConfigLoadingDesigningVisuals;
    if (progress > 0.25)
        return Msg::sheetSlideConfigLoadingGeneratingInfographic;
    return Msg::sheetSlideConfigLoadingExtractingKeyPoints;
}

// The link tile is present for every post and must stay first, because showShareSheet hangs its
// copy button on items[0]. The ids are what the sheet's onAction compares, so the two places
// change together.
QList<CommonShareItem> ImageSlideDetailsPage::shareItems(const PostModel& post)
{
    QList<CommonShareItem> items;
    items.append({ .id = QStringLiteral("link"), .title = wTr(Msg::pageInfographicWebLink), .icon = QStringLiteral("💻") });
    // One image adds the image tile, two or more add the PDF tile instead, and a post without
    // images keeps only the link. Three images therefore give link and pdf.
    const qsizetype count = PostModelExtension::images(post).size();
    if (count == 1) {
        items.append({ .id = QStringLiteral("image"),
            .title = wTr(Msg::pageInfographicImage),
            .icon = QStringLiteral("🌅"),
            .iconBackgroundColor = WColors::transparent,
            .showMore = true,
            .iconSize = 40 });
    } else if (count >= 2) {
        items.append({ .id = QStringLiteral("pdf"),
            .title = wTr(Msg::dataThirdPartyListPdf),
            .icon = QStringLiteral("images/third_pdf.webp"),
            .iconBackgroundColor = WColors::transparent,
            .iconSize = 40 });
    }
    return items;
}

// The poller gets a getter rather than a copy, so it sees the post as last set by setPost. The
// member m_post is declared before m_poller and is thus ready when the poller is built.
ImageSlideDetailsPage::ImageSlideDetailsPage(PostModel post, QWidget* parent)
    : QWidget(parent)
    , m_post(std::move(post))
    , m_poller(
          this, QStringLiteral("ImageSlideDetailsPage"), [this] { return m_post; },
          [this](PostModel fresher) { setPost(std::move(fresher)); })
{
    setObjectName(QStringLiteral("ImageSlideDetailsPage"));
    QPointer<ImageSlideDetailsPage> self(this);
    m_body = new PostStateBody({ .fullProgressMs = kFullProgressMs,
        .stageKeyOf = &ImageSlideDetailsPage::stageKeyOf,
        .refreshRadius = myTheme().radius().small.radius,
        .refreshPadding = QMarginsF(12_w, 6_h, 12_w, 6_h),
        .onRefresh =
            [self] {
                if (self)
                    spawn(self->refresh(), QStringLiteral("ImageSlideDetailsPage.refresh"));
            },
        .buildReady = [this](const PostModel&) { return buildReady(); } });
    auto* shareIcon = new WIcon(QStringLiteral("square.and.arrow.up"), 24_w, myColorTheme().icon.withOpacity(0.6));
    m_shareButton = new WContainer({ .child = shareIcon,
        .onTap =
            [self] {
                if (self)
                    spawn(self->showShareSheet(), QStringLiteral("ImageSlideDetailsPage.share"));
            },
        .center = true });
    m_shareButton->setObjectName(QStringLiteral("shareButton"));

    m_frame = new PageLayout(
        { .title = wTr(Msg::sheetSlideConfigThemeInfographic), .suffix = m_shareButton, .body = m_body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The body is filled from the given post before polling starts, so there is something to show
    // at once, and a polled post finds m_body in place.
    rebuildBody();
    m_poller.start();
}

// Stops the poller while the members its callbacks use, m_post and m_body, still exist.
ImageSlideDetailsPage::~ImageSlideDetailsPage()
{
    stop();
}

void ImageSlideDetailsPage::stop()
{
    m_poller.stop();
}

QCoro::Task<void> ImageSlideDetailsPage::open(QWidget* context, PostModel post)
{
    return openPostPage(context, new ImageSlideDetailsPage(std::move(post)));
}

// The way in for each polled post: the stored post is replaced first, because rebuildBody and
// buildReady read m_post.
void ImageSlideDetailsPage::setPost(PostModel post)
{
    m_post = std::move(post);
    rebuildBody();
}

void ImageSlideDetailsPage::rebuildBody()
{
    // Cleared first because the body may settle on a state without an image; slideImage() then
    // reports nullptr instead of the earlier view. buildReady sets it again.
    m_image = nullptr;
    m_body->setPost(m_post);
}

// Called by the body through the callback given in the constructor. Without images it still
// returns a view, made with an empty address and no stored image.
QWidget* ImageSlideDetailsPage::buildReady()
{
    const QStringList images = PostModelExtension::images(m_post);
    const QString first = images.isEmpty() ? QString() : images.first();
    const QString url = first.isEmpty() ? QString() : slideDetailsSigned(first);
    QPointer<ImageSlideDetailsPage> self(this);
    // The view receives both the signed address and the address as stored; the latter is nullopt,
    // not an empty string, when there is no image.
    m_image = new SlideImage(PostModelExtension::ratio(m_post), url,
        first.isEmpty() ? std::nullopt : std::optional<QString>(first), [self] {
            if (self)
                spawn(self->showShareSheet(), QStringLiteral("ImageSlideDetailsPage.share"));
        });
    m_image->setShareName(PostModelExtension::exportName(m_post));
    auto* box = new WContainer({ .child = m_image, .color = WColors::black });
    return box;
}

QCoro::Task<void> ImageSlideDetailsPage::refresh()
{
    return m_poller.refresh();
}

QCoro::Task<void> ImageSlideDetailsPage::shareLink()
{
    return PostLinks::shareLink(m_post);
}

QCoro::Task<void> ImageSlideDetailsPage::copyLink()
{
    return PostLinks::copyLink(m_post);
}

// Signs and downloads the post's images, writes them into one PDF in a folder of its own, shares
// that file and removes the folder later. Failures leave as exceptions for the caller to handle.
QCoro::Task<void> ImageSlideDetailsPage::sharePdf()
{
    QStringList urls;
    for (const QString& image : PostModelExtension::images(m_post))
        urls.append(slideDetailsSigned(image));
    // The download comes before the folder and the loading overlay, so a failure here has nothing
    // to undo.
    QCoro::Task<QList<QByteArray>> downloading = DownloadUtils::instance().downloadImages(urls);
    const QList<QByteArray> bytes = co_await std::move(downloading);
    const QString folder = slideDetailsShareFolder();
    // Named after the post: the file keeps its name where the user saves it.
    QString name = WPathUtils::normalizeFileName(PostModelExtension::exportName(m_post) + QStringLiteral(".pdf"));
    // An empty name would make the path below point at the folder itself.
    if (name.isEmpty())
        name = QStringLiteral("slide.pdf");
    const QString path = QDir(folder).filePath(name);
    WLoadingUtils::showLoading(true);
    try {
        QCoro::Task<QString> building = WPdfUtils::instance().exportImagesToPdf(bytes, path);
        co_await std::move(building);
    } catch (...) {
        // Nothing to share: no overlay left behind, no file kept.
        WLoadingUtils::dismiss();
        QDir(folder).removeRecursively();
        throw;
    }
    // The exception is held back so that the overlay is dismissed and the deletion scheduled
    // whether or not sharing worked; it is thrown again at the end.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareFile(path);
        co_await std::move(sharing);
    } catch (...) {
        failure = std::current_exception();
    }
    WLoadingUtils::dismiss();
    // The file stays for 4000 ms after the share call returns. The timer has no context object and
    // captures the folder by value, so closing the page does not cancel the clean-up.
    WUiClock::instance().singleShot(kPdfDeleteDelayMs, nullptr, [folder] { QDir(folder).removeRecursively(); });
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ImageSlideDetailsPage::handleShareImage(bool watermark)
{
    // A second call during a running share, or one without a shown image, ends quietly and is not
    // an error.
    if (m_sharingImage || !m_image)
        co_return;
    // The page can be closed while the share is awaited, so the flag is reset only through this
    // pointer.
    QPointer<ImageSlideDetailsPage> self(this);
    m_sharingImage = true;
    std::exception_ptr failure;
    try {
        co_await m_image->share(watermark);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reset on failure too, before the exception is thrown again; otherwise one failed share would
    // block all later ones.
    if (self)
        self->m_sharingImage = false;
    if (failure)
        std::rethrow_exception(failure);
}

// The item is taken by value, so the coroutine holds its own copy while the options sheet is open.
QCoro::Task<void> ImageSlideDetailsPage::shareImageWithOptions(CommonShareItem item)
{
    QPointer<ImageSlideDetailsPage> self(this);
    QCoro::Task<std::optional<TranscriptSheetResult>> asking = TranscriptSheet::show(this, std::move(item), false, false);
    const std::optional<TranscriptSheetResult> options = co_await std::move(asking);
    // Ends without sharing when the sheet was dismissed without a choice or the page closed in the
    // meantime.
    if (!self || !options)
        co_return;
    co_await self->handleShareImage(options->withWatermark);
}

QCoro::Task<void> ImageSlideDetailsPage::showShareSheet()
{
    QPointer<ImageSlideDetailsPage> self(this);
    QList<CommonShareItem> items = shareItems(m_post);
    // The link tile's pill copies the link.
    auto* copy = new TButton({ .type = TButtonTypes::smallTag,
        .child = new WText(wTr(Msg::sheetShareCopyLink)),
        .onTap =
            [self] {
                if (self)
                    runPostAction(self->copyLink(), QStringLiteral("ImageSlideDetailsPage.copyLink"));
            },
        .radius = 99 });
    copy->setObjectName(QStringLiteral("copyLink"));
    items[0].trailing = copy;
    // The onMore callback is built before the sheet it has to close exists, so both share this
    // holder, which is filled right after the sheet is created. The QPointer inside turns null
    // when the sheet is destroyed, and the pop is then skipped.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto* sheet = new CommonShareSheet({
        .items = items,
        .onAction =
            [self](const CommonShareItem& item) {
                if (!self)
                    return;
                // The direct tap on the image tile shares with the watermark; the choice to leave
                // it out is reached through onMore. An id not listed here does nothing.
                if (item.id == QLatin1String("link"))
                    runPostAction(self->shareLink(), QStringLiteral("ImageSlideDetailsPage.shareLink"));
                else if (item.id == QLatin1String("pdf"))
                    runPostAction(self->sharePdf(), QStringLiteral("ImageSlideDetailsPage.sharePdf"));
                else if (item.id == QLatin1String("image"))
                    runPostAction(self->handleShareImage(true), QStringLiteral("ImageSlideDetailsPage.shareImage"));
            },
        .onMore =
            [self, sheetRef](const CommonShareItem& item) {
                if (!self)
                    return;
                // The share sheet is closed before the options step opens, so the two do not lie
                // on top of each other.
                if (*sheetRef)
                    WNavigatorUtils::safePop(*sheetRef);
                runPostAction(self->shareImageWithOptions(item), QStringLiteral("ImageSlideDetailsPage.imageOptions"));
            },
    });
    sheet->setObjectName(QStringLiteral("slideShareSheet"));
    *sheetRef = sheet;
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(
        this, sheet, { .barrierColor = myColorTheme().shareSheetBarrierColor().toQColor() });
    // Waits for the sheet only; an action started from a tile is not awaited here and may still be
    // running afterwards.
    co_await std::move(closing);
}
