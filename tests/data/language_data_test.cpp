/*
 * Checks the language catalogue: its rows, their order, lookups by id and the row that matches the
 * interface language. LanguageData takes two callables, one that turns a name key into a name and
 * one that supplies the current language tag, so tests can replace translation and locale with
 * plain lambdas. Names are fixed when the object is built, whereas the tag is asked for at lookup
 * time. Tests that rely on the shared translation or locale objects must set those up first.
 */
#include "data/catalog/data_resources.h"
#include "data/catalog/language_data.h"
#include "kit/i18n_fixture.h"
#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"

#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Returning the key unchanged makes row names predictable without loading any translations.
QString keyAsName(const QString& key)
{
    return key;
}

// Id to name key and flag region, as the catalogue must declare them.
const QMap<QString, QPair<QString, QString>>& expectedRows()
{
    // The static map is built on the first call and lives until the program ends, so the returned
    // reference stays valid. Most keys mirror the id, but zh-Hant uses the zh_tw key with the TW
    // flag, and en-US uses language.english.
    static const QMap<QString, QPair<QString, QString>> rows {
        { "ar-SA", { "language.ar_sa", "SA" } },
        { "zh-HK", { "language.zh_hk", "HK" } },
        { "zh-CN", { "language.zh_cn", "CN" } },
        { "zh-Hant", { "language.zh_tw", "TW" } },
        { "hr-HR", { "language.hr_hr", "HR" } },
        { "cs-CZ", { "language.cs_cz", "CZ" } },
        { "da-DK", { "language.da_dk", "DK" } },
        { "nl-NL", { "language.nl_nl", "NL" } },
        { "en-US", { "language.english", "US" } },
        { "fa-IR", { "language.fa_ir", "IR" } },
        { "fi-FI", { "language.fi_fi", "FI" } },
        { "fr-FR", { "language.fr_fr", "FR" } },
        { "gl-ES", { "language.gl_es", "ES" } },
        { "de-DE", { "language.de_de", "DE" } },
        { "el-GR", { "language.el_gr", "GR" } },
        { "he-IL", { "language.he_il", "IL" } },
        { "id-ID", { "language.id_id", "ID" } },
        { "it-IT", { "language.it_it", "IT" } },
        { "ja-JP", { "language.ja_jp", "JP" } },
        { "ko-KR", { "language.ko_kr", "KR" } },
        { "lv-LV", { "language.lv_lv", "LV" } },
        { "ms-MY", { "language.ms_my", "MY" } },
        { "no-NO", { "language.no_no", "NO" } },
        { "pl-PL", { "language.pl_pl", "PL" } },
        { "pt-PT", { "language.pt_pt", "PT" } },
        { "ro-RO", { "language.ro_ro", "RO" } },
        { "ru-RU", { "language.ru_ru", "RU" } },
        { "sr-RS", { "language.sr_rs", "RS" } },
        { "sk-SK", { "language.sk_sk", "SK" } },
        { "so-SO", { "language.so_so", "SO" } },
        { "es-ES", { "language.es_es", "ES" } },
        { "sv-SE", { "language.sv_se", "SE" } },
        { "tl-PH", { "language.tl_ph", "PH" } },
        { "th-TH", { "language.th_th", "TH" } },
        { "tr-TR", { "language.tr_tr", "TR" } },
        { "uk-UA", { "language.uk_ua", "UA" } },
        { "vi-VN", { "language.vi_vn", "VN" } },
        { "zu-ZA", { "language.zu_za", "ZA" } },
    };
    return rows;
}

// QString's operator< compares code units and ignores the locale. Equal neighbours still count as
// sorted.
bool sortedByName(const QList<CatalogOption>& rows)
{
    return std::is_sorted(
        rows.begin(), rows.end(), [](const CatalogOption& a, const CatalogOption& b) { return a.name < b.name; });
}

} // namespace

