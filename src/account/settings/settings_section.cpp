/*
 * Builds a titled block as a vertical column: a title row on top, then the caller's content. The
 * title sits in a row layout of its own so that the left inset moves the title and not the
 * content. Both distances are scaled, then rounded to whole pixels.
 */
#include "account/settings/settings_section.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

#include <cmath>

SettingsSection::SettingsSection(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("SettingsSection"));
    const WScreenUtil& screen = WScreenUtil::instance();
    m_title = new WText(title.toUpper(), { .style = myTextTheme().settingsSectionTitle(), .maxLines = 1 });
    m_title->setObjectName(QStringLiteral("SettingsSectionTitle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(screen.h(kGap))));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(int(std::lround(screen.w(kTitleInset))), 0, 0, 0);
    titleRow->addWidget(m_title);
    column->addLayout(titleRow);
    // Without a child the block shows just its title, and child() gives null.
    if (child)
        column->addWidget(child);
}
