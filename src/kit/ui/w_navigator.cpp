/*
 * Keeps a stack of routes above a child widget and gives every route but the root a WRouteLayer of
 * its own. m_routes is the shared state: pop takes its last entry, and the stacking of the layers
 * follows its order. Changes to the stack update the list first, then finish or show routes, then
 * tell the observers, and emit routesChanged last. A route that leaves is finished with its
 * result, which answers the task returned by push. Tab focus is confined to the topmost open
 * layer, or to the child when there is none.
 */
#include "kit/ui/w_navigator.h"

#include "kit/ui/w_focus_order.h"
#include "kit/ui/w_route_layer.h"
#include "kit/w_keys.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>

namespace {

// One flag for the whole process, so switching animations off affects every navigator.
bool& animationsFlag()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

WNavigator::WNavigator(QWidget* child, QList<WRouteObserver*> observers, QWidget* parent)
    : QWidget(parent)
    , m_observers(observers.begin(), observers.end())
{
    setObjectName(QStringLiteral("WNavigator"));
    setChild(child);
    auto* root = new WRoute(nullptr, WRouteOptions { .kind = WRouteKind::root, .name = QStringLiteral("/") });
    root->attach(this);
    m_routes.append(root);
    // Observers passed to the constructor are already registered and see the root arrive; one
    // added later is not told about routes pushed before it.
    notify([root](WRouteObserver* observer) { observer->didPush(root, nullptr); });
}

WNavigator::~WNavigator()
{
    // Waiters of routes still open learn that nothing will come.
    for (WRoute* route : std::as_const(m_routes))
        route->finish(std::nullopt);
}

void WNavigator::setChild(QWidget* child)
{
    if (m_child == child)
        return;
    m_child = child;
    if (child) {
        // setParent hides a widget, hence the show() below; lower() keeps new content beneath
        // layers that are already open.
        child->setParent(this);
        child->setGeometry(rect());
        child->lower();
        child->show();
    }
}

// The search starts at `context` itself, so a navigator passed in answers itself; otherwise the
// nearest one up the parent chain wins.
WNavigator* WNavigator::of(const QWidget* context)
{
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* navigator = qobject_cast<WNavigator*>(const_cast<QWidget*>(widget)))
            return navigator;
    }
    return nullptr;
}

WNavigator* WNavigator::rootNavigator()
{
    return qobject_cast<WNavigator*>(WKeys::instance().navigatorKey.currentWidget());
}

// Null unmounts whichever navigator is mounted at the moment.
void WNavigator::setRootNavigator(WNavigator* navigator)
{
    WGlobalKey& key = WKeys::instance().navigatorKey;
    if (navigator)
        key.mount(navigator);
    else if (QWidget* mounted = key.currentWidget())
        key.unmount(mounted);
}

void WNavigator::setAnimationsEnabled(bool enabled)
{
    animationsFlag() = enabled;
}

bool WNavigator::animationsEnabled()
{
    return animationsFlag();
}

template <typename Fn> void WNavigator::notify(Fn&& fn)
{
    // Works on a copy so that an observer may add or remove observers while being called. One
    // removed during the round is still called in that round.
    const std::vector<WRouteObserver*> observers = m_observers;
    for (WRouteObserver* observer : observers)
        fn(observer);
}

