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
    finish(std::nullopt);
    // A view never shown in a layer is still ours.
    if (m_view && !m_layer && !m_view->parent())
        delete m_view.data();
}

bool WRoute::isFirst() const
{
    return m_navigator && !m_navigator->routes().isEmpty() && m_navigator->routes().first() == this;
}

bool WRoute::isCurrent() const
{
    return m_navigator && m_navigator->currentRoute() == this;
}

QWidget* WRoute::layer() const
{
    return m_layer;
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
{
}
