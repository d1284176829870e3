/*
 * Pins down the exact results of a set of text helpers: hashing, cutting and replacing, script and
 * email checks, sentence splitting and Markdown removal. The tests are independent of each other
 * and share only two small builders that turn UTF-8 literals into Qt strings and lists. Many
 * expectations fix edge behaviour that a name alone would not suggest, such as what counts as
 * blank or which whitespace survives, so a changed result here means changed behaviour for
 * callers.
 */
#include "kit/w_string_utils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Decodes as UTF-8, so the non-ASCII literals in the tests arrive as the intended characters.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

} // namespace

// Starting from 0, each UTF-16 unit c turns the hash h into h * 31 + c, and the result is returned
// as decimal text. For "ab" that is 97 * 31 + 98 = 3105.
TEST(WStringUtils, HashIsTheWrapping64BitX31Rule)
{
    EXPECT_EQ(WStringUtils::hash(QString()), s("0"));
    EXPECT_EQ(WStringUtils::hash(s("a")), s("97"));
    EXPECT_EQ(WStringUtils::hash(s("ab")), s("3105"));
    // Not masked to 32 bits: 31^7 * 97 + ... exceeds 2^32 already.
    EXPECT_EQ(WStringUtils::hash(s("abcdefgh")), s("2758628677764"));
    // Wraps around in 64 bits and may turn negative.
    EXPECT_EQ(WStringUtils::hash(QString(14, QLatin1Char('z'))), s("-2367590411590083904"));
    // Long input keeps wrapping and may come out positive again, so the sign says nothing about
    // the length.
    EXPECT_EQ(WStringUtils::hash(QString(40, QLatin1Char('z'))), s("5034340385665765632"));
    // UTF-16 units: a surrogate pair counts as two.
    EXPECT_EQ(WStringUtils::hash(s("😀")), QString::number(0xD83D * 31 + 0xDE00));
}

TEST(WStringUtils, RandomStringDrawsFromTheAlphabet)
{
    const QString alphabet = QString::fromLatin1(WStringUtils::kRandomAlphabet);
    // The content is random, so only the default length of 6 and membership in the alphabet can be
    // checked.
    const QString six = WStringUtils::randomString();
    EXPECT_EQ(six.size(), 6);
    for (const QChar c : six)
        EXPECT_TRUE(alphabet.contains(c));
    EXPECT_EQ(WStringUtils::randomString(2).size(), 2);
    EXPECT_EQ(WStringUtils::randomString(0), QString());
    // A length of 0 is valid and gives empty text, but a negative one throws.
    EXPECT_THROW(WStringUtils::randomString(-1), std::invalid_argument);
}

