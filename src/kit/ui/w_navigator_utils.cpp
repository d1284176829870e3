/*
 * Opens and closes pages, dialogs and sheets for callers that know just a widget in the window. An
 * opening call turns its options into a WRoute and passes it to onNavigator, which finds the
 * navigator and returns the task of the route's result. Page pushes through push look for a
 * WPageHost first and build a route when there is none. The opening calls report a missing
 * navigator through their task, while popUtils and offUntilFirst throw at the call and safePop
 * stays silent.
 */
#include "kit/ui/w_navigator_utils.h"

#include "kit/w_exception.h"

namespace {

// The veil behind a sheet: black at 54 %.
const QColor kSheetBarrier(0, 0, 0, 138);

QCoro::Task<std::optional<QVariant>> failed(WException error)
{
    throw error;
    // Never reached, but it makes this function a coroutine: the throw above is then stored in the
    // task and comes out where the caller awaits it, not at the call.
    co_return std::nullopt;
}

// Pushes `route` on the navigator of `context`; without one, the route (and its view) is
// dropped and the task fails.
template <typename Fn> QCoro::Task<std::optional<QVariant>> onNavigator(QWidget* context, WRoute* route, Fn&& action)
{
    try {
        WNavigator& navigator = WNavigatorUtils::navigatorOf(context);
        // The task is handed on without being awaited, so the catch below serves the failed lookup
        // and not an error that the returned task carries later.
        return action(navigator, route);
    } catch (const WException& error) {
        // The lookup threw before a navigator could take ownership, so the route still belongs to
        // this function.
        delete route;
        return failed(error);
    }
}

} // namespace

WNavigatorUtils& WNavigatorUtils::instance()
{
    // Built on the first call. The class has no fields and its operations are static, so the
    // instance carries no state.
    static WNavigatorUtils utils;
    return utils;
}

WNavigator& WNavigatorUtils::navigatorOf(QWidget* context)
{
    // A null context skips the search and goes straight to the root navigator; a context outside
    // any navigator ends up there too.
    WNavigator* navigator = context ? WNavigator::of(context) : nullptr;
    if (!navigator)
        navigator = WNavigator::rootNavigator();
    if (!navigator)
        throw WException(QStringLiteral("error"), QStringLiteral("No navigator is mounted"));
    return *navigator;
}

WPageHost* WNavigatorUtils::pageHostOf(QWidget* context)
{
    // The walk starts at `context` itself, so a host that pushes from its own widget receives the
    // page.
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* host = qobject_cast<WPageHost*>(widget))
            return host;
    }
    WNavigator* navigator = context ? WNavigator::of(context) : nullptr;
    if (!navigator)
        navigator = WNavigator::rootNavigator();
    // Dialogs and sheets lie beside the content, not inside it: their pushes reach the host
    // through the navigator.
    return navigator ? qobject_cast<WPageHost*>(navigator->child()) : nullptr;
}

QCoro::Task<std::optional<QVariant>> WNavigatorUtils::push(QWidget* context, QWidget* page, PushOptions options)
{
    // Asked before a route is made, because the host takes over the bare page and completes the
    // task itself.
    if (WPageHost* host = pageHostOf(context))
        return host->pushPage(context, page, options.name);
    WRoute* route = nullptr;
    if (options.animated)
        route = new WBottomToTopPageRoute(page, options.transitionDurationMs);
    else
        route = new WRoute(page,
            WRouteOptions {
                .kind = WRouteKind::page,
                .name = options.name,
                .takesPartInModalEffect = options.withModal,
            });
    return onNavigator(context, route, [](WNavigator& navigator, WRoute* r) { return navigator.push(r); });
}

void WNavigatorUtils::safePop(QWidget* context, std::optional<QVariant> result)
{
    try {
        // Unlike navigatorOf, a non-null context outside any navigator does not fall back to the
        // root one, so nothing is closed in that case.
        WNavigator* navigator = context ? WNavigator::of(context) : WNavigator::rootNavigator();
        if (navigator && navigator->canPop())
            navigator->pop(std::move(result));
    } catch (...) {
        // Closing is best effort.
    }
}

