/*
 * Checks how times, dates, numbers and byte sizes are turned into text and back, mostly with
 * tables of inputs and expected results. Tests that depend on the present pin the clock in
 * WDayUtils, which the number generator reads as well. The clock, the default locale and the
 * translations are shared by all tests in the process, so a test that changes one has to put it
 * back.
 */
#include "i18n_fixture.h"

#include "kit/w_day_utils.h"
#include "kit/w_locale_utils.h"
#include "kit/w_number_utils.h"
#include "support/manual_clock.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

namespace {

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    // Uses local time because the formatters show local time, which keeps the expected texts the
    // same in any time zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Fixes "now" for the tests of one scope.
struct FixedClock {
    // The destructor clears the override and doesn't bring back an earlier one, so two of these
    // must not be nested.
    explicit FixedClock(const QDateTime& now)
    {
        const qint64 ms = now.toMSecsSinceEpoch();
        WDayUtils::setClockForTesting([ms] { return ms; });
    }
    ~FixedClock() { WDayUtils::setClockForTesting({}); }
};

} // namespace

TEST(DayUtils, Timelines)
{
    // Fractions of a second are cut off, so 59999 ms is "00:59". Hours appear from 3600000 ms on
    // and don't wrap at a day: 360000000 ms is "100:00:00".
    const struct {
        qint64 ms;
        const char* text;
    } timelines[] = {
        { 0, "00:00" },
        { 59999, "00:59" },
        { 3599999, "59:59" },
        { 3600000, "01:00:00" },
        { 3723000, "01:02:03" },
        { 360000000, "100:00:00" },
    };
    for (const auto& c : timelines)
        EXPECT_EQ(WDayUtils::convertMsToTimeline(c.ms), c.text) << c.ms;
    EXPECT_EQ(WDayUtils::convertSecToTimeline(65), "01:05");

    // Two or three fields are read from the right, so "02:03" is 2 * 60 + 3 = 123. A trailing
    // colon is ignored and a field that isn't a number counts as 0. Text without a colon, or with
    // four fields, gives 0 as a whole.
    const struct {
        const char* text;
        qint64 seconds;
    } parsed[] = {
        { "01:02:03", 3723 },
        { "02:03", 123 },
        { "02:03:", 123 },
        { "0203", 0 },
        { "x:10", 10 },
        { "x:02:03", 123 },
        { "1:2:3:4", 0 },
        { "", 0 },
    };
    for (const auto& c : parsed)
        EXPECT_EQ(WDayUtils::convertTimelineToSecond(c.text), c.seconds) << c.text;
}

TEST(DayUtils, PlaybackAndRecordingTimes)
{
    // Unlike the timelines above, the leading field isn't padded: 425 s is 7 * 60 + 5, so "7:05".
    const struct {
        qint64 seconds;
        const char* text;
    } playback[] = {
        { 0, "0:00" },
        { 9, "0:09" },
        { 10, "0:10" },
        { 42, "0:42" },
        { 60, "1:00" },
        { 425, "7:05" },
        { 3599, "59:59" },
        { 3600, "1:00:00" },
        { 3723, "1:02:03" },
    };
    for (const auto& c : playback)
        EXPECT_EQ(WDayUtils::formatAudioFromSeconds(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(WDayUtils::formatAudio(3723900ms), "1:02:03");
    EXPECT_EQ(WNumExtension::displayDate(425), "7:05");

    // Hundredths are cut, not rounded: 62005 ms leaves 5 ms, which is "00", and 345 ms gives "34".
    EXPECT_EQ(WDayUtils::formatAudioDuration(62005ms), "01:02.00");
    EXPECT_EQ(WDayUtils::formatAudioDuration(62345ms), "01:02.34");
    EXPECT_EQ(WDayUtils::formatAudioDuration(2500ms), "00:02.50");
    EXPECT_EQ(WDayUtils::formatAudioDuration(1h), "01:00:00.00");
    EXPECT_EQ(WDayUtils::formatAudioDuration(62345678us), "01:02.34");
}

TEST(DayUtils, WholeMinutesInTheLanguagesPluralForms)
{
    kittest::useShippedEnglish();
    // Part minutes are dropped, and zero takes the plural form in English.
    EXPECT_EQ(WDayUtils::toMinutes(59s), "0 minutes");
    EXPECT_EQ(WDayUtils::toMinutes(90s), "1 minute");
    EXPECT_EQ(WDayUtils::toMinutes(120s), "2 minutes");
    // Russian has three forms, for numbers such as 1, 3 and 5, so this fails if the code only
    // tells one from many.
    QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("ru"), QStringLiteral("RU"))));
    EXPECT_EQ(WDayUtils::toMinutes(60s), "1 минута");
    EXPECT_EQ(WDayUtils::toMinutes(180s), "3 минуты");
    EXPECT_EQ(WDayUtils::toMinutes(300s), "5 минут");
    // The translations are a singleton, so without this later tests would run in Russian.
    WI18n::instance().resetForTesting();
}

