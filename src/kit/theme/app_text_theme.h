#pragma once

#include "kit/theme/w_color_theme.h"
#include "kit/theme/w_text_theme.h"

// The finished text theme for a colour theme, in the UI language current at
// the call (fonts and letter spacing depend on it).
WTextTheme getTextTheme(const WColorTheme& colorTheme);

// The fallback families of styles that name a system family directly.
const QStringList& systemFontFallback();
