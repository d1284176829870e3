#pragma once

#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/w_day_utils.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <qcorotask.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A cached value and the local time after which it is stale.
template <class V> struct CacheEntry {
    V value;
    QDateTime expireAt;
};

// A bounded in-memory cache (100 entries, 3600 s each) that also lets concurrent callers share
// one piece of running work by key:
//   if (auto shared = cache.getAsync(key)) return std::move(*shared);
//   return cache.setAsync(key, startWork());
// When full, storing removes the entry inserted first: reads do not move entries and storing a
// present key keeps its place. Expired entries go when read. Time comes from the kit clock.
template <class V> class CacheUtils {
public:
    static constexpr int capacity = 100;
    static constexpr qint64 timeToLiveSeconds = 3600;

    CacheUtils()
        : m_state(std::make_shared<State>())
    { }

    // The stored value; none when there is no entry or it expired (it is then removed).
    std::optional<V> get(const QString& key) { return m_state->get(key); }

    void set(const QString& key, V value) { m_state->set(key, std::move(value)); }

    // Forgets the stored value of the key (running work stays shared until it ends).
    void remove(const QString& key)
    {
        if (const auto it = m_state->find(key); it != m_state->entries.end())
            m_state->entries.erase(it);
    }

    // The stored value as a finished future, else the key's running work, else none.
    std::optional<QCoro::Task<V>> getAsync(const QString& key)
    {
        if (std::optional<V> value = get(key))
            return ready(std::move(*value));
        const auto pending = m_state->pending.constFind(key);
        if (pending != m_state->pending.constEnd())
            return pending->future();
        return std::nullopt;
    }

    // Registers running work for the key and returns the future to hand out. Its value is
    // stored on success; a failure is not stored and reaches every waiter. When the work ends
    // in any way the key's pending entry goes, even if later work has replaced it.
    QCoro::Task<V> setAsync(const QString& key, QCoro::Task<V> work)
    {
        Completer<V> completer;
        m_state->pending.insert(key, completer);
        std::weak_ptr<State> state = m_state;
        spawn(
            [state, key, completer, work = std::move(work)]() mutable -> QCoro::Task<void> {
                std::optional<V> value;
                std::exception_ptr failure;
                try {
                    value.emplace(co_await work);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (const auto alive = state.lock()) {
                    if (value)
                        alive->set(key, *value);
                    alive->pending.remove(key);
                }
                if (value)
                    completer.complete(std::move(*value));
                else
                    completer.completeError(failure);
            },
            QStringLiteral("CacheUtils.setAsync"));
        return completer.future();
    }

    int size() const { return int(m_state->entries.size()); }

private:
    struct State {
        std::vector<std::pair<QString, CacheEntry<V>>> entries; // in insertion order
        QHash<QString, Completer<V>> pending;

        auto find(const QString& key)
        {
            return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
        }

        std::optional<V> get(const QString& key)
        {
            const auto it = find(key);
            if (it == entries.end())
                return std::nullopt;
            if (it->second.expireAt < QDateTime::fromMSecsSinceEpoch(WDayUtils::now())) {
                entries.erase(it);
                return std::nullopt;
            }
            return it->second.value;
        }

        void set(const QString& key, V value)
        {
            if (entries.size() >= std::size_t(capacity))
                entries.erase(entries.begin());
            CacheEntry<V> entry { std::move(value),
                QDateTime::fromMSecsSinceEpoch(WDayUtils::now()).addSecs(timeToLiveSeconds) };
            const auto it = find(key);
            if (it != entries.end())
                it->second = std::move(entry);
            else
                entries.emplace_back(key, std::move(entry));
        }
    };

    static QCoro::Task<V> ready(V value) { co_return value; }

    std::shared_ptr<State> m_state;
};