void WNavigator::addObserver(WRouteObserver* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void WNavigator::removeObserver(WRouteObserver* observer)
{
    std::erase(m_observers, observer);
}

// An entry is tied to its owner: maybePop drops it once the owner is null.
void WNavigator::addBackHandler(QObject* owner, BackHandler handler)
{
    m_backHandlers.push_back(BackEntry { owner, std::move(handler) });
}

void WNavigator::showRoute(WRoute* route)
{
    // The root's content is m_child, so it gets no layer. That is why m_layer is tested for null
    // before each use elsewhere.
    if (route->kind() == WRouteKind::root)
        return;
    auto* layer = new WRouteLayer(route, this);
    route->m_layer = layer;
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    layer->enter(animationsEnabled());
    // applyModalEffect looks the route up in m_routes, so callers must put it in the list before
    // calling showRoute.
    if (route->options().modalSheet)
        applyModalEffect(route);
    layer->setFocus();
}

void WNavigator::hideRoute(WRoute* route)
{
    QWidget* scaled = route->m_scaledBack;
    // The type check leaves alone an effect that something else has set on the page since.
    if (scaled && dynamic_cast<WScaleBackEffect*>(scaled->graphicsEffect()))
        scaled->setGraphicsEffect(nullptr);
    if (route->m_layer)
        route->m_layer->exit(animationsEnabled());
    // Cleared while the layer may still be animating out, so that focus, raising and resizing pass
    // it over.
    route->m_layer = nullptr;
    // Deletion is deferred because callers still hand this route to the observers after hideRoute
    // returns.
    route->deleteLater();
}

void WNavigator::applyModalEffect(WRoute* sheet)
{
    // Index 0 has nothing beneath it and -1 means the route is not in the list; neither has a page
    // to scale.
    const qsizetype index = m_routes.indexOf(sheet);
    if (index < 1)
        return;
    // Only a page that takes part scales back. The window's own content stays where it is under
    // the sheet's veil, however the sheet was opened (from a row of the app or from a link).
    WRoute* below = m_routes.at(index - 1);
    QWidget* target = below->options().takesPartInModalEffect ? below->m_layer.data() : nullptr;
    // A widget holds one graphics effect, and setting another deletes the first. Leaving
    // m_scaledBack unset here also means that only the sheet which added the effect takes it away.
    if (!target || target->graphicsEffect())
        return;
    target->setGraphicsEffect(new WScaleBackEffect);
    sheet->m_scaledBack = target;
}

QWidget* WNavigator::focusScope() const
{
    // Searches from the top down: with root, A and B open it gives B's layer, and with the root
    // alone it gives m_child.
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        WRouteLayer* layer = (*it)->m_layer;
        if (layer && !layer->isExiting())
            return layer;
    }
    return m_child;
}

bool WNavigator::moveFocus(bool forward)
{
    QWidget* scope = focusScope();
    if (!scope)
        return false;
    WFocusOrder::move(scope, QApplication::focusWidget(), forward);
    // A scope with no control keeps the focus where it is rather than let it out.
    return true;
}

bool WNavigator::focusNextPrevChild(bool next)
{
    // Qt passes Tab up the parent chain to this override; answering true stops it from going on to
    // the window's own focus chain, which includes controls under the layer.
    return moveFocus(next);
}

void WNavigator::restoreFocus()
{
    WRoute* top = currentRoute();
    // With the root on top there is no layer to focus, and the focus stays where it is.
    if (top && top->m_layer) {
        top->m_layer->setFocus();
        return;
    }
}

QCoro::Task<std::optional<QVariant>> WNavigator::push(WRoute* route)
{
    WRoute* previous = currentRoute();
    // Must be read before showRoute, which moves the focus to the new layer.
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        route->m_focusBefore = focused;
    route->attach(this);
    m_routes.append(route);
    showRoute(route);
    notify([route, previous](WRouteObserver* observer) { observer->didPush(route, previous); });
    emit routesChanged();
    // This is a plain function passing on the route's task, so the route is already open when push
    // returns, awaited or not.
    return route->popped();
}

void WNavigator::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return;
    WRoute* route = m_routes.takeLast();
    QPointer<QWidget> focusBefore = route->m_focusBefore;
    route->finish(std::move(result));
    hideRoute(route);
    WRoute* previous = currentRoute();
    notify([route, previous](WRouteObserver* observer) { observer->didPop(route, previous); });
    // A page beneath takes the focus on its layer. The widget remembered by push is used only on
    // return to content without a layer, and only if it still exists.
    if (previous && previous->m_layer)
        previous->m_layer->setFocus();
    else if (focusBefore)
        focusBefore->setFocus();
    emit routesChanged();
}

