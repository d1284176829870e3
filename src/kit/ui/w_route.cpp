/*
 * Ties a view to its place in a navigator and to the one result its opener waits for. The
 * navigator attaches the route, its layer shows the view, and finish() completes the result, at
 * the latest in the destructor. Static helpers walk up the widget tree, so code inside a view can
 * find or close its own route.
 */
#include "kit/ui/w_route.h"

#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route_layer.h"

WRoute::WRoute(QWidget* view, WRouteOptions options)
    : m_options(std::move(options))
    , m_view(view)
{
    if (m_view)
        m_view->hide();
}

WRoute::~WRoute()
{
    // Releases whoever awaits popped() when the route dies without a pop; after an earlier
    // finish() it does nothing.
    finish(std::nullopt);
    // A view never shown in a layer is still ours.
    if (m_view && !m_layer && !m_view->parent())
        delete m_view.data();
}

WNavigator* WRoute::navigator() const
{
    return static_cast<WNavigator*>(m_navigator.data());
}

bool WRoute::isFirst() const
{
    return navigator() && !navigator()->routes().isEmpty() && navigator()->routes().first() == this;
}

bool WRoute::isCurrent() const
{
    return navigator() && navigator()->currentRoute() == this;
}

QWidget* WRoute::layer() const
{
    return m_layer;
}

WRoute* WRoute::of(const QWidget* view)
{
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        if (auto* layer = dynamic_cast<const WRouteLayer*>(widget))
            return layer->route();
    }
    return nullptr;
}

void WRoute::close(const QWidget* view, std::optional<QVariant> result)
{
    WRoute* route = of(view);
    // A finished route is no longer active, so closing it again is ignored.
    if (route && route->navigator() && route->isActive())
        route->navigator()->removeRoute(route, std::move(result));
}

void WRoute::attach(WNavigator* navigator)
{
    m_navigator = navigator;
    setParent(navigator);
}

void WRoute::finish(std::optional<QVariant> result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result.complete(std::move(result));
}

WBottomToTopPageRoute::WBottomToTopPageRoute(QWidget* page, int transitionMs, std::optional<QString> name)
    : WRoute(page,
        WRouteOptions {
            .kind = WRouteKind::page,
            .name = std::move(name),
            .transition = WRouteTransition::slideUp,
            .transitionMs = transitionMs,
        })
{ }
