#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// A user-interface locale: language code, optional script and optional region.
// Traditional Chinese is carried as language "zh" with "Hant" in the region field,
// so its tag is "zh-Hant"; QLocale cannot hold that, hence this small type.
struct WLocale {
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    WLocale() = default;
    WLocale(QString language, QString country = {})
        : languageCode(std::move(language))
        , countryCode(std::move(country))
    { }
    static WLocale withScript(QString language, QString script, QString country = {});

    // "en-US" / "zh-Hant" / "en" / "xx_YY": the first part is the language, a later part of four
    // letters (other than the last when two follow) is the script, the next one is the region.
    static WLocale fromTag(const QString& tag);
    // The language and region a QLocale reports (its script is left out).
    static WLocale fromQLocale(const QLocale& locale);

    // language, then "-" script, then "-" region (each only when present).
    QString toLanguageTag() const;
    // language and region joined by "_" ("en_US"), the form date formatting takes.
    QString toString() const;
    // Deprecated language and region subtags replaced by their current ones ("iw" → "he", "BU" → "MM").
    QString canonicalLanguageCode() const;
    QString canonicalCountryCode() const;
    bool hasCountry() const { return !countryCode.isEmpty(); }

    friend bool operator==(const WLocale& a, const WLocale& b)
    {
        return a.canonicalLanguageCode() == b.canonicalLanguageCode() && a.scriptCode == b.scriptCode
            && a.canonicalCountryCode() == b.canonicalCountryCode();
    }
};

// The short tag under which a locale is stored and sent: language and region, at most 8 characters.
struct LocaleExtension {
    static QString toStorableLanguageTag(const WLocale& locale);
};
