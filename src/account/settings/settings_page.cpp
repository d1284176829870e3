/*
 * Builds the settings page as one column: account card, support block, recommended apps, an
 * adjustable space, the footer and a zero-height anchor at the end. Taps mostly start
 * SettingsMixin coroutines through runAction, which does not wait for them. Once the page is on
 * screen, waitForFirstFrame measures where the anchor lies and handleAnchorInit uses that, a
 * single time, to set the space above the footer. The footer's links sit in a small wrapping
 * layout defined here, which centres its rows.
 */
#include "account/settings/settings_page.h"

#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/w_app_list.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 14.5 gives 15, where a plain cast
// would give 14.
int pagePx(double value)
{
    return int(std::lround(value));
}

// Lays its items out in rows, centred, wrapping to a new row where the width runs out.
class CentredWrapLayout : public QLayout {
public:
    CentredWrapLayout(int hSpacing, int vSpacing, QWidget* parent = nullptr)
        : QLayout(parent)
        , m_hSpacing(hSpacing)
        , m_vSpacing(vSpacing)
    {
        // The size and placement code below works on the full rectangle and takes no account of
        // margins, so they must stay zero.
        setContentsMargins(0, 0, 0, 0);
    }
    // QLayout leaves its items to the subclass, so they are deleted here. Deleting a widget's item
    // does not delete the widget, which belongs to its parent.
    ~CentredWrapLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    // Takes ownership of the item; addWidget also ends up here.
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's layout code recognises the
    // end.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        // QList::takeAt requires a valid index, so the range is tested first. The null returned
        // for an empty list also ends the destructor's loop.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    // A narrower width can mean more rows, so the height has to be asked for per width;
    // heightForWidth runs arrange without moving anything.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The preferred size is a single row holding all items: widths 60 and 40 with a spacing of 14
    // give 114, and the tallest item sets the height.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            width += hint.width() + (width > 0 ? m_hSpacing : 0);
            height = std::max(height, hint.height());
        }
        return QSize(width, height);
    }
    // The widest single item is enough, since items can each wrap onto a row of their own.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem* item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override
    {
        // The base class records the rectangle that geometry() reports; arrange then places the
        // items.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // The height the rows take at `rect`'s width; places the items when `apply`.
    int arrange(const QRect& rect, bool apply) const
    {
        // Starts with one empty row so that rows.last() is valid from the first item on.
        QList<QList<QLayoutItem*>> rows { {} };
        int rowWidth = 0;
        for (QLayoutItem* item : m_items) {
            // An item wider than the rectangle is cut to its width, so it fills a row alone
            // instead of sticking out.
            const int width = std::min(item->sizeHint().width(), rect.width());
            // With a width of 100, a spacing of 14 and items of 40, 40 and 30, the second needs 40
            // + 14 + 40 = 94 and fits. The third needs 94 + 14 + 30 = 138 and starts a new row.
            const int needed = rowWidth + (rows.last().isEmpty() ? 0 : m_hSpacing) + width;
            if (!rows.last().isEmpty() && needed > rect.width()) {
                rows.append(QList<QLayoutItem*> {});
                rowWidth = width;
            } else {
                rowWidth = needed;
            }
            rows.last().append(item);
        }
        int y = rect.y();
        for (const QList<QLayoutItem*>& row : rows) {
            int width = 0;
            int height = 0;
            for (const QLayoutItem* item : row) {
                // Must measure with the same cut and the same gaps as the wrapping above, or the
                // row would be centred on a wrong width.
                width += std::min(item->sizeHint().width(), rect.width()) + (width > 0 ? m_hSpacing : 0);
                height = std::max(height, item->sizeHint().height());
            }
            // Half the leftover goes on the left: in a width of 100, a row of 94 starts 3 in and a
            // row of 30 starts 35 in.
            int x = rect.x() + (rect.width() - width) / 2;
            for (QLayoutItem* item : row) {
                const QSize hint(std::min(item->sizeHint().width(), rect.width()), item->sizeHint().height());
                if (apply)
                    item->setGeometry(QRect(QPoint(x, y + (height - hint.height()) / 2), hint));
                x += hint.width() + m_hSpacing;
            }
            y += height + m_vSpacing;
        }
        // Takes off the spacing added after the last row: two rows of 20 with a spacing of 4 give
        // 48 - 4 = 44. With no items the single empty row comes to 0.
        return std::max(0, y - rect.y() - m_vSpacing);
    }

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

// The children become children of the returned box, which itself has no parent until the caller
// places it.
QWidget* column(QList<QWidget*> children, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

// Runs a row's action without waiting; its failure goes to the error report.
void runAction(QCoro::Task<void> task, const char* tag)
{
    spawn(std::move(task), QString::fromLatin1(tag));
}

} // namespace

QList<WAppItemModel> SettingsPage::deploymentApps()
{
    // A deployment set in the global environment takes precedence over the shared
    // DeploymentSettings instance.
    const ConfigEnvironment& environment = ConfigEnvironment::global();
    const DeploymentSettings& deployment
        = environment.deployment ? *environment.deployment : DeploymentSettings::instance();
    return deployment.recommendedApps();
}

// m_sectionKeys has to be set before the blocks are built, because wrapSection reads it. Only that
// member is moved out of params, so initUser and apps can still be read below.
SettingsPage::SettingsPage(Params params, QWidget* parent)
    : QWidget(parent)
    , SettingsMixin(this)
    , m_sectionKeys(std::move(params.sectionKeys))
{
    setObjectName(QStringLiteral("SettingsPage"));
    const WScreenUtil& screen = WScreenUtil::instance();
    if (params.initUser)
        spawn(initUser(), QStringLiteral("SettingsPage.initUser"));

    auto* layout = new QVBoxLayout(this);
    const int side = pagePx(screen.w(kSideMargin));
    layout->setContentsMargins(side, 0, side, 0);
    layout->setSpacing(0);
    layout->addWidget(wrapSection(QStringLiteral("account"), buildAccountBlock()));
    layout->addSpacing(pagePx(screen.h(kBlockGap)));
    layout->addWidget(wrapSection(QStringLiteral("support"), buildSupportBlock()));
    layout->addSpacing(pagePx(screen.h(kBlockGap)));
    // Only an unset list falls back to the deployment's apps; an empty list passed in stays empty.
    layout->addWidget(wrapSection(QStringLiteral("apps"), buildAppsBlock(params.apps.value_or(deploymentApps()))));
    // This height is provisional: handleAnchorInit replaces it once the anchor's position is
    // known.
    m_bottomSpace = new QWidget;
    m_bottomSpace->setObjectName(QStringLiteral("SettingsBottomSpace"));
    m_bottomSpace->setFixedHeight(pagePx(screen.h(20)));
    layout->addWidget(m_bottomSpace);
    layout->addWidget(buildFooter());
    // Last in the column and without height, so its position marks where the footer ends,
    // provisional space included.
    m_anchor = new QWidget;
    m_anchor->setObjectName(QStringLiteral("SettingAnchor"));
    m_anchor->setFixedHeight(0);
    layout->addWidget(m_anchor);
    // Comes last because the callback uses both the anchor and the bottom space.
    waitForFirstFrame();
}

// Returns the same block, not a wrapper. If the window supplied a key for the id, the block is
// recorded in that shared key and takes its label as object name; a missing or null key changes
// nothing.
QWidget* SettingsPage::wrapSection(const QString& id, QWidget* block)
{
    if (m_sectionKeys) {
        if (const std::shared_ptr<SettingsSectionKey> key = m_sectionKeys->value(id)) {
            key->section = block;
            block->setObjectName(key->label);
        }
    }
    return block;
}

QWidget* SettingsPage::buildAccountBlock()
{
    m_accountCard = new SpCard(QList<SpCardItem> {
        { .title = wTr(Msg::pageSettingsMyAccount),
            .onTap = [this] { runAction(handleTapAccount(), "SettingsPage.account"); } },
        { .title = wTr(Msg::pageSettingsAppPreference),
            .onTap = [this] { runAction(handleTapPreference(), "SettingsPage.preference"); } },
        { .title = wTr(Msg::pageSettingsPublishSpace),
            .subtitle = wTr(Msg::pageSettingsPublishSpaceDescription),
            .onTap = [this] { runAction(handleTapPublishSpace(), "SettingsPage.publishSpace"); } },
    });
    return m_accountCard;
}

QWidget* SettingsPage::buildSupportBlock()
{
    auto* card = new SpCard(QList<SpCardItem> {
        { .title = wTr(Msg::pageFaqTitle), .onTap = [this] { runAction(handleTapFaq(), "SettingsPage.faq"); } },
    });
    m_support = new SettingsSection(wTr(Msg::settingsSupport), card);
    return m_support;
}

QWidget* SettingsPage::buildAppsBlock(const QList<WAppItemModel>& apps)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_appsHeading = new WText(wTr(Msg::settingsRecommendedAiApps).toUpper(),
        { .style = myTextTheme().settingsSectionTitle(), .maxLines = 1, .overflow = WTextOverflow::ellipsis });
    m_appsHeading->setObjectName(QStringLiteral("SettingsAppsHeading"));
    // The heading takes taps as well. handleTapAdmin is called directly, not through runAction
    // like the page's other tap handlers.
    WTapTracker::attach(
        m_appsHeading, { .onTap = [this] { handleTapAdmin(); }, .tag = QStringLiteral("SettingsAdmin") });

    // "See all" and its chevron, together at 40 %.
    const WColor faded = myColorTheme().text.withOpacity(0.4);
    auto* seeAllText = new WText(
        wTr(Msg::commonSeeAll), { .style = myTextTheme().mainbodySmall.copyWith({ .color = faded }), .maxLines = 1 });
    seeAllText->setObjectName(QStringLiteral("SettingsSeeAllText"));
    const double chevron = screen.w(14);
    auto* seeAllRow = new QWidget;
    seeAllRow->setObjectName(QStringLiteral("SettingsSeeAll"));
    auto* seeAllLayout = new QHBoxLayout(seeAllRow);
    seeAllLayout->setContentsMargins(0, 0, 0, 0);
    seeAllLayout->setSpacing(pagePx(screen.w(2)));
    seeAllLayout->addWidget(seeAllText, 0, Qt::AlignVCenter);
    seeAllLayout->addWidget(new WSvgPicture({ .path = QStringLiteral(":/assets/svgs/settings/chevron_right.svg"),
                                .width = chevron,
                                .height = chevron,
                                .color = faded }),
        0, Qt::AlignVCenter);
    seeAllRow->setCursor(Qt::PointingHandCursor);
    WTapTracker::attach(seeAllRow,
        { .onTap = [this] { runAction(handleTapSeeAll(), "SettingsPage.seeAll"); },
            .tag = QStringLiteral("SettingsSeeAll") });
    m_seeAll = seeAllRow;

    auto* heading = new QWidget;
    auto* headingLayout = new QHBoxLayout(heading);
    // Uses SettingsSection's title inset, and its gap below, so this hand-built heading follows
    // the same spacing as the support block.
    headingLayout->setContentsMargins(pagePx(screen.w(SettingsSection::kTitleInset)), 0, 0, 0);
    headingLayout->setSpacing(pagePx(screen.w(8)));
    // The stretch gives the heading the leftover width, so a long title is shortened with an
    // ellipsis while "See all" keeps its own width.
    headingLayout->addWidget(m_appsHeading, 1, Qt::AlignVCenter);
    headingLayout->addWidget(seeAllRow, 0, Qt::AlignVCenter);

    // The deployment's first three apps; none leaves the card empty.
    const QList<WAppItemModel> shown = apps.mid(0, kShownApps);
    m_appList = new WAppList(shown, myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text }),
        myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.5) }));
    m_appsCard = new SpCard(m_appList);
    m_apps = column({ heading, m_appsCard }, pagePx(screen.h(SettingsSection::kGap)));
    return m_apps;
}

