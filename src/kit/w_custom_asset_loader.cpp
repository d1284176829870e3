#include "kit/w_custom_asset_loader.h"

#include "kit/w_kit_resources.h"
#include "kit/w_logger.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

QString& assetRoot()
{
    static QString root = QStringLiteral(":/");
    return root;
}

const QString kKitFolder = QStringLiteral("packages/zelk_utils/assets/translations/");
const QString kAppFolder = QStringLiteral("assets/translations");

} // namespace

void WCustomAssetLoader::mergeInto(WTranslationTable& table, const WTranslationTable& entries)
{
    // Top-level entries replace those of the same name whole: the app's file keeps its keys flat
    // ("common.all") so the kit's groups ("common": {...}) stay reachable beside them.
    if (entries.size() > table.size()) {
        // The same result built from the larger side: each insertion moves the entries after it,
        // so the app's long file merged one entry at a time into the kit's short one costs more
        // than reading it.
        WTranslationTable merged = entries;
        for (auto it = table.begin(); it != table.end(); ++it) {
            const auto replacing = merged.constFind(it.key());
            if (replacing == merged.constEnd() || (replacing->isString() && replacing->toString().isEmpty()))
                merged.insert(it.key(), it.value());
        }
        table = std::move(merged);
        return;
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const auto existing = table.constFind(it.key());
        // An empty text counts as missing, so it never hides a text already there.
        if (existing != table.constEnd() && it.value().isString() && it.value().toString().isEmpty())
            continue;
        table.insert(it.key(), it.value());
    }
}

void WCustomAssetLoader::mergeDeepInto(WTranslationTable& table, const WTranslationTable& entries)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const auto existing = table.constFind(it.key());
        if (existing != table.constEnd() && it.value().isString() && it.value().toString().isEmpty())
            continue;
        if (existing != table.constEnd() && existing->isObject() && it.value().isObject()) {
            QJsonObject group = existing->toObject();
            mergeDeepInto(group, it.value().toObject());
            table.insert(it.key(), group);
        } else {
            table.insert(it.key(), it.value());
        }
    }
}

namespace {

// Adds the entries of one file to `table`; false when the file cannot be read or decoded.
bool mergeFile(const QString& assetPath, WTranslationTable& table)
{
    QFile file(assetRoot() + assetPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // Only an object contributes; any other top level is taken as empty.
    if (doc.isObject())
        WCustomAssetLoader::mergeInto(table, doc.object());
    return true;
}

} // namespace

QHash<QString, WTranslationTable>& WCustomAssetLoader::cache()
{
    static QHash<QString, WTranslationTable> entries;
    return entries;
}

QString WCustomAssetLoader::fileKey(const WLocale& locale)
{
    const QString language = locale.canonicalLanguageCode();
    if (language != QLatin1String("zh"))
        return language;
    if (locale.canonicalCountryCode() == QLatin1String("HK") || locale.countryCode == QLatin1String("Hant"))
        return locale.toLanguageTag();
    return language;
}

QString WCustomAssetLoader::kitFilePath(const WLocale& locale)
{
    return kKitFolder + fileKey(locale) + ".json";
}

QString WCustomAssetLoader::appFilePath(const WLocale& locale)
{
    return kAppFolder + QLatin1Char('/') + fileKey(locale) + ".json";
}

WTranslationTable WCustomAssetLoader::readTable(const WLocale& locale)
{
    initKitResources();
    const QString key = fileKey(locale);
    WTranslationTable table;
    for (const QString& path : { kitFilePath(locale), appFilePath(locale) }) {
        WLogger::dev(QLatin1Char('(') + key + QStringLiteral(")Load asset from ") + path);
        if (!mergeFile(path, table))
            WLogger(QStringLiteral("WCustomAssetLoader")).warning(QStringLiteral("Fail to load asset from ") + path);
    }
    return table;
}

QCoro::Task<WTranslationTable> WCustomAssetLoader::load(QString path, WLocale locale) const
{
    Q_UNUSED(path);
    const auto cached = cache().constFind(fileKey(locale));
    if (cached != cache().constEnd())
        co_return *cached;
    co_return readTable(locale);
}

QCoro::Task<void> WCustomAssetLoader::preload(WLocale locale)
{
    cache().insert(fileKey(locale), readTable(locale));
    co_return;
}

bool WCustomAssetLoader::isCached(const QString& key)
{
    return cache().contains(key);
}

void WCustomAssetLoader::setAssetRootForTesting(const QString& root)
{
    assetRoot() = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

void WCustomAssetLoader::clearCacheForTesting()
{
    cache().clear();
}
