/*
 * Shows a post's short video, or its state until there is one, and shares its link or file. The
 * page holds one copy of the post: the poller reads it through one callback and hands a fresher
 * one back through another, which stores it and rebuilds the body. The body in turn calls back for
 * the playing view. Polling starts as the last step of construction, once the frame exists, and
 * stops in the destructor at the latest. The share actions read the post held at the moment they
 * run.
 */
#include "outputs/brainrot/brainrot_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/post_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int brainrotPagePx(double value)
{
    // Rounds to the nearest whole pixel: 247.6 gives 248, where a plain cast would cut it to 247.
    return int(std::lround(value));
}

} // namespace

double BrainrotPage::progressOf(const std::optional<WDateTime>& created, qint64 nowMs)
{
    return PostStateBody::progressOf(created, nowMs, kFullProgressMs);
}

QLatin1StringView BrainrotPage::stageKeyOf(double progress)
{
    // Both comparisons are strict, so a boundary value stays in the earlier stage: 0.25 is still
    // extracting key points and 0.5 still structuring the storyline. The higher bound has to be
    // tested first, because 0.6 also passes the lower one.
    if (progress > 0.5)
        return Msg::sheetSlideConfigLoadingGeneratingVideo;
    if (progress > 0.25)
        return Msg::sheetSlideConfigLoadingStructuringStoryline;
    return Msg::sheetSlideConfigLoadingExtractingKeyPoints;
}

QList<CommonShareItem> BrainrotPage::shareItems()
{
    return {
        { .id = QStringLiteral("link"), .title = wTr(Msg::pageInfographicWebLink), .icon = QStringLiteral("💻") },
        { .id = QStringLiteral("video"),
            .title = wTr(Msg::dataThirdPartyListVideo),
            .icon = QStringLiteral("🎬"),
            .iconBackgroundColor = WColors::transparent,
            .iconSize = 40 },
    };
}

QString BrainrotPage::videoUrl(const PostModel& post)
{
    // A post without a payload and a payload without a video address both end as an empty string,
    // which returns before signing is tried.
    const QString url = post.payload ? post.payload->video_url.value_or(QString()) : QString();
    if (url.isEmpty())
        return {};
    try {
        return UploadApis::instance().getSignedUrl(url);
    } catch (...) {
        // No credential to sign with: the address as stored (a public one still plays).
        return url;
    }
}

