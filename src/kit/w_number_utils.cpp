#include "kit/w_number_utils.h"

#include "kit/w_day_utils.h"
#include "kit/w_timer.h"

#include <QRegularExpression>

#include <cmath>
#include <random>

WNumberUtils& WNumberUtils::instance()
{
    static WNumberUtils utils;
    return utils;
}

qint64 WNumberUtils::wRandomInt(std::optional<qint64> seed) const
{
    // Arithmetic modulo 2^32 on unsigned values is exact and never overflows.
    const auto s = static_cast<quint32>(static_cast<quint64>(seed.value_or(WDayUtils::now())));
    return static_cast<qint64>(static_cast<quint32>(1664525u * s + 1013904223u));
}

qint64 WNumberUtils::randomInt() const
{
    constexpr qint64 modulus = 2147483647;
    const qint64 t = WDayUtils::now();
    std::mt19937_64 generator(static_cast<quint64>(t));
    const qint64 r = std::uniform_int_distribution<qint64>(0, modulus - 1)(generator);
    const qint64 sum = (t % modulus) + r;
    return ((sum % modulus) + modulus) % modulus;
}

QVariant WNumberUtils::extractNumFromString(const QString& text) const
{
    static const QRegularExpression number(QStringLiteral(R"((\d+(\.\d+)?))"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return {};
    const QString digits = match.captured(1);
    if (!match.hasCaptured(2)) {
        bool ok = false;
        const qint64 whole = digits.toLongLong(&ok);
        if (ok)
            return QVariant::fromValue(whole);
    }
    return QVariant::fromValue(digits.toDouble());
}

QString WNumberUtils::toFixed(double x) const
{
    const QString text = QString::number(x, 'f', 2);
    const double whole = std::trunc(x);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        bool ok = false;
        double carried = text.left(dot).toDouble(&ok);
        if (!ok)
            carried = whole;
        if (carried != whole && x - whole >= 0.99)
            return QString::number(whole, 'f', 0) + QStringLiteral(".99");
    }
    return text;
}

QString WNumberUtils::toThousandSeparator(qint64 n) const
{
    static const QRegularExpression groups(QStringLiteral(R"((\d{1,3})(?=(\d{3})+(?!\d)))"));
    return QString::number(n).replace(groups, QStringLiteral("\\1,"));
}

QCoro::Task<void> WNumExtension::msFuture(qint64 n)
{
    co_await WTimer::delay(std::chrono::milliseconds(n));
}

QCoro::Task<void> WNumExtension::sFuture(qint64 n)
{
    co_await WTimer::delay(std::chrono::seconds(n));
}

QString WNumExtension::displayDate(qint64 seconds)
{
    return WDayUtils::formatAudioFromSeconds(seconds);
}

QString WIntExtension::toKb(qint64 bytes)
{
    return QString::number(bytes / 1024.0, 'f', 1);
}

QString WIntExtension::toMb(qint64 bytes)
{
    return QString::number(bytes / 1024.0 / 1024.0, 'f', 1);
}

QString WIntExtension::toKbOrMbWithUnit(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1024 * 1024)
        return toMbWithUnit(bytes);
    return toKbWithUnit(bytes);
}
