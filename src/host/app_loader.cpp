/*
 * Finds the application library, loads it and runs its entry point. resolvePath() picks the path,
 * load() keeps the library and its resolved entry in the object, and start() calls that entry. The
 * pointer is called without a test, so start() needs a successful load() or a use() before it.
 */
#include "host/app_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString AppLoader::resolvePath(const QString& option)
{
    if (!option.isEmpty())
        return option;
    const QString fromEnv = qEnvironmentVariable("OSTREL_APP_LIBRARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
}

bool AppLoader::load(const QString& path, QString* error)
{
    // Tested first so that a missing file gets its own message instead of the general load error.
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("the application library was not found at %1").arg(path);
        return false;
    }
    m_library = std::make_unique<QLibrary>(path);
    if (!m_library->load()) {
        *error = QStringLiteral("the application library %1 could not be loaded: %2").arg(path, m_library->errorString());
        return false;
    }
    // resolve() gives null when the symbol is absent, which is how some other library is told
    // apart.
    m_entry = reinterpret_cast<OstrelAppEntry>(m_library->resolve(kOstrelAppEntrySymbol));
    if (!m_entry) {
        *error = QStringLiteral("%1 is not an Ostrel application library (no entry point %2)")
                     .arg(path, QString::fromLatin1(kOstrelAppEntrySymbol));
        return false;
    }
    return true;
}

int AppLoader::start(const OstrelHostContext& context, QString* error)
{
    const int status = m_entry(&context);
    // The message is written only for a status other than kOstrelEntryOk; the status itself is
    // returned unchanged.
    switch (status) {
    case kOstrelEntryOk:
        break;
    case kOstrelEntryAbiMismatch:
        *error = QStringLiteral("the application library was built for another version of Ostrel");
        break;
    default:
        *error = QStringLiteral("the application library failed to start (status %1)").arg(status);
        break;
    }
    return status;
}
