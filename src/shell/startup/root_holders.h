#pragma once

#include "kit/w_keys.h"

#include <QList>
#include <QObject>

#include <functional>
#include <type_traits>

// The state holders each root mounts after the kit's, registered by type by the subsystems'
// install(). Registering a type again replaces its entry in place, so the order stays that of the
// first registrations.
class RootHolders {
public:
    // A holder built with the root, which owns it.
    using StartFactory = std::function<QObject*(QObject* root)>;
    // A holder built on its first lookup.
    using LazyFactory = WKeys::HolderFactory;

    static RootHolders& instance();

    template <class T> void setStart(StartFactory factory) { put(m_start, &T::staticMetaObject, std::move(factory)); }
    template <class T> void setLazy(LazyFactory factory)
    {
        put(m_lazy, &T::staticMetaObject, [factory = std::move(factory)] { WKeys::instance().mountLazy<T>(factory); });
    }
    template <class T> void remove()
    {
        drop(m_start, &T::staticMetaObject);
        drop(m_lazy, &T::staticMetaObject);
    }
    void clear();

    // Builds and mounts the start holders under `root`, then registers the lazy ones, each in
    // registration order.
    void mount(QObject* root) const;

    // The registered types in the order they are mounted.
    QList<const QMetaObject*> startTypes() const;
    QList<const QMetaObject*> lazyTypes() const;

private:
    template <class Factory> struct Entry {
        const QMetaObject* type;
        Factory factory;
    };
    using StartEntries = QList<Entry<StartFactory>>;
    using LazyEntries = QList<Entry<std::function<void()>>>;

    template <class Factory>
    static void put(QList<Entry<Factory>>& entries, const QMetaObject* type, std::type_identity_t<Factory> factory)
    {
        for (Entry<Factory>& entry : entries) {
            if (entry.type == type) {
                entry.factory = std::move(factory);
                return;
            }
        }
        entries.append({ type, std::move(factory) });
    }
    template <class Factory> static void drop(QList<Entry<Factory>>& entries, const QMetaObject* type)
    {
        entries.removeIf([type](const Entry<Factory>& entry) { return entry.type == type; });
    }

    StartEntries m_start;
    LazyEntries m_lazy;
};
