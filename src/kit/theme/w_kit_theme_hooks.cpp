/*
 * Connects the kit's look-ups of colours and text styles by name to the app theme. Two functions
 * are registered once and fetch the theme at each call, so they hold no reference to a theme that
 * a later init would replace. Text styles are converted to the kit's own type on the way out.
 */
#include "kit/theme/w_kit_theme_hooks.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"

WKitTextStyle wKitTextStyleOf(const WTextStyle& style)
{
    WKitTextStyle kit;
    // The colour is optional; without one the kit style keeps its default.
    if (style.color)
        kit.color = style.color->toQColor();
    kit.size = style.fontSize;
    kit.weight = style.fontWeight;
    kit.family = style.fontFamily;
    kit.letterSpacing = style.letterSpacing;
    kit.height = style.height;
    return kit;
}

void installKitThemeLookups()
{
    WBuildContextExtension::setThemeColorProvider([](const QString& name) -> std::optional<QColor> {
        // The theme getters throw before init, so an early look-up gets nullopt, the same answer
        // as an unknown name.
        if (!AppTheme::instance().isInitialized())
            return std::nullopt;
        const WColorTheme& colors = myColorTheme();
        if (name == QLatin1String("neutral1"))
            return colors.neutral1.toQColor();
        if (name == QLatin1String("neutral4"))
            return colors.neutral4.toQColor();
        if (name == QLatin1String("text"))
            return colors.text.toQColor();
        if (name == QLatin1String("indicatorBackground"))
            return colors.indicatorBackground().toQColor();
        return std::nullopt;
    });
    WBuildContextExtension::setThemeTextStyleProvider([](const QString& name) -> WKitTextStyle {
        // Here a default style stands for both a theme not yet built and an unknown name.
        if (!AppTheme::instance().isInitialized())
            return {};
        const WTextTheme& text = myTextTheme();
        if (name == QLatin1String("mediumSystem"))
            return wKitTextStyleOf(text.mediumSystem);
        if (name == QLatin1String("regularSystem"))
            return wKitTextStyleOf(text.regularSystem);
        if (name == QLatin1String("textMedium"))
            return wKitTextStyleOf(text.textMedium);
        if (name == QLatin1String("medium"))
            return wKitTextStyleOf(text.medium);
        return {};
    });
}
