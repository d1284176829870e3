#pragma once

#include "kit/w_keys.h"

#include <QObject>
#include <QPointer>

// A service's link to the root's store of type `Store`, which the root builds after the services
// are installed: looked up when asked for, and from the first sight of it its `changed` is
// announced as the service's own.
template <typename Store> class MountedStore {
public:
    // The mounted store, or null.
    template <typename Service> Store* find(const Service* service) const
    {
        Store* found = WKeys::instance().holder<Store>();
        follow(service, found);
        return found;
    }
    // Announces `store`'s changes as `service`'s own (once per store).
    template <typename Service> void follow(const Service* service, Store* store) const
    {
        if (!store || store == m_followed)
            return;
        m_followed = store;
        QObject::connect(store, &Store::changed, const_cast<Service*>(service), &Service::changed);
    }

private:
    mutable QPointer<Store> m_followed;
};
