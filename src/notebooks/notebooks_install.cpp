#include "notebooks/notebooks_install.h"

#include "kit/w_keys.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"

#include <algorithm>
#include <memory>

namespace notebooks {

void install()
{
    // The notebook list is read first: the source store's start-up reads it. The shell's thin
    // store may hold the step already: the real store takes it over, at the front.
    QList<AppStart::Step>& steps = AppStart::prepareSteps();
    steps.removeIf([](const AppStart::Step& step) { return step.name == QLatin1String("prepareNotebook"); });
    steps.prepend({ QStringLiteral("prepareNotebook"), [] { return NotebookProvider::prepare(); } });

    // Holder 9, built on its first lookup, after the prepare steps filled its start-up buffer;
    // from then on it answers for the notebook services. Each root gets a fresh one.
    static qsizetype slot = -1;
    AppRoot::placeLazyHolder(slot, [] {
        Services::setLazy<NotebookServices>([] { return std::make_shared<NotebookProvider>(); });
        WKeys::instance().mountLazy<NotebookProvider>(
            []() -> QObject* { return qobject_cast<NotebookProvider*>(&Services::get<NotebookServices>()); });
    });

    // Holder 12, the folder store: it answers for the folder services in place of the shell's
    // default that knows no folders.
    static qsizetype folderSlot = -1;
    AppRoot::placeLazyHolder(folderSlot, [] {
        Services::setLazy<FolderServices>([] { return std::make_shared<FolderProvider>(); });
        WKeys::instance().mountLazy<FolderProvider>(
            []() -> QObject* { return qobject_cast<FolderProvider*>(&Services::get<FolderServices>()); });
    });
}

} // namespace notebooks
