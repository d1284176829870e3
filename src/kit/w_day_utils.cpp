/*
 * Turns times and durations into display text and reads timeline text back into seconds. The date
 * methods reach ICU through formatSkeleton and, when it yields nothing, fall back to plain numeric
 * fields in local time. Formatters and pattern generators stay in process-wide tables, each table
 * behind its own mutex. The clock source and the default locale are shared statics too; now()
 * feeds the today and yesterday tests, so a replaced clock moves those as well. The timeline and
 * audio methods are integer arithmetic and need no locale.
 */
#include "kit/w_day_utils.h"

#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <map>
#include <memory>

namespace {

std::function<qint64()>& kitClock()
{
    static std::function<qint64()> source;
    return source;
}

QString& defaultLocaleName()
{
    static QString name = QStringLiteral("en_US");
    return name;
}

// Rounds toward negative infinity, where C++ division cuts toward zero: for -1 and 1000, a / b is
// 0, the remainder is not zero and the signs differ, so the result is -1. `b` must not be zero.
qint64 dayFloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// With a positive `b` the result lies in 0 to b - 1 even for a negative `a`: floorMod(-1, 60) is
// -1 - (-1 * 60) = 59.
qint64 floorMod(qint64 a, qint64 b)
{
    return a - dayFloorDiv(a, b) * b;
}

// Two is a minimum width: 5 gives "05", while 125 stays "125", so long minute counts are not cut.
QString dayTwoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Both string types hold UTF-16, so the units are copied as they are. The length is passed because
// ICU's buffer need not end in a null.
QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU quietly substitutes another locale for one it has no data for; the kit treats that as failure.
bool hasFormattingData(const icu::Locale& locale)
{
    // The names alone: ICU's list of locale objects would stay built for the life of the app.
    static const QSet<QString> languages = [] {
        QSet<QString> names;
        const int32_t count = uloc_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            const QString name = QString::fromLatin1(uloc_getAvailable(i));
            // Keeps the language part, "en" of "en_US". A name without an underscore gives index
            // -1, for which left() returns the whole name.
            names.insert(name.left(name.indexOf(QLatin1Char('_'))));
        }
        return names;
    }();
    return languages.contains(QString::fromLatin1(locale.getLanguage()));
}

// Pattern generators are slow to build: one per locale, kept.
std::shared_ptr<icu::DateTimePatternGenerator> generatorFor(const QString& name, const icu::Locale& locale)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<icu::DateTimePatternGenerator>> generators;
    QMutexLocker lock(&mutex);
    auto found = generators.constFind(name);
    if (found != generators.constEnd())
        return *found;
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // A failure is stored as null, so later calls for this locale get null at once instead of
    // trying the build again.
    if (U_FAILURE(status))
        generator.reset();
    generators.insert(name, generator);
    return generator;
}

// Fields are not padded: 7 March 2025 gives "2025-3-7".
QString dateFields(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString timeFields(const QTime& time)
{
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute());
}

// Joins skeleton formats with separators; nothing when any of them fails.
std::optional<QString> joined(
    const QDateTime& time, const QString& locale, std::initializer_list<std::pair<const char*, const char*>> parts)
{
    QString text;
    for (const auto& [separator, skeleton] : parts) {
        const auto formatted = WDayUtils::formatSkeleton(time, QString::fromLatin1(skeleton), locale);
        if (!formatted)
            return std::nullopt;
        text += QString::fromLatin1(separator) + *formatted;
    }
    return text;
}

bool isChinese(const QString& locale)
{
    return locale.startsWith(QLatin1String("zh"));
}

} // namespace

qint64 WDayUtils::now()
{
    return kitClock() ? kitClock()() : QDateTime::currentMSecsSinceEpoch();
}

void WDayUtils::setClockForTesting(std::function<qint64()> source)
{
    kitClock() = std::move(source);
}

void WDayUtils::setDefaultLocale(const QString& locale)
{
    defaultLocaleName() = locale;
}

QString WDayUtils::defaultLocale()
{
    return defaultLocaleName();
}

