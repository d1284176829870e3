/*
 * Holds the text styles of one appearance and looks up the named ones. The constructor copies the
 * sized and unsized styles from a plain record and replaces a null map with a new one, because
 * named dereferences the map without a check. The last two methods derive their style from stored
 * ones at each call.
 */
#include "kit/theme/w_text_theme.h"

#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_exception.h"

// `base` has no counterpart in Values and so stays empty.
WTextTheme::WTextTheme(const Values& v, WExtensionMap<WTextStyle> extension)
    : extension(extension ? std::move(extension) : makeExtension<WTextStyle>())
    , regular(v.regular)
    , medium(v.medium)
    , semiBold(v.semiBold)
    , bold(v.bold)
    , extraBold(v.extraBold)
    , regularSystem(v.regularSystem)
    , mediumSystem(v.mediumSystem)
    , semiBoldSystem(v.semiBoldSystem)
    , boldSystem(v.boldSystem)
    , extraBoldSystem(v.extraBoldSystem)
    , headingLarge(v.headingLarge)
    , headingMedium(v.headingMedium)
    , headingSmall(v.headingSmall)
    , titleLarge(v.titleLarge)
    , titleMedium(v.titleMedium)
    , titleSmall(v.titleSmall)
    , caption(v.caption)
    , footnote(v.footnote)
    , mainbodyLarge(v.mainbodyLarge)
    , mainbodyMedium(v.mainbodyMedium)
    , mainbodySmall(v.mainbodySmall)
    , mainbodySmallSemiBold(v.mainbodySmallSemiBold)
    , buttonLarge(v.buttonLarge)
    , buttonMedium(v.buttonMedium)
    , buttonSmall(v.buttonSmall)
    , textLarge(v.textLarge)
    , textMedium(v.textMedium)
    , textSmall(v.textSmall)
{ }

WTextTheme WTextTheme::copyWith(WExtensionMap<WTextStyle> newExtension) const
{
    WTextTheme out = *this;
    // Null does not mean keeping the old map: the copy then gets a new one.
    out.extension = newExtension ? std::move(newExtension) : makeExtension<WTextStyle>();
    return out;
}

const WTextStyle& WTextTheme::named(const QString& key) const
{
    const auto it = extension->constFind(key);
    if (it == extension->constEnd())
        throw WException(QStringLiteral("null_value"), QStringLiteral("missing text style: ") + key);
    return *it;
}

WTextStyle WTextTheme::settingsSectionTitle() const
{
    // The colour comes from the theme in force, not from this object, so ask again after a mode
    // change.
    WTextStyle style = semiBold.copyWith({ .fontSize = 13, .height = 1.3 });
    // The navigator is only ever built below a mounted switcher.
    if (WThemeModeSwitcher::find())
        style.color = myColorTheme().text.withOpacity(theming(0.4, 0.6));
    return style;
}

WTextStyle WTextTheme::textLargeMedium() const
{
    WTextStyle style = textLarge;
    // Assigned directly rather than merged: a property unset in `medium` becomes unset here too.
    style.fontWeight = medium.fontWeight;
    style.fontFamily = medium.fontFamily;
    return style;
}
