#pragma once

#include <QString>

// One running app owns the stores: the first start holds a lock file in the app data folder for
// as long as it runs, and a later start finds it taken. A lock left by a process that died is
// taken over.
class WInstanceLock {
public:
    // Takes the lock in `folder` (the app data folder when empty) unless this process holds it
    // already; false when another running process holds it.
    static bool acquire(const QString& folder = {});
    static QString filePath(const QString& folder = {});
    // Lets go of every lock this process holds; runs when the application object goes.
    static void releaseAll();
};
