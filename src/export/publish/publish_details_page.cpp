/*
 * Puts a header tile for the profile above the history of posts and starts the actions reached
 * from both. The header is rebuilt whenever the profile provider signals a change, while the list
 * stays the same widget and hands a tapped post back to open(). Sharing, opening and editing run
 * as coroutines started through spawn, so their callers return without waiting. Opening a post or
 * the profile also passes through detailsOpenOrToast, which turns a failure into a message. A post
 * given to the constructor is kept until the first show event.
 */
#include "export/publish/publish_details_page.h"

#include "data/catalog/app_message_keys.h"
#include "export/publish/publish_editor_sheet.h"
#include "export/publish/publish_post_list.h"
#include "export/publish/publish_post_openers.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QShowEvent>

#include <cmath>

namespace {

int detailsPx(double value)
{
    return int(std::lround(value));
}

// Opening a post or the profile: a link the system cannot open would only reach the log, so its
// message shows as a toast.
QCoro::Task<void> detailsOpenOrToast(QCoro::Task<void> opening)
{
    try {
        // The task was taken by value, so it lives in this coroutine's frame until the await ends,
        // whatever becomes of the caller.
        co_await std::move(opening);
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

// The product's small logo, rounded.
QWidget* detailsLogo()
{
    const QString path
        = isLightMode() ? QStringLiteral("svgs/common/logo.svg") : QStringLiteral("svgs/common/logo.dark.svg");
    auto* logo = new WSvgPicture({ .path = wAssetPath(path), .width = 40_w, .height = 40_w });
    auto* box = new WContainer({ .child = logo, .size = 40_w, .radius = 10_r, .center = true });
    box->setObjectName(QStringLiteral("logo"));
    return box;
}

} // namespace

PublishDetailsPage::PublishDetailsPage(std::optional<PostModel> post, QWidget* parent)
    : QWidget(parent)
    , m_post(std::move(post))
{
    setObjectName(QStringLiteral("PublishDetailsPage"));
    // The kit's callbacks are plain functions, not connections that Qt cuts when the page is
    // destroyed. They hold this guarded pointer so that a late tap finds null and does nothing.
    QPointer<PublishDetailsPage> self(this);

    m_share = new TIconButton(
        { .icon = new WIcon(QStringLiteral("square.and.arrow.up"), 18_w, myColorTheme().icon), .onTap = [self] {
             if (self)
                 self->shareProfile();
         } });
    m_share->setObjectName(QStringLiteral("share"));

    // The host keeps the header's place in the column, so rebuildHeader can swap the tile without
    // touching the other rows.
    m_headerHost = new QWidget;
    auto* headerLayout = new QVBoxLayout(m_headerHost);
    headerLayout->setContentsMargins(0, 0, 0, 0);

    WTextStyle section
        = myTextTheme().mainbodySmall.copyWith({ .fontWeight = 600, .color = myColorTheme().text.withOpacity(0.5) });
    auto* history = new WText(wTr(Msg::commonHistory).toUpper(), { .style = section });
    history->setObjectName(QStringLiteral("historyTitle"));

    m_list = new PublishPostList({ .onOpen = [self](const PostModel& tapped) {
        if (self)
            self->open(tapped);
    } });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(detailsPx(16_w), detailsPx(8_h), detailsPx(16_w), 0);
    column->setSpacing(detailsPx(12_h));
    column->addWidget(m_headerHost);
    column->addSpacing(detailsPx(8_h));
    column->addWidget(history);
    // The list alone has a stretch factor, so it takes the height left over by the rows above it.
    column->addWidget(m_list, 1);

    m_frame = new PageLayout(
        { .title = wTr(Msg::pageSettingsPublishSpace), .suffix = m_share, .body = body, .alignBodyWithTitle = true });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // With the page as context the connection ends with it. Without a provider there is no signal
    // to follow, but the header is still built below, with an empty title.
    if (PublishProfileProvider* provider = PublishProfileProvider::find())
        connect(provider, &PublishProfileProvider::changed, this, &PublishDetailsPage::rebuildHeader);
    rebuildHeader();
}

void PublishDetailsPage::rebuildHeader()
{
    // The old tile is hidden at once, so it takes no room in the layout beside its successor. It
    // is deleted later because the change may arrive while one of its own handlers is still
    // running. On the first build the guarded pointer is null and this step is skipped.
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
    }
    const PublishProfileProvider* provider = PublishProfileProvider::find();
    QPointer<PublishDetailsPage> self(this);
    m_menu = new TPopupMenu({ .items = QList<WPopupMenuItem> { WPopupMenuItem::make(
                                  QStringLiteral("edit"), wTr(Msg::pagePublishDetailsEditProfile)) },
        .onChanged =
            [self](const QString& id) {
                if (self && id == QLatin1String("edit"))
                    self->editProfile();
            },
        .child = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/ellipsis_vertical.svg")),
            .width = 20_w,
            .height = 20_w,
            .color = myColorTheme().icon }) });
    m_menu->setObjectName(QStringLiteral("profileMenu"));
    m_header = new TListTile({ .leading = detailsLogo(),
        .trailing = m_menu,
        .title = provider ? provider->displayUrl() : QString(),
        .description = wTr(Msg::pagePublishDetailsBannerDesc),
        .titleMaxLines = 1,
        .descriptionMaxLines = 2,
        .contentPadding = QMarginsF(16_w, 12_h, 12_w, 12_h),
        .radius = 12_r,
        .onTap = [self] {
            if (self)
                self->openProfile();
        } });
    m_header->setObjectName(QStringLiteral("profileHeader"));
    m_headerHost->layout()->addWidget(m_header);
}

void PublishDetailsPage::shareProfile()
{
    const PublishProfileProvider* provider = PublishProfileProvider::find();
    if (!provider)
        return;
    // The lambda captures nothing and takes the link as a parameter: parameters are moved into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawn([](QString url) -> QCoro::Task<void> { co_await WShareUtils::instance().shareUrl(std::move(url)); }(
                              provider->url()),
        QStringLiteral("PublishDetailsPage.share"));
}

void PublishDetailsPage::openProfile()
{
    const PublishProfileProvider* provider = PublishProfileProvider::find();
    if (!provider)
        return;
    spawn(detailsOpenOrToast(WLaunchUtils::launchUrl(provider->url(), WLaunchMode::inAppWebView)),
        QStringLiteral("PublishDetailsPage.openProfile"));
}

void PublishDetailsPage::editProfile()
{
    auto* sheet = new PublishEditorSheet;
    spawn(
        [](QPointer<QWidget> context, QWidget* sheet) -> QCoro::Task<void> {
            if (!context)
                co_return;
            // The sheet's result is not used, since the header follows the provider's signal. The
            // task stays in a local until the sheet is done.
            QCoro::Task<std::optional<QVariant>> showing = WNavigatorUtils::showModalBottomSheet(context, sheet);
            co_await showing;
        }(this, sheet),
        QStringLiteral("PublishDetailsPage.edit"));
}

void PublishDetailsPage::open(const PostModel& post)
{
    spawn(detailsOpenOrToast(PublishPostOpeners::open(this, post)), QStringLiteral("PublishDetailsPage.open"));
}

void PublishDetailsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page is hidden and shown, so the flag limits the given
    // post to one opening. A page built without a post stops here each time.
    if (m_opened || !m_post)
        return;
    // Set before open(), so that another show event during the opening cannot start a second one.
    m_opened = true;
    open(*m_post);
}
