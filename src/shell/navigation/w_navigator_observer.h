#pragma once

#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"

#include <QList>
#include <QPointer>

// Keeps the list of the navigator's routes in push order, shared by every instance, so pages
// can tell whether a sheet covers them. Routes taken out other than by a pop or a replace stay
// in the list.
class WNavigatorObserver : public WRouteObserver {
public:
    void didPush(WRoute* route, WRoute* previous) override;
    void didPop(WRoute* route, WRoute* previous) override;
    void didReplace(WRoute* newRoute, WRoute* oldRoute) override;

    // The last route of the list, or nullptr.
    static WRoute* currentRoute();
    static const QList<QPointer<WRoute>>& routeStack();
    static void resetForTesting();
};

class NavigationUtilsExtension {
public:
    // Opens `view` as a bottom sheet (dragging always on) and answers the sheet's result.
    template <typename T = QVariant>
    static QCoro::Task<std::optional<T>> showTModalBottomSheet(QWidget* context, QWidget* view,
        std::optional<QColor> barrierColor = std::nullopt, bool isDismissible = true, bool withModal = false)
    {
        QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showModalBottomSheet(context, view,
            WNavigatorUtils::SheetOptions {
                .barrierColor = barrierColor,
                .enableDrag = true,
                .isDismissible = isDismissible,
                .withModal = withModal,
            });
        const std::optional<QVariant> result = co_await closed;
        co_return wRouteResultAs<T>(result);
    }
};