void WNavigatorUtils::popUtils(QWidget* context, const std::function<bool(WRoute*)>& predicate)
{
    // There is no task to carry a failure here, so the WException for a missing navigator reaches
    // the caller directly.
    navigatorOf(context).popUntil(predicate);
}

void WNavigatorUtils::offUntilFirst(QWidget* context)
{
    // With three routes open, the upper two are popped and the first stays.
    popUtils(context, [](WRoute* route) { return route->isFirst(); });
}

QCoro::Task<std::optional<QVariant>> WNavigatorUtils::pushAndOffAll(
    QWidget* context, QWidget* page, std::optional<QString> name, bool withModal)
{
    auto* route = new WRoute(
        page, WRouteOptions { .kind = WRouteKind::page, .name = std::move(name), .takesPartInModalEffect = withModal });
    return onNavigator(context, route, [](WNavigator& navigator, WRoute* r) {
        // Accepting no route clears everything below the new page: with the content and one page
        // open, the new page ends up as the sole route and canPop() turns false.
        return navigator.pushAndRemoveUntil(r, [](WRoute*) { return false; });
    });
}

QCoro::Task<std::optional<QVariant>> WNavigatorUtils::pushAndOffUntil(
    QWidget* context, const std::function<bool(WRoute*)>& predicate, QWidget* page, std::optional<QString> name)
{
    // With routes A, B and C open and a predicate that accepts A, the result is A with the new
    // page on top.
    auto* route = new WRoute(page, WRouteOptions { .kind = WRouteKind::page, .name = std::move(name) });
    return onNavigator(context, route,
        [&predicate](WNavigator& navigator, WRoute* r) { return navigator.pushAndRemoveUntil(r, predicate); });
}

QCoro::Task<std::optional<QVariant>> WNavigatorUtils::showDialog(QWidget* context, QWidget* view, DialogOptions options)
{
    // DialogOptions has no Escape setting, so dismissOnEscape keeps the default of WRouteOptions;
    // a caller that needs another value has to build its own route.
    auto* route = new WRoute(view,
        WRouteOptions {
            .kind = WRouteKind::dialog,
            .barrierColor = options.barrierColor,
            .barrierDismissible = options.barrierDismissible,
            .useSafeArea = options.useSafeArea,
        });
    return onNavigator(context, route, [](WNavigator& navigator, WRoute* r) { return navigator.push(r); });
}

QCoro::Task<std::optional<QVariant>> WNavigatorUtils::showModalBottomSheet(
    QWidget* context, QWidget* view, SheetOptions options)
{
    WRouteOptions route { .kind = WRouteKind::sheet };
    if (options.withModal) {
        // The modal form closes by dragging when allowed and by a tap outside, whatever
        // isDismissible says. Its veil is the other sheets' one.
        route.modalSheet = true;
        route.barrierColor = options.barrierColor.value_or(kSheetBarrier);
        route.barrierDismissible = true;
        route.enableDrag = options.enableDrag;
    } else {
        // In this form isDismissible decides about taps outside, and dragging stays on whatever
        // enableDrag says.
        route.barrierColor = options.barrierColor.value_or(kSheetBarrier);
        route.barrierDismissible = options.isDismissible;
        route.enableDrag = true;
    }
    return onNavigator(
        context, new WRoute(view, route), [](WNavigator& navigator, WRoute* r) { return navigator.push(r); });
}

QCoro::Task<std::optional<QVariant>> WNavigatorUtils::showDraggableBottomSheet(
    QWidget* context, QWidget* view, DraggableSheetOptions options)
{
    // The fractions are shares of the window's height: with the defaults, a window 800 high opens
    // the sheet at 400 and lets it grow to 720.
    auto* route = new WRoute(view,
        WRouteOptions {
            .kind = WRouteKind::sheet,
            .barrierColor = options.barrierColor,
            .barrierDismissible = true,
            .enableDrag = true,
            .maxSheetWidth = options.maxSheetWidth,
            .sheetInitialFraction = options.initialFraction,
            .sheetMaxFraction = options.maxFraction,
            .sheetAnimationMs = options.animationMs,
        });
    return onNavigator(context, route, [](WNavigator& navigator, WRoute* r) { return navigator.push(r); });
}
