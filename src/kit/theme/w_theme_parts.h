#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QLinearGradient>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <any>
#include <chrono>
#include <memory>
#include <vector>

// The small records a theme is made of. All are immutable once built; the
// extension maps are fixed at construction and shared by copies.

// A corner radius with the same circular radius on all four corners.
struct WBorderRadius {
    double radius = 0;
    static constexpr WBorderRadius circular(double r) { return WBorderRadius { r }; }
    bool operator==(const WBorderRadius&) const = default;
};

struct WBoxShadow {
    WColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;
    bool operator==(const WBoxShadow&) const = default;
};
using WShadowList = std::vector<WBoxShadow>;

// Alignments are in the unit square: (-1, -1) top left to (1, 1) bottom right.
// Beyond its ends the gradient keeps its end colours.
struct WLinearGradient {
    std::vector<WColor> colors;
    QPointF begin;
    QPointF end;
    QLinearGradient toQGradient(const QRectF& rect) const;
    bool operator==(const WLinearGradient&) const = default;
};

// Ten shades (50, 100, 200 ... 900) around one opaque primary value.
struct WColorSwatch {
    WColor primary;
    QMap<int, WColor> shades;
    WColor operator[](int shade) const { return shades.value(shade); }
    bool operator==(const WColorSwatch&) const = default;
};

template <typename T> using WExtensionMap = std::shared_ptr<const QMap<QString, T>>;

template <typename T> WExtensionMap<T> makeExtension(QMap<QString, T> entries = {})
{
    return std::make_shared<const QMap<QString, T>>(std::move(entries));
}

struct WRadius {
    WExtensionMap<WBorderRadius> extension = makeExtension<WBorderRadius>();
    WBorderRadius small;
    WBorderRadius large;
    WBorderRadius full;
};

struct WDuration {
    WExtensionMap<std::chrono::milliseconds> extension = makeExtension<std::chrono::milliseconds>();
    std::chrono::milliseconds normal { 0 };
};

struct WShadow {
    WExtensionMap<WShadowList> extension = makeExtension<WShadowList>();
    WShadowList dropShadow1;
    WShadowList dropShadow2;
    WShadowList primary;
    WShadowList normal;

    // The entry "card". Throws WException when missing.
    const WShadowList& card() const;
};

struct WGradient {
    WLinearGradient primary;
};

struct WCardTheme {
    WCardTheme(WBorderRadius borderRadius, WTextStyle contentStyle, WColor dividerColor, WTextStyle footerStyle,
        WColor primaryColor, WShadowList shadows, WTextStyle titleStyle)
        : primaryColor(primaryColor)
        , dividerColor(dividerColor)
        , titleStyle(std::move(titleStyle))
        , contentStyle(std::move(contentStyle))
        , footerStyle(std::move(footerStyle))
        , shadows(std::move(shadows))
        , borderRadius(borderRadius)
    { }

    WColor primaryColor;
    WColor dividerColor;
    WColor backgroundColor = WColors::white;
    WTextStyle titleStyle;
    WTextStyle contentStyle;
    WTextStyle footerStyle;
    WShadowList shadows;
    WBorderRadius borderRadius;
    WExtensionMap<std::any> extension = makeExtension<std::any>();
};

struct WSettingFooterTheme {
    WColor borderColor;
    WTextStyle logoutStyle;
    WTextStyle contactStyle;
    WTextStyle linkStyle;
};