BrainrotPage::BrainrotPage(PostModel post, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(post))
    , m_poller(
          this, QStringLiteral("BrainrotPage"), [this] { return m_item; },
          [this](PostModel fresher) { setPost(std::move(fresher)); })
{
    setObjectName(QStringLiteral("BrainrotPage"));
    // The refresh and share handlers hold this guarded pointer, so one that fires after the page
    // is destroyed finds null and does nothing.
    QPointer<BrainrotPage> self(this);
    m_body = new PostStateBody({ .fullProgressMs = kFullProgressMs,
        .stageKeyOf = &BrainrotPage::stageKeyOf,
        .refreshRadius = 999,
        .refreshPadding = QMarginsF(10_w, 4_h, 10_w, 4_h),
        .onRefresh =
            [self] {
                if (self)
                    spawn(self->refresh(), QStringLiteral("BrainrotPage.refresh"));
            },
        .buildReady = [this](const PostModel&) { return buildReady(); } });
    auto* shareIcon = new WIcon(QStringLiteral("square.and.arrow.up"), 24_w, myColorTheme().text.withOpacity(0.6));
    m_shareButton = new WContainer({ .child = shareIcon,
        .onTap =
            [self] {
                if (self)
                    spawn(self->showShareSheet(), QStringLiteral("BrainrotPage.share"));
            },
        .width = 50_w,
        .height = 50_w,
        .center = true });
    m_shareButton->setObjectName(QStringLiteral("shareButton"));

    m_frame = new PageLayout({ .title = wTr(Msg::detailsNoteTitlesBrainrot), .suffix = m_shareButton, .body = m_body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The body is filled from the post passed in before the poller starts and can deliver a
    // fresher one.
    rebuildBody();
    m_poller.start();
}

BrainrotPage::~BrainrotPage()
{
    // The poller's callbacks capture the page unguarded, so polling has to end before the members
    // they use are destroyed.
    stop();
}

void BrainrotPage::stop()
{
    m_poller.stop();
}

QCoro::Task<void> BrainrotPage::open(QWidget* context, PostModel post)
{
    return openPostPage(context, new BrainrotPage(std::move(post)));
}

void BrainrotPage::setPost(PostModel post)
{
    m_item = std::move(post);
    rebuildBody();
}

void BrainrotPage::rebuildBody()
{
    // The old player is forgotten before the body changes: unless buildReady() runs for the new
    // post, player() has to answer null. When it does run, it sets the pointer again.
    m_player = nullptr;
    m_body->setPost(m_item);
}

QWidget* BrainrotPage::buildReady()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const double width = std::min(screen.screenWidth(), 440_w);
    // The player takes 83% of the screen height, so a height of 800 gives 664. Its width is the
    // screen's, capped at 440 scaled units.
    const double height = screen.screenHeight() * 0.83;
    m_player = new WVideoPlayer({ .width = width,
        .height = height,
        .url = videoUrl(m_item),
        .aspectRatio = kAspectRatio,
        .looping = true,
        .loadingIndicatorSize = 12,
        .autoPlay = true });
    auto* column = new QWidget;
    column->setFixedWidth(brainrotPagePx(width));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, brainrotPagePx(5_h));
    layout->addStretch(1);
    layout->addWidget(m_player, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The black background wraps just the fixed-width column; the stretches on both sides of it in
    // the outer row keep it centred on a wider page.
    auto* black = new WContainer({ .child = column, .color = WColors::black });
    auto* outer = new QWidget;
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(black);
    row->addStretch(1);
    return outer;
}

QCoro::Task<void> BrainrotPage::refresh()
{
    return m_poller.refresh();
}

QCoro::Task<void> BrainrotPage::shareLink()
{
    return PostLinks::shareLink(m_item);
}

QCoro::Task<void> BrainrotPage::copyLink()
{
    return PostLinks::copyLink(m_item);
}

QCoro::Task<void> BrainrotPage::shareVideo()
{
    // The address is worked out again for each share instead of reusing the player's, so it is
    // signed at the time of sharing.
    const QString url = videoUrl(m_item);
    QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareFilesMayContainsNetworkFile(
        QStringList { url }, true, PostModelExtension::exportName(m_item));
    co_await std::move(sharing);
}

QCoro::Task<void> BrainrotPage::showShareSheet()
{
    // The sheet's handlers outlive this call's first step and may run when the page is gone, so
    // they too go through a guarded pointer.
    QPointer<BrainrotPage> self(this);
    QList<CommonShareItem> items = shareItems();
    auto* copy = new TButton({ .type = TButtonTypes::smallTag,
        .child = new WText(wTr(Msg::sheetShareCopyLink), { .style = myTextTheme().mainbodyMedium.copyWith({ .fontSize = 10.3_sp }) }),
        .onTap =
            [self] {
                if (self)
                    runPostAction(self->copyLink(), QStringLiteral("BrainrotPage.copyLink"));
            },
        .backgroundColor = theming(WColor(0xFFEDEEF1), WColor(0xFF595959)),
        .radius = 99,
        .padding = QMarginsF(14_w, 6_h, 14_w, 6_h) });
    copy->setObjectName(QStringLiteral("copyLink"));
    // Relies on shareItems() listing the web link first; another order there would put the copy
    // button on the wrong row.
    items[0].trailing = copy;
    auto* sheet = new CommonShareSheet({
        .items = items,
        .onAction =
            [self](const CommonShareItem& item) {
                if (!self)
                    return;
                if (item.id == QLatin1String("link"))
                    runPostAction(self->shareLink(), QStringLiteral("BrainrotPage.shareLink"));
                else if (item.id == QLatin1String("video"))
                    runPostAction(self->shareVideo(), QStringLiteral("BrainrotPage.shareVideo"));
            },
    });
    sheet->setObjectName(QStringLiteral("brainrotShareSheet"));
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(
        this, sheet, { .barrierColor = myColorTheme().shareSheetBarrierColor().toQColor() });
    // Resumes once the sheet has closed. The result is dropped because the choice is handled in
    // onAction.
    co_await std::move(closing);
}
