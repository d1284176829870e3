/*
 * Builds WLocale values from tags and QLocale, and turns them back into text. Parsing keeps the
 * parts as written, without changing case or replacing old codes. The canonical methods look
 * replacements up in two tables when asked, and both the header's equality and the storable tag
 * rely on them. So "iw" and "he" compare equal, while toLanguageTag still prints the code that was
 * given.
 */
#include "kit/w_locale.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Deprecated language subtags of the IANA registry with their preferred values.
const QHash<QString, QString>& deprecatedLanguages()
{
    // Built on the first call and shared afterwards. Keys are matched by exact case, so "IW" is
    // not replaced.
    static const QHash<QString, QString> map {
        { "in", "id" },
        { "iw", "he" },
        { "ji", "yi" },
        { "jw", "jv" },
        { "mo", "ro" },
        { "aam", "aas" },
        { "adp", "dz" },
        { "aue", "ktz" },
        { "ayx", "nun" },
        { "bgm", "bcg" },
        { "bjd", "drl" },
        { "ccq", "rki" },
        { "cjr", "mom" },
        { "cka", "cmr" },
        { "cmk", "xch" },
        { "coy", "pij" },
        { "cqu", "quh" },
        { "drh", "khk" },
        { "drw", "prs" },
        { "gav", "dev" },
        { "gfx", "vaj" },
        { "ggn", "gvr" },
        { "gti", "nyc" },
        { "guv", "duz" },
        { "hrr", "jal" },
        { "ibi", "opa" },
        { "ilw", "gal" },
        { "jeg", "oyb" },
        { "kgc", "tdf" },
        { "kgh", "kml" },
        { "koj", "kwv" },
        { "krm", "bmf" },
        { "ktr", "dtp" },
        { "kvs", "gdj" },
        { "kwq", "yam" },
        { "kxe", "tvd" },
        { "kzj", "dtp" },
        { "kzt", "dtp" },
        { "lii", "raq" },
        { "lmm", "rmx" },
        { "meg", "cir" },
        { "mst", "mry" },
        { "mwj", "vaj" },
        { "myt", "mry" },
        { "nad", "xny" },
        { "ncp", "kdz" },
        { "nnx", "ngv" },
        { "nts", "pij" },
        { "oun", "vaj" },
        { "pcr", "adx" },
        { "pmc", "huw" },
        { "pmu", "phr" },
        { "ppa", "bfy" },
        { "ppr", "lcq" },
        { "pry", "prt" },
        { "puz", "pub" },
        { "sca", "hle" },
        { "skk", "oyb" },
        { "tdu", "dtp" },
        { "thc", "tpo" },
        { "thx", "oyb" },
        { "tie", "ras" },
        { "tkk", "twm" },
        { "tlw", "weo" },
        { "tmp", "tyj" },
        { "tne", "kak" },
        { "tnf", "prs" },
        { "tsf", "taj" },
        { "uok", "ema" },
        { "xba", "cax" },
        { "xia", "acn" },
        { "xkh", "waw" },
        { "xsj", "suj" },
        { "ybd", "rki" },
        { "yma", "lrr" },
        { "ymt", "mtm" },
        { "yos", "zom" },
        { "yuu", "yug" },
    };
    return map;
}

const QHash<QString, QString>& deprecatedRegions()
{
    // Region keys are upper case; "bu" would pass through unchanged.
    static const QHash<QString, QString> map {
        { "BU", "MM" },
        { "DD", "DE" },
        { "FX", "FR" },
        { "TP", "TL" },
        { "YD", "YE" },
        { "ZR", "CD" },
    };
    return map;
}

// Checks the shape only, four letters, not whether such a script exists: "Hant" passes, "2020"
// does not.
bool isScriptSubtag(const QString& part)
{
    if (part.size() != 4)
        return false;
    for (QChar c : part) {
        if (!c.isLetter())
            return false;
    }
    return true;
}

} // namespace

WLocale WLocale::withScript(QString language, QString script, QString country)
{
    WLocale locale(std::move(language), std::move(country));
    // Set separately because the constructor takes its second argument as the region.
    locale.scriptCode = std::move(script);
    return locale;
}

WLocale WLocale::fromTag(const QString& tag)
{
    // Both separators are accepted and empty parts dropped, so "en--US" reads as "en-US". Blank
    // text leaves no parts and gives an empty locale.
    const QStringList parts = tag.trimmed().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    WLocale locale;
    if (parts.isEmpty())
        return locale;
    locale.languageCode = parts[0];
    int next = 1;
    // Four letters count as a script only when another part follows: "zh-Hant-TW" gives script
    // "Hant" and region "TW", while "zh-Hant" keeps "Hant" as its region.
    if (parts.size() >= 3 && isScriptSubtag(parts[1])) {
        locale.scriptCode = parts[1];
        next = 2;
    }
    // Parts after the region are ignored.
    if (next < parts.size())
        locale.countryCode = parts[next];
    return locale;
}

WLocale WLocale::fromQLocale(const QLocale& locale)
{
    // The C locale names no human language, so US English stands in for it.
    if (locale.language() == QLocale::C)
        return WLocale(QStringLiteral("en"), QStringLiteral("US"));
    WLocale result(QLocale::languageToCode(locale.language()));
    // Without a definite territory the region stays empty, and hasCountry() is false.
    if (locale.territory() != QLocale::AnyTerritory)
        result.countryCode = QLocale::territoryToCode(locale.territory());
    return result;
}

QString WLocale::toLanguageTag() const
{
    QString tag = languageCode;
    if (!scriptCode.isEmpty())
        tag += QLatin1Char('-') + scriptCode;
    if (!countryCode.isEmpty())
        tag += QLatin1Char('-') + countryCode;
    return tag;
}

QString WLocale::toString() const
{
    QString text = languageCode;
    if (!scriptCode.isEmpty())
        text += QLatin1Char('_') + scriptCode;
    if (!countryCode.isEmpty())
        text += QLatin1Char('_') + countryCode;
    return text;
}

QString WLocale::canonicalLanguageCode() const
{
    // The code doubles as the default value, so one that is not in the table comes back unchanged.
    return deprecatedLanguages().value(languageCode, languageCode);
}

QString WLocale::canonicalCountryCode() const
{
    return deprecatedRegions().value(countryCode, countryCode);
}

QString LocaleExtension::toStorableLanguageTag(const WLocale& locale)
{
    QString tag = locale.canonicalLanguageCode();
    if (locale.hasCountry()) {
        const QString withRegion = tag + QLatin1Char('-') + locale.canonicalCountryCode();
        // A region that does not fit is left out whole, not cut. "zh-Hant" has 7 characters and
        // stays; a four-letter language with "Hant" would have 9 and keeps the language alone. The
        // script is not part of this tag.
        if (withRegion.size() <= 8)
            tag = withRegion;
    }
    // Only a language code that is itself longer than 8 characters gets here, as the joined form
    // was checked above.
    if (tag.size() > 8)
        tag.truncate(8);
    return tag;
}
