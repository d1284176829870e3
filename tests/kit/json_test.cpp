/*
 * Checks the JSON helpers and the date codec: strict typed reads, parsing and printing, the
 * nesting limit, the value wrapper and ISO date texts. Most tests parse a small literal, call a
 * helper and compare the result with a fixed text, while bad input has to end in WJsonDecodeError,
 * a false or an empty optional. nestedList and nestedText give the same shape once as a value and
 * once as text, so the depth test can compare the parser with a tree that never went through it.
 * The zone test holds a ScopedTimeZone for its whole body, so it gives the same result on a
 * machine that runs in UTC.
 */
#include "kit/w_json.h"
#include "kit/w_json_depth.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDateTime>

#include <ctime>
#include <functional>

using WJson::Json;

namespace {

// Runs the body with the process time zone switched, so local and UTC differ.
class ScopedTimeZone {
public:
    // The members are initialised before the body runs, so they hold the state from before the
    // switch.
    explicit ScopedTimeZone(const char* zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone rules, and tzset makes it read TZ again.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A TZ that was not set has to be removed again. Writing back an empty value would select
        // UTC instead of the system's zone.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    // Tells an unset TZ from an empty one, since m_old is empty in both cases.
    bool m_had;
};

} // namespace

TEST(WJson, StrictReadersAcceptOnlyTheirJsonType)
{
    // "big" is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. "r" and "r1"
    // are the same number spelled differently: the parser keeps 1.0 as a float and 1 as an
    // integer.
    const Json map = Json::parse(R"({"i": 7, "big": 18446744073709551615, "neg": -3, "r": 1.0, "r1": 1,
        "t": "7", "b": true, "n": null, "o": {}, "l": []})");

    EXPECT_EQ(WJson::readInt(map, "i"), 7);
    EXPECT_EQ(WJson::readInt(map, "neg"), -3);
    // A missing key and an explicit null both read as nothing. Throwing is kept for a value that
    // is there with another type.
    EXPECT_EQ(WJson::readInt(map, "missing"), std::nullopt);
    EXPECT_EQ(WJson::readInt(map, "n"), std::nullopt);
    EXPECT_EQ(WJson::readReal(map, "r"), 1.0);
    EXPECT_EQ(WJson::readText(map, "t"), QStringLiteral("7"));
    EXPECT_EQ(WJson::readBool(map, "b"), true);
    EXPECT_NE(WJson::readObject(map, "o"), nullptr);
    EXPECT_NE(WJson::readList(map, "l"), nullptr);
    EXPECT_EQ(WJson::readList(map, "n"), nullptr);

    // The calls are wrapped in lambdas so that one loop can run them and report the index of a
    // failing one. No number is converted: readInt refuses 1.0 and readReal refuses 1. The last
    // case passes a list where a map is needed.
    const std::vector<std::function<void()>> mistyped {
        [&] { WJson::readInt(map, "t"); },
        [&] { WJson::readInt(map, "r"); },
        [&] { WJson::readInt(map, "b"); },
        [&] { WJson::readInt(map, "big"); },
        [&] { WJson::readReal(map, "r1"); },
        [&] { WJson::readReal(map, "t"); },
        [&] { WJson::readText(map, "i"); },
        [&] { WJson::readText(map, "o"); },
        [&] { WJson::readBool(map, "i"); },
        [&] { WJson::readBool(map, "t"); },
        [&] { WJson::readObject(map, "l"); },
        [&] { WJson::readList(map, "o"); },
        [&] { WJson::readInt(Json::array(), "i"); },
    };
    for (size_t i = 0; i < mistyped.size(); ++i)
        EXPECT_THROW(mistyped[i](), WJsonDecodeError) << "case " << i;
}

TEST(WJson, DecodeErrorNamesThePath)
{
    const Json map = Json::parse(R"({"id": "7"})");
    try {
        WJson::readInt(map, "id");
        // Reached when the read did not throw; without it the test would pass with no check made.
        FAIL() << "no error";
    } catch (const WJsonDecodeError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("id"));
        EXPECT_EQ(error.type, QStringLiteral("error"));
        // The path grows from the inside out, as each caller adds its own step in front. "id"
        // becomes "[2].id" and then "list[2].id": a dot goes before a key but not before an index.
        EXPECT_EQ(
            error.within(QStringLiteral("[2]")).within(QStringLiteral("list")).path(), QStringLiteral("list[2].id"));
    }
}

