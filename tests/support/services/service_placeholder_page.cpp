/*
 * Builds what is shown in place of something not there yet, as a whole page or as a section inside
 * another page. The constructor taking a key translates it and hands the text to the one taking a
 * title, so the page is put together in one place. Both forms use the theme's first neutral colour
 * at half opacity, and read it and the translations once, while building.
 */
#include "support/services/service_placeholder_page.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

#include <cmath>

ServicePlaceholderPage::ServicePlaceholderPage(QLatin1StringView titleKey, QWidget* parent)
    : ServicePlaceholderPage(wTr(titleKey), parent)
{ }

ServicePlaceholderPage::ServicePlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ServicePlaceholderPage"));
    // A copy, so the colour set next stays out of the shared text theme.
    WTextStyle style = myTextTheme().mainbodyMedium;
    style.color = myColorTheme().neutral1.withOpacity(0.5);
    // The timeline's empty-page line says just what any page not there yet shows.
    m_bodyText = new WText(wTr(Msg::pageTimelineEmptyText), { .style = style });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Layout margins are whole pixels, so the scaled 12 is rounded.
    column->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(12))), 0, 0);
    column->addWidget(m_bodyText);
    // Takes up the spare height and keeps the line at the top.
    column->addStretch(1);
    m_frame = new PageLayout({ .title = title, .body = body, .alignBodyWithTitle = true });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

QWidget* buildServicePlaceholderSection(QLatin1StringView titleKey, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("ServicePlaceholderSection"));
    auto* layout = new QVBoxLayout(section);
    WTextStyle style = myTextTheme().headingSmall;
    style.color = myColorTheme().neutral1.withOpacity(0.5);
    layout->addWidget(new WText(wTr(titleKey), { .style = style, .textAlign = WTextAlign::center }), 0, Qt::AlignCenter);
    return section;
}
