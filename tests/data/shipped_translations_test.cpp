/*
 * Checks the translation files compiled into the app against the English ones, once for each
 * interface locale. The English files supply the list of keys; each locale's own table is then
 * read without fallback and searched for missing texts and missing plural forms. One parameterised
 * test goes through the WI18n service instead, to see the texts as the app shows them. The
 * loader's cache and the service are shared by the whole process, so the fixture clears them
 * around each test. Two last tables of characters tell Simplified from Traditional Chinese.
 */
#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "kit/i18n_fixture.h"
#include "kit/kit_message_keys.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "kit/w_message_format.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <ostream>

#include <gtest/gtest.h>

// Failures name the locale by its tag instead of dumping its bytes.
static void PrintTo(const WLocale& locale, std::ostream* out)
{
    *out << locale.toLanguageTag().toStdString();
}

namespace {

// A file that cannot be opened or parsed gives an empty object and no error. The callers would
// then have fewer keys to check, which is why they also test for a minimum number of keys or
// matches.
QJsonObject shippedEnglishFile(const QString& path)
{
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Every dotted key of a table whose value is a text: flat keys as written, groups walked down.
void shippedCollectKeys(const QJsonObject& object, const QString& prefix, QStringList& keys)
{
    // The prefix grows by one name and a dot for each level: {"common": {"language": "x"}} gives
    // "common.language", and a key already written as "common.language" at the top gives the same.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isObject())
            shippedCollectKeys(it->toObject(), prefix + it.key() + QLatin1Char('.'), keys);
        else
            keys.append(prefix + it.key());
    }
}

// Every key the English files of the kit and the app carry.
QStringList shippedEnglishKeys()
{
    // Has to run before the files are opened, since ":/" paths name compiled-in resources.
    initDataResources();
    const WLocale english(QStringLiteral("en"), QStringLiteral("US"));
    QStringList keys;
    shippedCollectKeys(shippedEnglishFile(WCustomAssetLoader::kitFilePath(english)), {}, keys);
    // Appended to the same list without removing duplicates, so a key that both files carry is
    // checked and counted twice.
    shippedCollectKeys(shippedEnglishFile(WCustomAssetLoader::appFilePath(english)), {}, keys);
    return keys;
}

// The compiled-in tables, with nothing cached from an earlier test.
class ShippedTranslations : public ::testing::TestWithParam<WLocale> {
protected:
    void SetUp() override
    {
        // The resources come first and the service is configured last, after its reset, so that it
        // starts from the shipped files and not from what an earlier test loaded.
        initDataResources();
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WCustomAssetLoader::clearCacheForTesting();
        WI18n::instance().resetForTesting();
        WI18n::instance().configure(WLocaleUtils::interfaceLocales(), WLocale(QStringLiteral("en"), QStringLiteral("US")));
    }
    void TearDown() override
    {
        WCustomAssetLoader::clearCacheForTesting();
        WI18n::instance().resetForTesting();
    }
};

std::string shippedLocaleName(const ::testing::TestParamInfo<WLocale>& info)
{
    // Test names may hold only letters, digits and underscores, so a hyphen in the file key is
    // replaced: "xx-YY" becomes "xx_YY". The names also have to differ from each other, which one
    // file key for each locale gives.
    return WCustomAssetLoader::fileKey(info.param).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
}

} // namespace

TEST_P(ShippedTranslations, EveryEnglishKeyHasATextOfTheLocaleItself)
{
    const WLocale locale = GetParam();
    // Only this locale's two files, no fallback: a key found here comes from its own resources.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/") + WCustomAssetLoader::kitFilePath(locale)));
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/") + WCustomAssetLoader::appFilePath(locale)));
    const WTranslationTable table = WCustomAssetLoader::readTable(locale);
    const QStringList keys = shippedEnglishKeys();
    // Without this bound an unreadable English file would leave no keys, and the loop below would
    // pass without checking anything.
    ASSERT_GT(keys.size(), 900);
    QStringList missing;
    for (const QString& key : keys) {
        // Trimmed, so a text of spaces alone counts as missing. The keys are gathered first, so
        // one failure names them all.
        if (WI18n::lookup(table, key).trimmed().isEmpty())
            missing.append(key);
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1String(", ")).toStdString();
}

