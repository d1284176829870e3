/*
 * Follows a text from JSON files to what the user sees. WCustomAssetLoader merges the kit's and
 * the app's file for a locale into one table; WI18n looks the key up there, moves on to fallback
 * tables, then resolves links and fills in arguments. The WI18n instance and the preload cache are
 * shared between tests, so a test writes its files first and then sets the locale or reads the
 * table it needs.
 */
#include "i18n_fixture.h"

#include "kit/kit_message_keys.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QWidget>

using namespace Qt::StringLiterals;

using kittest::StderrCapture;
using kittest::TranslationFiles;

namespace {

const WLocale enUS(QStringLiteral("en"), QStringLiteral("US"));

void setLocale(const WLocale& locale)
{
    // Blocks until the switch has finished, so the next line of a test already sees the new
    // tables.
    QCoro::waitFor(WI18n::instance().setLocale(locale));
}

WTranslationTable loadTable(const WLocale& locale)
{
    // Goes through load(), which answers from the preload cache if it holds the locale's file key,
    // and otherwise reads the files.
    return QCoro::waitFor(WCustomAssetLoader().load(QStringLiteral("assets/translations"), locale));
}

// Only a key constant translates: a key joined or read at run time, or a bare literal, does not
// compile, so every shown key is one the tables list.
template <typename Key>
concept Translatable = requires(Key key)
{
    // A type counts as translatable only if all four calls compile with it.
    wTr(key);
    wTr(key, QMap<QString, QString>());
    wTrCount(key, 1);
    trNamedX(key, QString());
};
static_assert(Translatable<QLatin1StringView>);
static_assert(!Translatable<QString>);
static_assert(!Translatable<const QString&>);
static_assert(!Translatable<const char*>);
static_assert(!Translatable<QStringView>);

} // namespace

