#pragma once

#include "data/catalog/catalog_option.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The languages a user can pick for transcription, translation and generated output.
// Names are translated once, when the catalogue is built, and the rows are then sorted
// by name; a later language switch shows only after the next start.
class LanguageData {
public:
    using Translate = std::function<QString(QLatin1StringView key)>;
    using LanguageTag = std::function<QString()>;

    // The process-wide catalogue, built at first use.
    static LanguageData& instance();

    // `translate` turns a message key into text (default: the current locale's table);
    // `currentLanguageTag` gives the short tag of the interface language.
    explicit LanguageData(Translate translate = {}, LanguageTag currentLanguageTag = {});

    // The 38 rows, sorted by name in character-code order.
    const QList<CatalogOption>& languages() const { return m_languages; }
    // The list the transcription and output-language choosers look stored ids up in.
    const QList<CatalogOption>& transcriptLanguages() const { return m_languages; }
    // "No explicit language": empty id, built at its first read.
    const CatalogOption& defaultLanguage() const;
    // The default row first, then every language.
    QList<CatalogOption> languagesWithDefault() const;
    // The row with this id among languagesWithDefault(); the empty id gives the default row.
    std::optional<CatalogOption> getLanguageById(const QString& id) const;
    // The row of the current interface language, when the catalogue has it.
    std::optional<CatalogOption> localeLanguage() const;
    // The en-US row.
    const CatalogOption& fallbackLanguage() const;

    // Flag emoji of a two-letter region code (its two regional-indicator symbols).
    static QString flagOf(const QString& regionCode);

private:
    Translate m_translate;
    LanguageTag m_currentLanguageTag;
    QList<CatalogOption> m_languages;
    mutable std::optional<CatalogOption> m_defaultLanguage;
};
