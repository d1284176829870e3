/*
 * Frames a settings page in a bordered, rounded card and shows it as a dialog route.
 * openMacSubPageDialog wraps the page, pushes the route on the context's navigator and completes
 * with the route's result; pushPage sends pages opened from inside a panel down the same path. The
 * window decides the panel's size through panelSize, and applyLook recolours the card when the
 * look changes.
 */
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_widget_extension.h"
#include "ui_kit/widgets/w_container.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

MacSettingsPanel::MacSettingsPanel(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    // The content's corners use this less the border, so 16 gives 15, and the floor of zero guards
    // a very small scaled radius.
    const double radius = screen.r(kRadius);
    // The content sits inside the border, its corners curved just within the panel's.
    QWidget* clipped = WWidgetExtension::withRadius(content, std::max(0.0, radius - kBorderWidth));
    m_card = new WContainer({
        .child = clipped,
        .radius = radius,
        .color = myColorTheme().background,
        .boxShadow = myShadow().dropShadow1,
        .borderWidth = kBorderWidth,
        .borderColor = myColorTheme().divider,
    });
    m_card->setObjectName(QStringLiteral("MacSettingsPanelCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_card);
    // The member is virtual, so a call through this pointer reaches a subclass's override.
    wFollowLookChanges(this, &MacSettingsPanel::applyLook);
}

void MacSettingsPanel::applyLook()
{
    m_card->recolor(myColorTheme().background, myColorTheme().divider, myShadow().dropShadow1);
}

// Calls the pure virtual panelSize, so it must not run from this class's constructor.
QSize MacSettingsPanel::sizeHint() const
{
    // The route's layer covers the whole window.
    if (const QWidget* host = parentWidget())
        return panelSize(host->size());
    const QSizeF screen = WScreenUtil::instance().screenSize();
    return panelSize(QSize(int(std::lround(screen.width())), int(std::lround(screen.height()))));
}

QCoro::Task<std::optional<QVariant>> MacSettingsPanel::pushPage(
    QWidget* context, QWidget* page, std::optional<QString> name)
{
    return openMacSubPageDialog(context, page, std::move(name));
}

MacSubPageDialog::MacSubPageDialog(QWidget* page, QWidget* parent)
    : MacSettingsPanel(page, parent)
{
    setObjectName(QStringLiteral("MacSubPageDialog"));
}

// Only the height follows `window`; the width is the scaled kWidth. A window 800 high gives 680,
// one 1000 high gives 850, cut to 760, and one 440 high gives 374, raised to 400.
QSize MacSubPageDialog::sizeFor(const QSize& window)
{
    const int width = std::clamp(int(std::lround(WScreenUtil::instance().w(kWidth))), kMinWidth, kMaxWidth);
    const int height = std::clamp(int(std::lround(window.height() * kHeightFactor)), kMinHeight, kMaxHeight);
    return QSize(width, height);
}

QColor macSettingsBarrierColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.35f);
}

QCoro::Task<std::optional<QVariant>> openMacSubPageDialog(QWidget* context, QWidget* page)
{
    return openMacSubPageDialog(context, page, std::nullopt);
}

QCoro::Task<std::optional<QVariant>> openMacSubPageDialog(QWidget* context, QWidget* page, std::optional<QString> name)
{
    WNavigator* navigator = nullptr;
    try {
        navigator = &WNavigatorUtils::navigatorOf(context);
    } catch (...) {
        // The page has no owner until the dialog wraps it, so it is freed here before the error
        // goes on to the awaiting caller.
        delete page;
        throw;
    }
    auto* route = new WRoute(new MacSubPageDialog(page),
        WRouteOptions {
            .kind = WRouteKind::dialog,
            .name = std::move(name),
            .barrierColor = macSettingsBarrierColor(),
            .barrierDismissible = true,
            // Its height rule holds right up to the window's edges.
            .useSafeArea = false,
        });
    QCoro::Task<std::optional<QVariant>> closed = navigator->push(route);
    co_return co_await closed;
}