std::optional<QString> WDayUtils::formatSkeleton(const QDateTime& time, const QString& skeleton, const QString& locale)
{
    if (!time.isValid())
        return std::nullopt;
    // A formatter is slow to build (a card's date alone takes three): one per locale and
    // skeleton, kept; formatting with it runs under the lock, as a formatter is not shared safely.
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    QMutexLocker lock(&mutex);
    // The line break marks where the locale ends, so "a" with "bc" and "ab" with "c" get different
    // keys.
    const QString cacheKey = locale + QLatin1Char('\n') + skeleton;
    auto found = formatters.find(cacheKey);
    if (found == formatters.end()) {
        std::unique_ptr<icu::SimpleDateFormat> made;
        const icu::Locale icuLocale(locale.toLatin1().constData());
        if (!icuLocale.isBogus() && hasFormattingData(icuLocale)) {
            // generatorFor takes its own mutex while this one is held. It never calls back into
            // formatSkeleton, so the two locks are always taken in the same order.
            if (const auto generator = generatorFor(locale, icuLocale)) {
                UErrorCode status = U_ZERO_ERROR;
                // A skeleton names only the wanted fields; the generator picks their order and
                // punctuation for the locale. The same `status` then goes to the formatter, which
                // does nothing on an earlier failure, so one check covers both steps.
                const icu::UnicodeString pattern = generator->getBestPattern(
                    icu::UnicodeString(reinterpret_cast<const char16_t*>(skeleton.utf16()), int32_t(skeleton.size())),
                    status);
                auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
                if (U_SUCCESS(status)) {
                    // Format the local wall-clock fields: they are written as UTC and read back in UTC.
                    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
                    made = std::move(format);
                }
            }
        }
        // Stored even when null: a locale without data or a failed build is remembered, and later
        // calls return nothing without another attempt.
        found = formatters.emplace(cacheKey, std::move(made)).first;
    }
    if (!found->second)
        return std::nullopt;
    const QDateTime local = time.toLocalTime();
    // Relabels the local fields as UTC without shifting them: 14:05 at UTC+2 becomes 14:05 UTC,
    // which the UTC formatter prints as 14:05. Passing the real instant would print 12:05.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    icu::UnicodeString text;
    found->second->format(static_cast<UDate>(wall.toMSecsSinceEpoch()), text);
    return fromUnicode(text);
}

void WDayUtils::prepareFormats(const QString& dateLocale)
{
    // Read on the calling thread and captured by value, so the worker does not touch the shared
    // default locale.
    const QString timeLocale = defaultLocale();
    QThreadPool::globalInstance()->start([dateLocale, timeLocale] {
        // Any valid time: only the formats matter.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(0);
        // The texts are dropped; the calls matter for filling the formatter table. This one builds
        // a single format for Chinese and three for other locales.
        yMd(time, dateLocale);
        formatSkeleton(time, QStringLiteral("Hm"), timeLocale);
    });
}

QString WDayUtils::hm(const QDateTime& time)
{
    return formatSkeleton(time, QStringLiteral("Hm"), defaultLocale()).value_or(timeFields(time.toLocalTime().time()));
}

QString WDayUtils::yMdHm(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    // "j" stands for the hour style the locale prefers, so en_US gets a 12-hour time with AM or
    // PM. The numeric fallback uses 24 hours.
    return joined(time, defaultLocale(), { { "", "yMEd" }, { " ", "jm" } })
        .value_or(dateFields(local.date()) + QLatin1Char(' ') + timeFields(local.time()));
}

QString WDayUtils::yMd(const QDateTime& time, const std::optional<QString>& locale)
{
    // Chinese takes the locale's own full pattern. Other locales get three separately formatted
    // pieces in a fixed order, as in "Mar 7, 2025", whatever order the locale itself would use.
    const QString name = locale.value_or(defaultLocale());
    const auto text = isChinese(name) ? joined(time, name, { { "", "yMMMd" } })
                                      : joined(time, name, { { "", "MMM" }, { " ", "d" }, { ", ", "y" } });
    return text.value_or(dateFields(time.toLocalTime().date()));
}

QString WDayUtils::HmyMd(const QDateTime& time, const std::optional<QString>& locale)
{
    const QString name = locale.value_or(defaultLocale());
    // Chinese puts the date, with its weekday, before the time; other locales put the time first.
    // The numeric fallback below is time first for both.
    const auto text = isChinese(name) ? joined(time, name, { { "", "yMMMEd" }, { " ", "Hm" } })
                                      : joined(time, name, { { "", "Hm" }, { ", ", "yMMMd" } });
    const QDateTime local = time.toLocalTime();
    return text.value_or(timeFields(local.time()) + QLatin1Char(' ') + dateFields(local.date()));
}

QString WDayUtils::formatFromDs(double ms)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
    return formatSkeleton(time, QStringLiteral("yMd"), defaultLocale()).value_or(dateFields(time.toLocalTime().date()));
}

bool WDayUtils::isToday(const QDateTime& time)
{
    // Compares calendar dates in local time, not distance: at 00:10, a time twenty minutes earlier
    // is no longer today.
    return time.toLocalTime().date() == QDateTime::fromMSecsSinceEpoch(now()).toLocalTime().date();
}

bool WDayUtils::isYesterday(const QDateTime& time)
{
    const QDateTime dayBefore = QDateTime::fromMSecsSinceEpoch(now() - 86400LL * 1000).toLocalTime();
    return time.toLocalTime().date() == dayBefore.date();
}

