#pragma once

#include "kit/store/w_base_store.h"

#include <QHash>

#include <optional>

// One box of plain texts ("key_value_store") with an in-memory copy of every value this process
// has read or written. The index read answers from that copy only.
class WKeyValueStore : public WBaseStore {
public:
    static WKeyValueStore& instance();

    // Reads the box (never the copy); a value found is also kept in the copy.
    QCoro::Task<std::optional<QString>> getItem(const QString& key);
    // Visible to the index read at once, before the write.
    QCoro::Task<void> setItem(const QString& key, const QString& value);
    std::optional<QString> operator[](const QString& key) const;

    WKeyValueStore();

protected:
    bool recordsBoxName() const override { return false; }

private:
    QHash<QString, QString> m_memory;
};
