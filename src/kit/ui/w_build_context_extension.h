#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

// A text style the kit's views merge: absent fields keep the base style's value.
struct WKitTextStyle {
    std::optional<QColor> color {};
    std::optional<double> size {};
    std::optional<int> weight {}; // 100 to 900
    std::optional<QString> family {};
    std::optional<double> letterSpacing {}; // logical pixels
    std::optional<double> height {}; // line height as a multiple of the size

    // This style with the fields `other` sets replaced.
    WKitTextStyle merge(const std::optional<WKitTextStyle>& other) const;
    QFont toFont(const QFont& base = QFont()) const;

    bool operator==(const WKitTextStyle&) const = default;
};

// What the kit's views read of the application's look. The kit sits below the theme, so the
// application wires these at start-up; each has a working default (light mode, plain text,
// design units taken as they stand).
class WBuildContextExtension {
public:
    // The first value in light mode, the second in dark mode.
    template <typename T> static T theming(const T& light, const std::type_identity_t<T>& dark)
    {
        return isLightMode() ? light : dark;
    }
    static bool isLightMode();
    // The application text theme's title style (the kit's confirmation dialog starts from it).
    static WKitTextStyle myTextThemeTitle();
    // The theme's body text colour.
    static QColor bodyTextColor();
    // A named colour of the colour theme in force ("neutral1", "neutral4", "text",
    // "indicatorBackground"), none without a theme.
    static std::optional<QColor> themeColor(const QString& name);
    // A named style of the text theme in force ("mediumSystem", "textMedium", "medium",
    // "regularSystem"); the empty style without a theme.
    static WKitTextStyle themeTextStyle(const QString& name);
    // Design units: widths and heights scale with the window, text sizes stand as they are.
    static double w(double value);
    static double h(double value);
    static double sp(double value) { return value; }

    static void setLightModeProvider(std::function<bool()> provider);
    static void setTitleStyleProvider(std::function<WKitTextStyle()> provider);
    static void setBodyTextColorProvider(std::function<QColor()> provider);
    static void setWidthScaler(std::function<double(double)> scaler);
    static void setHeightScaler(std::function<double(double)> scaler);
    static void setThemeColorProvider(std::function<std::optional<QColor>(const QString&)> provider);
    static void setThemeTextStyleProvider(std::function<WKitTextStyle(const QString&)> provider);
    static void reset();
};
