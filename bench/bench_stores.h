#pragma once

#include "bench_run.h"

#include "kit/store/w_box_store.h"
#include "kit/store/w_storage_utils.h"

#include <QDir>
#include <QTemporaryDir>

// The preferences and the record boxes in a fresh folder for the run, in memory where the system
// has it: the store's writes are the store's cost, not the view's.
class BenchStoreFolder {
public:
    BenchStoreFolder()
        : m_dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/ostrel-bench-XXXXXX")
                                                          : QDir::tempPath() + QStringLiteral("/ostrel-bench-XXXXXX"))
    {
        WStorageUtils::resetForTests(m_dir.filePath(QStringLiteral("prefs.json")));
        QCoro::waitFor(WStorageUtils::init());
        WBoxStore::resetInstanceForTests(m_dir.filePath(QStringLiteral("boxes.sqlite")));
    }

private:
    QTemporaryDir m_dir;
};
