#include "data/catalog/language_data.h"

#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"

#include <algorithm>

namespace {

struct LanguageEntry {
    const char* id;
    const char* nameKey;
    const char* region;
};

// Declaration order; the catalogue sorts the rows by their translated names.
constexpr LanguageEntry kLanguages[] = {
    { "ar-SA", "language.ar_sa", "SA" },
    { "zh-HK", "language.zh_hk", "HK" },
    { "zh-CN", "language.zh_cn", "CN" },
    { "zh-Hant", "language.zh_tw", "TW" },
    { "hr-HR", "language.hr_hr", "HR" },
    { "cs-CZ", "language.cs_cz", "CZ" },
    { "da-DK", "language.da_dk", "DK" },
    { "nl-NL", "language.nl_nl", "NL" },
    { "en-US", "language.english", "US" },
    { "fa-IR", "language.fa_ir", "IR" },
    { "fi-FI", "language.fi_fi", "FI" },
    { "fr-FR", "language.fr_fr", "FR" },
    { "gl-ES", "language.gl_es", "ES" },
    { "de-DE", "language.de_de", "DE" },
    { "el-GR", "language.el_gr", "GR" },
    { "he-IL", "language.he_il", "IL" },
    { "id-ID", "language.id_id", "ID" },
    { "it-IT", "language.it_it", "IT" },
    { "ja-JP", "language.ja_jp", "JP" },
    { "ko-KR", "language.ko_kr", "KR" },
    { "lv-LV", "language.lv_lv", "LV" },
    { "ms-MY", "language.ms_my", "MY" },
    { "no-NO", "language.no_no", "NO" },
    { "pl-PL", "language.pl_pl", "PL" },
    { "pt-PT", "language.pt_pt", "PT" },
    { "ro-RO", "language.ro_ro", "RO" },
    { "ru-RU", "language.ru_ru", "RU" },
    { "sr-RS", "language.sr_rs", "RS" },
    { "sk-SK", "language.sk_sk", "SK" },
    { "so-SO", "language.so_so", "SO" },
    { "es-ES", "language.es_es", "ES" },
    { "sv-SE", "language.sv_se", "SE" },
    { "tl-PH", "language.tl_ph", "PH" },
    { "th-TH", "language.th_th", "TH" },
    { "tr-TR", "language.tr_tr", "TR" },
    { "uk-UA", "language.uk_ua", "UA" },
    { "vi-VN", "language.vi_vn", "VN" },
    { "zu-ZA", "language.zu_za", "ZA" },
};

const QString kFallbackId = QStringLiteral("en-US");

} // namespace

LanguageData& LanguageData::instance()
{
    static LanguageData data;
    return data;
}

LanguageData::LanguageData(Translate translate, LanguageTag currentLanguageTag)
    : m_translate(translate ? std::move(translate) : Translate([](const QString& key) { return wTr(key); }))
    , m_currentLanguageTag(currentLanguageTag ? std::move(currentLanguageTag)
                                              : LanguageTag([] { return WLocaleUtils::instance().languageTag(); }))
{
    m_languages.reserve(std::size(kLanguages));
    for (const LanguageEntry& entry : kLanguages) {
        CatalogOption option;
        option.id = QString::fromLatin1(entry.id);
        option.name = m_translate(QString::fromLatin1(entry.nameKey));
        option.icon = flagOf(QString::fromLatin1(entry.region));
        m_languages.append(std::move(option));
    }
    // QString's ordering compares UTF-16 code units, the character-code order wanted here.
    std::stable_sort(m_languages.begin(), m_languages.end(),
        [](const CatalogOption& a, const CatalogOption& b) { return a.name < b.name; });
}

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

QString LanguageData::flagOf(const QString& regionCode)
{
    QString flag;
    for (const QChar letter : regionCode.toUpper()) {
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            return {};
        const char32_t symbol = U'\U0001F1E6' + char32_t(letter.unicode() - u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}