QString WDayUtils::convertMsToTimeline(qint64 ms)
{
    // Each unit is the whole total, not a remainder: 3723000 ms gives s = 3723, m = 62, h = 1. The
    // floorMod calls then leave 2 minutes and 3 seconds, so the text is "01:02:03".
    const qint64 s = dayFloorDiv(ms, 1000);
    const qint64 m = dayFloorDiv(s, 60);
    const qint64 h = dayFloorDiv(m, 60);
    const QString seconds = dayTwoDigits(floorMod(s, 60));
    if (h < 1)
        return dayTwoDigits(m) + QLatin1Char(':') + seconds;
    return dayTwoDigits(h) + QLatin1Char(':') + dayTwoDigits(floorMod(m, 60)) + QLatin1Char(':') + seconds;
}

qint64 WDayUtils::convertTimelineToSecond(const QString& text)
{
    QString timeline = text;
    // Drops one trailing colon, as in text still being typed: "1:30:" is read as "1:30", which is
    // 90 seconds.
    if (timeline.endsWith(QLatin1Char(':')))
        timeline = timeline.chopped(1).trimmed();
    const QStringList parts = timeline.split(QLatin1Char(':'));
    QString hours, minutes, seconds;
    // Two parts are minutes and seconds, three add hours in front. With any other number of parts
    // all three texts stay empty and the result is 0.
    if (parts.size() == 2) {
        minutes = parts[0];
        seconds = parts[1];
    } else if (parts.size() == 3) {
        hours = parts[0];
        minutes = parts[1];
        seconds = parts[2];
    }
    const auto parse = [](const QString& part) {
        bool ok = false;
        const qint64 value = part.trimmed().toLongLong(&ok);
        // An empty or unreadable part counts as 0, so "1:xx" gives 60. Parts are not held below 60
        // either: "0:90" gives 90.
        return ok ? value : 0;
    };
    return parse(hours) * 3600 + parse(minutes) * 60 + parse(seconds);
}

QString WDayUtils::formatAudioFromSeconds(qint64 s)
{
    if (s < 10)
        return QStringLiteral("0:0") + QString::number(s);
    if (s < 60)
        return QStringLiteral("0:") + QString::number(s);
    const qint64 h = s / 3600;
    // Total minutes, so the hour form needs the remainder: 3723 seconds gives h = 1, m = 62 and
    // "1:02:03". Below an hour `m` is used as it is: 425 gives "7:05".
    const qint64 m = s / 60;
    const QString seconds = dayTwoDigits(s % 60);
    if (h < 1)
        return QString::number(m) + QLatin1Char(':') + seconds;
    return QString::number(h) + QLatin1Char(':') + dayTwoDigits(m % 60) + QLatin1Char(':') + seconds;
}

QString WDayUtils::formatAudio(std::chrono::microseconds duration)
{
    // The cast cuts fractions instead of rounding: 59.9 seconds shows as "0:59".
    return formatAudioFromSeconds(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

QString WDayUtils::formatAudioDuration(std::chrono::microseconds duration)
{
    using namespace std::chrono;
    const qint64 h = duration_cast<hours>(duration).count();
    // The chrono type is written in full because the local `minutes` already hides it inside its
    // own initializer; `seconds` below is the same case.
    const QString minutes = dayTwoDigits(duration_cast<std::chrono::minutes>(duration).count() % 60);
    const QString seconds = dayTwoDigits(duration_cast<std::chrono::seconds>(duration).count() % 60);
    const qint64 millis = duration_cast<milliseconds>(duration).count() % 1000;
    // Pads to three digits before cutting to two: 59 ms becomes "059", then "05". Without the
    // padding it would read as 59 hundredths. The last digit is cut, not rounded.
    const QString hundredths = QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0')).left(2);
    if (h < 1)
        return minutes + QLatin1Char(':') + seconds + QLatin1Char('.') + hundredths;
    return dayTwoDigits(h) + QLatin1Char(':') + minutes + QLatin1Char(':') + seconds + QLatin1Char('.') + hundredths;
}

QString WDayUtils::toMinutes(std::chrono::microseconds duration)
{
    // Only completed minutes count, so 119 seconds gives 1. The number goes to wTrCount, which
    // chooses the wording for it.
    const qint64 m = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    return wTrCount(Msg::commonXMinutes, m);
}

QString WDateTimeExtension::displayText(const QDateTime& time)
{
    const QString separator = QStringLiteral(" \u00B7 ");
    if (WDayUtils::isToday(time))
        return WDayUtils::hm(time) + separator + wTr(Msg::commonToday);
    if (WDayUtils::isYesterday(time))
        return WDayUtils::hm(time) + separator + wTr(Msg::commonYesterday);
    // Passes the interface locale explicitly, while the hm() calls above use the default locale;
    // the two can differ.
    return WDayUtils::yMd(time, WLocaleUtils::instance().intlLocale());
}
