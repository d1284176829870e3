#pragma once

#include "kit/store/w_box_store.h"
#include "kit/store/w_storage_utils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kittest {

// Points the preferences and the box store at a fresh folder for each test.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        WStorageUtils::resetForTests(prefsPath());
        WBoxStore::resetInstanceForTests(boxesPath());
    }
    void TearDown() override
    {
        WStorageUtils::resetForTests();
        WBoxStore::resetInstanceForTests();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString prefsPath() const { return path(QStringLiteral("prefs.json")); }
    QString boxesPath() const { return path(QStringLiteral("boxes.sqlite")); }

    // A fresh process: memory forgotten, the same files read again.
    void restart()
    {
        WStorageUtils::resetForTests(prefsPath());
        WBoxStore::resetInstanceForTests(boxesPath());
    }

    QTemporaryDir m_dir;
};

} // namespace kittest
