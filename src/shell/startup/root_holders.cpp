/*
 * Keeps the process-wide registry of state-holder factories and mounts its entries under a root,
 * leaving the registry in place for a later root.
 */
#include "shell/startup/root_holders.h"

RootHolders& RootHolders::instance()
{
    static RootHolders holders;
    return holders;
}

void RootHolders::clear()
{
    m_start.clear();
    m_lazy.clear();
}

void RootHolders::mount(QObject* root) const
{
    // Copies: a factory may register holders of its own.
    const StartEntries start = m_start;
    // An entry added while mounting therefore waits for the next mount.
    const LazyEntries lazy = m_lazy;
    WKeys& keys = WKeys::instance();
    // Each holder is mounted before the next factory runs, so a factory can look up those
    // registered earlier.
    for (const Entry<StartFactory>& entry : start)
        keys.mount(entry.factory(root));
    for (const Entry<std::function<void()>>& entry : lazy)
        entry.factory();
}

QList<const QMetaObject*> RootHolders::startTypes() const
{
    QList<const QMetaObject*> types;
    for (const Entry<StartFactory>& entry : m_start)
        types.append(entry.type);
    return types;
}

QList<const QMetaObject*> RootHolders::lazyTypes() const
{
    QList<const QMetaObject*> types;
    for (const Entry<std::function<void()>>& entry : m_lazy)
        types.append(entry.type);
    return types;
}