TEST(WJson, RoundTripKeepsRealsIntegersAndKeyOrder)
{
    // The keys are deliberately out of alphabetical order, so a sorted map would print "a" first
    // and fail the comparison. Printing 1.0 as 1 would fail it as well.
    const std::string text = R"({"z":1,"a":1.0,"m":[2,2.5,"x",null],"b":{"y":true,"c":false}})";
    const Json value = WJson::parse(text);
    EXPECT_TRUE(value["z"].is_number_integer());
    EXPECT_TRUE(value["a"].is_number_float());
    EXPECT_EQ(WJson::dump(value), text);
    EXPECT_EQ(WJson::dump(WJson::parse(WJson::dumpText(value))), text);
}

TEST(WJson, ParseFailuresAreDecodingErrors)
{
    EXPECT_THROW(WJson::parse(std::string_view("{not json")), WJsonDecodeError);
    // A null QString is a failure here, not a JSON null.
    EXPECT_THROW(WJson::parse(QString()), WJsonDecodeError);
    // Starts with a value of its own, so the check below can see that a failed tryParse leaves the
    // target alone.
    Json out = 5;
    EXPECT_FALSE(WJson::tryParse(QStringLiteral("[1,"), out));
    EXPECT_EQ(out, Json(5));
    EXPECT_TRUE(WJson::tryParse(QStringLiteral("\"é\""), out));
    EXPECT_EQ(WJson::toText(out), QStringLiteral("é"));
}

