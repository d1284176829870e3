#pragma once

#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"

#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class WContainer;

// The frame of the settings windows: a panel with curved corners, a 1-unit border and the theme's
// drop shadow, its content clipped to the corners. It takes the size its window calls for and
// is shown as a dialog route of the window's navigator. It lies over the window's sub pages, so a
// page pushed from inside it opens in a settings sub-page window above it, not unseen beneath.
class MacSettingsPanel : public QWidget, public WPageHost {
    Q_OBJECT
    Q_INTERFACES(WPageHost)
public:
    static constexpr double kRadius = 16;
    static constexpr double kBorderWidth = 1;

    explicit MacSettingsPanel(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    WContainer* card() const { return m_card; }

    // The panel's size in a window of `window`'s size.
    virtual QSize panelSize(const QSize& window) const = 0;
    // The size its window (the navigator it is shown in) calls for, whatever its content would like.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

    QCoro::Task<std::optional<QVariant>> pushPage(
        QWidget* context, QWidget* page, std::optional<QString> name) override;

protected:
    // Another theme or language is in force: the card takes its colours; a panel with content of
    // its own builds that again.
    virtual void applyLook();

private:
    QWidget* m_content = nullptr;
    WContainer* m_card = nullptr;
};

// The settings sub-page window: a page centred over the window, 720 units wide (480 to 720
// pixels) and 85 % of the window high (400 to 760 pixels). The page closes it with its own back
// control, a click beside it or Escape closes it with no result.
class MacSubPageDialog : public MacSettingsPanel {
    Q_OBJECT
public:
    static constexpr double kWidth = 720;
    static constexpr int kMinWidth = 480;
    static constexpr int kMaxWidth = 720;
    static constexpr double kHeightFactor = 0.85;
    static constexpr int kMinHeight = 400;
    static constexpr int kMaxHeight = 760;

    explicit MacSubPageDialog(QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return content(); }
    QSize panelSize(const QSize& window) const override { return sizeFor(window); }
    static QSize sizeFor(const QSize& window);
};

// The barrier of both settings windows: black at 35 %.
QColor macSettingsBarrierColor();

// Opens `page` in a settings sub-page window above whatever `context`'s window shows; `name`,
// when given, names the route. Completes with the value the page closes itself with.
QCoro::Task<std::optional<QVariant>> openMacSubPageDialog(QWidget* context, QWidget* page, std::optional<QString> name);
// As above, the route unnamed. An overload rather than a default: GCC's optimiser takes the
// defaulted name moved inside an inlined caller for possibly uninitialised.
QCoro::Task<std::optional<QVariant>> openMacSubPageDialog(QWidget* context, QWidget* page);

// The value a sub-page window closed with, as T.
template <typename T> QCoro::Task<std::optional<T>> macSubPageResultAs(QCoro::Task<std::optional<QVariant>> closed)
{
    const std::optional<QVariant> result = co_await closed;
    co_return wRouteResultAs<T>(result);
}

// As openMacSubPageDialog, unnamed; the typed result fails with a type error when the page
// closes with a value of another type.
template <typename T = QVariant> QCoro::Task<std::optional<T>> showMacSubPageDialog(QWidget* context, QWidget* page)
{
    return macSubPageResultAs<T>(openMacSubPageDialog(context, page));
}
