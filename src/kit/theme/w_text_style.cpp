/*
 * Combines partly set text styles and turns them into fonts. A property that is not set stays out
 * of the work: copies and merges keep the value they had, and the font methods skip the matching
 * setter. The functions at the end derive faded, hint and decorated styles from a copy, leaving
 * their input unchanged.
 */
#include "kit/theme/w_text_style.h"

#include "kit/theme/w_font_provider.h"

#include <algorithm>
#include <cmath>

namespace {

// An unset source leaves the target alone, so neither copyWith nor merge can clear a property back
// to unset.
template <typename T> void take(std::optional<T>& target, const std::optional<T>& source)
{
    if (source)
        target = source;
}

} // namespace

WTextStyle WTextStyle::copyWith(const Changes& changes) const
{
    WTextStyle out = *this;
    take(out.fontFamily, changes.fontFamily);
    // Here an empty list that is set does clear the fallbacks; in merge an empty list counts as
    // unset.
    if (changes.fontFamilyFallback)
        out.fontFamilyFallback = *changes.fontFamilyFallback;
    take(out.fontSize, changes.fontSize);
    take(out.fontWeight, changes.fontWeight);
    take(out.height, changes.height);
    take(out.letterSpacing, changes.letterSpacing);
    take(out.color, changes.color);
    take(out.decoration, changes.decoration);
    take(out.decorationColor, changes.decorationColor);
    return out;
}

WTextStyle WTextStyle::merge(const WTextStyle& other) const
{
    WTextStyle out = *this;
    take(out.fontFamily, other.fontFamily);
    if (!other.fontFamilyFallback.isEmpty())
        out.fontFamilyFallback = other.fontFamilyFallback;
    take(out.fontSize, other.fontSize);
    take(out.fontWeight, other.fontWeight);
    take(out.height, other.height);
    take(out.letterSpacing, other.letterSpacing);
    take(out.color, other.color);
    take(out.decoration, other.decoration);
    take(out.decorationColor, other.decorationColor);
    return out;
}

QFont WTextStyle::toFont() const
{
    QFont font;
    const QStringList families = WFontProvider::resolveFamilies(fontFamily.value_or(QString()), fontFamilyFallback);
    if (!families.isEmpty())
        font.setFamilies(families);
    // A point is 1/72 inch: at a font DPI of 96 a size of 16 becomes 12 points.
    if (fontSize)
        font.setPointSizeF(*fontSize * 72.0 / WFontProvider::fontDpi());
    if (fontWeight)
        font.setWeight(QFont::Weight(*fontWeight));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    if (decoration) {
        // All three flags are written, so a decoration of none switches each of them off.
        font.setUnderline(*decoration == WTextDecoration::underline);
        font.setOverline(*decoration == WTextDecoration::overline);
        font.setStrikeOut(*decoration == WTextDecoration::lineThrough);
    }
    return font;
}

QFont WTextStyle::toFontOver(const QFont& base) const
{
    QFont font = base;
    // The style's fallback list is not used here, and its decoration is not applied either.
    if (fontFamily)
        font.setFamily(*fontFamily);
    // QFont takes only whole pixel sizes above zero: 13.5 becomes 14, and 0.3 rounds to 0 and is
    // raised to 1.
    if (fontSize)
        font.setPixelSize(std::max(1, int(std::lround(*fontSize))));
    if (fontWeight)
        font.setWeight(QFont::Weight(*fontWeight));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return font;
}

std::optional<double> WTextStyle::lineHeightPixels() const
{
    if (!fontSize || !height)
        return std::nullopt;
    // A size of 13 with height 1.3 gives 16.9.
    return *fontSize * *height;
}

WTextStyle wWithOpacity(const WTextStyle& style, double opacity)
{
    WTextStyle out = style;
    if (style.color)
        out.color = style.color->withOpacity(opacity);
    // Reads the input's colour, not the already faded one in the copy, so the opacity is applied
    // only once.
    if (const auto decorationColor = style.decorationColor ? style.decorationColor : style.color)
        out.decorationColor = decorationColor->withOpacity(opacity);
    return out;
}

std::optional<WTextStyle> wWithOpacity(const std::optional<WTextStyle>& style, double opacity)
{
    if (!style)
        return std::nullopt;
    return wWithOpacity(*style, opacity);
}

WTextStyle toHintStyle(const WTextStyle& style)
{
    WTextStyle out = style;
    out.color = style.color ? style.color->withOpacity(0.5) : WColor(0xFFBDBDBD);
    return out;
}

WTextStyle setDecoration(const WTextStyle& style, WTextDecoration decoration)
{
    WTextStyle out = style;
    out.decoration = decoration;
    // The line's colour is fixed here, so changing the text colour of the result later does not
    // recolour the line.
    out.decorationColor = style.decorationColor ? style.decorationColor : style.color;
    return out;
}
