#pragma once

#include <QString>

#include <qcorotask.h>

struct WDirectoryExtension {
    // Creates the directory with its missing parents; a creation failure is thrown as a WException.
    static QCoro::Task<void> ensureExists(QString directory);
    static void ensureExistsSync(const QString& directory);
    // Deletes the directory with everything inside when it exists; a failure to delete is ignored.
    // An empty or relative path, or the root, deletes nothing and throws a WException.
    static QCoro::Task<void> safeDelete(QString directory);
};

struct WFileExtension {
    // Deletes the file when it exists; never fails.
    static QCoro::Task<void> safeDelete(QString file);
};
