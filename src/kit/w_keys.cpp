#include "kit/w_keys.h"

#include <algorithm>

WKeys& WKeys::instance()
{
    static WKeys keys;
    return keys;
}

QWidget* WKeys::currentContext() const
{
    QWidget* navigator = navigatorKey.currentWidget();
    if (!navigator)
        throw std::logic_error("no navigator is mounted under " + navigatorKey.debugLabel().toStdString());
    return navigator;
}

void WKeys::mount(QObject* holder)
{
    if (!holder)
        return;
    unmount(holder);
    m_holders.emplace_back(holder);
}

void WKeys::unmount(QObject* holder)
{
    // Destroyed holders leave null pointers behind; drop them too.
    std::erase_if(m_holders, [holder](const QPointer<QObject>& entry) { return entry.isNull() || entry == holder; });
}

QObject* WKeys::buildLazy(const QMetaObject* type)
{
    for (auto it = m_factories.begin(); it != m_factories.end(); ++it) {
        if (it->first != type)
            continue;
        // Built once: the factory leaves the table before it runs, so a lookup inside it cannot recurse.
        const HolderFactory factory = std::move(it->second);
        m_factories.erase(it);
        QObject* holder = factory();
        mount(holder);
        return holder;
    }
    return nullptr;
}

void WKeys::resetForTests()
{
    navigatorKey.unmount(navigatorKey.currentWidget());
    m_holders.clear();
    m_factories.clear();
}