TEST(TranslationFileKey, FollowsLanguageAndChineseRegion)
{
    // For Chinese the region argument decides: HK and Hant keep a suffix, while CN and TW do not,
    // even with the script Hant beside TW. The old language codes iw and in map to he and id.
    const struct {
        WLocale locale;
        const char* key;
    } cases[] = {
        { WLocale("en", "US"), "en" },
        { WLocale("ja", "JP"), "ja" },
        { WLocale("pt", "BR"), "pt" },
        { WLocale("zh", "CN"), "zh" },
        { WLocale("zh", "HK"), "zh-HK" },
        { WLocale("zh", "Hant"), "zh-Hant" },
        { WLocale("zh", "TW"), "zh" },
        { WLocale("zh"), "zh" },
        { WLocale("iw", "IL"), "he" },
        { WLocale("in"), "id" },
        { WLocale::withScript("zh", "Hant", "TW"), "zh" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WCustomAssetLoader::fileKey(c.locale), QString::fromLatin1(c.key))
            << c.locale.toLanguageTag().toStdString();
}

TEST(TranslationLoading, AppTextWinsAndKitTextsOfTheSameGroupStay)
{
    TranslationFiles files;
    files.kit("en", R"({"common": {"add": "Add", "cancel": "Cancel"}, "kit_only": "K", "g": {"x": "kit x", "y": "kit y"}})");
    // The app's keys are flat dotted entries beside the kit's groups; a group of the same name
    // replaces the kit's whole group.
    files.app("en", R"({"common.add": "Add item", "g": {"x": "app x"}})");
    setLocale(enUS);

    // The flat "common.add" is found before the walk into the kit's "common" group, and that group
    // stays in the table, so cancel is still reachable.
    EXPECT_EQ(wTr(Msg::commonAdd), "Add item");
    EXPECT_EQ(wTr(Msg::commonCancel), "Cancel");
    EXPECT_EQ(wTr("kit_only"_L1), "K");
    EXPECT_EQ(wTr("g.x"_L1), "app x");
    // The app's "g" replaced the whole group, so y has no text left and the key itself is shown.
    EXPECT_EQ(wTr("g.y"_L1), "g.y");
}

TEST(TranslationLoading, AnEmptyAppTextKeepsTheKitsWhicheverFileIsLonger)
{
    // The merge takes either file as its base: the longer one. The table is the same either way.
    const struct {
        const char* kit;
        const char* app;
        // The expected merge. In the first row the app's empty a leaves "kit a" in place, while
        // its empty c, which the kit lacks, enters the table as an empty text. In the third row
        // the app's group g replaces the kit's, so x is gone.
        const char* table;
    } cases[] = {
        { R"({"a": "kit a", "b": "kit b"})", R"({"a": "", "b": "app b", "c": "", "d": "app d"})",
            R"({"a": "kit a", "b": "app b", "c": "", "d": "app d"})" },
        { R"({"a": "kit a", "b": "kit b", "c": "", "d": "kit d"})", R"({"a": "", "c": "app c"})",
            R"({"a": "kit a", "b": "kit b", "c": "app c", "d": "kit d"})" },
        { R"({"g": {"x": "kit x"}, "e": ""})", R"({"g": {"y": "app y"}, "e": "", "f": "app f"})",
            R"({"g": {"y": "app y"}, "e": "", "f": "app f"})" },
    };
    for (const auto& c : cases) {
        TranslationFiles files;
        files.kit("en", c.kit);
        files.app("en", c.app);
        EXPECT_EQ(WCustomAssetLoader::readTable(enUS), QJsonDocument::fromJson(c.table).object()) << c.app;
    }
}

TEST(TranslationLoading, MissingOrBrokenFilesWarnAndKeepTheOtherFile)
{
    TranslationFiles files;
    files.kit("ja", R"({"common": {"add": "追加"}})");
    // The closing braces are missing, so this file does not parse and only the app's text for fr
    // remains.
    files.kit("fr", R"({"common": {"add": "Ajouter")");
    files.app("fr", R"({"common": {"cancel": "Annuler"}})");
    // Valid JSON, but its root is a list: it adds no entries and, unlike a parse error, brings no
    // warning.
    files.kit("de", R"(["not", "a", "table"])");
    files.app("de", R"({"common": {"add": "Hinzufügen"}})");

    // Capturing spans just the three reads below, so the warning count belongs to them alone.
    StderrCapture capture;
    const WTranslationTable ja = WCustomAssetLoader::readTable(WLocale("ja", "JP"));
    const WTranslationTable fr = WCustomAssetLoader::readTable(WLocale("fr", "FR"));
    const WTranslationTable de = WCustomAssetLoader::readTable(WLocale("de", "DE"));
    const QString log = capture.text();

    EXPECT_EQ(WI18n::lookup(ja, "common.add"), "追加");
    EXPECT_EQ(WI18n::lookup(fr, "common.cancel"), "Annuler");
    EXPECT_EQ(WI18n::lookup(de, "common.add"), "Hinzufügen");
    // One warning for the missing app file of ja, one for the broken kit file of fr, none for the list.
    EXPECT_EQ(log.count("Fail to load asset from"), 2) << log.toStdString();
    EXPECT_TRUE(log.contains("Fail to load asset from assets/translations/ja.json"));
    EXPECT_TRUE(log.contains("Fail to load asset from packages/zelk_utils/assets/translations/fr.json"));
    EXPECT_TRUE(log.contains("(ja)Load asset from packages/zelk_utils/assets/translations/ja.json"));

    // With neither file present the result is an empty table. This read comes after the log was
    // taken, so it does not disturb the count.
    EXPECT_TRUE(WCustomAssetLoader::readTable(WLocale("ko", "KR")).isEmpty());
}

TEST(TranslationLoading, PreloadCachesAndLoadOtherwiseReadsAgain)
{
    TranslationFiles files;
    files.kit("ja", R"({"a": "1"})");
    files.kit("ko", R"({"a": "1"})");
    QCoro::waitFor(WCustomAssetLoader::preload(WLocale("ja", "JP")));
    EXPECT_TRUE(WCustomAssetLoader::isCached("ja"));
    EXPECT_FALSE(WCustomAssetLoader::isCached("ko"));

    // Both files change after the preload: ja keeps answering "1" from the cache, while ko is read
    // afresh.
    files.kit("ja", R"({"a": "2"})");
    files.kit("ko", R"({"a": "2"})");
    EXPECT_EQ(WI18n::lookup(loadTable(WLocale("ja", "JP")), "a"), "1");
    EXPECT_EQ(WI18n::lookup(loadTable(WLocale("ko", "KR")), "a"), "2");
    files.kit("ko", R"({"a": "3"})");
    // The second read of ko shows that load() itself stores nothing; only preload() fills the
    // cache.
    EXPECT_EQ(WI18n::lookup(loadTable(WLocale("ko", "KR")), "a"), "3");

    // A second preload replaces the entry.
    QCoro::waitFor(WCustomAssetLoader::preload(WLocale("ja")));
    // A locale with and without a region shares the file key "ja", so the entry preloaded for
    // plain ja serves ja-JP too.
    EXPECT_EQ(WI18n::lookup(loadTable(WLocale("ja", "JP")), "a"), "2");
}

TEST(TranslationLookup, WholeKeyEntryThenNestedWalk)
{
    WTranslationTable table = QJsonDocument::fromJson(R"({
        "common.theme.dark": "flat",
        "common": {"theme": {"dark": "nested", "light": "Light"}, "n": 3, "group": {"x": "y"}},
        "page": {"settings": {"language_changed": "Changed"}}
    })")
                                  .object();
    // An entry spelled as the whole dotted key wins over the nested path to the same name.
    EXPECT_EQ(WI18n::lookup(table, "common.theme.dark"), "flat");
    EXPECT_EQ(WI18n::lookup(table, "common.theme.light"), "Light");
    EXPECT_EQ(WI18n::lookup(table, "common.theme.none"), "");
    // Only strings are texts: a number or a group at the end of the path gives an empty result,
    // the same as a missing key.
    EXPECT_EQ(WI18n::lookup(table, "common.n"), "");
    EXPECT_EQ(WI18n::lookup(table, "common.group"), "");
    // The walk meets a string while "desc" is still left over, so nothing is found.
    EXPECT_EQ(WI18n::lookup(table, "page.settings.language_changed.desc"), "");
}

