/*
 * Hosts one child view at its own full size and, while being built, configures the translation
 * service and starts a locale switch.
 */
#include "kit/ui/w_i18n_wrapper.h"

#include "kit/async/spawn.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"

WI18nWrapper::WI18nWrapper(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("WI18nWrapper"));
    const WLocaleUtils& locales = WLocaleUtils::instance();
    WI18n& i18n = WI18n::instance();
    i18n.configure(locales.supportedLocales(), locales.fallbackLocale());
    // The switch is started only when the locale differs, so a wrapper built later with the same
    // language starts none.
    if (i18n.locale() != std::optional<WLocale>(locales.language()))
        spawn(i18n.setLocale(locales.language()), QStringLiteral("WI18nWrapper"));
    if (child) {
        child->setParent(this);
        child->show();
    }
}

void WI18nWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}
