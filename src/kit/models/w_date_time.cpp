/*
 * Turns calendar fields, QDateTime values and ISO-8601 texts into a count of microseconds since
 * the epoch plus a UTC flag, and turns that pair back into a QDateTime or text. parse() tries a
 * hand-written reader of the common form first and falls back to a regular expression. Qt's times
 * stop at milliseconds, so the microseconds below them travel separately and are added last. Local
 * fields go through fieldsToMillis(), which asks Qt for the system time zone.
 */
#include "kit/models/w_date_time.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero: -1500 by 1000 gives -2,
// not -1. Times before 1970 need this to keep their microsecond part positive.
qint64 dateTimeFloorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

// Years of up to four digits are padded to four (-44 becomes "-0044"); longer ones get six digits
// and always a sign (12024 becomes "+012024"), which the pattern in parse() reads back.
QString yearText(int year)
{
    const QString digits = QString::number(qAbs(year));
    if (year >= -9999 && year <= 9999)
        return (year < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(4, QLatin1Char('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits.rightJustified(6, QLatin1Char('0'));
}

QString dateTimeTwoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

std::optional<qint64> fieldsToMillis(
    int year, int month, int day, int hour, int minute, int second, int millisecond, bool utc)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The fields are read as UTC even for a local time, because both the range check and the
    // fallback for skipped times work from this value.
    const QDateTime asUtc(date, time, Qt::UTC);
    // Microseconds since the epoch must fit in 64 bits (about ±292,000 years).
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000 - 86400000;
    // The day held back from the limit leaves room for a zone offset of up to 23:59 and the added
    // microseconds, so later sums cannot overflow.
    if (qAbs(asUtc.toMSecsSinceEpoch()) > limit)
        return std::nullopt;
    if (utc)
        return asUtc.toMSecsSinceEpoch();
    const QDateTime asLocal(date, time, Qt::LocalTime);
    if (asLocal.isValid())
        return asLocal.toMSecsSinceEpoch();
    // A local time skipped by a daylight-saving change: shift it by the offset in force then.
    const qint64 utcMillis = asUtc.toMSecsSinceEpoch();
    // The offset is looked up at the UTC reading of the fields. For 02:30 skipped in New York in
    // spring, 02:30 UTC still has -5 hours, which gives 07:30 UTC, or 03:30 on the local clock.
    return utcMillis - qint64(QDateTime::fromMSecsSinceEpoch(utcMillis, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// Days from 1970-01-01 to the proleptic Gregorian date, for years 1 to 9999.
qint64 daysFromCivil(int year, int month, int day)
{
    // January and February count as the end of the year before, so a leap day comes last and
    // shifts no other month. The year stays at 0 or above, so plain division is enough.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = year / 400;
    const int yearOfEra = year - int(era * 400);
    // Months run from March as 0 to February as 11, and the fraction gives the days before each:
    // 31 for April, 61 for May.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146097 days. For 1970-01-01 the era is 4 and the day in it 135080, so
    // 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

// The month indexes the table and must be 1 to 12. The caller tests it earlier in the same
// condition, so a bad month never gets here.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The digits at `from` as a number; -1 unless all `count` are ASCII digits.
int digitsAt(QStringView text, qsizetype from, int count)
{
    // The caller must know that the text reaches to `from` + `count`; no length is checked here.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form every stored record and server answer uses, "2025-03-04T09:15:02.123Z" (fraction and
// zone letter optional), read without the general pattern. False: some other form, left to it.
bool parseCommonForm(QStringView text, std::optional<WDateTime>& out)
{
    // Nineteen characters reach to the end of the seconds, so with the length tested first, all
    // the fixed positions read below exist.
    if (text.size() < 19 || text[4] != u'-' || text[7] != u'-' || text[13] != u':' || text[16] != u':')
        return false;
    if (text[10] != u'T' && text[10] != u't' && text[10] != u' ')
        return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    qsizetype at = 19;
    int fractionMicros = 0;
    if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
        const qsizetype first = ++at;
        int kept = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            // Further digits are stepped over without being kept, so ".1234567" gives 123456 and
            // the end of the text is still found.
            if (kept < 6) {
                fractionMicros = fractionMicros * 10 + (text[at].unicode() - u'0');
                ++kept;
            }
            ++at;
        }
        if (at == first)
            return false;
        // Scales a short fraction to microseconds: ".5" becomes 500000.
        for (; kept < 6; ++kept)
            fractionMicros *= 10;
    }
    const bool utc = at < text.size() && (text[at] == u'Z' || text[at] == u'z');
    if (utc)
        ++at;
    // Anything left over, such as "+02:00", sends the text to the pattern.
    if (at != text.size())
        return false;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59) {
        // The form fits but the values are impossible, as in "2025-02-30T00:00:00". Returning true
        // with an empty result makes parse() fail at once, without trying the pattern.
        out = std::nullopt;
        return true;
    }
    const int millisecond = fractionMicros / 1000;
    if (!utc) {
        const std::optional<qint64> millis = fieldsToMillis(year, month, day, hour, minute, second, millisecond, false);
        out = millis
            ? std::optional(WDateTime::fromMicrosecondsSinceEpoch(*millis * 1000 + fractionMicros % 1000, false))
            : std::nullopt;
        return true;
    }
    // Plain arithmetic replaces QDateTime for UTC; a fraction of 123456 adds 123 here and its last
    // 456 below.
    const qint64 millis
        = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millisecond;
    out = WDateTime::fromMicrosecondsSinceEpoch(millis * 1000 + fractionMicros % 1000, true);
    return true;
}

} // namespace

WDateTime WDateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc)
{
    WDateTime value;
    value.m_micros = microseconds;
    value.m_utc = utc;
    value.m_valid = true;
    return value;
}

WDateTime WDateTime::fromMillisecondsSinceEpoch(qint64 milliseconds, bool utc)
{
    return fromMicrosecondsSinceEpoch(milliseconds * 1000, utc);
}

WDateTime WDateTime::fromQDateTime(const QDateTime& value, int extraMicroseconds)
{
    if (!value.isValid())
        return {};
    // A value with an offset or a named time zone counts as UTC too. Its milliseconds already name
    // the instant, so nothing is shifted.
    const bool utc = value.timeSpec() != Qt::LocalTime;
    return fromMicrosecondsSinceEpoch(value.toMSecsSinceEpoch() * 1000 + extraMicroseconds, utc);
}

std::optional<WDateTime> WDateTime::local(
    int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
    // Checked here because fieldsToMillis() sees nothing below the millisecond; 1000 is refused,
    // not carried over.
    if (microsecond < 0 || microsecond > 999)
        return std::nullopt;
    const auto millis = fieldsToMillis(year, month, day, hour, minute, second, millisecond, false);
    if (!millis)
        return std::nullopt;
    return fromMicrosecondsSinceEpoch(*millis * 1000 + microsecond, false);
}

std::optional<WDateTime> WDateTime::utc(
    int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
    if (microsecond < 0 || microsecond > 999)
        return std::nullopt;
    const auto millis = fieldsToMillis(year, month, day, hour, minute, second, millisecond, true);
    if (!millis)
        return std::nullopt;
    return fromMicrosecondsSinceEpoch(*millis * 1000 + microsecond, true);
}

std::optional<WDateTime> WDateTime::parse(QStringView text)
{
    // Thousands of records are read at start: their common form skips the pattern.
    if (std::optional<WDateTime> common; parseCommonForm(text, common))
        return common;
    static const QRegularExpression pattern(QStringLiteral("^([+-]?\\d{4,6})-(\\d\\d)-(\\d\\d)"
                                                           "(?:[Tt ](\\d\\d)(?::(\\d\\d)(?::(\\d\\d)(?:[.,](\\d+))?)?)?"
                                                           " ?(?:([zZ])|([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // Groups that matched nothing count as 0, so a date alone means midnight.
    auto number
        = [&](int group) { return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt(); };
    const int year = number(1);
    const int month = number(2);
    const int day = number(3);
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    // Digits beyond the sixth are below the precision kept and are dropped.
    const QString fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    const int fractionMicros = fraction.toInt();
    const bool hasZone = match.hasCaptured(8) || match.hasCaptured(9);

    // With a zone, the fields are first read as UTC and then moved by the offset, if there is one.
    auto millis = fieldsToMillis(year, month, day, hour, minute, second, fractionMicros / 1000, hasZone);
    if (!millis)
        return std::nullopt;
    if (match.hasCaptured(9)) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        // The pattern takes any two digits, so the range is tested here.
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // A zone ahead of UTC is subtracted: 09:00+02:00 loses 7200000 milliseconds and becomes
        // 07:00 UTC. The offset itself is not kept.
        const qint64 offset = (qint64(offsetHours) * 60 + offsetMinutes) * 60000;
        *millis += match.capturedView(9) == u"+" ? -offset : offset;
    }
    return fromMicrosecondsSinceEpoch(*millis * 1000 + fractionMicros % 1000, hasZone);
}

qint64 WDateTime::millisecondsSinceEpoch() const
{
    return dateTimeFloorDiv(m_micros, 1000);
}

int WDateTime::microsecond() const
{
    // Never negative, thanks to the floor division: one microsecond before the epoch is
    // millisecond -1 and microsecond 999.
    return int(m_micros - millisecondsSinceEpoch() * 1000);
}

QDateTime WDateTime::toQDateTime() const
{
    if (!m_valid)
        return {};
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

QString WDateTime::toIso8601String() const
{
    if (!m_valid)
        return {};
    const QDateTime value = toQDateTime();
    const QDate date = value.date();
    const QTime time = value.time();
    QString text = yearText(date.year()) + QLatin1Char('-') + dateTimeTwoDigits(date.month()) + QLatin1Char('-')
        + dateTimeTwoDigits(date.day()) + QLatin1Char('T') + dateTimeTwoDigits(time.hour()) + QLatin1Char(':')
        + dateTimeTwoDigits(time.minute()) + QLatin1Char(':') + dateTimeTwoDigits(time.second()) + QLatin1Char('.')
        + QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
    // These digits follow the milliseconds directly, so one microsecond before the epoch in UTC
    // ends in "59.999999Z".
    if (microsecond() != 0)
        text += QString::number(microsecond()).rightJustified(3, QLatin1Char('0'));
    // A local time gets no zone mark, which is how parse() knows to read it as local again.
    if (m_utc)
        text += QLatin1Char('Z');
    return text;
}
