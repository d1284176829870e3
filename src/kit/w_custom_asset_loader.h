#pragma once

#include "kit/w_locale.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <qcorotask.h>

// A translation table: top-level keys to texts or nested objects.
using WTranslationTable = QJsonObject;

// Reads a locale's translation table from the kit's file and the application's file
// (an application text replaces the kit text of the same key; groups merge key by key).
class WCustomAssetLoader {
public:
    // The cached table of the locale's file key, else a fresh read (not cached). `path` is unused.
    QCoro::Task<WTranslationTable> load(QString path, WLocale locale) const;
    // Reads the locale's table and keeps it for the rest of the process.
    static QCoro::Task<void> preload(WLocale locale);

    // "en", "ja", "zh"; "zh-HK" and "zh-Hant" for traditional Chinese.
    static QString fileKey(const WLocale& locale);
    static QString kitFilePath(const WLocale& locale);
    static QString appFilePath(const WLocale& locale);
    // Reads and merges both files of the locale; a missing or broken file only logs a warning.
    static WTranslationTable readTable(const WLocale& locale);

    // Adds `entries` to `table`. Groups present in both merge key by key, so a later file overrides
    // single texts without dropping the other texts of the same group.
    static void mergeInto(WTranslationTable& table, const WTranslationTable& entries);
    // Merges groups key by key, so a partial translation keeps the English texts it lacks.
    static void mergeDeepInto(WTranslationTable& table, const WTranslationTable& entries);

    static bool isCached(const QString& fileKey);

    // Root of the asset bundle, ":/" by default. Tests point it at a folder of their own.
    static void setAssetRootForTesting(const QString& root);
    static void clearCacheForTesting();

private:
    static QHash<QString, WTranslationTable>& cache();
};
