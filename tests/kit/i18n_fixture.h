#pragma once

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

// Collects what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QString text()
    {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace kittest