TEST(LanguageData, RowsCarryTheirNameKeyAndFlag)
{
    const LanguageData data(keyAsName, [] { return QString(); });
    ASSERT_EQ(data.languages().size(), 38);
    for (const CatalogOption& row : data.languages()) {
        // An id that is not in the table yields a pair of empty strings, so an unexpected row with
        // a name fails the comparison below.
        const auto expected = expectedRows().value(row.id);
        EXPECT_EQ(row.name, expected.first) << row.id.toStdString();
        EXPECT_EQ(row.icon, LanguageData::flagOf(expected.second)) << row.id.toStdString();
    }
    EXPECT_TRUE(sortedByName(data.languages()));
    EXPECT_EQ(LanguageData::flagOf("TW"), QString::fromUtf8("🇹🇼"));
    // A flag is a pair of regional indicator symbols, one for each letter. Lower case is accepted:
    // "us" gives U+1F1FA and U+1F1F8, the same as "US".
    EXPECT_EQ(LanguageData::flagOf("us"), QString::fromUtf8("🇺🇸"));
    // Comparing addresses proves that both accessors return the same list object, not two equal
    // lists.
    EXPECT_EQ(&data.transcriptLanguages(), &data.languages());
}

TEST(LanguageData, SortedByTranslatedNameInCodeUnitOrder)
{
    // Names chosen so code-unit order differs from a locale-aware one.
    const QMap<QString, QString> names {
        { "language.english", "english" },
        { "language.de_de", "Deutsch" },
        { "language.ja_jp", "日本語" },
        { "language.fr_fr", "Zulu first?" },
        { "language.zu_za", "Ärger" },
    };
    // Keys without a chosen name fall back to the key itself, so the remaining rows all begin with
    // "language." and sort between "english" and "Ärger".
    const LanguageData data([&](const QString& key) { return names.value(key, key); }, [] { return QString(); });
    const QList<CatalogOption>& rows = data.languages();
    EXPECT_TRUE(sortedByName(rows));
    const auto indexOf = [&](const QString& id) {
        return std::find_if(rows.begin(), rows.end(), [&](const CatalogOption& r) { return r.id == id; })
            - rows.begin();
    };
    EXPECT_LT(indexOf("de-DE"), indexOf("fr-FR")); // "D" < "Z"
    EXPECT_LT(indexOf("fr-FR"), indexOf("en-US")); // "Z" < "e"
    EXPECT_LT(indexOf("en-US"), indexOf("zu-ZA")); // "e" < "Ä"
    EXPECT_LT(indexOf("zu-ZA"), indexOf("ja-JP")); // "Ä" < "日"

    // Another language gives another order.
    const LanguageData byKey(keyAsName, [] { return QString(); });
    // By key the first row is ar-SA ("language.ar_sa"); with the chosen names it is de-DE
    // ("Deutsch").
    EXPECT_NE(byKey.languages().first().id, rows.first().id);
}

TEST(LanguageData, LookupsAndTheDefaultRow)
{
    initDataResources();
    kittest::useShippedEnglish();
    // An empty translator makes the catalogue use the shared translations, so resources and
    // English texts have to be loaded before this object is built.
    const LanguageData data({}, [] { return QString(); });
    EXPECT_TRUE(sortedByName(data.languages()));

    const auto zhHant = data.getLanguageById("zh-Hant");
    ASSERT_TRUE(zhHant);
    EXPECT_EQ(zhHant->name, wTr(Msg::languageZhTw));
    // Guards against a lookup that merely echoes its key, which the comparison above could not
    // tell from a real translation.
    EXPECT_NE(zhHant->name, "language.zh_tw");
    EXPECT_EQ(zhHant->icon, QString::fromUtf8("🇹🇼"));

    // The empty id belongs to the default row, so it is a successful lookup and not a miss.
    const auto byEmptyId = data.getLanguageById("");
    ASSERT_TRUE(byEmptyId);
    EXPECT_EQ(*byEmptyId, data.defaultLanguage());
    EXPECT_EQ(data.defaultLanguage().id, "");
    EXPECT_EQ(data.defaultLanguage().name, wTr(Msg::languageDefaultLanguage));
    EXPECT_EQ(data.defaultLanguage().icon, QString::fromUtf8("🌐"));
    // Matching is on the whole id: pt-BR does not fall back to pt-PT.
    EXPECT_EQ(data.getLanguageById("pt-BR"), std::nullopt);

    const QList<CatalogOption> withDefault = data.languagesWithDefault();
    // The 38 languages plus the default row, which is placed in front and takes no part in the
    // sorting.
    ASSERT_EQ(withDefault.size(), 39);
    EXPECT_EQ(withDefault.first(), data.defaultLanguage());
    EXPECT_EQ(withDefault.mid(1), data.languages());

    EXPECT_EQ(data.fallbackLanguage().id, "en-US");
    EXPECT_EQ(data.fallbackLanguage().name, "English");
}

