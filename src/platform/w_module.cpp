/*
 * Looks up a symbol in a shared library that lies near the running code and remembers the address
 * for the life of the process. wModuleSymbol checks its cache first; on a miss it tries the paths
 * from modulePaths in order until one resolves the symbol. One mutex covers both the cache and the
 * search, so concurrent callers wait for each other.
 */
#include "platform/w_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QStringList>

#include <dlfcn.h>

namespace {

// Beside the library that holds this code (the application library), else beside the program.
QStringList modulePaths(const QString& fileName)
{
    QStringList folders;
    Dl_info info {};
    // Given the address of a function from this file, dladdr reports the library or program that
    // contains it.
    if (dladdr(reinterpret_cast<const void*>(&wModuleSymbol), &info) && info.dli_fname)
        folders.append(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
    folders.removeDuplicates();
    QStringList paths;
    for (const QString& folder : std::as_const(folders))
        paths.append(QDir(folder).filePath(fileName));
    return paths;
}

} // namespace

void* wModuleSymbol(const QString& fileName, const char* symbol)
{
    static QMutex mutex;
    static QHash<QString, void*> resolved;
    const QString key = fileName + QLatin1Char('/') + QString::fromLatin1(symbol);
    QMutexLocker lock(&mutex);
    const auto found = resolved.constFind(key);
    if (found != resolved.constEnd())
        return *found;
    void* address = nullptr;
    for (const QString& path : modulePaths(fileName)) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: what the module made may outlive any one user.
        QLibrary module(path);
        if ((address = reinterpret_cast<void*>(module.resolve(symbol))))
            break;
    }
    // A failed search is stored as null too, so later calls for the same key return null without
    // looking at the disk again.
    resolved.insert(key, address);
    return address;
}
