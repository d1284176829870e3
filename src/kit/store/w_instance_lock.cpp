#include "kit/store/w_instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Open descriptors of the lock files this process holds, by path.
std::map<QString, int>& heldLocks()
{
    static std::map<QString, int> locks;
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
    // The kernel's lock on an open file: it goes with the process however that ends, so a lock
    // left behind needs no stale check, and taking it writes nothing to disk (a start does not
    // wait on a busy disk for it).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Let go while the application object goes, before its folders may be cleaned away.
    if (locks.empty() && QCoreApplication::instance())
        qAddPostRoutine(&WInstanceLock::releaseAll);
    locks.emplace(path, fd);
    return true;
}

void WInstanceLock::releaseAll()
{
    // The file stays: removing it could let a start that opened it just before lock a file no
    // later start finds.
    for (const auto& [path, fd] : heldLocks())
        ::close(fd);
    heldLocks().clear();
}
