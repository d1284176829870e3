#pragma once

// Header-only: the suites that start the app link the shell already, and the support library
// stays below it.

#include "kit/async/spawn.h"
#include "support/uncaught_errors.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_keys.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/services.h"
#include "shell/startup/app_start.h"

#include <QString>
#include <QtGlobal>

namespace testsupport {

// What the app's start installs for the whole process goes (sub pages, error handler, layout,
// texts, keys, services, the server address and the prefs file), so later suites of the
// executable see the kit's defaults.
inline void undoAppStart()
{
    MacDesktopSubPageController::instance().resetForTesting();
    testsupport::onUncaughtErrors({});
    WScreenUtil::instance().setTabletLayout(false);
    setStartInterfaceLanguageTagForTests(QString());
    AppStart::resetForTests();
    WScreenUtil::instance().reset();
    WI18n::instance().resetForTesting();
    WKeys::instance().resetForTests();
    Services::resetForTests();
    qunsetenv("OSTREL_API_BASE");
    WStorageUtils::resetForTests();
}

} // namespace testsupport
