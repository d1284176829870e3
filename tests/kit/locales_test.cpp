/*
 * Checks how the interface language is chosen, switched, stored and named. The fixture writes
 * small translation tables and replaces the sources WLocaleUtils reads from; init then picks the
 * start locale and loads its tables, after which wTr answers in that language. WLocaleUtils is
 * shared by the process, so the fixture resets it around each test, and loops that call start
 * reset it on each turn as well.
 */
#include "i18n_fixture.h"
#include "kit/kit_message_keys.h"

#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "kit/w_i18n_wrapper.h"
#include "kit/w_locale_utils.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class LocalesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLocaleUtils::instance().resetForTesting();
        // The raw string needs the delimiter j because the text contains )" after "Hong Kong",
        // which would end a plain one.
        m_files.kit("en", R"j({"hello": "Hello", "language": {"en": "English", "zh_hk": "Chinese (Hong Kong)"}})j");
        m_files.kit("ja", R"({"hello": "こんにちは"})");
        // "only_zh" is in this table alone, so finding it from zh-HK proves that the lookup falls
        // back to the plain language.
        m_files.kit("zh", R"({"hello": "你好", "only_zh": "简体"})");
        m_files.kit("zh-HK", R"({"hello": "你好 HK"})");
        m_files.kit("zh-Hant", R"({"hello": "你好 Hant"})");
    }
    void TearDown() override { WLocaleUtils::instance().resetForTesting(); }

    // Starts with a stored choice (or none) and a device locale.
    WLocale start(std::optional<QString> stored, const QString& device)
    {
        WLocaleUtils& utils = WLocaleUtils::instance();
        // The three sources are, in order, the reader of the stored choice, the function that
        // stores one and the device locale.
        utils.setSources({ [stored] { return stored; }, [this](const QString& tag) { m_stored.append(tag); },
            [device] { return WLocale::fromTag(device); } });
        QCoro::waitFor(utils.init(WLocaleUtils::interfaceLocales()));
        return utils.language();
    }

    // Waits until the switch is finished, so texts can be checked on the next line.
    void switchTo(const WLocale& locale) { QCoro::waitFor(WLocaleUtils::instance().setStartLocale(locale)); }

    kittest::TranslationFiles m_files;
    QStringList m_stored;
};

} // namespace

TEST_F(LocalesTest, StartLocaleFromStoredChoiceElseDeviceElseFallback)
{
    // A stored tag is used when it is supported as it stands. "xx-YY" and the bare "ko" are not,
    // so the device decides: de-AT gives de-DE although "ko" was stored. A device tag may match by
    // language alone, as pt-PT gives pt-BR, and the old code "in" is read as "id". What matches
    // nothing gives en-US.
    const struct {
        std::optional<QString> stored;
        const char* device;
        const char* expected;
    } cases[] = {
        { "ko-KR", "fr-FR", "ko-KR" },
        { "zh-Hant", "en-US", "zh-Hant" },
        { std::nullopt, "en-GB", "en-US" },
        { std::nullopt, "pt-PT", "pt-BR" },
        { std::nullopt, "zh-TW", "zh-CN" },
        { std::nullopt, "zh-HK", "zh-HK" },
        { std::nullopt, "vi-VN", "en-US" },
        { std::nullopt, "iw-IL", "en-US" },
        { std::nullopt, "in-ID", "id-ID" },
        { "xx-YY", "ja-JP", "ja-JP" },
        { "ko", "de-AT", "de-DE" },
    };
    for (const auto& c : cases) {
        WLocaleUtils::instance().resetForTesting();
        EXPECT_EQ(start(c.stored, c.device).toLanguageTag(), c.expected) << c.device;
    }
}

TEST_F(LocalesTest, AFailingDeviceGivesTheFallback)
{
    WLocaleUtils& utils = WLocaleUtils::instance();
    // No stored choice, nothing to store with, and a device source that throws. init has to
    // swallow that error and settle on the fallback.
    utils.setSources({ {}, {}, []() -> WLocale { throw std::runtime_error("no locale"); } });
    QCoro::waitFor(utils.init(WLocaleUtils::interfaceLocales()));
    EXPECT_EQ(utils.language().toLanguageTag(), "en-US");
    EXPECT_EQ(utils.fallbackLocale().toLanguageTag(), "en-US");
    EXPECT_EQ(utils.supportedLocales().size(), 20);
}

