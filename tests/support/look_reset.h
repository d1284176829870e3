#pragma once

#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_interface_start.h"

#include <QString>

namespace testsupport {

// The interface language before start, no themes, and the initial screen scale and layout:
// what a test that themes or lays out views leaves behind for the next one.
inline void resetLookAndLanguage()
{
    WScreenUtil::instance().setTabletLayout(false);
    setStartInterfaceLanguageTagForTests(QString());
    AppTheme::resetForTest();
    WScreenUtil::instance().reset();
}

} // namespace testsupport
