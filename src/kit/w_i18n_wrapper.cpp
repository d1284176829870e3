#include "kit/w_i18n_wrapper.h"

#include "kit/async/spawn.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"

#include <QVBoxLayout>

WI18nWrapper::WI18nWrapper(const std::function<QWidget*()>& builder, QWidget* parent)
    : QWidget(parent)
{
    const WLocaleUtils& locales = WLocaleUtils::instance();
    WI18n& service = WI18n::instance();
    service.configure(locales.supportedLocales(), locales.fallbackLocale());
    // The start tables were preloaded, so this completes at once; the service keeps no stored
    // locale of its own.
    spawn(service.setLocale(locales.language()), QStringLiteral("WI18nWrapper"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_child = builder ? builder() : nullptr;
    if (m_child)
        layout->addWidget(m_child);
}
