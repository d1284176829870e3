#pragma once

// What the shell gives the kit's views at start-up: the light or dark mode, the title text
// style, the body text colour and the design-unit scaling.
void installKitUiThemeHooks();

// The loading overlay's style for the mode in force: light grey with black, or dark grey with
// white, and a WLoading of radius 14 in the text colour at 40 %. The theme setters call it after
// each theme change.
void applyLoadingStyleForTheme();
