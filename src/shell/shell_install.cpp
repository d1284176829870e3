#include "shell/shell_install.h"

#include "shell/home/home_page.h"
#include "shell/services/thin_notebook_store.h"
#include "shell/services/thin_source_store.h"
#include "shell/startup/root_pages.h"
#include "shell/startup/start_steps.h"

namespace shell {

void install()
{
    // The thin stores' start-up buffers, unless the notebook subsystem registered its steps.
    StartSteps& steps = StartSteps::instance();
    if (!steps.contains(PrepareStep::notebookList)) {
        steps.add({ PrepareStep::notebookList, StartPhase::readStores, {}, [] { return ThinNotebookStore::prepare(); } });
        steps.add({ PrepareStep::sourceList, StartPhase::readStores, { PrepareStep::notebookList },
            [] { return ThinSourceStore::prepare(); } });
    }
    RootPages::setHomeFactory([](QWidget* parent) { return new HomePage(false, parent); });
}

} // namespace shell
