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
    kit.letterSpacing = style.letterSpacing;
    kit.height = style.height;
    return kit;
}

// The few theme values the kit's loading views ask for by name.
std::optional<QColor> kitThemeColor(const QString& name)
{
    if (!AppTheme::instance().isInitialized())
        return std::nullopt;
    const WColorTheme& colors = myColorTheme();
    if (name == QLatin1String("neutral1"))
        return colors.neutral1.toQColor();
    if (name == QLatin1String("neutral4"))
        return colors.neutral4.toQColor();
    return std::nullopt;
}

WKitTextStyle kitThemeTextStyle(const QString& name)
{
    if (!AppTheme::instance().isInitialized())
        return {};
    const WTextTheme& text = myTextTheme();
    if (name == QLatin1String("mediumSystem"))
        return kitStyleOf(text.mediumSystem);
    if (name == QLatin1String("regularSystem"))
        return kitStyleOf(text.regularSystem);
    if (name == QLatin1String("textMedium"))
        return kitStyleOf(text.textMedium);
    if (name == QLatin1String("medium"))
        return kitStyleOf(text.medium);
    return {};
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
    WBuildContextExtension::setHeightScaler([](double value) { return WScreenUtil::instance().h(value); });
    WBuildContextExtension::setThemeColorProvider(kitThemeColor);
    WBuildContextExtension::setThemeTextStyleProvider(kitThemeTextStyle);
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