TEST(WStringUtils, SimpleOperations)
{
    EXPECT_EQ(WStringUtils::truncate(s("hello"), 5), s("hello"));
    EXPECT_EQ(WStringUtils::truncate(s("hello"), 3), s("hel"));
    // The emoji takes two units, so cutting at 1 leaves half of a surrogate pair. Callers that
    // show the result must allow for that.
    EXPECT_EQ(WStringUtils::truncate(s("😀x"), 1).size(), 1); // cuts a code unit
    // A different exception type from the one randomString throws for a negative length.
    EXPECT_THROW(WStringUtils::truncate(s("hello"), -1), std::out_of_range);

    EXPECT_EQ(WStringUtils::replaceEnd(s("file.txt"), s(".txt"), s(".md")), s("file.md"));
    EXPECT_EQ(WStringUtils::replaceEnd(s("file.txt"), s(".doc"), s(".md")), s("file.txt"));
    // An empty ending matches any text, so the replacement is simply appended.
    EXPECT_EQ(WStringUtils::replaceEnd(s("file"), QString(), s(".md")), s("file.md"));
    // Without a replacement the matched ending is removed.
    EXPECT_EQ(WStringExtension::replaceEnd(s("a.b"), s(".b")), s("a"));
    EXPECT_EQ(WStringUtils::replaceStart(s("https://x"), s("https://")), s("x"));
    EXPECT_EQ(WStringUtils::replaceStart(s("x"), s("y")), s("x"));
    EXPECT_EQ(WStringUtils::reverse(s("abc")), s("cba"));

    // Blank here means missing or empty only: a single space already counts as not blank.
    EXPECT_TRUE(WNullStringExtension::isNotBlank(s(" ")));
    EXPECT_FALSE(WNullStringExtension::isNotBlank(QString()));
    EXPECT_FALSE(WNullStringExtension::isNotBlank(std::nullopt));
    EXPECT_TRUE(WStringUtils::isNotEmpty(s("a")));
    EXPECT_FALSE(WStringUtils::isNotEmpty(std::nullopt));

    for (const char* mark : { ".", ",", "!", "?", ":", ";", "-" })
        EXPECT_TRUE(WStringUtils::isPunctuation(s(mark))) << mark;
    // The whole text has to be one mark; two marks in a row do not count.
    EXPECT_FALSE(WStringUtils::isPunctuation(s("..")));
    EXPECT_EQ(WStringUtils::getAlphabet(0), s("A"));
    EXPECT_EQ(WStringUtils::getAlphabet(1), s("B"));
    // Digit d gives 'a' + d: 2, 0, 5 give c, a, f.
    EXPECT_EQ(WStringUtils::numbersToAlphabet(205), s("caf"));
    EXPECT_EQ(WStringUtils::numbersToAlphabet(9), s("j"));
    // Zero still has one digit, so it gives "a" and not empty text.
    EXPECT_EQ(WStringUtils::numbersToAlphabet(0), s("a"));
    EXPECT_THROW(WStringUtils::numbersToAlphabet(-5), std::invalid_argument);

    // Outer blanks and the marks go, and the line break becomes a space, so the result fits on one
    // line.
    EXPECT_EQ(WStringUtils::markdownToDisplay(s("  # Title\n**bold** text ")), s("Title bold text"));
    // The separators stay in the list as items of their own, so joining the items gives back the
    // original text.
    EXPECT_EQ(WStringUtils::splitAndRetainSplitters(s("a__b__c")), list({ "a", "__", "b", "__", "c" }));
    EXPECT_EQ(WStringUtils::splitAndRetainSplitters(s("plain")), list({ "plain" }));
}

TEST(WStringUtils, DecodeUtf8IsStrict)
{
    EXPECT_EQ(WStringUtils::decodeUtf8(QByteArray("caf\xc3\xa9")), s("café"));
    // Three ways to be invalid: a byte that never occurs in UTF-8, a two-byte sequence cut off
    // after its first byte, and an overlong encoding of "/". Each must throw and not be replaced
    // by a substitute character.
    for (const QByteArray& bad : { QByteArray("\xff"), QByteArray("ab\xc3"), QByteArray("\xc0\xaf") })
        EXPECT_THROW(WStringUtils::decodeUtf8(bad), std::invalid_argument) << bad.toHex().toStdString();
}

TEST(WStringUtils, ScriptDetection)
{
    // The accented é is enough for a true result, so this check does not prove that a text is
    // Chinese.
    EXPECT_TRUE(WStringUtils::containsChinese(s("café")));
    EXPECT_FALSE(WStringUtils::containsChinese(s("cafe")));
    EXPECT_TRUE(WStringUtils::containsKorean(s("한국어")));
    EXPECT_FALSE(WStringUtils::containsKorean(s("中文")));
    EXPECT_TRUE(WStringUtils::containsArabic(s("عربي")));
    EXPECT_TRUE(WStringUtils::containsJapanese(s("ひらがな")));
    // As a consequence, purely Chinese text is reported as Japanese too; the two checks do not
    // exclude each other.
    EXPECT_TRUE(WStringUtils::containsJapanese(s("中文"))); // CJK ideographs count
    EXPECT_TRUE(WStringUtils::containsJapanese(s("ｱ"))); // half-width katakana
    EXPECT_FALSE(WStringUtils::containsJapanese(s("한국어")));
}

