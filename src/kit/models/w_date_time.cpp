#include "kit/models/w_date_time.h"

#include <QRegularExpression>

#include <limits>

namespace {

qint64 dateTimeFloorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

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
    const QDateTime asUtc(date, time, Qt::UTC);
    // Microseconds since the epoch must fit in 64 bits (about ±292,000 years).
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000 - 86400000;
    if (qAbs(asUtc.toMSecsSinceEpoch()) > limit)
        return std::nullopt;
    if (utc)
        return asUtc.toMSecsSinceEpoch();
    const QDateTime asLocal(date, time, Qt::LocalTime);
    if (asLocal.isValid())
        return asLocal.toMSecsSinceEpoch();
    // A local time skipped by a daylight-saving change: shift it by the offset in force then.
    const qint64 utcMillis = asUtc.toMSecsSinceEpoch();
    return utcMillis - qint64(QDateTime::fromMSecsSinceEpoch(utcMillis, Qt::LocalTime).offsetFromUtc()) * 1000;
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
    const bool utc = value.timeSpec() != Qt::LocalTime;
    return fromMicrosecondsSinceEpoch(value.toMSecsSinceEpoch() * 1000 + extraMicroseconds, utc);
}

std::optional<WDateTime> WDateTime::local(
    int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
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
    static const QRegularExpression pattern(QStringLiteral("^([+-]?\\d{4,6})-(\\d\\d)-(\\d\\d)"
                                                           "(?:[Tt ](\\d\\d)(?::(\\d\\d)(?::(\\d\\d)(?:[.,](\\d+))?)?)?"
                                                           " ?(?:([zZ])|([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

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

    auto millis = fieldsToMillis(year, month, day, hour, minute, second, fractionMicros / 1000, hasZone);
    if (!millis)
        return std::nullopt;
    if (match.hasCaptured(9)) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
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
    if (microsecond() != 0)
        text += QString::number(microsecond()).rightJustified(3, QLatin1Char('0'));
    if (m_utc)
        text += QLatin1Char('Z');
    return text;
}
