/*
 * Hands the root pages a factory rather than a page, so the home page is built only when asked
 * for.
 */
#include "shell/shell_install.h"

#include "shell/home/home_page.h"
#include "shell/startup/root_pages.h"

namespace shell {

void install()
{
    RootPages::setHomeFactory([](QWidget* parent, bool isNewUser) { return new HomePage(isNewUser, parent); });
}

} // namespace shell