TEST_P(ShippedTranslations, TheServiceShowsTheLocaleAndFillsItsPlaceholders)
{
    const WLocale locale = GetParam();
    // Waits until the locale is in place; the texts read below depend on it.
    QCoro::waitFor(WI18n::instance().setLocale(locale));
    const QString language = wTr(Msg::commonLanguage);
    EXPECT_FALSE(language.isEmpty());
    // The key itself coming back as the text would mean that no translation was found.
    EXPECT_NE(language, QStringLiteral("common.language"));
    // In the other locales the English word would mean that the text was not translated, so only
    // the "en" file may show it.
    if (WCustomAssetLoader::fileKey(locale) != QLatin1String("en")) {
        EXPECT_NE(language, QStringLiteral("Language"));
    }
    // No supported language is written right to left, so nothing mirrors.
    EXPECT_EQ(QLocale(locale.languageCode).textDirection(), Qt::LeftToRight);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    // An app text and a kit text, each with "{x}", filled by the named-argument shorthand.
    for (const QLatin1StringView key : { Msg::pageCallingCallX, Msg::messagesErrorX }) {
        const QString text = wTr(key);
        // Without the placeholder, filling would change nothing and the comparisons below would
        // prove nothing.
        ASSERT_TRUE(text.contains(QLatin1String("{x}"))) << QString(key).toStdString() << ": " << text.toStdString();
        const QString filled = trNamedX(key, QStringLiteral("42"));
        // replace() changes the string it is called on, so it works on a copy and the text stays
        // as read.
        EXPECT_EQ(filled, QString(text).replace(QLatin1String("{x}"), QLatin1String("42")));
        EXPECT_FALSE(filled.contains(QLatin1String("{x}")));
    }
    // The card key's "{x}" filled by the shorthand too.
    const QString card = wTr(Msg::commonCardX);
    EXPECT_EQ(trNamedX(Msg::commonCardX, QStringLiteral("3")),
        QString(card).replace(QLatin1String("{x}"), QLatin1String("3")));
}

TEST_P(ShippedTranslations, EveryCountedMessageHasAFormForEachPluralCategoryOfTheLocale)
{
    const WLocale locale = GetParam();
    // The categories depend on the language: English has "one" and "other", Chinese has "other"
    // alone. "other" is the form a plural message must have.
    const QStringList categories = WMessageFormat::pluralCategories(locale);
    ASSERT_TRUE(categories.contains(QStringLiteral("other"))) << categories.join(' ').toStdString();
    const WTranslationTable own = WCustomAssetLoader::readTable(locale);
    const WTranslationTable english
        = WCustomAssetLoader::readTable(WLocale(QStringLiteral("en"), QStringLiteral("US")));
    int counted = 0;
    for (const QString& key : shippedEnglishKeys()) {
        const QString text = WI18n::lookup(own, key);
        const bool englishCounts = WMessageFormat::hasPlural(WI18n::lookup(english, key));
        // A text counted in English is counted in every language, and the reverse.
        EXPECT_EQ(WMessageFormat::hasPlural(text), englishCounts) << key.toStdString() << ": " << text.toStdString();
        // Tested on the locale's own text, after the mismatch with English was reported, so a text
        // that wrongly lost its plural is skipped here and still fails the test.
        if (!WMessageFormat::hasPlural(text))
            continue;
        ++counted;
        SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
        const std::optional<QList<WMessageFormat::PluralArgument>> arguments = WMessageFormat::pluralArguments(text);
        // The asserts end the test for this locale at the first such key, while the expectations
        // in this loop let it go on to the next one.
        ASSERT_TRUE(arguments.has_value()) << "does not parse";
        ASSERT_FALSE(arguments->isEmpty());
        for (const WMessageFormat::PluralArgument& argument : *arguments) {
            EXPECT_EQ(argument.name, QStringLiteral("count"));
            for (const QString& category : categories)
                EXPECT_TRUE(argument.selectors.contains(category)) << "no form for " << category.toStdString();
        }
        // Numbers of each category give a whole text, with no argument left unfilled.
        for (const QString& category : categories) {
            // At most three numbers for each category; mid() also accepts a shorter list.
            for (const qint64 sample : WMessageFormat::pluralSamples(locale, category).mid(0, 3)) {
                const std::optional<QString> shown = WMessageFormat::format(text, locale, sample);
                ASSERT_TRUE(shown.has_value()) << sample;
                // A brace left in the result is an argument that was not filled or plural syntax
                // shown as text.
                EXPECT_FALSE(shown->contains(QLatin1Char('{')) || shown->contains(QLatin1Char('}')))
                    << sample << ": " << shown->toStdString();
                EXPECT_FALSE(shown->trimmed().isEmpty()) << sample;
            }
        }
    }
    // Guards against a pass in which no text was recognised as counted.
    EXPECT_GE(counted, 15);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLocale, ShippedTranslations, ::testing::ValuesIn(WLocaleUtils::interfaceLocales()), shippedLocaleName);

