#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// A point in time with microsecond precision that remembers whether it is UTC or
// local time, as the record texts do ("...Z" versus no zone).
class WDateTime {
public:
    WDateTime() = default;

    static WDateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc = false);
    static WDateTime fromMillisecondsSinceEpoch(qint64 milliseconds, bool utc = false);
    // Local unless the value is in UTC (or carries an offset, which is read as UTC).
    static WDateTime fromQDateTime(const QDateTime& value, int extraMicroseconds = 0);
    // Local calendar fields; nullopt when they name no valid date or time.
    static std::optional<WDateTime> local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
        int millisecond = 0, int microsecond = 0);
    static std::optional<WDateTime> utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
        int millisecond = 0, int microsecond = 0);

    // ISO-8601: a date alone, or date and time separated by 'T' or a blank; fraction and
    // zone optional ("Z" or an offset, both read as UTC). nullopt when the text does not parse.
    static std::optional<WDateTime> parse(QStringView text);

    bool isValid() const { return m_valid; }
    bool isUtc() const { return m_utc; }
    qint64 microsecondsSinceEpoch() const { return m_micros; }
    qint64 millisecondsSinceEpoch() const;
    // The part below the millisecond, 0 to 999.
    int microsecond() const;

    WDateTime toUtc() const { return fromMicrosecondsSinceEpoch(m_micros, true); }
    WDateTime toLocal() const { return fromMicrosecondsSinceEpoch(m_micros, false); }
    // Millisecond precision, in UTC or local time as this value is.
    QDateTime toQDateTime() const;

    // "YYYY-MM-DDTHH:MM:SS.mmm", six fraction digits when microseconds are set, "Z" for UTC.
    QString toIso8601String() const;

    // Equal when they are the same instant and both UTC or both local.
    bool operator==(const WDateTime& other) const
    {
        return m_valid == other.m_valid && (!m_valid || (m_micros == other.m_micros && m_utc == other.m_utc));
    }

private:
    qint64 m_micros = 0;
    bool m_utc = false;
    bool m_valid = false;
};
