#include "account/settings/settings_section.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

SettingsSection::SettingsSection(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("SettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(kGap * 1.0_h)));
    m_title = new WText(title.toUpper(), { .style = myTextTheme().settingsSectionTitle(), .maxLines = 1 });
    m_title->setObjectName(QStringLiteral("SettingsSectionTitle"));
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(int(std::lround(kTitleInset * 1.0_w)), 0, 0, 0);
    inset->addWidget(m_title);
    column->addLayout(inset);
    if (m_child)
        column->addWidget(m_child);
}
