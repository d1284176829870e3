#include "ui_kit/app/w_navigator_pop_hooks.h"

namespace {

struct Hooks {
    std::function<bool(const QWidget*)> canPop;
    std::function<void(QWidget*)> safePop;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

void WNavigatorPopHooks::setCanPop(std::function<bool(const QWidget*)> canPop)
{
    hooks().canPop = std::move(canPop);
}

void WNavigatorPopHooks::setSafePop(std::function<void(QWidget*)> safePop)
{
    hooks().safePop = std::move(safePop);
}

bool WNavigatorPopHooks::canPop(const QWidget* context)
{
    return hooks().canPop && hooks().canPop(context);
}

void WNavigatorPopHooks::safePop(QWidget* context)
{
    if (hooks().safePop)
        hooks().safePop(context);
}

void WNavigatorPopHooks::reset()
{
    hooks() = {};
}
