/*
 * Tests language codes against the interface language tag taken at start, with "en-US" standing in
 * while that tag is empty.
 */
#include "kit/w_ui_language.h"

#include "kit/w_interface_start.h"

#include <QHash>

QString WUiLanguage::tag()
{
    const QString started = startInterfaceLanguageTag();
    return started.isEmpty() ? QStringLiteral("en-US") : started;
}

bool WUiLanguage::isX(const QString& code)
{
    QString tag = WUiLanguage::tag();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (code.contains(QLatin1Char('-')))
        return tag.compare(code, Qt::CaseInsensitive) == 0;
    static const QHash<QString, QString> deprecated = {
        { QStringLiteral("iw"), QStringLiteral("he") },
        { QStringLiteral("in"), QStringLiteral("id") },
        { QStringLiteral("ji"), QStringLiteral("yi") },
        { QStringLiteral("jw"), QStringLiteral("jv") },
        { QStringLiteral("mo"), QStringLiteral("ro") },
    };
    QString language = tag.section(QLatin1Char('-'), 0, 0).toLower();
    // Only the tag is mapped, so callers pass current codes: a tag of "iw-IL" gives "iw", then
    // "he", and isX("he") is true.
    language = deprecated.value(language, language);
    return language == code.toLower();
}