TEST(WStringUtils, EmailValidation)
{
    for (const char* good : { "a@b.co", "first.last+tag@mail-server.example.org", "x@localhost" })
        EXPECT_TRUE(WStringUtils::isValidEmail(s(good))) << good;
    // The case with a line break at the end matters because a pattern ending in $ can match just
    // before a final line break.
    for (const char* bad : { "", "a@", "@b.c", "a b@c.d", "a@b..c", "a@b.c\n", "a@b_c.d" })
        EXPECT_FALSE(WStringUtils::isValidEmail(s(bad))) << bad;
}

TEST(WStringUtils, SentencesAndChunks)
{
    EXPECT_EQ(WStringUtils::splitSentence(s("One. Two!  Three?\nFour")), list({ "One.", "Two!", "Three?", "Four" }));
    // A full stop ends a sentence only when whitespace follows, so "break.here" stays whole.
    EXPECT_EQ(WStringUtils::splitSentence(s("No break.here")), list({ "No break.here" }));
    // Unicode white space (no-break space, ideographic space) separates sentences too.
    EXPECT_EQ(WStringUtils::splitSentence(s("A.\u00a0B.\u3000C")), list({ "A.", "B.", "C" }));

    // Sentences are packed into chunks of up to 100 characters. The blank between them was dropped
    // by the splitting and without a joiner does not come back.
    EXPECT_EQ(WStringUtils::reSentence(s("Hi there. Bye now.")), list({ "Hi there.Bye now." }));
    // At 150 characters this sentence is over the limit by itself. It is not cut but becomes a
    // chunk of its own.
    const QString longSentence = QString(149, QLatin1Char('x')) + QLatin1Char('.');
    EXPECT_EQ(WStringUtils::reSentence(longSentence + s(" Short.")), QStringList({ longSentence, s("Short.") }));
    EXPECT_TRUE(WStringUtils::reSentence(QString()).isEmpty());
    // With a joiner the sentences keep a blank between them; it does not count towards 100.
    EXPECT_EQ(WStringUtils::reSentence(s("Hi there. Bye now."), s(" ")), list({ "Hi there. Bye now." }));
    const QString half = QString(49, QLatin1Char('h')) + QLatin1Char('.');
    // 50 + 50 is exactly 100 and still fits, although the joined chunk is 101 characters long with
    // its blank.
    EXPECT_EQ(WStringUtils::reSentence(half + s(" ") + half, s(" ")), QStringList({ half + s(" ") + half }));
    // 60 + 50 > 100: the second sentence starts a new chunk.
    const QString sixty = QString(59, QLatin1Char('a')) + QLatin1Char('.');
    const QString fifty = QString(49, QLatin1Char('b')) + QLatin1Char('.');
    EXPECT_EQ(WStringUtils::reSentence(sixty + s(" ") + fifty), QStringList({ sixty, fifty }));
}

TEST(WStringUtils, SplitAndReserveSpace)
{
    // Other characters become single items, while a run of the same whitespace character stays
    // together. A tab followed by a space therefore gives two items.
    EXPECT_EQ(WStringUtils::splitAndReserveSpace(s("ab  c")), list({ "a", "b", "  ", "c" }));
    EXPECT_EQ(WStringUtils::splitAndReserveSpace(s("   ")), list({ "   " }));
    EXPECT_EQ(WStringUtils::splitAndReserveSpace(s("a\t b")), list({ "a", "\t", " ", "b" }));
    EXPECT_TRUE(WStringUtils::splitAndReserveSpace(QString()).isEmpty());
}

