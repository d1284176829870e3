/*
 * Bundles the shared parts of one appearance and carries the colour theme's backgrounds into the
 * toolkit settings. The colour theme must not be null, as the constructor dereferences it.
 */
#include "kit/theme/w_theme.h"

#include "kit/w_exception.h"

WTheme::WTheme(std::shared_ptr<const WColorTheme> colorTheme, std::shared_ptr<const WDuration> duration,
    WExtensionMap<std::any> extension, std::shared_ptr<const WGradient> gradient, std::shared_ptr<const WRadius> radius,
    std::shared_ptr<const WSettingFooterTheme> settingFooterTheme, std::shared_ptr<const WShadow> shadow,
    std::shared_ptr<const WTextTheme> textTheme, WThemeData themeData)
    : m_extension(extension ? std::move(extension) : makeExtension<std::any>())
    , m_themeData(std::move(themeData))
    , m_settingFooterTheme(std::move(settingFooterTheme))
    , m_textTheme(std::move(textTheme))
    , m_colorTheme(std::move(colorTheme))
    , m_radius(std::move(radius))
    , m_duration(std::move(duration))
    , m_shadow(std::move(shadow))
    , m_gradient(std::move(gradient))
{
    // Pages, app bars and dialogs take their backgrounds from the colour theme.
    m_themeData.colorScheme.background = m_colorTheme->background;
    // Read through the member, since the parameter was moved from and is null by now. Backgrounds
    // the caller put in themeData are overwritten, but only in this theme's own copy.
    m_themeData.scaffoldBackgroundColor = m_colorTheme->background;
    m_themeData.appBarBackgroundColor = m_colorTheme->background;
    m_themeData.dialogTheme.backgroundColor = m_colorTheme->dialog;
}

const WCardTheme& WTheme::cardTheme() const
{
    const auto it = m_extension->constFind(QStringLiteral("WCardTheme"));
    // The pointer form of any_cast gives null for another type instead of throwing, so a missing
    // and a mistyped entry end in the same WException.
    const WCardTheme* card = it == m_extension->constEnd() ? nullptr : std::any_cast<WCardTheme>(&*it);
    if (!card)
        throw WException(QStringLiteral("null_value"), QStringLiteral("missing theme part: WCardTheme"));
    return *card;
}