TEST(TranslationResolve, CurrentThenFallbackThenKey)
{
    TranslationFiles files;
    files.kit("en", R"({"a": "A en", "b": "B en", "empty": "E en"})");
    files.kit("ja", R"({"a": "A ja", "empty": ""})");
    files.app("ja", R"({})");
    WI18n::instance().configure({ enUS, WLocale("ja", "JP") }, enUS);
    setLocale(WLocale("ja", "JP"));

    EXPECT_EQ(wTr("a"_L1), "A ja");
    EXPECT_EQ(wTr("b"_L1), "B en");
    // An empty text in the current locale counts as missing, so the English one is shown.
    EXPECT_EQ(wTr("empty"_L1), "E en");
    EXPECT_EQ(wTr("nowhere.key"_L1), "nowhere.key");
    // An already translated text passed as a key only gets its placeholders filled.
    EXPECT_EQ(wTr("Delete {x}?"_L1, { { "x", "Notes" } }), "Delete Notes?");
}

TEST(TranslationResolve, AValueEndingASentenceTakesThePlaceOfTheMarkAfterIt)
{
    struct Case {
        const char* text;
        const char* x;
        const char* expected;
    };
    // The mark may be separated from the value by a space or a closing quote, and an ASCII
    // question mark matches the full-width one. With "Qui ?" for x, "Supprimer {x} ?" gives up its
    // own space and mark. In the German row a word follows the quote, so the final mark stays.
    const Case cases[] = {
        { "Delete {x}?", "Who is on the panel?", "Delete Who is on the panel?" },
        { "Delete \u201C{x}\u201D?", "Who is on the panel?", "Delete \u201CWho is on the panel?\u201D" },
        { "Supprimer {x} ?", "Qui ?", "Supprimer Qui ?" },
        { "\u5220\u9664\u201C{x}\u201D\uFF1F", "Why?", "\u5220\u9664\u201CWhy?\u201D" },
        { "Error: {x}.", "Timed out.", "Error: Timed out." },
        // Only a mark of the same kind goes, and only the one right after the value.
        { "Delete {x}?", "Wow!", "Delete Wow!?" },
        { "Delete {x}?", "Notes", "Delete Notes?" },
        { "\u201E{x}\u201C l\u00F6schen?", "Wer?", "\u201EWer?\u201C l\u00F6schen?" },
        { "{x}? And {x}?", "Why?", "Why? And Why?" },
        // A value is not searched for placeholders of its own.
        { "{x} ({n})", "{n}", "{n} (2)" },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Each row gets n as well; in the last one the template's {n} becomes 2, while the "{n}"
        // that came in as the value of x is left alone.
        const QMap<QString, QString> args { { "x", QString::fromUtf8(c.x) }, { "n", "2" } };
        // The texts are in no table, so each comes back as its own key and only the filling in is
        // tested.
        EXPECT_EQ(WI18n::instance().translate(text, args), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(TranslationResolve, RegionalLocaleFallsBackToItsLanguageThenEnglish)
{
    TranslationFiles files;
    // Each file holds one key fewer than the one before, so the text shown tells which table
    // answered: zh-HK, then zh, then en.
    files.kit("en", R"({"common": {"a": "A en", "b": "B en", "c": "C en"}})");
    files.kit("zh", R"({"common": {"a": "A zh", "b": "B zh"}})");
    files.kit("zh-HK", R"({"common": {"a": "A hk"}})");
    setLocale(WLocale("zh", "HK"));

    EXPECT_EQ(wTr("common.a"_L1), "A hk");
    EXPECT_EQ(wTr("common.b"_L1), "B zh");
    EXPECT_EQ(wTr("common.c"_L1), "C en");
}

TEST(TranslationResolve, LinksModifiersAndNamedArguments)
{
    TranslationFiles files;
    // The raw string needs the delimiter j because values such as "see @:(no.such.key)" contain a
    // parenthesis followed by a quote, which would end a plain raw string.
    files.kit("en", R"j({
        "common": {"add": "add", "name": "my notes", "empty": ""},
        "upper": "@.upper:common.add now",
        "lower": "@.lower:shout",
        "shout": "LOUD",
        "cap": "@.capitalize:(common.name)!",
        "plain": "Then @:common.add and @:common.add",
        "unknown": "@.sparkle:common.add",
        "to_empty": "x @:common.empty",
        "missing": "see @:(no.such.key)",
        "chain": "@:upper, @:cap",
        "loop_a": "a(@:loop_b)",
        "loop_b": "b(@:loop_a)",
        "self": "me @:self",
        "args": "{x} and {x}, {y}",
        "email": "Id {uid} v{version}"
    })j");
    setLocale(enUS);

    // The modifier changes the linked text only; " now" stays in lower case.
    EXPECT_EQ(wTr("upper"_L1), "ADD now");
    EXPECT_EQ(wTr("lower"_L1), "loud");
    EXPECT_EQ(wTr("cap"_L1), "My notes!");
    // A link without parentheses ends at the space here and at the comma in "chain"; parentheses
    // mark the end of the key explicitly.
    EXPECT_EQ(wTr("plain"_L1), "Then add and add");
    // An unknown modifier is ignored and the linked text is used unchanged.
    EXPECT_EQ(wTr("unknown"_L1), "add");
    // A linked key without a text resolves to the key itself.
    EXPECT_EQ(wTr("to_empty"_L1), "x common.empty");
    EXPECT_EQ(wTr("missing"_L1), "see no.such.key");
    // Linked texts are resolved in turn, so the links and modifiers inside "upper" and "cap" apply
    // as well.
    EXPECT_EQ(wTr("chain"_L1), "ADD now, My notes!");
    // A link back into a key being resolved stays as written.
    EXPECT_EQ(wTr("loop_a"_L1), "a(b(@:loop_a))");
    EXPECT_EQ(wTr("self"_L1), "me @:self");

    // trNamedX() fills each {x} and leaves other placeholders visible; the next call shows that an
    // argument without a placeholder is ignored.
    EXPECT_EQ(trNamedX("args"_L1, "1"), "1 and 1, {y}");
    EXPECT_EQ(wTr("args"_L1, { { "x", "1" }, { "y", "2" }, { "z", "3" } }), "1 and 1, 2");
    EXPECT_EQ(wTr("email"_L1, { { "uid", "u7" }, { "version", "120" } }), "Id u7 v120");
}

TEST(TranslationService, SwitchNotifiesListenersAndWidgets)
{
    class Probe : public QWidget {
    public:
        int changes = 0;

    protected:
        void changeEvent(QEvent* event) override
        {
            // Other change events reach this method too, so only language changes are counted.
            if (event->type() == QEvent::LanguageChange)
                ++changes;
            QWidget::changeEvent(event);
        }
    };

    TranslationFiles files;
    files.kit("en", R"({"hello": "Hello"})");
    files.kit("fr", R"({"hello": "Bonjour"})");
    QWidget window;
    auto* probe = new Probe;
    // As a child of the window the probe shows that the event gets below the top level; the window
    // also deletes it.
    probe->setParent(&window);
    window.show();
    QSignalSpy spy(&WI18n::instance(), &WI18n::localeChanged);

    // This switch counts too: with the one to French it makes the two signals expected below.
    setLocale(enUS);
    // Events are processed before the counter is read, so a change event still in the queue is not
    // missed.
    QCoreApplication::processEvents();
    EXPECT_EQ(probe->changes, 1);
    setLocale(WLocale("fr", "FR"));
    QCoreApplication::processEvents();
    EXPECT_EQ(wTr("hello"_L1), "Bonjour");
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(probe->changes, 2);
    // Setting the current locale again changes nothing.
    setLocale(WLocale("fr", "FR"));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(probe->changes, 2);
}

TEST(KitMessages, EveryKeyHasAnEnglishText)
{
    kittest::useShippedEnglish();
    // The number has to change together with the list whenever a key is added or removed.
    EXPECT_EQ(std::size(Msg::kitKeys), 169u);
    for (const QLatin1StringView key : Msg::kitKeys) {
        const QString text = wTr(key);
        EXPECT_FALSE(text.isEmpty()) << QString(key).toStdString();
        // wTr() returns the key when no table has a text, so equality means that the English file
        // lacks it.
        EXPECT_NE(text, key) << QString(key).toStdString();
    }
    // A constant's name does not show where the key has a dot and where an underscore:
    // commonActionCannotBeUndone has one dot, commonPlatformGuestAccount has two.
    EXPECT_EQ(Msg::commonActionCannotBeUndone, "common.action_cannot_be_undone");
    EXPECT_EQ(Msg::commonPlatformGuestAccount, "common.platform.guest_account");
    EXPECT_EQ(Msg::languageZhHk, "language.zh_hk");
    EXPECT_EQ(Msg::messagesErrorX, "messages.error_x");
    // The placeholders must stay in the shipped texts under these names: an argument that finds no
    // placeholder is dropped silently.
    EXPECT_TRUE(wTr(Msg::commonEmailTemplateIos).contains("{uid}"));
    EXPECT_TRUE(wTr(Msg::commonEmailTemplateIos).contains("{version}"));
    EXPECT_TRUE(wTr(Msg::commonFileTooLarge).contains("{display_max_size}"));
    EXPECT_TRUE(wTr(Msg::commonPermissionRequiredErrorMessage).contains("{type}"));
    EXPECT_EQ(trNamedX(Msg::commonDeleteXQuestionMask, "Notes"), QString::fromUtf8("Delete \u201CNotes\u201D?"));
}
