#include "outputs/brainrot/brainrot_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "notebooks/content/progress_bar.h"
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
#include <cstdlib>

namespace {

int brainrotPagePx(double value)
{
    return int(std::lround(value));
}

QWidget* brainrotPageBlack(QWidget* child, bool center = true)
{
    return new WContainer({ .child = child, .color = WColors::black, .center = center });
}

} // namespace

double BrainrotPage::progressOf(const std::optional<WDateTime>& created, qint64 nowMs)
{
    // A clock set behind the server's still counts forward.
    const double elapsed = created ? double(std::llabs(nowMs - created->millisecondsSinceEpoch())) : 0.0;
    return std::clamp(elapsed / kFullProgressMs, 0.04, 0.99);
}

QString BrainrotPage::stageKeyOf(double progress)
{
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
    m_bodyHost = new QWidget;
    new QVBoxLayout(m_bodyHost);
    m_bodyHost->layout()->setContentsMargins(0, 0, 0, 0);

    QPointer<BrainrotPage> self(this);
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

    m_frame = new PageLayout({ .title = wTr(Msg::detailsNoteTitlesBrainrot), .suffix = m_shareButton, .body = m_bodyHost });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    rebuildBody();
    m_poller.start();
}

BrainrotPage::~BrainrotPage()
{
    stop();
}

void BrainrotPage::stop()
{
    m_poller.stop();
}

QCoro::Task<void> BrainrotPage::open(QWidget* context, PostModel post)
{
    // The page outlives its route until deleted later: it stops as soon as it is closed.
    QPointer<BrainrotPage> page = new BrainrotPage(std::move(post));
    co_await WNavigatorUtils::push(context, page);
    if (page)
        page->stop();
}

void BrainrotPage::setPost(PostModel post)
{
    m_item = std::move(post);
    rebuildBody();
}

void BrainrotPage::rebuildBody()
{
    m_stage = nullptr;
    m_progress = nullptr;
    m_refresh = nullptr;
    m_error = nullptr;
    m_player = nullptr;
    QWidget* body = nullptr;
    if (m_item.stat == qint64(PostStat::loading))
        body = buildMaking();
    else if (m_item.stat == qint64(PostStat::error))
        body = buildFailed();
    else
        body = buildReady();
    WLayoutItems::replace(m_bodyHost, body);
}

QWidget* BrainrotPage::buildMaking()
{
    const double progress = progressOf(m_item.created_time, WDayUtils::now());
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    m_stage = new WText(wTr(stageKeyOf(progress)),
        { .style = myTextTheme().titleLargeHighlight().copyWith({ .color = WColors::white }),
            .textAlign = WTextAlign::center });
    m_stage->setObjectName(QStringLiteral("stage"));
    layout->addWidget(m_stage, 0, Qt::AlignHCenter);
    layout->addSpacing(brainrotPagePx(6_h));
    auto* desc = new WText(wTr(Msg::pageImageSlideDetailsGeneratingInfographicDesc),
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = WColors::white.withOpacity(0.6) }),
            .textAlign = WTextAlign::center });
    desc->setFixedWidth(brainrotPagePx(289_w));
    layout->addWidget(desc, 0, Qt::AlignHCenter);
    layout->addSpacing(brainrotPagePx(16_h));
    m_progress = new ProgressBar(progress, WColor(0xFF1C1C1E), WColors::white);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setFixedWidth(brainrotPagePx(250_w));
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addSpacing(brainrotPagePx(16_h));
    QPointer<BrainrotPage> self(this);
    m_refresh = new WContainer(
        { .child = new WText(wTr(Msg::commonRefresh),
              { .style = myTextTheme().mainbodyMedium.copyWith(
                    { .fontSize = 12_sp, .color = WColors::white.withOpacity(0.8) }) }),
            .onTap =
                [self] {
                    if (self)
                        spawn(self->refresh(), QStringLiteral("BrainrotPage.refresh"));
                },
            .radius = 999,
            .color = WColor(0xFF1C1C1E),
            .padding = QMarginsF(10_w, 4_h, 10_w, 4_h) });
    m_refresh->setObjectName(QStringLiteral("refresh"));
    layout->addWidget(m_refresh, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return brainrotPageBlack(column);
}

QWidget* BrainrotPage::buildFailed()
{
    const QString message = (m_item.payload && m_item.payload->message) ? *m_item.payload->message
                                                                         : wTr(Msg::messageTmpError);
    m_error = new WText(wTr(Msg::messagesErrorX, { { QStringLiteral("x"), message } }),
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = WColors::white }), .textAlign = WTextAlign::center });
    m_error->setObjectName(QStringLiteral("error"));
    return brainrotPageBlack(m_error);
}

QWidget* BrainrotPage::buildReady()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const double width = std::min(screen.screenWidth(), 440_w);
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
    const QString url = videoUrl(m_item);
    QCoro::Task<std::optional<WShareResult>> sharing
        = WShareUtils::instance().shareFilesMayContainsNetworkFile(QStringList { url });
    co_await std::move(sharing);
}

void BrainrotPage::runAction(QCoro::Task<void> task, const QString& tag)
{
    spawn(
        [](QCoro::Task<void> inner) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                // The action's own overlays said what there was to say.
            }
        }(std::move(task)),
        tag);
}

QCoro::Task<void> BrainrotPage::showShareSheet()
{
    QPointer<BrainrotPage> self(this);
    QList<CommonShareItem> items = shareItems();
    auto* copy = new TButton({ .type = TButtonTypes::smallTag,
        .child = new WText(wTr(Msg::sheetShareCopyLink), { .style = myTextTheme().mainbodyMedium.copyWith({ .fontSize = 10.3_sp }) }),
        .onTap =
            [self] {
                if (self)
                    self->runAction(self->copyLink(), QStringLiteral("BrainrotPage.copyLink"));
            },
        .backgroundColor = theming(WColor(0xFFEDEEF1), WColor(0xFF595959)),
        .radius = 99,
        .padding = QMarginsF(14_w, 6_h, 14_w, 6_h) });
    copy->setObjectName(QStringLiteral("copyLink"));
    items[0].trailing = copy;
    auto* sheet = new CommonShareSheet({
        .items = items,
        .onAction =
            [self](const CommonShareItem& item) {
                if (!self)
                    return;
                if (item.id == QLatin1String("link"))
                    self->runAction(self->shareLink(), QStringLiteral("BrainrotPage.shareLink"));
                else if (item.id == QLatin1String("video"))
                    self->runAction(self->shareVideo(), QStringLiteral("BrainrotPage.shareVideo"));
            },
    });
    sheet->setObjectName(QStringLiteral("brainrotShareSheet"));
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(
        this, sheet, { .barrierColor = myColorTheme().shareSheetBarrierColor().toQColor() });
    co_await std::move(closing);
}
