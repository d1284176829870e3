#pragma once

#include <QString>

#include <qcorotask.h>

struct WDirectoryExtension {
    // Creates the directory with its missing parents; a creation failure is thrown as a WException.
    static QCoro::Task<void> ensureExists(QString directory);
    static void ensureExistsSync(const QString& directory);
    // Deletes the directory with everything inside when it exists; never fails.
    static QCoro::Task<void> safeDelete(QString directory);
};

struct WFileExtension {
    // Deletes the file when it exists; never fails.
    static QCoro::Task<void> safeDelete(QString file);
};