namespace {

// A list nested `depth` levels, built without recursion.
Json nestedList(int depth)
{
    // The empty list is already one level, which is why the loop starts at 1: a depth of 3 gives
    // [[[]]] after two turns. A depth below 1 still gives one level.
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) {
        Json outer = Json::array();
        // Moving hands over the inner tree as it is. A copy would walk every level built so far on
        // each turn, and recursively.
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

// Writes all opening brackets and then as many closing ones, so 3 gives [[[]]], the text of
// nestedList(3).
std::string nestedText(int depth, char open = '[', char close = ']')
{
    return std::string(size_t(depth), open) + std::string(size_t(depth), close);
}

} // namespace

// Copying, printing or comparing a value walks it level by level: outside JSON nested past
// the limit is refused where it is parsed, and the walkers of our own have a bound.
TEST(WJson, DepthIsBoundedWhereOutsideJsonIsParsed)
{
    // The limit itself is still accepted; the first text in the loop below is one level over it.
    EXPECT_EQ(WJson::parse(nestedText(WJson::kMaxDepth)), nestedList(WJson::kMaxDepth));
    // The third text puts the lists inside a map, so the count has to go on across both kinds of
    // bracket.
    for (const std::string& text : { nestedText(WJson::kMaxDepth + 1), nestedText(10000),
             "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}" }) {
        try {
            WJson::parse(text);
            ADD_FAILURE() << "parsed " << text.size() << " characters";
        } catch (const WJsonDecodeError& e) {
            EXPECT_EQ(e.message, QStringLiteral("JSON decoding failed: nested deeper than 512 levels"));
        }
        Json out;
        // tryParse reports the same refusal by its result instead of an exception.
        EXPECT_FALSE(WJson::tryParse(std::string_view(text), out));
    }
    // Brackets inside texts are characters, not levels; a quote ends a text after an even run of
    // backslashes only.
    const std::string quoted = "[\"" + nestedText(10000) + "\\\"[\"]";
    // The parsed text ends in \"[ before its closing quote. The single backslash escapes the first
    // quote, so the last bracket still belongs to the text and the list has one element.
    EXPECT_EQ(WJson::parse(quoted).size(), 1u);
    // Three backslashes stand before the quote: two make one backslash character and the third
    // escapes the quote. The text stays open, and the 10000 brackets after it are plain
    // characters.
    EXPECT_EQ(WJson::parse("[\"a\\\\\\\"" + nestedText(10000) + "\"]").size(), 1u);
    // Here two backslashes stand before the quote, so it does close the text. The brackets that
    // follow are real levels, 513 of them inside the outer list.
    EXPECT_THROW(WJson::parse("[\"a\\\\\"," + nestedText(WJson::kMaxDepth + 1) + "]"), WJsonDecodeError);

    // Built in memory, so it gets past the limit that parse enforces and can show what the other
    // functions do with such a value.
    const Json deep = nestedList(10000);
    EXPECT_TRUE(WJson::nestsDeeperThan(deep));
    EXPECT_FALSE(WJson::nestsDeeperThan(nestedList(WJson::kMaxDepth)));
    // The braces matter: as a statement, WJsonValue(deep) would declare a new variable named deep
    // instead of building a value from this one.
    EXPECT_THROW(WJsonValue { deep }, WJsonDecodeError);
    const QString printed = WJson::textForm(deep);
    // Printing does not throw. It writes the first 512 opening brackets and puts "..." in place of
    // what lies deeper.
    EXPECT_TRUE(printed.startsWith(QString(WJson::kMaxDepth, '[') + "..."));
}

TEST(WJson, TextFormOfValues)
{
    // Each pair holds JSON source and the text it should print as. Reals keep a ".0" and change to
    // an exponent at 1e21, while 1e20 is written out; on the small side 0.000001 is written out
    // and 1e-7 is not. Texts lose their quotes, even inside a list, and map keys keep their order.
    const std::vector<std::pair<std::string, QString>> cases {
        { "12.0", "12.0" },
        { "12", "12" },
        { "-3", "-3" },
        { "null", "null" },
        { "true", "true" },
        { "\"abc\"", "abc" },
        { "0.5625", "0.5625" },
        { "1.5e300", "1.5e+300" },
        { "1e21", "1e+21" },
        { "1e20", "100000000000000000000.0" },
        { "1e-7", "1e-7" },
        { "0.000001", "0.000001" },
        { "-0.25", "-0.25" },
        { "123456789.5", "123456789.5" },
        { "18446744073709551615", "18446744073709551615" },
        { "[1, \"a\", null]", "[1, a, null]" },
        { "{\"k\": 1, \"j\": [2.0]}", "{k: 1, j: [2.0]}" },
    };
    for (const auto& [json, text] : cases)
        EXPECT_EQ(WJson::textForm(WJson::parse(std::string_view(json))), text) << json;
}

TEST(WJson, WithoutNullsIsShallow)
{
    // Only "a" goes. The null inside "b" stays because nested maps are not entered, and 0 is a
    // value like any other.
    const Json map = Json::parse(R"({"a": null, "b": {"c": null}, "d": 0})");
    EXPECT_EQ(WJson::dump(WJson::withoutNulls(map)), R"({"b":{"c":null},"d":0})");
}

TEST(WJson, StringConversionsKeepNonAscii)
{
    // The umlaut takes two bytes in UTF-8 and the emoji two units in UTF-16, so a conversion by
    // way of Latin-1 would not bring them back.
    const QString text = QStringLiteral("Grüße 🎉");
    EXPECT_EQ(WJson::toQString(WJson::toStdString(text)), text);
    EXPECT_EQ(WJson::toText(WJson::fromText(text)), text);
}

TEST(WJsonValue, CopiesAreIndependent)
{
    WJsonValue value(Json::parse(R"({"a": [1]})"));
    WJsonValue copy = value;
    EXPECT_EQ(copy, value);
    WJsonValue moved = std::move(copy);
    EXPECT_EQ(moved, value);
    // A moved-from value reads as JSON null, a defined state that may still be looked at.
    EXPECT_TRUE(copy.json().is_null());
    moved = WJsonValue(Json(2));
    // Giving moved a new content must not show in value, from which it descends by a copy and a
    // move.
    EXPECT_EQ(value.json(), Json::parse(R"({"a": [1]})"));
    EXPECT_TRUE(WJsonValue().json().is_null());
}

// The date codec of the records.
TEST(WDateTime, ParsesAndWritesIsoTexts)
{
    struct Case {
        const char* text;
        const char* written;
        bool utc;
    };
    // Without a zone the value stays local; with an offset it is converted and becomes UTC, so
    // 09:15+02:00 gives 07:15Z and 01:15-0130 gives 02:45Z. The fraction is written with three
    // digits, or with six when there are microseconds. A seventh digit is cut, not rounded:
    // .1234567 gives .123456.
    const Case cases[] = {
        { "2025-03-04 09:15:02", "2025-03-04T09:15:02.000", false },
        { "2025-03-04T09:15:02", "2025-03-04T09:15:02.000", false },
        { "2025-03-04T09:15:02Z", "2025-03-04T09:15:02.000Z", true },
        { "2025-03-04T09:15:02.5z", "2025-03-04T09:15:02.500Z", true },
        { "2025-03-04T09:15:02.123456", "2025-03-04T09:15:02.123456", false },
        { "2025-03-04T09:15:02.123000Z", "2025-03-04T09:15:02.123Z", true },
        { "2025-03-04T09:15:02.1234567", "2025-03-04T09:15:02.123456", false },
        { "2025-03-04T09:15:02,25", "2025-03-04T09:15:02.250", false },
        { "2025-03-04", "2025-03-04T00:00:00.000", false },
        { "2025-03-04T09:15", "2025-03-04T09:15:00.000", false },
        { "2025-03-04T09:15:02+02:00", "2025-03-04T07:15:02.000Z", true },
        { "2025-03-04T01:15:02-0130", "2025-03-04T02:45:02.000Z", true },
        { "2025-03-04T09:15:02 Z", "2025-03-04T09:15:02.000Z", true },
        { "0042-01-02T03:04:05Z", "0042-01-02T03:04:05.000Z", true },
    };
    for (const Case& c : cases) {
        const auto parsed = WDateTime::parse(QString::fromLatin1(c.text));
        // ASSERT leaves the test here, because the lines below dereference the optional.
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
        EXPECT_EQ(parsed->toIso8601String(), QString::fromLatin1(c.written)) << c.text;
        // The written form has to read back as an equal value, which includes whether it is UTC.
        EXPECT_EQ(WDateTime::parse(parsed->toIso8601String()), parsed) << c.text;
    }
}

TEST(WDateTime, TheStoredFormReadsTheSameInstantAsTheCalendarSays)
{
    // The form every stored record uses, across leap days, century years and early years.
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
    };
    // The dates sit where calendar arithmetic tends to slip. 1900 has no 29 February while 1600
    // and 2000 do, and the last millisecond of 1969 is -1, so counts before the epoch are covered
    // too.
    const Case cases[] = { { 1970, 1, 1, 0, 0, 0, 0 }, { 1969, 12, 31, 23, 59, 59, 999 }, { 2000, 2, 29, 12, 0, 0, 5 },
        { 2024, 2, 29, 23, 59, 59, 999 }, { 1900, 3, 1, 0, 0, 0, 0 }, { 2100, 12, 31, 6, 7, 8, 90 },
        { 1, 1, 1, 0, 0, 0, 0 }, { 1600, 2, 29, 1, 2, 3, 4 }, { 9999, 12, 31, 23, 59, 59, 999 } };
    for (const Case& c : cases) {
        // The zero padding gives the fixed widths of the stored form: 5 milliseconds become "005"
        // and year 1 becomes "0001".
        const QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
                                 .arg(c.year, 4, 10, QLatin1Char('0'))
                                 .arg(c.month, 2, 10, QLatin1Char('0'))
                                 .arg(c.day, 2, 10, QLatin1Char('0'))
                                 .arg(c.hour, 2, 10, QLatin1Char('0'))
                                 .arg(c.minute, 2, 10, QLatin1Char('0'))
                                 .arg(c.second, 2, 10, QLatin1Char('0'))
                                 .arg(c.millisecond, 3, 10, QLatin1Char('0'));
        // Qt's own calendar supplies the expected instant, so the codec is not checked against
        // itself.
        const QDateTime expected(
            QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.millisecond), Qt::UTC);
        const auto parsed = WDateTime::parse(text);
        ASSERT_TRUE(parsed) << text.toStdString();
        EXPECT_TRUE(parsed->isUtc());
        EXPECT_EQ(parsed->millisecondsSinceEpoch(), expected.toMSecsSinceEpoch()) << text.toStdString();
        EXPECT_EQ(parsed->toIso8601String(), text) << text.toStdString();
    }
    // Days that do not exist, hour 24, minute or second 60, month 0 and year 0 are refused, not
    // carried over into the next unit. So are a point without digits and anything after the Z.
    for (const char* text : { "2025-02-29T00:00:00Z", "2023-04-31T00:00:00.000Z", "2025-03-04T24:00:00Z",
             "2025-03-04T09:60:00Z", "2025-03-04T09:15:60Z", "2025-03-04T09:15:02.Z", "2025-03-04T09:15:02Zx",
             "2025-03-04T09:15:02.5ZZ", "0000-01-01T00:00:00Z", "2025-00-04T09:15:02Z" })
        EXPECT_FALSE(WDateTime::parse(QString::fromLatin1(text))) << text;
}

