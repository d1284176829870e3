// Counted texts through the translation service: each locale's plural rules pick the form.
#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "kit/i18n_fixture.h"
#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "kit/w_message_format.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Locale, message and count together choose the form, so each case carries all three.
struct CountCase {
    WLocale locale;
    QLatin1StringView key;
    qint64 count;
    QString expected;
};

} // namespace

TEST(CountedMessages, ShippedTablesGiveTheFormOfEachCount)
{
    const WLocale en("en", "US"), ru("ru", "RU"), pl("pl", "PL"), ja("ja", "JP");
    // The counts sit where the rules differ. English uses the singular for 1 only, so 0 is plural.
    // In Russian 21 takes the form of 1, but 11 takes that of 5. In Polish 22 goes with 2, but 12
    // goes with 5. Japanese has one form for any count. The 1200 row also shows that the number is
    // grouped the English way.
    const QList<CountCase> cases {
        { en, Msg::pageSourceDetailsXPages, 0, "0 pages" },
        { en, Msg::pageSourceDetailsXPages, 1, "1 page" },
        { en, Msg::pageSourceDetailsXPages, 2, "2 pages" },
        { en, Msg::commonXMinutes, 1, "1 minute" },
        { en, Msg::commonXMinutes, 0, "0 minutes" },
        { en, Msg::commonXSources, 1, "1 source" },
        { en, Msg::commonXSources, 3, "3 sources" },
        { en, Msg::sheetFolderXNotebooks, 0, "0 notebooks" },
        { en, Msg::sheetFolderXNotebooks, 1, "1 notebook" },
        { en, Msg::sheetFolderXNotebooks, 1200, "1,200 notebooks" },
        { en, Msg::detailsSourceTranscribing1, 1, "This takes about 1 minute." },
        { ru, Msg::pageSourceDetailsXPages, 1, "1 страница" },
        { ru, Msg::pageSourceDetailsXPages, 2, "2 страницы" },
        { ru, Msg::pageSourceDetailsXPages, 5, "5 страниц" },
        { ru, Msg::pageSourceDetailsXPages, 21, "21 страница" },
        { ru, Msg::commonXMinutes, 11, "11 минут" },
        { pl, Msg::pageSourceDetailsXPages, 1, "1 strona" },
        { pl, Msg::pageSourceDetailsXPages, 2, "2 strony" },
        { pl, Msg::pageSourceDetailsXPages, 5, "5 stron" },
        { pl, Msg::pageSourceDetailsXPages, 22, "22 strony" },
        { pl, Msg::commonXSources, 12, "12 źródeł" },
        { ja, Msg::pageSourceDetailsXPages, 1, "1 ページ" },
        { ja, Msg::commonXMinutes, 1, "1 分" },
    };
    // The shipped tables must be available before the first setLocale() reads them.
    initDataResources();
    kittest::useShippedEnglish();
    for (const CountCase& c : cases) {
        // Switching to the locale in force already loads nothing.
        QCoro::waitFor(WI18n::instance().setLocale(c.locale));
        EXPECT_EQ(wTrCount(c.key, c.count), c.expected)
            << c.locale.toLanguageTag().toStdString() << " " << QString(c.key).toStdString() << " " << c.count;
    }
    // The service is a single instance, and the loop leaves it in Japanese. The reset keeps that
    // from reaching later tests, and it runs even after a failed EXPECT, which doesn't end the
    // test.
    WI18n::instance().resetForTesting();
}

TEST(CountedMessages, ArabicUsesAllSixCategories)
{
    // Arabic is no interface language yet; its table here shows the service follows any locale's rules.
    kittest::TranslationFiles files;
    // The files are written before setLocale(), which is what loads them.
    files.app("en", R"({"page.source_details.x_pages": "{count, plural, one {# page} other {# pages}}"})");
    files.app("ar",
        R"({"page.source_details.x_pages": "{count, plural, zero {لا صفحات} one {صفحة واحدة} two {صفحتان} few {# صفحات} many {# صفحة} other {# صفحة}}"})");
    const WLocale ar("ar");
    // Makes sure the locale data knows all six categories; otherwise a wrong text below could come
    // from the data and not from the service.
    EXPECT_EQ(WMessageFormat::pluralCategories(ar).size(), 6);
    QCoro::waitFor(WI18n::instance().setLocale(ar));
    // The forms for 0, 1 and 2 contain no number sign, so no digit appears. 3 falls under few, 11
    // under many and 100 under other, and these show the count in Arabic digits.
    const QList<QPair<qint64, QString>> cases {
        { 0, "لا صفحات" },
        { 1, "صفحة واحدة" },
        { 2, "صفحتان" },
        { 3, "٣ صفحات" },
        { 11, "١١ صفحة" },
        { 100, "١٠٠ صفحة" },
    };
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(wTrCount(Msg::pageSourceDetailsXPages, count), expected) << count;
}

TEST(CountedMessages, PlainAndBrokenTextsStillShow)
{
    kittest::TranslationFiles files;
    // Message b lacks the brace that would close its plural block.
    files.app("en",
        R"({"a": "It's {count} of {name}", "b": "{count, plural, one {# page} other {# pages}", "c": "{count, plural, one {# x of {name}} other {# xs of {name}}}"})");
    QCoro::waitFor(WI18n::instance().setLocale(WLocale("en", "US")));
    // A text without plural keeps its apostrophe and fills its placeholders as wTr does.
    EXPECT_EQ(wTrCount("a"_L1, 3, { { "name", "ten" } }), "It's 3 of ten");
    // An unbalanced message is shown as written rather than dropped.
    EXPECT_EQ(wTrCount("b"_L1, 2), "{count, plural, one {# page} other {# pages}");
    // The named placeholder is filled inside the chosen branch as well, next to the count.
    EXPECT_EQ(wTrCount("c"_L1, 2, { { "name", "B" } }), "2 xs of B");
    // A missing key shows itself.
    EXPECT_EQ(wTrCount("missing.key"_L1, 1), "missing.key");
}
