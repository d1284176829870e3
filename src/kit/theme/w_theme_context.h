#pragma once

#include "kit/theme/w_theme.h"

#include <QString>

#include <type_traits>

class QWidget;

// How views read the theme in force. Views hold no theme of their own: they
// ask here each time they build or paint. References stay valid until the
// next AppTheme::init.

// Whether the light theme is in force. Light before the navigator exists and
// without a mounted theme-mode switcher; in mode system, light unless the
// platform's appearance is dark. Never fails.
bool isLightMode();

// The parts of the theme in force. Each throws WException until AppTheme::init ran.
const WTheme& myTheme();
const WColorTheme& myColorTheme();
const WTextTheme& myTextTheme();
const WShadow& myShadow();
const WRadius& myRadius();
const WGradient& myGradient();

// The first value in light mode, the second in dark mode.
template <typename T> T theming(const T& light, const std::type_identity_t<T>& dark)
{
    // Two returns, not ?:: a copy of a colour without a dark value through ?: trips GCC's
    // uninitialised-use warning in release builds.
    if (isLightMode())
        return light;
    return dark;
}

// System-bar glyph style: dark glyphs in light mode, light glyphs in dark mode.
enum class WSystemUiOverlayStyle { dark, light };
WSystemUiOverlayStyle themeSystemUiOverlayStyle();

// The settings page's mode controls. Each throws WException without a mounted
// theme-mode switcher.
QString getThemeId();
QString getThemeDisplayName();
// "light" and "dark" pick their modes, any other text picks system.
void setThemeById(const QString& id);

// Draws the view at the given opacity; returns the view.
QWidget* wWithOpacity(QWidget* view, double opacity);