TEST(WDateTime, RejectsTextsThatDoNotParse)
{
    for (const char* text :
        { "", "yesterday", "2025-13-01", "2025-02-30", "2025-03-04T25:00", "2025-03-04X09:15", "2025-3-4",
            "2025-03-04T09:15:02+25:00", "2025-03-04T09:15:02.", "12:00", "999999-01-01", "-999999-01-01T00:00:00Z" })
        EXPECT_FALSE(WDateTime::parse(QString::fromLatin1(text))) << text;

    // For readDateTime, a text that is no date and a value that is no text end in the same kind of
    // error.
    const Json map = Json::parse(R"({"created_time": "not a date", "n": 5})");
    EXPECT_THROW(WJson::readDateTime(map, "created_time"), WJsonDecodeError);
    EXPECT_THROW(WJson::readDateTime(map, "n"), WJsonDecodeError);
}

TEST(WDateTime, LocalTextsAreReadInTheLocalZone)
{
    // Tokyo is nine hours ahead of UTC and has no daylight saving, so 09:15:02 there is 00:15:02Z
    // on any date of the year.
    ScopedTimeZone tokyo("Asia/Tokyo");
    const auto local = WDateTime::parse(QStringLiteral("2025-03-04 09:15:02"));
    const auto utc = WDateTime::parse(QStringLiteral("2025-03-04T00:15:02Z"));
    ASSERT_TRUE(local && utc);
    EXPECT_EQ(local->microsecondsSinceEpoch(), utc->microsecondsSinceEpoch());
    EXPECT_FALSE(*local == *utc); // same instant, but one is local
    EXPECT_EQ(local->toUtc(), *utc);
    EXPECT_EQ(utc->toLocal().toIso8601String(), QStringLiteral("2025-03-04T09:15:02.000"));
    EXPECT_EQ(local->toQDateTime().timeSpec(), Qt::LocalTime);
    // The way through QDateTime and back keeps the value UTC; equality would fail if it came back
    // as local.
    EXPECT_EQ(WDateTime::fromQDateTime(utc->toQDateTime()), *utc);
}

TEST(WDateTime, KeepsMicrosecondsBeforeTheEpoch)
{
    // This instant lies 999 microseconds before the epoch. Split into milliseconds and a rest it
    // is -1000 + 1, so the microsecond part has to be 1, not -999.
    const auto value = WDateTime::utc(1969, 12, 31, 23, 59, 59, 999, 1);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->microsecondsSinceEpoch(), -999);
    EXPECT_EQ(value->microsecond(), 1);
    EXPECT_EQ(value->toIso8601String(), QStringLiteral("1969-12-31T23:59:59.999001Z"));
    // A microsecond part of 1000 gives an empty result instead of being carried into the
    // milliseconds.
    EXPECT_FALSE(WDateTime::local(2025, 1, 1, 0, 0, 0, 0, 1000));
    EXPECT_EQ(WJson::fromDateTime(*value), Json("1969-12-31T23:59:59.999001Z"));
    // A default-constructed date stands for no date and is written as null.
    EXPECT_TRUE(WJson::fromDateTime(WDateTime()).is_null());
}
