#include "kit/w_file_utils.h"

#include "kit/w_constants.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void WDirectoryExtension::ensureExistsSync(const QString& directory)
{
    if (QFileInfo(directory).isDir())
        return;
    if (!QDir().mkpath(directory))
        throw WException(
            QStringLiteral("error"), WConstants::mSysError(), QStringLiteral("cannot create directory ") + directory);
}

QCoro::Task<void> WDirectoryExtension::ensureExists(QString directory)
{
    ensureExistsSync(directory);
    co_return;
}

QCoro::Task<void> WDirectoryExtension::safeDelete(QString directory)
{
    // An empty or relative path would resolve against the working directory, and the root would
    // take everything with it: neither names a folder of ours.
    if (!QFileInfo(directory).isAbsolute() || QDir(directory).isRoot())
        throw WException(QStringLiteral("error"), WConstants::mSysError(),
            QStringLiteral("refusing to delete the folder \"%1\"").arg(directory));
    QDir dir(directory);
    if (dir.exists())
        dir.removeRecursively();
    co_return;
}

QCoro::Task<void> WFileExtension::safeDelete(QString file)
{
    QFile target(file);
    if (target.exists() && !target.remove())
        WLogger::dev(QStringLiteral("Error deleting file: ") + target.errorString());
    co_return;
}