TEST_F(LocalesTest, InitPreloadsTheFirstTables)
{
    // The start locale brings its own table, that of its plain language and English: zh-HK loads
    // three tables, en-US only one.
    const struct {
        const char* device;
        QStringList cached;
        QStringList notCached;
    } cases[] = {
        { "ja-JP", { "ja", "en" }, { "zh", "zh-HK" } },
        { "zh-HK", { "zh-HK", "en", "zh" }, { "ja" } },
        { "en-US", { "en" }, { "ja", "zh" } },
    };
    for (const auto& c : cases) {
        WLocaleUtils::instance().resetForTesting();
        // The table cache is separate from WLocaleUtils. Without this line "ja" from the first
        // case would still be cached in the second, which expects it not to be.
        WCustomAssetLoader::clearCacheForTesting();
        start(std::nullopt, c.device);
        for (const QString& key : c.cached)
            EXPECT_TRUE(WCustomAssetLoader::isCached(key)) << c.device << " " << key.toStdString();
        for (const QString& key : c.notCached)
            EXPECT_FALSE(WCustomAssetLoader::isCached(key)) << c.device << " " << key.toStdString();
    }
    // The service already speaks the start language, with its language and English behind it.
    EXPECT_EQ(wTr("hello"_L1), "Hello");
    WLocaleUtils::instance().resetForTesting();
    start(std::nullopt, "zh-HK");
    // Each of the three lookups ends in a different table: zh-HK has its own "hello", "only_zh"
    // comes from zh, and the language name is found only in English.
    EXPECT_EQ(wTr("hello"_L1), "你好 HK");
    EXPECT_EQ(wTr("only_zh"_L1), "简体");
    EXPECT_EQ(wTr(Msg::languageEn), "English");
}

TEST_F(LocalesTest, EmptyListStopsAtOnce)
{
    WLocaleUtils& utils = WLocaleUtils::instance();
    // A choice is stored, but with no supported locales it has no effect: the result is en-US and
    // no table is loaded.
    utils.setSources({ [] { return std::optional<QString>("ja-JP"); }, {}, {} });
    QCoro::waitFor(utils.init({}));
    EXPECT_EQ(utils.language().toLanguageTag(), "en-US");
    EXPECT_EQ(utils.fallbackLocale().toLanguageTag(), "en-US");
    EXPECT_FALSE(WCustomAssetLoader::isCached("en"));
    EXPECT_FALSE(WCustomAssetLoader::isCached("ja"));
}

TEST_F(LocalesTest, LanguagePredicates)
{
    WLocaleUtils& utils = WLocaleUtils::instance();
    for (const WLocale& locale : WLocaleUtils::interfaceLocales()) {
        switchTo(locale);
        const QString tag = locale.toLanguageTag();
        // Covers zh-CN, zh-HK and zh-Hant together. isAlphaLanguage is checked as everything but
        // Chinese, Japanese and Korean.
        const bool chinese = tag.startsWith("zh");
        EXPECT_EQ(utils.isZh(), chinese) << tag.toStdString();
        EXPECT_EQ(utils.isZhLike(), chinese) << tag.toStdString();
        EXPECT_EQ(utils.isZhHK(), tag == "zh-HK") << tag.toStdString();
        EXPECT_EQ(utils.isZhHant(), tag == "zh-Hant") << tag.toStdString();
        EXPECT_EQ(utils.isJp(), tag == "ja-JP") << tag.toStdString();
        EXPECT_EQ(utils.isKo(), tag == "ko-KR") << tag.toStdString();
        EXPECT_EQ(utils.isDe(), tag == "de-DE") << tag.toStdString();
        EXPECT_EQ(utils.isFr(), tag == "fr-FR") << tag.toStdString();
        EXPECT_EQ(utils.isAlphaLanguage(), !chinese && tag != "ja-JP" && tag != "ko-KR") << tag.toStdString();
        EXPECT_EQ(utils.languageTag(), tag) << "every supported locale stores its own tag";
    }
    // "Hant" is a script but goes in the country position here, the same place fromTag gives it
    // for a two-part tag.
    switchTo(WLocale("zh", "Hant"));
    EXPECT_EQ(utils.intlLocale(), "zh_Hant");
    EXPECT_EQ(utils.startLanguageCode(), "zh");
    switchTo(WLocale("ja", "JP"));
    EXPECT_EQ(utils.intlLocale(), "ja_JP");
}

