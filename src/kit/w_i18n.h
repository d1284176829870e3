#pragma once

#include "kit/w_custom_asset_loader.h"
#include "kit/w_locale.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// The translation service: the tables of the current locale and of the fallback, and
// the lookup of dotted message keys in them.
class WI18n : public QObject {
    Q_OBJECT
public:
    static WI18n& instance();

    // Supported locales and the locale whose table backs every other one.
    void configure(const QList<WLocale>& supportedLocales, const WLocale& fallbackLocale);
    const QList<WLocale>& supportedLocales() const { return m_supportedLocales; }
    const WLocale& fallbackLocale() const { return m_fallbackLocale; }

    // Loads the tables of `locale` and notifies every listener (and every widget, through a
    // LanguageChange event). Nothing happens when `locale` is already the current one.
    QCoro::Task<void> setLocale(WLocale locale);
    std::optional<WLocale> locale() const { return m_locale; }

    // The text of `key`: the current table, else the fallback table, else the key itself;
    // links to other keys expanded and "{name}" placeholders filled.
    QString translate(const QString& key, const QMap<QString, QString>& namedArgs = {}) const;
    // The text of `key` as an ICU message ("{count, plural, one {# page} other {# pages}}"): the
    // current locale's plural rules pick the form for `count`, `namedArgs` fill the other arguments.
    QString translateCount(const QString& key, qint64 count, const QMap<QString, QString>& namedArgs = {}) const;

    // Looks a dotted key up in one table: the whole key as an entry, else a walk through nested
    // objects. A missing entry, a non-text and an empty text all give the empty text.
    static QString lookup(const WTranslationTable& table, const QString& key);

    // Forgets the locale and its tables, so the next setLocale reloads.
    void resetForTesting();

signals:
    void localeChanged();

private:
    WI18n() = default;
    QString resolve(const QString& key, QStringList& resolving) const;
    QString expandLinks(const QString& text, QStringList& resolving) const;

    QList<WLocale> m_supportedLocales;
    WLocale m_fallbackLocale { QStringLiteral("en"), QStringLiteral("US") };
    std::optional<WLocale> m_locale;
    WTranslationTable m_current;
    WTranslationTable m_fallback;
    WCustomAssetLoader m_loader;
    quint64 m_generation = 0;
};

// Translates a message key in the current locale. Keys are the generated Msg:: constants: a key
// joined or read at run time does not compile, so every shown key is one the tables list.
QString wTr(QLatin1StringView key);
QString wTr(QLatin1StringView key, const QMap<QString, QString>& namedArgs);
// Translates a counted message key in the current locale (see WI18n::translateCount).
QString wTrCount(QLatin1StringView key, qint64 count, const QMap<QString, QString>& namedArgs = {});
// The key's text with its placeholder "{x}" replaced by `x`.
QString trNamedX(QLatin1StringView key, const QString& x);