QWidget* SettingsPage::buildFooter()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WSettingFooterTheme& footer = myTheme().settingFooterTheme();

    auto* logoutText = new WText(wTr(Msg::settingsLogout), { .style = footer.logoutStyle, .maxLines = 1 });
    auto* logout = new WContainer({
        .child = logoutText,
        .onTap = [this] { runAction(handleLogout(), "SettingsPage.logout"); },
        .radius = screen.r(8),
        .borderWidth = 1,
        .borderColor = footer.borderColor,
        .padding = QMarginsF(screen.w(16), screen.h(6), screen.w(16), screen.h(6)),
    });
    logout->setObjectName(QStringLiteral("SettingsLogout"));
    m_logout = logout;

    m_contact = new WText(wTr(Msg::settingsContactUsAndFeedback) + QStringLiteral(": ") + contactAddress(),
        { .style = footer.contactStyle, .textAlign = WTextAlign::center });
    m_contact->setObjectName(QStringLiteral("SettingsContact"));
    m_contact->setCursor(Qt::PointingHandCursor);
    WTapTracker::attach(m_contact,
        { .onTap = [this] { runAction(handleTapEmail(), "SettingsPage.email"); },
            .tag = QStringLiteral("SettingsContact") });

    auto* links = new QWidget;
    links->setObjectName(QStringLiteral("SettingsLinks"));
    // Passing the parent installs the layout on the links widget, so addWidget below also makes
    // the texts its children.
    auto* wrap = new CentredWrapLayout(pagePx(screen.w(kLinkGap)), pagePx(screen.h(4)), links);
    // The order here is the order links() returns. Functions are stored rather than tasks because
    // a QCoro task starts running as soon as it is created; this way each tap starts a new one.
    const QList<std::pair<QString, std::function<QCoro::Task<void>()>>> entries {
        { wTr(Msg::commonTermsOfService), [this] { return handleTapTermsOfUse(); } },
        { wTr(Msg::settingsWebsite), [this] { return handleTapWebsite(); } },
        { QStringLiteral("X"), [this] { return handleTapX(); } },
        { wTr(Msg::commonDiscord), [this] { return handleTapDiscord(); } },
    };
    for (const auto& [text, action] : entries) {
        auto* link = new WText(text, { .style = footer.linkStyle, .maxLines = 1 });
        link->setCursor(Qt::PointingHandCursor);
        // The action is captured by copy, since the list it comes from is gone by the time a link
        // is tapped.
        WTapTracker::attach(link,
            { .onTap = [action] { runAction(action(), "SettingsPage.link"); }, .tag = QStringLiteral("SettingsLink") });
        wrap->addWidget(link);
        m_links.append(link);
    }

    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Centring keeps the button at its own width; the contact line below fills the column and
    // centres its text instead.
    layout->addWidget(logout, 0, Qt::AlignHCenter);
    layout->addSpacing(pagePx(screen.h(10)));
    layout->addWidget(m_contact);
    layout->addSpacing(pagePx(screen.h(6)));
    layout->addWidget(links);
    return box;
}

// Registers a callback for after the next frame, and registers again for as long as the anchor is
// not visible.
void SettingsPage::waitForFirstFrame()
{
    QPointer<SettingsPage> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        // The page may have been destroyed before the frame came, or handleAnchorInit, which is
        // public, may already have been called.
        if (!self || self->m_anchorReported)
            return;
        QWidget* anchor = self->m_anchor;
        // Not on screen yet: the next frame.
        if (!anchor->isVisible()) {
            self->waitForFirstFrame();
            return;
        }
        self->handleAnchorInit(anchor->mapTo(anchor->window(), QPointF(0, 0)));
    });
}

// The first report wins: later calls return at once, so resizing the window afterwards does not
// change the space.
void SettingsPage::handleAnchorInit(QPointF offset)
{
    if (m_anchorReported)
        return;
    m_anchorReported = true;
    // The offset is in window coordinates, so it is paired with the window's height, not the
    // page's.
    const double space = bottomSpaceFor(window()->height(), offset.y());
    m_bottomSpace->setFixedHeight(pagePx(space));
}
