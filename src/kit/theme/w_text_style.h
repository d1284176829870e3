#pragma once

#include "kit/theme/w_color.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

enum class WTextDecoration { none, underline, overline, lineThrough };

// One text style. Every property is optional: an unset property is inherited
// from the text around it. Sizes are logical pixels, `height` is a multiple of
// the size, `letterSpacing` is in logical pixels.
struct WTextStyle {
    std::optional<QString> fontFamily {};
    QStringList fontFamilyFallback {};
    std::optional<double> fontSize {};
    std::optional<int> fontWeight {};
    std::optional<double> height {};
    std::optional<double> letterSpacing {};
    std::optional<WColor> color {};
    std::optional<WTextDecoration> decoration {};
    std::optional<WColor> decorationColor {};

    // The properties a copy replaces; an unset member keeps the original value.
    struct Changes {
        std::optional<QString> fontFamily {};
        std::optional<QStringList> fontFamilyFallback {};
        std::optional<double> fontSize {};
        std::optional<int> fontWeight {};
        std::optional<double> height {};
        std::optional<double> letterSpacing {};
        std::optional<WColor> color {};
        std::optional<WTextDecoration> decoration {};
        std::optional<WColor> decorationColor {};
    };
    WTextStyle copyWith(const Changes& changes) const;

    // This style with every property that `other` sets taken from `other`.
    WTextStyle merge(const WTextStyle& other) const;

    // The font to draw with: families resolved to installed ones, the size
    // converted at the font DPI of WFontProvider, weight, spacing, decoration.
    QFont toFont() const;
    // The font of a plain Qt view (the kit's alerts and loading views): `base` with the family
    // as named, the size rounded to whole pixels, the weight and the spacing.
    QFont toFontOver(const QFont& base) const;
    // Line height in logical pixels, when both size and height are set.
    std::optional<double> lineHeightPixels() const;

    bool operator==(const WTextStyle&) const = default;
};

// The style with its colour, and its decoration colour (or its colour when it
// has none), at the given opacity. No colour stays no colour.
WTextStyle wWithOpacity(const WTextStyle& style, double opacity);
std::optional<WTextStyle> wWithOpacity(const std::optional<WTextStyle>& style, double opacity);
// Hint text: the colour at 0.5; a style without colour becomes grey 0xFFBDBDBD.
WTextStyle toHintStyle(const WTextStyle& style);
// The decoration drawn in the decoration colour, or the text colour without one.
WTextStyle setDecoration(const WTextStyle& style, WTextDecoration decoration);
