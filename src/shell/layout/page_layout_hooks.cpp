/*
 * Holds two replaceable callbacks that answer whether a view lies in a sub page and whether a
 * modal sheet covers a page, plus a signal that tells listeners to ask again.
 */
#include "shell/layout/page_layout_hooks.h"

PageLayoutHooks& PageLayoutHooks::instance()
{
    static PageLayoutHooks* hooks = new PageLayoutHooks(); // lives as long as the process
    return *hooks;
}

void PageLayoutHooks::setEmbeddedScopeLookup(ScopeLookup lookup)
{
    m_scopeLookup = std::move(lookup);
}

void PageLayoutHooks::setCoveredByModalSheet(SheetCheck check)
{
    m_sheetCheck = std::move(check);
}

std::function<void()> PageLayoutHooks::embeddedScopePop(const QWidget* context) const
{
    return m_scopeLookup ? m_scopeLookup(context) : std::function<void()>();
}

bool PageLayoutHooks::coveredByModalSheet(const QWidget* page) const
{
    return m_sheetCheck && m_sheetCheck(page);
}

void PageLayoutHooks::notifyChanged()
{
    emit changed();
}

void PageLayoutHooks::reset()
{
    // Both callbacks are cleared before the signal, so a listener that asks at once gets the empty
    // answers.
    m_scopeLookup = {};
    m_sheetCheck = {};
    emit changed();
}
