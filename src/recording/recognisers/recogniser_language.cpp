/*
 * Only an exact, case-sensitive id match returns the tag itself; an unlisted "es-MX" becomes
 * "es-US".
 */
#include "recording/recognisers/recogniser_language.h"

#include "data/catalog/language_data.h"

QString recogniserLanguageCode(const QString& tag)
{
    for (const CatalogOption& language : LanguageData::instance().transcriptLanguages())
        if (language.id == tag)
            return language.id;
    return tag.startsWith(QLatin1String("es")) ? QStringLiteral("es-US") : QStringLiteral("en-US");
}
