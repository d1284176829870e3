#pragma once

#include "kit/ui/w_build_context_extension.h"
#include "kit/theme/w_text_style.h"

// The kit's text style of a theme style: colour, size, weight, family, spacing and line height.
WKitTextStyle wKitTextStyleOf(const WTextStyle& style);

// Lets the kit's views (the loading views) read named colours and text styles of the theme in
// force; before the theme exists they get none.
void installKitThemeLookups();
