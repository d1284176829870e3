#pragma once

#include "kit/ui/w_navigator.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

// A view that opens the pages pushed from inside it somewhere of its own instead of as a page
// route of its navigator (a window that lays pages over its content, a panel that opens them in
// another panel). WNavigatorUtils::push hands a page to the nearest host above the pusher, else to
// the navigator's content when that is a host; a view becomes one by deriving from this and
// naming it in Q_INTERFACES.
class WPageHost {
public:
    virtual ~WPageHost() = default;
    // Takes ownership of `page`; completes with the value the page closes with.
    virtual QCoro::Task<std::optional<QVariant>> pushPage(QWidget* context, QWidget* page, std::optional<QString> name)
        = 0;
};
#define WPageHost_iid "ostrel.kit.WPageHost"
Q_DECLARE_INTERFACE(WPageHost, WPageHost_iid)

// The kit's one way to open and close pages, dialogs and sheets. `context` is any view inside
// the window; its nearest navigator does the work.
class WNavigatorUtils {
public:
    static WNavigatorUtils& instance();

    struct PushOptions {
        bool animated = false;
        std::optional<QString> name {};
        int transitionDurationMs = 300;
        bool withModal = false;
    };
    // The future of the value the page is closed with. A page host above `context` (or the
    // navigator's content, when it is one) takes the page whatever the options say. Fails when
    // `context` has no navigator and no host.
    static QCoro::Task<std::optional<QVariant>> push(QWidget* context, QWidget* page, PushOptions options);
    static QCoro::Task<std::optional<QVariant>> push(QWidget* context, QWidget* page)
    {
        return push(context, page, PushOptions {});
    }

    // Pops the nearest navigator's top route when there is one above the first. Never fails.
    static void safePop(QWidget* context, std::optional<QVariant> result = std::nullopt);
    static void popUtils(QWidget* context, const std::function<bool(WRoute*)>& predicate);
    static void offUntilFirst(QWidget* context);
    static QCoro::Task<std::optional<QVariant>> pushAndOffAll(
        QWidget* context, QWidget* page, std::optional<QString> name = std::nullopt, bool withModal = false);
    static QCoro::Task<std::optional<QVariant>> pushAndOffUntil(QWidget* context,
        const std::function<bool(WRoute*)>& predicate, QWidget* page, std::optional<QString> name = std::nullopt);

    struct DialogOptions {
        QColor barrierColor = QColor(0, 0, 0, 138); // black at 54 %
        bool barrierDismissible = true;
        bool useSafeArea = true;
    };
    static QCoro::Task<std::optional<QVariant>> showDialog(QWidget* context, QWidget* view, DialogOptions options);
    static QCoro::Task<std::optional<QVariant>> showDialog(QWidget* context, QWidget* view)
    {
        return showDialog(context, view, DialogOptions {});
    }

    struct SheetOptions {
        std::optional<QColor> barrierColor {};
        bool enableDrag = true;
        bool isDismissible = true;
        bool withModal = false;
    };
    static QCoro::Task<std::optional<QVariant>> showModalBottomSheet(
        QWidget* context, QWidget* view, SheetOptions options);
    static QCoro::Task<std::optional<QVariant>> showModalBottomSheet(QWidget* context, QWidget* view)
    {
        return showModalBottomSheet(context, view, SheetOptions {});
    }

    // A sheet the user drags between snap heights: it opens at `initialFraction` of the window's
    // height, grows to `maxFraction` and closes when dragged to the bottom or tapped beside.
    struct DraggableSheetOptions {
        double initialFraction = 0.5;
        double maxFraction = 0.9;
        QColor barrierColor = QColor(0, 0, 0, 102); // black at 40 %
        int animationMs = 200;
        int maxSheetWidth = 640;
    };
    static QCoro::Task<std::optional<QVariant>> showDraggableBottomSheet(
        QWidget* context, QWidget* view, DraggableSheetOptions options);

    // The navigator that `context` lives in, else the application's navigator. Throws
    // WException when there is none.
    static WNavigator& navigatorOf(QWidget* context);
    // The page host that a push from `context` goes to, or nullptr.
    static WPageHost* pageHostOf(QWidget* context);

private:
    WNavigatorUtils() = default;
};
