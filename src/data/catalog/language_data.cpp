/*
 * Builds the language catalogue from a fixed table and answers lookups in it. The constructor
 * turns each table entry into a row by translating its name and deriving its flag, then sorts the
 * rows once; the lookups afterwards scan that list without changing it. The default row is kept
 * outside the sorted list and made on demand. Whichever translation table is in force when
 * instance() is first called therefore fixes the names and their order.
 */
#include "data/catalog/language_data.h"

#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"

#include <algorithm>

namespace {

// The region has its own column because it can't always be cut from the id: "zh-Hant" has no
// region part but needs "TW".
struct LanguageEntry {
    // Lookups compare this text exactly, including case, so changing an id makes values stored
    // under the old one unknown.
    const char* id;
    QLatin1StringView nameKey;
    const char* region;
};

// Declaration order; the catalogue sorts the rows by their translated names.
constexpr LanguageEntry kLanguages[] = {
    { "ar-SA", Msg::languageArSa, "SA" },
    { "zh-HK", Msg::languageZhHk, "HK" },
    { "zh-CN", Msg::languageZhCn, "CN" },
    { "zh-Hant", Msg::languageZhTw, "TW" },
    { "hr-HR", Msg::languageHrHr, "HR" },
    { "cs-CZ", Msg::languageCsCz, "CZ" },
    { "da-DK", Msg::languageDaDk, "DK" },
    { "nl-NL", Msg::languageNlNl, "NL" },
    { "en-US", Msg::languageEnglish, "US" },
    { "fa-IR", Msg::languageFaIr, "IR" },
    { "fi-FI", Msg::languageFiFi, "FI" },
    { "fr-FR", Msg::languageFrFr, "FR" },
    { "gl-ES", Msg::languageGlEs, "ES" },
    { "de-DE", Msg::languageDeDe, "DE" },
    { "el-GR", Msg::languageElGr, "GR" },
    { "he-IL", Msg::languageHeIl, "IL" },
    { "id-ID", Msg::languageIdId, "ID" },
    { "it-IT", Msg::languageItIt, "IT" },
    { "ja-JP", Msg::languageJaJp, "JP" },
    { "ko-KR", Msg::languageKoKr, "KR" },
    { "lv-LV", Msg::languageLvLv, "LV" },
    { "ms-MY", Msg::languageMsMy, "MY" },
    { "no-NO", Msg::languageNoNo, "NO" },
    { "pl-PL", Msg::languagePlPl, "PL" },
    { "pt-PT", Msg::languagePtPt, "PT" },
    { "ro-RO", Msg::languageRoRo, "RO" },
    { "ru-RU", Msg::languageRuRu, "RU" },
    { "sr-RS", Msg::languageSrRs, "RS" },
    { "sk-SK", Msg::languageSkSk, "SK" },
    { "so-SO", Msg::languageSoSo, "SO" },
    { "es-ES", Msg::languageEsEs, "ES" },
    { "sv-SE", Msg::languageSvSe, "SE" },
    { "tl-PH", Msg::languageTlPh, "PH" },
    { "th-TH", Msg::languageThTh, "TH" },
    { "tr-TR", Msg::languageTrTr, "TR" },
    { "uk-UA", Msg::languageUkUa, "UA" },
    { "vi-VN", Msg::languageViVn, "VN" },
    { "zu-ZA", Msg::languageZuZa, "ZA" },
};

// Has to equal one id in kLanguages, since fallbackLanguage() expects to find it.
const QString kFallbackId = QStringLiteral("en-US");

} // namespace

LanguageData& LanguageData::instance()
{
    static LanguageData data;
    return data;
}

// An empty function object tests false, so each argument is replaced by its default independently.
// The tag function is only stored here; localeLanguage() calls it.
LanguageData::LanguageData(Translate translate, LanguageTag currentLanguageTag)
    : m_translate(translate ? std::move(translate) : Translate([](QLatin1StringView key) { return wTr(key); }))
    , m_currentLanguageTag(currentLanguageTag ? std::move(currentLanguageTag)
                                              : LanguageTag([] { return WLocaleUtils::instance().languageTag(); }))
{
    m_languages.reserve(std::size(kLanguages));
    for (const LanguageEntry& entry : kLanguages) {
        CatalogOption option;
        option.id = QString::fromLatin1(entry.id);
        // Uses the member, not the parameter, which has been moved from by now.
        option.name = m_translate(entry.nameKey);
        option.icon = flagOf(QString::fromLatin1(entry.region));
        m_languages.append(std::move(option));
    }
    // QString's ordering compares UTF-16 code units, the character-code order wanted here.
    std::stable_sort(m_languages.begin(), m_languages.end(),
        [](const CatalogOption& a, const CatalogOption& b) { return a.name < b.name; });
}

// The first call fills the mutable member even through a const object. Its name is translated at
// that moment, so it can be in a later language than the sorted rows. The id is left empty, which
// is what getLanguageById() relies on.
const CatalogOption& LanguageData::defaultLanguage() const
{
    if (!m_defaultLanguage) {
        CatalogOption option;
        option.name = m_translate(Msg::languageDefaultLanguage);
        option.icon = QStringLiteral("🌐");
        m_defaultLanguage = std::move(option);
    }
    return *m_defaultLanguage;
}

QList<CatalogOption> LanguageData::languagesWithDefault() const
{
    QList<CatalogOption> rows;
    rows.reserve(m_languages.size() + 1);
    rows.append(defaultLanguage());
    rows.append(m_languages);
    return rows;
}

// Returns a copy of the row. An unknown id gives none rather than the default row, so callers can
// tell "nothing chosen" from "not in the catalogue".
std::optional<CatalogOption> LanguageData::getLanguageById(const QString& id) const
{
    if (id.isEmpty())
        return defaultLanguage();
    for (const CatalogOption& row : m_languages) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

// The tag is asked for at each call and must match a whole id: "en" finds nothing although "en-US"
// exists. An empty tag gives none, not the default row.
std::optional<CatalogOption> LanguageData::localeLanguage() const
{
    const QString tag = m_currentLanguageTag();
    for (const CatalogOption& row : m_languages) {
        if (row.id == tag)
            return row;
    }
    return std::nullopt;
}

const CatalogOption& LanguageData::fallbackLanguage() const
{
    const auto it = std::find_if(
        m_languages.cbegin(), m_languages.cend(), [](const CatalogOption& row) { return row.id == kFallbackId; });
    Q_ASSERT(it != m_languages.cend());
    return *it;
}

// For "US", U is 20 letters after A and gives U+1F1FA, S is 18 after and gives U+1F1F8; side by
// side they display as one flag.
QString LanguageData::flagOf(const QString& regionCode)
{
    QString flag;
    for (const QChar letter : regionCode.toUpper()) {
        // One character outside A to Z drops the whole flag, so no half flag is returned.
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            return {};
        // These symbols lie above U+FFFF and don't fit one QChar; fromUcs4 writes each as a
        // surrogate pair, so a flag is four QChars long.
        const char32_t symbol = U'\U0001F1E6' + char32_t(letter.unicode() - u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}
