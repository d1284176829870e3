#pragma once

#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <chrono>
#include <optional>

class WNumberUtils {
public:
    static WNumberUtils& instance();

    // One step of the Numerical Recipes LCG: (1664525 × seed + 1013904223) mod 2^32.
    qint64 wRandomInt(std::optional<qint64> seed = std::nullopt) const;
    // An id made on this device: (now + random below 2147483647) mod 2147483647.
    qint64 randomInt() const;
    // The first number in the text: a qint64 when whole, a double otherwise; invalid when none.
    QVariant extractNumFromString(const QString& text) const;
    // Two decimals, never rounded up into the next whole number (9.996 gives "9.99").
    QString toFixed(double x) const;
    // "1,234,567"
    QString toThousandSeparator(qint64 n) const;

private:
    WNumberUtils() = default;
};

// Time and display helpers on a number.
struct WNumExtension {
    static std::chrono::milliseconds ms(qint64 n) { return std::chrono::milliseconds(n); }
    static std::chrono::seconds s(qint64 n) { return std::chrono::seconds(n); }
    // Completes after n milliseconds / seconds.
    static QCoro::Task<void> msFuture(qint64 n);
    static QCoro::Task<void> sFuture(qint64 n);
    static QString displayDate(qint64 seconds);
};

// Byte sizes and counts.
struct WIntExtension {
    static QString toKb(qint64 bytes);
    static QString toMb(qint64 bytes);
    static QString toKbWithUnit(qint64 bytes) { return toKb(bytes) + QStringLiteral(" KB"); }
    static QString toMbWithUnit(qint64 bytes) { return toMb(bytes) + QStringLiteral(" MB"); }
    // "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB"
    static QString toKbOrMbWithUnit(qint64 bytes);
    static QString toThousandSeparator(qint64 n) { return WNumberUtils::instance().toThousandSeparator(n); }
};
