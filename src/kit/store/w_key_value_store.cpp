/*
 * Pairs the box with a process-wide hash, so a value fetched or set once through the tasks can
 * later be read without awaiting anything.
 */
#include "kit/store/w_key_value_store.h"

WKeyValueStore::WKeyValueStore()
    : WBaseStore(QStringLiteral("key_value_store"))
{ }

WKeyValueStore& WKeyValueStore::instance()
{
    static WKeyValueStore store;
    return store;
}

QCoro::Task<std::optional<QString>> WKeyValueStore::getItem(const QString& key)
{
    std::optional<QString> value = openNow()->get(key);
    if (value)
        m_memory.insert(key, *value);
    co_return value;
}

QCoro::Task<void> WKeyValueStore::setItem(const QString& key, const QString& value)
{
    m_memory.insert(key, value);
    openNow()->put(key, value);
    co_return;
}

std::optional<QString> WKeyValueStore::operator[](const QString& key) const
{
    const auto it = m_memory.constFind(key);
    // A miss says only that this process has not touched the key; the box may still hold it.
    if (it == m_memory.constEnd())
        return std::nullopt;
    return *it;
}
