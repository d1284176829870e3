#pragma once

#include "kit/w_locale.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// The user-interface language: the supported locales, the fallback and the current language.
class WLocaleUtils : public QObject {
    Q_OBJECT
public:
    static WLocaleUtils& instance();

    // The 20 interface locales, en-US first (the fallback).
    static QList<WLocale> interfaceLocales();

    // Picks the start language and preloads the tables the interface needs first. Never fails.
    QCoro::Task<void> init(QList<WLocale> locales);
    // The stored choice when supported, else the best match of the device locale, else the fallback.
    QCoro::Task<WLocale> getStartLocale();
    // Switches the interface language and stores the choice under "sys_lang".
    QCoro::Task<void> setStartLocale(WLocale locale);

    const QList<WLocale>& supportedLocales() const { return m_supportedLocales; }
    const WLocale& fallbackLocale() const { return m_fallbackLocale; }
    const WLocale& language() const { return m_language; }

    // A code with "-" is compared with the language tag, one without with the language code.
    bool isX(const QString& code) const;
    bool isZh() const { return isX(QStringLiteral("zh")); }
    bool isZhHK() const { return isX(QStringLiteral("zh-HK")); }
    bool isZhHant() const { return isX(QStringLiteral("zh-Hant")); }
    bool isZhLike() const { return isZh() || isZhHK() || isZhHant(); }
    bool isJp() const { return isX(QStringLiteral("ja")); }
    bool isKo() const { return isX(QStringLiteral("ko")); }
    bool isDe() const { return isX(QStringLiteral("de")); }
    bool isFr() const { return isX(QStringLiteral("fr")); }
    bool isAlphaLanguage() const;

    QString startLanguageCode() const { return m_language.canonicalLanguageCode(); }
    // The short tag sent to the server ("en-US").
    QString languageTag() const;
    // The language tag with "_" ("ja_JP", "zh_Hant"), for date formatting.
    QString intlLocale() const;

    // Where the stored choice and the device locale come from.
    struct Sources {
        std::function<std::optional<QString>()> readStoredLanguage;
        std::function<void(const QString& tag)> storeLanguage;
        std::function<WLocale()> deviceLocale;
    };
    void setSources(Sources sources);
    void resetForTesting();

signals:
    void languageChanged();

private:
    WLocaleUtils();
    WLocale pickStartLocale() const;

    Sources m_sources;
    QList<WLocale> m_supportedLocales;
    WLocale m_fallbackLocale;
    WLocale m_language;
};

struct WLocaleExtension {
    // The translated name of a locale ("language.ja", "language.zh_hant").
    static QString displayName(const WLocale& locale);
};