TEST(DayUtils, SkeletonFormatsByLocale)
{
    const QDateTime time = local(2024, 3, 5, 14, 5);
    EXPECT_EQ(WDayUtils::yMd(time, QStringLiteral("en_US")), "Mar 5, 2024");
    EXPECT_EQ(WDayUtils::yMd(time, QStringLiteral("zh_CN")), "2024年3月5日");
    EXPECT_EQ(WDayUtils::yMd(time, QStringLiteral("zh_Hant")), "2024年3月5日");
    // German gets its own month name but the same order of fields as English.
    EXPECT_EQ(WDayUtils::yMd(time, QStringLiteral("de_DE")), "Mär 5, 2024");
    EXPECT_EQ(WDayUtils::HmyMd(time, QStringLiteral("en_US")), "14:05, Mar 5, 2024");
    EXPECT_EQ(WDayUtils::HmyMd(time, QStringLiteral("zh_CN")), "2024年3月5日周二 14:05");
    EXPECT_EQ(WDayUtils::hm(time), "14:05");
    // The character before "PM" is a narrow no-break space, so an ordinary space in the expected
    // text would not match.
    EXPECT_EQ(WDayUtils::yMdHm(time), QStringLiteral("Tue, 3/5/2024 2:05\u202FPM"));
    // The timestamp is a double, and its fraction of a millisecond has no effect.
    EXPECT_EQ(WDayUtils::formatFromDs(double(time.toMSecsSinceEpoch()) + 0.7), "3/5/2024");
    // A UTC value is shown in local time.
    EXPECT_EQ(WDayUtils::hm(time.toUTC()), "14:05");
}

TEST(DayUtils, FormatsFallBackToPlainFields)
{
    const QDateTime time = local(2024, 3, 5, 9, 5);
    // An unknown locale gives bare numbers without padding, so 09:05 becomes "9:5".
    EXPECT_EQ(WDayUtils::yMd(time, QStringLiteral("xx_YY")), "2024-3-5");
    EXPECT_EQ(WDayUtils::HmyMd(time, QStringLiteral("xx")), "9:5 2024-3-5");
    // hm(), yMdHm() and formatFromDs() take no locale and follow this shared default, so it has to
    // be set back to "en_US" below.
    WDayUtils::setDefaultLocale(QStringLiteral("xx_YY"));
    EXPECT_EQ(WDayUtils::hm(time), "9:5");
    EXPECT_EQ(WDayUtils::yMdHm(time), "2024-3-5 9:5");
    EXPECT_EQ(WDayUtils::formatFromDs(double(time.toMSecsSinceEpoch())), "2024-3-5");
    WDayUtils::setDefaultLocale(QStringLiteral("en_US"));
    // An invalid date gives zeros even in a known locale.
    EXPECT_EQ(WDayUtils::yMd(QDateTime(), QStringLiteral("en_US")), "0-0-0");
}

TEST(DayUtils, TodayAndYesterdayCompareCalendarDates)
{
    // At 00:30, 23:59 on the 4th is only 31 minutes ago and yet yesterday, while 23:59 on the 5th
    // lies ahead and is still today. Comparing elapsed hours would get both wrong.
    FixedClock clock(local(2024, 3, 5, 0, 30));
    EXPECT_TRUE(WDayUtils::isToday(local(2024, 3, 5, 0, 10)));
    EXPECT_TRUE(WDayUtils::isToday(local(2024, 3, 5, 23, 59)));
    EXPECT_FALSE(WDayUtils::isYesterday(local(2024, 3, 5, 0, 10)));
    EXPECT_TRUE(WDayUtils::isYesterday(local(2024, 3, 4, 0, 0)));
    EXPECT_TRUE(WDayUtils::isYesterday(local(2024, 3, 4, 23, 59)));
    EXPECT_FALSE(WDayUtils::isYesterday(local(2024, 3, 3, 23, 59)));
    EXPECT_FALSE(WDayUtils::isToday(local(2024, 3, 4, 23, 59)));
}

TEST(DayUtils, DisplayText)
{
    kittest::useShippedEnglish();
    WLocaleUtils::instance().resetForTesting();
    FixedClock clock(local(2024, 3, 5, 18, 0));
    EXPECT_EQ(WDateTimeExtension::displayText(local(2024, 3, 5, 14, 5)), QStringLiteral("14:05 \u00B7 Today"));
    EXPECT_EQ(WDateTimeExtension::displayText(local(2024, 3, 4, 9, 30)), QStringLiteral("09:30 \u00B7 Yesterday"));
    // Older days show the date alone, without the time.
    EXPECT_EQ(WDateTimeExtension::displayText(local(2024, 2, 27, 9, 30)), "Feb 27, 2024");
}

