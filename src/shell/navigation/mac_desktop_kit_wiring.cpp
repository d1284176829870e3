/*
 * Connects the kit's views to the app's theme and screen scaling. The hooks are functions the kit
 * calls when it needs a value, so they read the theme at that moment. The loading style is
 * different: its colours are worked out once per call, which is why it has to be applied again
 * after a theme change.
 */
#include "shell/navigation/mac_desktop_kit_wiring.h"

#include "kit/ui/w_build_context_extension.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_kit_theme_hooks.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_screen_util.h"

void installKitUiThemeHooks()
{
    WBuildContextExtension::setLightModeProvider([] { return isLightMode(); });
    // Before the theme is set up this answers a fixed 17-point style of weight 600, so the theme's
    // text styles are not read too early.
    WBuildContextExtension::setTitleStyleProvider([]() -> WKitTextStyle {
        if (!AppTheme::instance().isInitialized())
            return WKitTextStyle { .size = 17.0, .weight = 600 };
        return wKitTextStyleOf(myTextTheme().titleMedium);
    });
    WBuildContextExtension::setBodyTextColorProvider([]() -> QColor {
        if (!AppTheme::instance().isInitialized())
            return isLightMode() ? QColor(Qt::black) : QColor(Qt::white);
        return myColorTheme().text.toQColor();
    });
    WBuildContextExtension::setWidthScaler([](double value) { return WScreenUtil::instance().w(value); });
    WBuildContextExtension::setHeightScaler([](double value) { return WScreenUtil::instance().h(value); });
    installKitThemeLookups();
}

void applyLoadingStyleForTheme()
{
    const bool light = isLightMode();
    const QColor content = light ? QColor(Qt::black) : QColor(Qt::white);
    QColor indicator = content;
    // Until the theme is ready the indicator keeps plain black or white, as chosen by the mode.
    if (AppTheme::instance().isInitialized())
        indicator = myColorTheme().text.toQColor();
    // Set after the colour is chosen, so the 40 % applies to the theme's colour and the fallback
    // alike.
    indicator.setAlphaF(0.4);
    WLoadingUtils::updateStyle(
        QColor::fromRgba(light ? 0xFFE9E9E9 : 0xFF2C2C2E),
        [indicator](QWidget* parent) -> QWidget* { return new WLoading(14, indicator, true, parent); }, content,
        content, content);
}
