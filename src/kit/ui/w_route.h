#pragma once

#include "kit/async/completer.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class WNavigator;
class WRouteLayer;

enum class WRouteKind {
    root, // the window's own content: the navigator's first route, drawn by the navigator's child
    page, // an opaque page over the whole navigator
    dialog, // centred content over a barrier
    sheet, // content along the bottom edge, dragged down to close
    popup, // content at an anchor rectangle, closed by a click elsewhere
};

enum class WRouteTransition { none, fade, slideUp };

struct WRouteOptions {
    WRouteKind kind = WRouteKind::page;
    std::optional<QString> name {};
    QColor barrierColor = Qt::transparent;
    // A click on the barrier (and Escape) closes the route with no result.
    bool barrierDismissible = false;
    // Escape closes the route with no result; when unset, as the barrier does.
    std::optional<bool> dismissOnEscape {};
    // Sheets: dragging the sheet down closes it.
    bool enableDrag = false;
    // Sheets: rounded top corners and the route below scaled back while the sheet covers it.
    bool modalSheet = false;
    // Pages: scales back while a modal sheet covers it.
    bool takesPartInModalEffect = false;
    // Dialogs keep a margin to the window's edges.
    bool useSafeArea = true;
    WRouteTransition transition = WRouteTransition::none;
    int transitionMs = 300;
    // Popups: the window rectangle the content attaches to: below it, flipped to end at its right
    // edge or to sit above it where there is no room, and always inside the window.
    QRect anchor {};
    // Sheets: the widest a sheet grows.
    int maxSheetWidth = 640;
    // Draggable sheets: with `sheetMaxFraction` set the sheet is that fraction of the navigator's
    // height at most; it opens at `sheetInitialFraction` (default: the maximum) and, let go after a
    // drag, snaps to the nearest of 0 (which closes it), the initial and the maximum fraction.
    std::optional<double> sheetInitialFraction {};
    std::optional<double> sheetMaxFraction {};
    // Sheets: the open and close animation (250 ms unless given).
    std::optional<int> sheetAnimationMs {};
};

// One entry of a navigator's stack: a view shown in a layer of its own above the routes below
// it. The route takes ownership of the view. Popping completes `popped()` with the result;
// a route removed without being popped completes with none.
class WRoute : public QObject {
    Q_OBJECT
public:
    WRoute(QWidget* view, WRouteOptions options);
    ~WRoute() override;

    const WRouteOptions& options() const { return m_options; }
    WRouteKind kind() const { return m_options.kind; }
    std::optional<QString> name() const { return m_options.name; }
    QWidget* view() const { return m_view; }
    WNavigator* navigator() const;
    // Whether the route is in its navigator's stack.
    bool isActive() const { return m_navigator != nullptr && !m_finished; }
    bool isFirst() const;
    bool isCurrent() const;

    // Completes once, with the value the route was popped with.
    QCoro::Task<std::optional<QVariant>> popped() const { return m_result.future(); }

    QWidget* layer() const;

    // The route a view is shown in (the nearest above it), or nullptr.
    static WRoute* of(const QWidget* view);
    // Closes the route `view` is shown in with `result`, wherever it is in the stack.
    static void close(const QWidget* view, std::optional<QVariant> result = std::nullopt);

private:
    friend class WNavigator;
    void attach(WNavigator* navigator);
    void finish(std::optional<QVariant> result);

    WRouteOptions m_options;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_navigator; // a WNavigator
    QPointer<WRouteLayer> m_layer;
    QPointer<QWidget> m_focusBefore;
    // What a modal sheet scaled back, restored when the sheet leaves.
    QPointer<QWidget> m_scaledBack;
    Completer<std::optional<QVariant>> m_result;
    bool m_finished = false;
};

// A page route whose page slides in from the bottom edge along an ease curve.
class WBottomToTopPageRoute : public WRoute {
    Q_OBJECT
public:
    WBottomToTopPageRoute(QWidget* page, int transitionMs = 300, std::optional<QString> name = std::nullopt);
};
