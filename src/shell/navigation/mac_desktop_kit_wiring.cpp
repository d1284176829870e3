#include "shell/navigation/mac_desktop_kit_wiring.h"

#include "kit/ui/w_build_context_extension.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_loading_utils.h"
#include "ui_kit/theme/app_theme.h"
#include "ui_kit/theme/w_theme_context.h"
#include "ui_kit/w_screen_util.h"

namespace {

WKitTextStyle kitStyleOf(const WTextStyle& style)
{
    WKitTextStyle kit;
    if (style.color)
        kit.color = style.color->toQColor();
    kit.size = style.fontSize;
    kit.weight = style.fontWeight;
    kit.family = style.fontFamily;
    return kit;
}

} // namespace

void installKitUiThemeHooks()
{
    WBuildContextExtension::setLightModeProvider([] { return isLightMode(); });
    WBuildContextExtension::setTitleStyleProvider([]() -> WKitTextStyle {
        if (!AppTheme::instance().isInitialized())
            return WKitTextStyle { .size = 17.0, .weight = 600 };
        return kitStyleOf(myTextTheme().titleMedium);
    });
    WBuildContextExtension::setBodyTextColorProvider([]() -> QColor {
        if (!AppTheme::instance().isInitialized())
            return isLightMode() ? QColor(Qt::black) : QColor(Qt::white);
        return myColorTheme().text.toQColor();
    });
    WBuildContextExtension::setWidthScaler([](double value) { return WScreenUtil::instance().w(value); });
}

void applyLoadingStyleForTheme()
{
    const bool light = isLightMode();
    const QColor content = light ? QColor(Qt::black) : QColor(Qt::white);
    QColor indicator = content;
    if (AppTheme::instance().isInitialized())
        indicator = myColorTheme().text.toQColor();
    indicator.setAlphaF(0.4);
    WLoadingUtils::updateStyle(
        QColor::fromRgba(light ? 0xFFE9E9E9 : 0xFF2C2C2E),
        [indicator](QWidget* parent) -> QWidget* { return new WLoading(14, indicator, true, parent); }, content,
        content, content);
}
