/*
 * Tests the interface language in a fixed order and returns at the first match, so English is
 * reached only when every check fails.
 */
#include "recording/recognisers/w_locale_utils_extension.h"

#include "kit/w_locale_utils.h"

namespace WLocaleUtilsExtension {

QString getStartAwsLanguage()
{
    const WLocaleUtils& locale = WLocaleUtils::instance();
    if (locale.isX(QStringLiteral("ja")))
        return QStringLiteral("ja-JP");
    if (locale.isFr())
        return QStringLiteral("fr-FR");
    if (locale.isDe())
        return QStringLiteral("de-DE");
    return QStringLiteral("en-US");
}

} // namespace WLocaleUtilsExtension
