#pragma once

#include "kit/theme/app_theme.h"

namespace testsupport {

// The app's theme, built while alive, as views read it (light without a mounted theme-mode
// switcher).
class ThemeInForce {
public:
    ThemeInForce() { AppTheme::instance().init(false); }
    ~ThemeInForce() { AppTheme::resetForTest(); }
    ThemeInForce(const ThemeInForce&) = delete;
    ThemeInForce& operator=(const ThemeInForce&) = delete;
};

} // namespace testsupport
