#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"

#include <QList>
#include <QPalette>

#include <optional>

// Interaction states a control can be in, as a control reports them.
enum class WWidgetState { hovered, focused, pressed, dragged, selected, scrolledUnder, disabled, error };
using WWidgetStates = QList<WWidgetState>;

// The settings handed to the UI toolkit: the defaults of standard controls.
// Only the settings that carry meaning for this app are kept.
struct WThemeData {
    bool useMaterial3 = true;
    WColor primaryColor;
    WColorSwatch primarySwatch;

    struct ColorScheme {
        WColor primary;
        WColor background;
        WColor error;
        WColor surfaceTint;
        WColor surfaceVariant;
        WColor outline;
        WColor outlineVariant;
    } colorScheme;

    WColor scaffoldBackgroundColor;
    WColor splashColor;
    WColor highlightColor;
    WColor dividerColor;

    struct DividerTheme {
        WColor color;
        double space = 0;
        double thickness = 0;
        double indent = 0;
        double endIndent = 0;
    } dividerTheme;

    WColor iconColor;

    struct TextTheme {
        WTextStyle bodyLarge;
        WTextStyle bodyMedium;
        WTextStyle bodySmall;
        WTextStyle labelLarge;
        WTextStyle labelMedium;
    } textTheme;

    WColor appBarBackgroundColor;
    WColor appBarSurfaceTintColor;

    struct DialogTheme {
        WColor backgroundColor;
        double elevation = 0;
        WColor surfaceTintColor;
    } dialogTheme;

    struct TextSelection {
        WColor cursorColor;
        WColor selectionColor;
        WColor selectionHandleColor;
    } textSelection;

    // State-dependent colours look only at the first state the control reports.
    struct CheckboxTheme {
        WColor selectedFill;
        WColor selectedCheck;
        WColor selectedBorder;
        WColor unselectedBorder;
        double borderWidth = 0;
        WColor fillColor(const WWidgetStates& states) const;
        WColor checkColor(const WWidgetStates& states) const;
        WColor borderColor(const WWidgetStates& states) const;
    } checkboxTheme;

    struct IconButtonTheme {
        WColor backgroundColor;
        WColor foreground;
        WColor pressedForeground;
        double elevation = 0;
        bool enableFeedback = false;
        bool splash = false;
        WColor foregroundColor(const WWidgetStates& states) const;
    } iconButtonTheme;

    struct ElevatedButtonTheme {
        WColor backgroundColor;
        WColor foreground;
        WColor pressedForeground;
        double elevation = 0;
        bool enableFeedback = false;
        bool splash = false;
        WColor foregroundColor(const WWidgetStates& states) const;
    } elevatedButtonTheme;

    double textButtonElevation = 0;

    struct ButtonTheme {
        double minWidth = 0;
        double height = 0;
        WColor highlightColor;
        WColor splashColor;
        bool shrinkWrapTapTarget = false;
    } buttonTheme;

    struct InputDecorationTheme {
        bool isDense = false;
        double contentPadding = 0;
        bool hasBorder = true;
        bool filled = false;
    } inputDecorationTheme;

    // Set by the light theme only; the dark theme keeps the toolkit's default.
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;

    // The Qt palette of these settings, for standard widgets.
    QPalette toPalette() const;
};