bool WNavigator::maybePop(std::optional<QVariant> result)
{
    if (canPop()) {
        pop(std::move(result));
        return true;
    }
    std::erase_if(m_backHandlers, [](const BackEntry& entry) { return !entry.owner; });
    // A handler may register others while it runs, so the loop uses a copy. The newest is asked
    // first and the first to answer true ends the search; the owner is checked again because an
    // earlier handler may have destroyed it.
    const std::vector<BackEntry> handlers = m_backHandlers;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->owner && it->handler(result))
            return true;
    }
    return false;
}

void WNavigator::popUntil(const std::function<bool(WRoute*)>& predicate)
{
    // The predicate sees the top route before each pop, so a match stays open. Without a match,
    // popping goes on until canPop refuses.
    while (canPop() && !predicate(currentRoute()))
        pop();
}

QCoro::Task<std::optional<QVariant>> WNavigator::pushAndRemoveUntil(
    WRoute* route, const std::function<bool(WRoute*)>& predicate)
{
    QCoro::Task<std::optional<QVariant>> result = push(route);
    // The new route is already on top and those beneath it go from the top down: with /, a, b and
    // a pushed c, a predicate matching / removes b, then a, leaving / and c. If nothing matches,
    // the root goes too and only c remains.
    while (m_routes.size() > 1) {
        WRoute* below = m_routes.at(m_routes.size() - 2);
        if (predicate(below))
            break;
        removeRoute(below);
    }
    return result;
}

void WNavigator::replace(WRoute* oldRoute, WRoute* newRoute)
{
    const qsizetype index = m_routes.indexOf(oldRoute);
    if (index < 0)
        return;
    newRoute->attach(this);
    m_routes[index] = newRoute;
    // showRoute raises the new layer above all others, so the layers that belong over it must be
    // raised again in list order: replacing a in /, a, b, c raises b, then c.
    showRoute(newRoute);
    // Keep the stacking order of the layers with the list.
    for (qsizetype i = index + 1; i < m_routes.size(); ++i) {
        if (m_routes.at(i)->m_layer)
            m_routes.at(i)->m_layer->raise();
    }
    oldRoute->finish(std::nullopt);
    hideRoute(oldRoute);
    notify([newRoute, oldRoute](WRouteObserver* observer) { observer->didReplace(newRoute, oldRoute); });
    // showRoute gave the focus to the new layer even if it is not on top, so it goes back to the
    // top one.
    restoreFocus();
    emit routesChanged();
}

void WNavigator::removeRoute(WRoute* route, std::optional<QVariant> result)
{
    const qsizetype index = m_routes.indexOf(route);
    if (index < 0)
        return;
    // A top route that can be popped leaves by way of pop, so observers get didPop rather than
    // didRemove.
    if (route == currentRoute() && canPop()) {
        pop(std::move(result));
        return;
    }
    m_routes.removeAt(index);
    route->finish(std::move(result));
    // The root has no layer to close; its content is the child, which is hidden instead.
    if (route->kind() == WRouteKind::root && m_child)
        m_child->hide();
    hideRoute(route);
    // The list has already shrunk, but entries below the removed one keep their index, so index -
    // 1 is still the route beneath it.
    WRoute* previous = index > 0 ? m_routes.at(index - 1) : nullptr;
    notify([route, previous](WRouteObserver* observer) { observer->didRemove(route, previous); });
    restoreFocus();
    emit routesChanged();
}

void WNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the child or the layers, so each must be fitted to the new size by hand.
    if (m_child)
        m_child->setGeometry(rect());
    for (WRoute* route : std::as_const(m_routes)) {
        if (route->m_layer)
            route->m_layer->setGeometry(rect());
    }
}