TEST(LanguageData, LocaleLanguageFollowsTheInterfaceLanguage)
{
    QString tag;
    // The tag is captured by reference, so each assignment below changes the next answer without
    // rebuilding the catalogue.
    const LanguageData data(keyAsName, [&tag] { return tag; });
    for (const char* candidate : { "en-US", "zh-Hant", "ja-JP" }) {
        tag = candidate;
        const auto row = data.localeLanguage();
        ASSERT_TRUE(row) << candidate;
        EXPECT_EQ(row->id, candidate);
    }
    // There is no mapping between related tags: zh-TW does not find zh-Hant. An empty tag gives no
    // row here, although getLanguageById returns the default row for an empty id.
    for (const char* candidate : { "pt-BR", "zh-TW", "" }) {
        tag = candidate;
        EXPECT_EQ(data.localeLanguage(), std::nullopt) << candidate;
    }
}

TEST(LanguageData, NamesStayAsFirstBuilt)
{
    QString suffix = " (1)";
    const LanguageData data([&](const QString& key) { return key + suffix; }, [] { return QString(); });
    // Changed before the list is first read, so the " (1)" seen below proves that the names were
    // made in the constructor.
    suffix = " (2)";
    EXPECT_TRUE(data.languages().first().name.endsWith(" (1)"));
    // The default row is translated at its first read, then kept.
    EXPECT_EQ(data.defaultLanguage().name, "language.default_language (2)");
    suffix = " (3)";
    EXPECT_EQ(data.defaultLanguage().name, "language.default_language (2)");
}

TEST(LanguageData, LocaleLanguageOfTheInterfaceLocale)
{
    initDataResources();
    WLocaleUtils& locales = WLocaleUtils::instance();
    // These sources report no stored language, discard writes and claim an en-US device, so the
    // result does not depend on the machine's settings.
    locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(); },
        .storeLanguage = [](const QString&) {},
        .deviceLocale = [] { return WLocale("en", "US"); } });
    // Without a second argument the tag comes from the interface locale, which the loop changes
    // through WLocaleUtils.
    const LanguageData data(keyAsName);
    const std::vector<std::pair<WLocale, std::optional<QString>>> cases {
        { WLocale("en", "US"), "en-US" },
        { WLocale("zh", "Hant"), "zh-Hant" },
        { WLocale("pt", "BR"), std::nullopt },
    };
    for (const auto& [locale, expected] : cases) {
        // Setting the locale is a coroutine; waiting for it ensures the lookup below sees the new
        // locale.
        QCoro::waitFor(locales.setStartLocale(locale));
        const auto row = data.localeLanguage();
        EXPECT_EQ(row ? std::optional(row->id) : std::nullopt, expected) << locale.toLanguageTag().toStdString();
    }
    // Both objects are shared by the whole process, so they are reset to keep these sources and
    // the last locale out of later tests.
    locales.resetForTesting();
    WI18n::instance().resetForTesting();
}
