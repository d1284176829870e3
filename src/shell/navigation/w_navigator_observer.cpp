/*
 * Mirrors push, pop and replace notices in one process-wide list of weak pointers, which the
 * static readers look at.
 */
#include "shell/navigation/w_navigator_observer.h"

namespace {

QList<QPointer<WRoute>>& stack()
{
    static QList<QPointer<WRoute>> routes;
    return routes;
}

} // namespace

void WNavigatorObserver::didPush(WRoute* route, WRoute*)
{
    stack().append(route);
}

void WNavigatorObserver::didPop(WRoute* route, WRoute*)
{
    stack().removeAll(route);
}

void WNavigatorObserver::didReplace(WRoute* newRoute, WRoute* oldRoute)
{
    stack().removeAll(oldRoute);
    stack().append(newRoute);
}

WRoute* WNavigatorObserver::currentRoute()
{
    // A route deleted without a pop leaves a null entry; when that entry is last, the answer is
    // nullptr even with live routes below it.
    return stack().isEmpty() ? nullptr : stack().last().data();
}

const QList<QPointer<WRoute>>& WNavigatorObserver::routeStack()
{
    return stack();
}

void WNavigatorObserver::resetForTesting()
{
    stack().clear();
}
