#pragma once

#include "kit/ui/w_navigator.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

// The kit's one way to open and close pages, dialogs and sheets. `context` is any view inside
// the window; its nearest navigator does the work.
class WNavigatorUtils {
public:
    static WNavigatorUtils& instance();

    // Every push goes to this function when it is set (the application sends pages to its
    // in-window sub-page stack); `arguments` is always none from the kit.
    using PushOverride = std::function<QCoro::Task<std::optional<QVariant>>(
        QWidget* context, QWidget* page, std::optional<QString> name, std::optional<QVariant> arguments)>;
    static void setPushOverride(PushOverride override);
    static const PushOverride& pushOverride();

    struct PushOptions {
        bool animated = false;
        std::optional<QString> name {};
        int transitionDurationMs = 300;
        bool withModal = false;
    };
    // The future of the value the page is closed with. Fails when `context` has no navigator.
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

private:
    WNavigatorUtils() = default;
};
