/*
 * Holds one process-wide pair of replaceable functions through which views ask about going back
 * and do it.
 */
#include "ui_kit/app/w_navigator_pop_hooks.h"

namespace {

struct PopHooks {
    std::function<bool(const QWidget*)> canPop;
    std::function<void(QWidget*)> safePop;
};

PopHooks& popHooks()
{
    static PopHooks instance;
    return instance;
}

} // namespace

void WNavigatorPopHooks::setCanPop(std::function<bool(const QWidget*)> canPop)
{
    popHooks().canPop = std::move(canPop);
}

void WNavigatorPopHooks::setSafePop(std::function<void(QWidget*)> safePop)
{
    popHooks().safePop = std::move(safePop);
}

bool WNavigatorPopHooks::canPop(const QWidget* context)
{
    // An unset hook answers false; calling an empty std::function would throw.
    return popHooks().canPop && popHooks().canPop(context);
}

void WNavigatorPopHooks::safePop(QWidget* context)
{
    if (popHooks().safePop)
        popHooks().safePop(context);
}

void WNavigatorPopHooks::reset()
{
    // Both hooks become empty again, as before start-up.
    popHooks() = {};
}
