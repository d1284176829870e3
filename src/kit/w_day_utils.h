#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Clock readings, dates shown to the user, playback and recording times.
class WDayUtils {
public:
    // Milliseconds since the epoch, from the kit clock.
    static qint64 now();

    // Date formats by CLDR skeleton; each falls back to plain numbers when formatting fails.
    static QString hm(const QDateTime& time);
    static QString yMdHm(const QDateTime& time);
    static QString yMd(const QDateTime& time, const std::optional<QString>& locale = std::nullopt);
    static QString HmyMd(const QDateTime& time, const std::optional<QString>& locale = std::nullopt);
    static QString formatFromDs(double ms);

    static bool isToday(const QDateTime& time);
    static bool isYesterday(const QDateTime& time);

    // "05:09", "01:02:03"
    static QString convertMsToTimeline(qint64 ms);
    static QString convertSecToTimeline(qint64 seconds) { return convertMsToTimeline(seconds * 1000); }
    static qint64 convertTimelineToSecond(const QString& text);
    // "0:07", "7:05", "1:02:03"
    static QString formatAudioFromSeconds(qint64 seconds);
    static QString formatAudio(std::chrono::microseconds duration);
    // "01:02.05", "01:00:00.00"
    static QString formatAudioDuration(std::chrono::microseconds duration);
    // The whole minutes as "common.x_minutes" in the current locale: "1 minute", "5 minutes".
    static QString toMinutes(std::chrono::microseconds duration);

    // The locale of formats called without one ("en_US" until set at start-up).
    static void setDefaultLocale(const QString& locale);
    static QString defaultLocale();

    // Replaces the clock ("now" in milliseconds); an empty function restores the system clock.
    static void setClockForTesting(std::function<qint64()> clock);

    // The pattern-based formatting of one skeleton; nothing when the locale has no formatting data.
    static std::optional<QString> formatSkeleton(const QDateTime& time, const QString& skeleton, const QString& locale);
    // Builds the formats yMd() and hm() use for `dateLocale` and the default locale on another
    // thread: the first build reads the locale's data, which takes a while, and start-up has
    // other work meanwhile. A format still being built is waited for.
    static void prepareFormats(const QString& dateLocale);
};

struct WDateTimeExtension {
    // "14:05 · Today", "09:30 · Yesterday", else the date in the interface language.
    static QString displayText(const QDateTime& time);
};