TEST(WStringUtils, ParseCssStyle)
{
    // A declaration needs exactly one colon: "b" has none and "c:2:3" has two, so both are
    // dropped. A value that contains a colon itself is lost in the same way.
    const auto style = WStringUtils::parseCssStyle(s("a:1;b;c:2:3"));
    EXPECT_EQ(style.size(), 1);
    EXPECT_EQ(style.value(s("a")), s("1"));
    const auto spaced = WStringUtils::parseCssStyle(s("color: red;color:blue;"));
    // When a property is repeated, the last value wins.
    EXPECT_EQ(spaced.value(s("color")), s("blue"));
    // Values are not trimmed, so the blank after the colon stays.
    EXPECT_EQ(WStringUtils::parseCssStyle(s("x: 1")).value(s("x")), s(" 1"));
}

TEST(WStringUtils, RemoveMarkdownCodeBlock)
{
    // The fence goes together with its language word, but the line breaks next to it stay.
    EXPECT_EQ(WStringUtils::removeMarkdownCodeBlock(s("```markdown\n# Title\nbody\n```")), s("\n# Title\nbody\n"));
    // A block with only line breaks inside disappears completely. Removing just the fences would
    // leave four breaks between the words instead of two.
    EXPECT_EQ(WStringUtils::removeMarkdownCodeBlock(s("before\n```\n\n```\nafter")), s("before\n\nafter"));
    // An opening fence is removed even if no closing one follows.
    EXPECT_EQ(WStringUtils::removeMarkdownCodeBlock(s("```md\nunclosed")), s("\nunclosed"));
    EXPECT_EQ(WStringUtils::removeMarkdownCodeBlock(s("a ``` b")), s("a  b"));
    EXPECT_EQ(WStringUtils::removeMarkdownCodeBlock(s("plain")), s("plain"));
}

TEST(WStringUtils, StripMarkdown)
{
    EXPECT_EQ(WStringUtils::stripMarkdown(s("## Title")), s("Title"));
    // Only the dashes are removed; the breaks on both sides stay and form an empty line.
    EXPECT_EQ(WStringUtils::stripMarkdown(s("above\n-----\nbelow")), s("above\n\nbelow"));
    EXPECT_EQ(WStringUtils::stripMarkdown(s("**bold** and *it* and __b2__ and _i2_ and ~~gone~~")),
        s("bold and it and b2 and i2 and gone"));
    EXPECT_EQ(WStringUtils::stripMarkdown(s("> quoted\nuse `code` here")), s("quoted\nuse code here"));
    EXPECT_EQ(WStringUtils::stripMarkdown(s("a\n\n\n\nb")), s("a\n\nb"));
    // "_case_" is read as emphasis, so identifiers with two underscores lose them.
    EXPECT_EQ(WStringUtils::stripMarkdown(s("snake_case_name")), s("snakecasename"));
}

TEST(WStringExtension, MaxLines)
{
    struct Case {
        const char* text;
        int n;
        bool replace;
        const char* expected;
    };
    // The dots show that something was left out, even if it was only a blank line: "a\n \nb" with
    // n = 3 ends in dots although both words are kept. An n of 0 returns the text as it is,
    // without dots.
    const Case cases[] = {
        { "a\nb\nc", 2, true, "a\nb..." }, { "a\nb", 2, true, "a\nb" }, { "a\nb", 0, true, "a\nb" },
        { "a\n \nb", 3, true, "a\nb..." }, // blank line skipped
        { "a\n\nb", 3, false, "a\nb..." }, // kept blank when not replacing
        { "a\n\nb", 3, true, "a\nb" }, // "\n\n" collapsed: two lines < 3
        { "  a\n\n\nb  ", 5, true, "a\n\nb" }, // three breaks become two; fewer lines than n
        { " \n \n ", 2, true, "" }, // trims to one empty line, fewer than n
        { " \n \n ", 1, true, " \n \n " }, // nothing collected: receiver unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(WStringExtension::maxLines(s(c.text), c.n, c.replace), s(c.expected)) << c.text << " n=" << c.n;
}