TEST(NumberUtils, LcgRandom)
{
    const WNumberUtils& numbers = WNumberUtils::instance();
    // The results fit (1664525 * seed + 1013904223) mod 2^31: seed 0 gives the constant, and seed
    // 1 gives 1664525 more. The largest qint64 leaves the same remainder as -1, so both give
    // 1012239698.
    EXPECT_EQ(numbers.wRandomInt(0), 1013904223);
    EXPECT_EQ(numbers.wRandomInt(1), 1015568748);
    EXPECT_EQ(numbers.wRandomInt(-1), 1012239698);
    EXPECT_EQ(numbers.wRandomInt(std::numeric_limits<qint64>::max()), 1012239698);
    EXPECT_EQ(numbers.wRandomInt(1700000000000), 1518680927);
    {
        FixedClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000));
        // Without an argument the seed is the clock's milliseconds, so this equals the call above
        // with 1700000000000.
        EXPECT_EQ(numbers.wRandomInt(), 1518680927);
        const qint64 id = numbers.randomInt();
        EXPECT_GE(id, 0);
        EXPECT_LT(id, 2147483647);
        // The id depends on the clock too: two calls in the same millisecond give the same value,
        // so it isn't unique by itself.
        EXPECT_EQ(numbers.randomInt(), id);
    }
}

TEST(NumberUtils, TextAndFixedForms)
{
    const WNumberUtils& numbers = WNumberUtils::instance();
    // Only the first number in the text is taken. The variant holds a double if it has a fraction
    // and a 64-bit integer otherwise, and is invalid if there are no digits.
    const QVariant version = numbers.extractNumFromString("version 3.5");
    EXPECT_EQ(version.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(version.toDouble(), 3.5);
    const QVariant count = numbers.extractNumFromString("about 42 pages, 7 left");
    EXPECT_EQ(count.typeId(), QMetaType::LongLong);
    EXPECT_EQ(count.toLongLong(), 42);
    EXPECT_EQ(numbers.extractNumFromString("1.x").toLongLong(), 1);
    EXPECT_FALSE(numbers.extractNumFromString("no digits").isValid());

    // Values are rounded to two places, except that these positive ones don't round up to the next
    // whole number: 9.996 stays "9.99", while 12.345 becomes "12.35". The negative -9.996 does
    // become "-10.00".
    const struct {
        double x;
        const char* text;
    } fixed[] = {
        { 2.5, "2.50" },
        { 9.996, "9.99" },
        { 9.994, "9.99" },
        { 0.999, "0.99" },
        { 0, "0.00" },
        { 12.345, "12.35" },
        { -9.996, "-10.00" },
        { 99.999, "99.99" },
    };
    for (const auto& c : fixed)
        EXPECT_EQ(numbers.toFixed(c.x), c.text) << c.x;

    EXPECT_EQ(numbers.toThousandSeparator(999), "999");
    EXPECT_EQ(numbers.toThousandSeparator(1000), "1,000");
    EXPECT_EQ(numbers.toThousandSeparator(1234567), "1,234,567");
    EXPECT_EQ(numbers.toThousandSeparator(-1234567), "-1,234,567");
    EXPECT_EQ(WIntExtension::toThousandSeparator(100000), "100,000");
}

TEST(NumberUtils, ByteSizes)
{
    EXPECT_EQ(WIntExtension::toKbOrMbWithUnit(1023), "1023 B");
    EXPECT_EQ(WIntExtension::toKbOrMbWithUnit(1024), "1.0 KB");
    // The unit is chosen before rounding: one byte short of a megabyte is still KB, and its
    // 1023.999 rounds to "1024.0".
    EXPECT_EQ(WIntExtension::toKbOrMbWithUnit(1048575), "1024.0 KB");
    EXPECT_EQ(WIntExtension::toKbOrMbWithUnit(1048576), "1.0 MB");
    EXPECT_EQ(WIntExtension::toMb(1572864), "1.5");
    EXPECT_EQ(WIntExtension::toKb(1536), "1.5");
}

TEST(NumberUtils, DurationsAndDelays)
{
    EXPECT_EQ(WNumExtension::ms(1500), 1500ms);
    EXPECT_EQ(WNumExtension::s(2), 2000ms);
    // The manual clock has to exist before the delay starts. The delay is then still open after 19
    // ms and done at exactly 20 ms, without real waiting.
    testsupport::ManualClock clock;
    auto delay = testsupport::watch(WNumExtension::msFuture(20));
    clock.advance(19ms);
    EXPECT_FALSE(delay->done);
    clock.advance(1ms);
    EXPECT_TRUE(delay->done);
}
