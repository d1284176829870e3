#include "kit/store/w_instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <map>
#include <memory>

namespace {

std::map<QString, std::unique_ptr<QLockFile>>& heldLocks()
{
    static std::map<QString, std::unique_ptr<QLockFile>> locks;
    return locks;
}

} // namespace

QString WInstanceLock::filePath(const QString& folder)
{
    const QString base = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
    return QDir(base).filePath(QStringLiteral("instance.lock"));
}

bool WInstanceLock::acquire(const QString& folder)
{
    const QString path = filePath(folder);
    auto& locks = heldLocks();
    if (locks.count(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    // The lock stays ours however long the app runs; only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    // Let go while the application object goes, before its folders may be cleaned away.
    if (locks.empty() && QCoreApplication::instance())
        qAddPostRoutine(&WInstanceLock::releaseAll);
    locks.emplace(path, std::move(lock));
    return true;
}

void WInstanceLock::releaseAll()
{
    heldLocks().clear();
}
