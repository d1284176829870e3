#include "shell/shell_install.h"

#include "shell/home/home_page.h"
#include "shell/services/thin_notebook_store.h"
#include "shell/services/thin_source_store.h"
#include "shell/startup/app_start.h"
#include "shell/startup/root_pages.h"

namespace shell {

void install()
{
    // The stores' start-up buffers are read before the database step.
    QList<AppStart::Step>& steps = AppStart::prepareSteps();
    const bool added = std::any_of(steps.begin(), steps.end(),
        [](const AppStart::Step& step) { return step.name == QLatin1String("prepareNotebook"); });
    if (!added) {
        steps.prepend({ QStringLiteral("prepareSource"), [] { return ThinSourceStore::prepare(); } });
        steps.prepend({ QStringLiteral("prepareNotebook"), [] { return ThinNotebookStore::prepare(); } });
    }
    RootPages::setHomeFactory([](QWidget* parent) { return new HomePage(false, parent); });
}

} // namespace shell
