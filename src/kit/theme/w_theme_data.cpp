/*
 * Picks control colours by interaction state and turns the theme settings into a Qt palette. The
 * colour getters share one test on the first reported state, so the order in which a control lists
 * its states decides the result. toPalette reads the settings anew on each call, so a changed
 * setting shows only in a palette built afterwards.
 */
#include "kit/theme/w_theme_data.h"

namespace {

// An empty list matches no state, so callers fall to their unselected or unpressed colour. Given
// {hovered, selected}, a test for selected is false.
bool firstIs(const WWidgetStates& states, WWidgetState state)
{
    return !states.isEmpty() && states.first() == state;
}

} // namespace

WColor WThemeData::CheckboxTheme::fillColor(const WWidgetStates& states) const
{
    return firstIs(states, WWidgetState::selected) ? selectedFill : WColors::transparent;
}

WColor WThemeData::CheckboxTheme::checkColor(const WWidgetStates& states) const
{
    return firstIs(states, WWidgetState::selected) ? selectedCheck : WColors::transparent;
}

WColor WThemeData::CheckboxTheme::borderColor(const WWidgetStates& states) const
{
    return firstIs(states, WWidgetState::selected) ? selectedBorder : unselectedBorder;
}

WColor WThemeData::IconButtonTheme::foregroundColor(const WWidgetStates& states) const
{
    return firstIs(states, WWidgetState::pressed) ? pressedForeground : foreground;
}

WColor WThemeData::ElevatedButtonTheme::foregroundColor(const WWidgetStates& states) const
{
    return firstIs(states, WWidgetState::pressed) ? pressedForeground : foreground;
}

QPalette WThemeData::toPalette() const
{
    QPalette palette;
    // A body style without a colour counts as black, so the text roles are set either way.
    const QColor text = textTheme.bodyMedium.color.value_or(WColors::black).toQColor();
    palette.setColor(QPalette::Window, scaffoldBackgroundColor.toQColor());
    palette.setColor(QPalette::Base, scaffoldBackgroundColor.toQColor());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, elevatedButtonTheme.backgroundColor.toQColor());
    palette.setColor(QPalette::ButtonText, elevatedButtonTheme.foreground.toQColor());
    palette.setColor(QPalette::Highlight, textSelection.selectionColor.toQColor());
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, primaryColor.toQColor());
    return palette;
}
