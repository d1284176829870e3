#include "shell/shell_install.h"

#include "shell/home/home_page.h"
#include "shell/startup/root_pages.h"

namespace shell {

void install()
{
    RootPages::setHomeFactory([](QWidget* parent) { return new HomePage(false, parent); });
}

} // namespace shell