namespace {

// Characters written one way in Simplified and another in Traditional Chinese, and never the
// other way round in interface texts.
const QString kShippedSimplified = QStringLiteral("语们这设为记录说个时会来对请发开关间笔题视频转写删载现图无据选项输务处");
// Each character stands at the same position as its Simplified form above. The searches use both
// strings as plain sets, so the pairing matters to whoever edits them and not to the code.
const QString kShippedTraditional = QStringLiteral("語們這設為記錄說個時會來對請發開關間筆題視頻轉寫刪載現圖無據選項輸務處");

// Counts texts and not characters: a text with three of the listed characters adds one. When a
// list is passed, each match is also added to it as "key: text".
int shippedCountTexts(const WTranslationTable& table, const QStringList& keys, const QString& characters,
    QStringList* offenders = nullptr)
{
    int count = 0;
    for (const QString& key : keys) {
        const QString text = WI18n::lookup(table, key);
        if (std::any_of(text.begin(), text.end(), [&](QChar c) { return characters.contains(c); })) {
            ++count;
            if (offenders)
                offenders->append(key + QStringLiteral(": ") + text);
        }
    }
    return count;
}

} // namespace

TEST(ShippedChinese, TraditionalLocalesUseTraditionalForms)
{
    ASSERT_EQ(kShippedSimplified.size(), kShippedTraditional.size());
    initDataResources();
    const QStringList keys = shippedEnglishKeys();
    const WTranslationTable simplified = WCustomAssetLoader::readTable(WLocale(QStringLiteral("zh"), QStringLiteral("CN")));
    // Shows that the character set does find Simplified texts, which gives the zero expected of
    // the Traditional tables below its meaning.
    EXPECT_GT(shippedCountTexts(simplified, keys, kShippedSimplified), 100);
    EXPECT_TRUE(WI18n::lookup(simplified, QStringLiteral("common.language")).contains(QStringLiteral("语言")));

    for (const WLocale& locale : { WLocale(QStringLiteral("zh"), QStringLiteral("HK")), WLocale(QStringLiteral("zh"), QStringLiteral("Hant")) }) {
        SCOPED_TRACE(locale.toLanguageTag().toStdString());
        const WTranslationTable traditional = WCustomAssetLoader::readTable(locale);
        QStringList offenders;
        // The arguments are evaluated before the message is put together, so the list is already
        // filled when a failure prints it.
        EXPECT_EQ(shippedCountTexts(traditional, keys, kShippedSimplified, &offenders), 0)
            << offenders.join(QLatin1Char('\n')).toStdString();
        // An empty or unread table would also give zero above; this bound rules that out.
        EXPECT_GT(shippedCountTexts(traditional, keys, kShippedTraditional), 100);
        EXPECT_TRUE(WI18n::lookup(traditional, QStringLiteral("common.language")).contains(QStringLiteral("語言")));
    }
}
