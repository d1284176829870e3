/*
 * Builds a scrolling page with two blocks: a card of two link rows and a list of apps under a
 * heading. The constructor makes the parts from the inside out, the blocks first, then the column,
 * the scroll area and the page frame around it. Link addresses come from the deployment and
 * configuration settings and are shortened for display, while a tap starts a SettingsMixin
 * coroutine through spawn(). Colours, styles and scaled distances are read during construction.
 */
#include "account/settings/toolbox_page.h"

#include "account/settings/deny_app_list.h"
#include "account/settings/settings_page.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/config/deployment_settings.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

int toolboxPx(double value)
{
    return int(std::lround(value));
}

// A deployment set on the global environment wins over the shared default instance.
const DeploymentSettings& deployment()
{
    const ConfigEnvironment& environment = ConfigEnvironment::global();
    return environment.deployment ? *environment.deployment : DeploymentSettings::instance();
}

// Fixed at zero size, it fills the place of a trailing part without showing anything; SpCard would
// draw an arrow if the part were left out.
QWidget* emptyBox()
{
    auto* box = new QWidget;
    box->setFixedSize(0, 0);
    return box;
}

} // namespace

QString ToolboxPage::shortAddress(const QString& url)
{
    // Anchored at the start, so a "://" further along the address is kept. Blanks are trimmed
    // first, or a leading one would stop the match.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString shown = url.trimmed();
    shown.remove(scheme);
    while (shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return shown;
}

QString ToolboxPage::buttonLabel()
{
    return wTr(WLocaleUtils::instance().isX(QStringLiteral("en")) ? Msg::commonGet : Msg::commonDownload);
}

ToolboxPage::ToolboxPage(QWidget* parent)
    : QWidget(parent)
    , SettingsMixin(this)
{
    setObjectName(QStringLiteral("ToolboxPage"));
    const WScreenUtil& screen = WScreenUtil::instance();
    const QPointer<ToolboxPage> self(this);
    // Wraps a SettingsMixin coroutine as a plain tap handler. The task is created at each tap, not
    // here. The QPointer turns null when the page is destroyed, so a late tap does nothing instead
    // of calling into a dead page.
    const auto run = [self](QCoro::Task<void> (SettingsMixin::*action)(), const char* tag) {
        return [self, action, tag] {
            if (self)
                spawn((self->*action)(), QString::fromLatin1(tag));
        };
    };

    // No arrow on either row: the trailing part is an empty box.
    m_linkCard = new SpCard(QList<SpCardItem> {
        { .title = linkTitle(wTr(Msg::settingsWebsite), shortAddress(deployment().webHost()), &m_websiteText),
            .trailing = emptyBox(),
            .onTap = run(&SettingsMixin::handleTapWebsite, "ToolboxPage.website") },
        { .title = linkTitle(
              wTr(Msg::commonDiscord), shortAddress(ConfigProviderExtension::inForce().discordUrl()), &m_discordText),
            .trailing = emptyBox(),
            .onTap = run(&SettingsMixin::handleTapDiscord, "ToolboxPage.discord") },
    });
    m_linkCard->setObjectName(QStringLiteral("ToolboxLinkCard"));

    m_appsHeading = new WText(QStringLiteral("AI Apps"), { .style = myTextTheme().titleLargeHighlight() });
    m_appsHeading->setObjectName(QStringLiteral("ToolboxAppsHeading"));
    const WColorTheme& colors = myColorTheme();
    // The list takes the card's colour and the text styles of SpCard's rows, large body titles
    // over half-opaque small text, so both blocks match.
    m_appList = new DenyAppList({
        .items = SettingsPage::deploymentApps(),
        .buttonLabel = buttonLabel(),
        .background = SpCard::resolveLook().card,
        .buttonColor = colors.text,
        .titleStyle = myTextTheme().mainbodyLarge.copyWith({ .color = colors.text }),
        .descriptionStyle = myTextTheme().mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.5) }),
        .buttonStyle = myTextTheme().mainbodySmallSemiBold.copyWith({ .color = colors.background }),
    });
    auto* apps = new QWidget;
    apps->setObjectName(QStringLiteral("ToolboxApps"));
    auto* appsLayout = new QVBoxLayout(apps);
    appsLayout->setContentsMargins(0, 0, 0, 0);
    appsLayout->setSpacing(toolboxPx(screen.h(kHeadingGap)));
    appsLayout->addWidget(m_appsHeading);
    appsLayout->addWidget(m_appList);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("ToolboxColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    const int side = toolboxPx(screen.w(kSideMargin));
    columnLayout->setContentsMargins(side, toolboxPx(screen.h(kTopMargin)), side, toolboxPx(screen.h(kBottomMargin)));
    columnLayout->setSpacing(toolboxPx(screen.h(kBlockGap)));
    columnLayout->addWidget(m_linkCard);
    columnLayout->addWidget(apps);
    columnLayout->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ToolboxScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(column);
    // The page's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches this property on for the widget it takes, so the order
    // matters: cleared earlier, it would be set again.
    column->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    m_frame = new PageLayout({ .titleKey = Msg::toolboxTitle, .body = m_scroll });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// Makes a title cell with the label and its address side by side, and hands the address label back
// through `addressText`, which must not be null. The box has no parent until the card's row layout
// takes it in.
QWidget* ToolboxPage::linkTitle(const QString& title, const QString& address, WText** addressText)
{
    const WColor text = myColorTheme().text;
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(toolboxPx(WScreenUtil::instance().w(kLinkGap)));
    auto* label = new WText(title, { .style = myTextTheme().mainbodyLarge.copyWith({ .color = text }), .maxLines = 1 });
    label->setObjectName(QStringLiteral("ToolboxLinkTitle"));
    auto* link = new WText(address,
        { .style = myTextTheme().mainbodyMedium.copyWith(
              { .color = text.withOpacity(kLinkOpacity), .decoration = WTextDecoration::underline }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis });
    link->setObjectName(QStringLiteral("ToolboxLinkAddress"));
    *addressText = link;
    row->addWidget(label, 0, Qt::AlignVCenter);
    // The stretch goes to the address, which fills the rest of the row and is cut with an ellipsis
    // when it doesn't fit.
    row->addWidget(link, 1, Qt::AlignVCenter);
    return box;
}
