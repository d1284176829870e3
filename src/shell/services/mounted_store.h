#pragma once

#include "kit/w_exception.h"
#include "kit/w_keys.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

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

// What a service answers while its store is not mounted (before start-up builds it, or after the
// notebook that held it closed): nothing to do, nothing found, or a clean failure for what would
// have to be stored.
namespace Unmounted {

inline QCoro::Task<void> nothing()
{
    co_return;
}

template <typename T> QCoro::Task<T> none()
{
    co_return T {};
}

template <typename T> QCoro::Task<T> answer(T value)
{
    co_return value;
}

template <typename T> QCoro::Task<T> fails(QString message)
{
    throw WException(QStringLiteral("error"), std::move(message));
    co_return T {};
}

} // namespace Unmounted
