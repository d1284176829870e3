#pragma once

#include "kit/w_locale.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Counted message texts in ICU MessageFormat: "{count, plural, one {# page} other {# pages}}".
// The locale's plural rules choose the form, so each table writes the forms its language has
// (Russian one/few/many/other, Japanese other only).
struct WMessageFormat {
    // `pattern` in `locale` with `count` as the number "count" and `namedArgs` as texts; none when
    // the pattern does not parse.
    static std::optional<QString> format(
        const QString& pattern, const WLocale& locale, qint64 count, const QMap<QString, QString>& namedArgs = {});

    // True when the text has a "{name, plural, ...}" argument.
    static bool hasPlural(const QString& text);

    // The plural categories of the locale's language ("one", "few", "many", "other", ...).
    static QStringList pluralCategories(const WLocale& locale);
    // Whole numbers that fall into `category` in the locale (none when it has no such category).
    static QList<qint64> pluralSamples(const WLocale& locale, const QString& category);

    struct PluralArgument {
        QString name;
        QStringList selectors; // "one", "other", "=0", ... as written
    };
    // The plural arguments of `pattern`, nested ones included; none when it does not parse.
    static std::optional<QList<PluralArgument>> pluralArguments(const QString& pattern);
};
