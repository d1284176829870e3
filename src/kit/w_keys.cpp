/*
 * Keeps state holders as weak pointers, oldest first; the header's lookups walk them from the
 * back, so mounting order decides which holder is found.
 */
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
    // Removing it first keeps one entry per holder and makes a remounted holder the newest.
    unmount(holder);
    m_holders.emplace_back(holder);
}

void WKeys::unmount(QObject* holder)
{
    // Destroyed holders leave null pointers behind; drop them too.
    std::erase_if(m_holders, [holder](const QPointer<QObject>& entry) { return entry.isNull() || entry == holder; });
}

void WKeys::resetForTests()
{
    navigatorKey.unmount(navigatorKey.currentWidget());
    m_holders.clear();
}
