/*
 * Fills a colour record, copies it with chosen fields replaced, and looks up extra colours by
 * name. The constructor swaps a null extension map for a new one and copyWith hands the map on,
 * which lets named search it without a null check.
 */
#include "kit/theme/w_color_theme.h"

#include "kit/w_exception.h"

WColorTheme::WColorTheme(const Values& v)
    : extension(v.extension ? v.extension : makeExtension<WColor>())
    , background(v.background)
    , popupBackground(v.popupBackground)
    , popupDivider(v.popupDivider)
    , hintText(v.hintText)
    , emptyDescription(v.emptyDescription)
    , divider(v.divider)
    , dialog(v.dialog)
    , sheet(v.sheet)
    , text(v.text)
    , icon(v.icon)
    , primary(v.primary)
    , primarySwatch(v.primarySwatch)
    , brandDark(v.brandDark)
    , brand(v.brand)
    , blue(v.blue)
    , orange(v.orange)
    , purple(v.purple)
    , red(v.red)
    , mask(v.mask)
    , pageBackground(v.pageBackground)
    , neutral1(v.neutral1)
    , neutral2(v.neutral2)
    , neutral3(v.neutral3)
    , neutral4(v.neutral4)
    , neutral5(v.neutral5)
    , neutral6(v.neutral6)
    , neutral7(v.neutral7)
    , neutral8(v.neutral8)
    , neutral9(v.neutral9)
{ }

WColorTheme WColorTheme::copyWith(const Changes& c) const
{
    // Starting from a whole copy carries over what Changes cannot name, such as the neutrals. A
    // field added to Changes also needs a line below, or its new value is ignored. value_or tests
    // presence, so an explicitly given transparent colour does replace the old one.
    WColorTheme out = *this;
    out.background = c.background.value_or(background);
    out.dialog = c.dialog.value_or(dialog);
    out.divider = c.divider.value_or(divider);
    out.emptyDescription = c.emptyDescription.value_or(emptyDescription);
    out.hintText = c.hintText.value_or(hintText);
    out.icon = c.icon.value_or(icon);
    out.popupBackground = c.popupBackground.value_or(popupBackground);
    out.popupDivider = c.popupDivider.value_or(popupDivider);
    out.primary = c.primary.value_or(primary);
    out.primarySwatch = c.primarySwatch.value_or(primarySwatch);
    out.sheet = c.sheet.value_or(sheet);
    out.text = c.text.value_or(text);
    return out;
}

WColor WColorTheme::named(const QString& key) const
{
    const auto it = extension->constFind(key);
    // Has to precede the read, because the end iterator must not be dereferenced.
    if (it == extension->constEnd())
        throw WException(QStringLiteral("null_value"), QStringLiteral("missing theme colour: ") + key);
    return *it;
}