TEST(LocaleTags, StorableTagAndDisplayNames)
{
    // The storable tag drops the script and replaces old codes, iw by he and BU by MM. A
    // five-letter language loses its region, and a language of eleven letters is cut to eight.
    EXPECT_EQ(LocaleExtension::toStorableLanguageTag(WLocale::withScript("zh", "Hant", "TW")), "zh-TW");
    EXPECT_EQ(LocaleExtension::toStorableLanguageTag(WLocale("iw", "IL")), "he-IL");
    EXPECT_EQ(LocaleExtension::toStorableLanguageTag(WLocale("my", "BU")), "my-MM");
    EXPECT_EQ(LocaleExtension::toStorableLanguageTag(WLocale("abcde", "419")), "abcde");
    EXPECT_EQ(LocaleExtension::toStorableLanguageTag(WLocale("abcdefghijk")), "abcdefgh");
    EXPECT_EQ(LocaleExtension::toStorableLanguageTag(WLocale("en")), "en");

    EXPECT_EQ(WLocale::fromTag("zh-Hant").countryCode, "Hant");
    // With three parts the middle one is taken as the script, unlike the two-part tag above.
    EXPECT_EQ(WLocale::fromTag("zh_Hant_TW").scriptCode, "Hant");
    EXPECT_EQ(WLocale::fromTag("zh_Hant_TW").countryCode, "TW");
    EXPECT_EQ(WLocale::fromQLocale(QLocale(QLocale::Portuguese, QLocale::Portugal)).toLanguageTag(), "pt-PT");

    // Display names come from the translations, so the English table has to be loaded before the
    // first one is asked for.
    kittest::useShippedEnglish();
    EXPECT_EQ(WLocaleExtension::displayName(WLocale("en", "US")), "English");
    EXPECT_EQ(WLocaleExtension::displayName(WLocale("zh", "Hant")), "Chinese (Traditional)");
    EXPECT_EQ(WLocaleExtension::displayName(WLocale("zh", "HK")), "Chinese (Hong Kong)");
    for (const WLocale& locale : WLocaleUtils::interfaceLocales()) {
        const QString name = WLocaleExtension::displayName(locale);
        // A name without a translation would come back as its key, which begins with "language.".
        EXPECT_FALSE(name.startsWith("language.")) << locale.toLanguageTag().toStdString();
    }
}

TEST_F(LocalesTest, SwitchChangesTextsAndStoresTheChoice)
{
    WLocaleUtils& utils = WLocaleUtils::instance();
    start(std::nullopt, "en-US");
    // Created after the start, so that only the switch is counted.
    QSignalSpy spy(&utils, &WLocaleUtils::languageChanged);
    switchTo(WLocale("zh", "HK"));
    EXPECT_EQ(wTr("hello"_L1), "你好 HK");
    EXPECT_EQ(utils.language().toLanguageTag(), "zh-HK");
    // Exactly one entry: starting from the device locale stored nothing, only the switch did.
    EXPECT_EQ(m_stored, QStringList { "zh-HK" });
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(LocalesTest, RootWrapperHostsTheAppInTheStartLanguage)
{
    start(std::nullopt, "ja-JP");
    // Clears the translation service but not the chosen start language, so the wrapper has to set
    // the service up again by itself.
    WI18n::instance().resetForTesting();
    QString shown;
    // The builder runs during construction and reads a text at once. The right text in shown means
    // the language was ready before the page was built.
    WI18nWrapper wrapper([&shown] {
        auto* page = new QWidget;
        shown = wTr("hello"_L1);
        return page;
    });
    ASSERT_NE(wrapper.child(), nullptr);
    EXPECT_EQ(wrapper.child()->parentWidget(), &wrapper);
    EXPECT_EQ(shown, "こんにちは");
    EXPECT_EQ(WI18n::instance().fallbackLocale().toLanguageTag(), "en-US");
    EXPECT_EQ(WI18n::instance().supportedLocales().size(), 20);
}
