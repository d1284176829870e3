#pragma once

#include "kit/ui/w_route.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// Told of every change of a navigator's stack.
class WRouteObserver {
public:
    virtual ~WRouteObserver() = default;
    virtual void didPush(WRoute* route, WRoute* previous) { }
    virtual void didPop(WRoute* route, WRoute* previous) { }
    virtual void didReplace(WRoute* newRoute, WRoute* oldRoute) { }
    virtual void didRemove(WRoute* route, WRoute* previous) { }
};

// The in-window overlay host of one window: it wraps the window's content (`child`) and shows
// a stack of routes over it, each in a layer of its own, so dialogs, sheets and popups stay
// inside the window (and in its snapshots). The first route is the content itself.
// No nested event loop anywhere: a route's result arrives through its `popped()` task.
class WNavigator : public QWidget {
    Q_OBJECT
public:
    explicit WNavigator(QWidget* child = nullptr, QList<WRouteObserver*> observers = {}, QWidget* parent = nullptr);
    ~WNavigator() override;

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    // The navigator a view lives in (the nearest one above it), or nullptr.
    static WNavigator* of(const QWidget* context);
    // The application's navigator (the one mounted under WKeys' navigator key), reached by code
    // without a view of its own; nullptr until the application mounts it.
    static WNavigator* rootNavigator();
    static void setRootNavigator(WNavigator* navigator);

    const QList<WRoute*>& routes() const { return m_routes; }
    WRoute* currentRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }
    // False on the first route: there is nothing under it to go back to.
    bool canPop() const { return m_routes.size() > 1; }

    // Takes ownership of the route and shows it on top; the task completes when it is popped.
    QCoro::Task<std::optional<QVariant>> push(WRoute* route);
    // Pops the top route with `result`; nothing when only the first route is left.
    void pop(std::optional<QVariant> result = std::nullopt);
    // A back action: pops when possible, else asks the back handlers (newest first). True
    // when something went back.
    bool maybePop(std::optional<QVariant> result = std::nullopt);
    // Pops until `predicate` accepts the top route or only the first route is left.
    void popUntil(const std::function<bool(WRoute*)>& predicate);
    // Pushes `route`, then removes the routes below it until `predicate` accepts one (all of
    // them, the first route included, when it accepts none).
    QCoro::Task<std::optional<QVariant>> pushAndRemoveUntil(
        WRoute* route, const std::function<bool(WRoute*)>& predicate);
    void replace(WRoute* oldRoute, WRoute* newRoute);
    // Takes a route out wherever it is; its task completes with `result`.
    void removeRoute(WRoute* route, std::optional<QVariant> result = std::nullopt);

    void addObserver(WRouteObserver* observer);
    void removeObserver(WRouteObserver* observer);

    using BackHandler = std::function<bool(const std::optional<QVariant>& result)>;
    // Lives as long as `owner`.
    void addBackHandler(QObject* owner, BackHandler handler);

    // Where a Tab moves the focus: the top route's layer, or the content while no route covers it.
    QWidget* focusScope() const;
    // Moves the focus to the next (or previous) control of the focus scope in reading order,
    // wrapping around inside it, so a Tab never leaves a dialog or sheet for what lies beneath.
    bool moveFocus(bool forward);

    // Route transitions; tests and snapshots turn them off.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showRoute(WRoute* route);
    void hideRoute(WRoute* route);
    void applyModalEffect(WRoute* sheet);
    void restoreFocus();
    template <typename Fn> void notify(Fn&& fn);

    QPointer<QWidget> m_child;
    QList<WRoute*> m_routes;
    std::vector<WRouteObserver*> m_observers;
    struct BackEntry {
        QPointer<QObject> owner;
        BackHandler handler;
    };
    std::vector<BackEntry> m_backHandlers;
};

// A route's result as the pusher's type; a result of another type fails with a type error.
template <typename T> std::optional<T> wRouteResultAs(const std::optional<QVariant>& result);

#include "kit/ui/w_navigator_impl.h"
