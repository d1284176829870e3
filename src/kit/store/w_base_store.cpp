/*
 * Gives a named box a lazily opened handle: operations other than close go through openNow, which
 * replaces a missing or closed handle and notes the box's name in a list shared by the whole
 * process.
 */
#include "kit/store/w_base_store.h"

namespace {

QStringList& boxNames()
{
    static QStringList names;
    return names;
}

} // namespace

WBaseStore::WBaseStore(QString boxName)
    : m_boxName(std::move(boxName))
{ }

const QStringList& WBaseStore::openedBoxNames()
{
    return boxNames();
}

std::shared_ptr<WBox> WBaseStore::openNow()
{
    if (m_box && m_box->isOpen())
        return m_box;
    m_box = WBoxStore::instance().openBox(m_boxName);
    // Each name is listed once, and it stays listed after its box is closed or deleted.
    if (recordsBoxName() && !boxNames().contains(m_boxName))
        boxNames().append(m_boxName);
    return m_box;
}

QCoro::Task<std::shared_ptr<WBox>> WBaseStore::init()
{
    co_return openNow();
}

QCoro::Task<int> WBaseStore::length()
{
    try {
        co_return openNow()->length();
    } catch (...) {
        co_return 0;
    }
}

QCoro::Task<void> WBaseStore::clear()
{
    openNow()->clear();
    co_return;
}

QCoro::Task<void> WBaseStore::deleteBox()
{
    openNow()->deleteFromDisk();
    co_return;
}

QCoro::Task<void> WBaseStore::close()
{
    if (m_box)
        m_box->close();
    co_return;
}
