/*
 * Lets tests choose where translations come from: a temporary folder they fill themselves, or the
 * compiled-in resources with English selected. Both ways change process-wide state, and they reset
 * the loader cache and WI18n together with the asset root so that texts from the former root do
 * not linger. TranslationFiles selects no locale, so a test has to call setLocale after writing
 * its files.
 */
#pragma once

#include "support/stderr_capture.h"

#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "kit/w_locale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <qcorotask.h>

#include <cstdio>
#include <unistd.h>

namespace kittest {

// Translation files in a temporary asset root, in place of the compiled-in ones.
class TranslationFiles {
public:
    TranslationFiles()
    {
        WCustomAssetLoader::setAssetRootForTesting(m_dir.path());
        WCustomAssetLoader::clearCacheForTesting();
        WI18n::instance().resetForTesting();
    }
    // This body runs before m_dir is destroyed, so the loader has left the temporary folder by the
    // time its files are deleted.
    ~TranslationFiles()
    {
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WCustomAssetLoader::clearCacheForTesting();
        WI18n::instance().resetForTesting();
    }

    void kit(const QString& fileKey, const QByteArray& json)
    {
        write(QStringLiteral("packages/zelk_utils/assets/translations/") + fileKey + ".json", json);
    }
    void app(const QString& fileKey, const QByteArray& json)
    {
        write(QStringLiteral("assets/translations/") + fileKey + ".json", json);
    }
    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = m_dir.filePath(relative);
        // QFile does not create missing folders, so the parent path has to exist before the file
        // is opened.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }

private:
    QTemporaryDir m_dir;
};

// The kit's shipped English texts as the current and fallback tables.
inline void useShippedEnglish()
{
    WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
    WCustomAssetLoader::clearCacheForTesting();
    WI18n::instance().resetForTesting();
    QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
}

using testsupport::StderrCapture;

} // namespace kittest
