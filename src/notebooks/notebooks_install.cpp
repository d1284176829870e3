#include "notebooks/notebooks_install.h"

#include "kit/w_keys.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/notebook_services_impl.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace notebooks {

namespace {

// The root that is being built owns the stores built for it.
QObject* notebooksHolderOwner()
{
    QObject* owner = WKeys::instance().navigatorKey.currentWidget();
    return owner ? owner : QCoreApplication::instance();
}

} // namespace

void install()
{
    // The notebook list is read first: the source store's start-up reads it. The shell's thin
    // store may hold the step already: the real store takes it over, at the front.
    QList<AppStart::Step>& steps = AppStart::prepareSteps();
    steps.removeIf([](const AppStart::Step& step) { return step.name == QLatin1String("prepareNotebook"); });
    steps.prepend({ QStringLiteral("prepareNotebook"), [] { return NotebookProvider::prepare(); } });

    const auto notebookServices = std::make_shared<NotebookServicesImpl>();
    const auto folderServices = std::make_shared<FolderServicesImpl>();
    Services::set<NotebookServices>(notebookServices);
    Services::set<FolderServices>(folderServices);

    // Holder 9, built on its first lookup, after the prepare steps filled its start-up buffer.
    static qsizetype slot = -1;
    AppRoot::placeLazyHolder(slot, [weak = std::weak_ptr(notebookServices)] {
        WKeys::instance().mountLazy<NotebookProvider>([weak]() -> QObject* {
            auto* store = new NotebookProvider(notebooksHolderOwner());
            if (const auto services = weak.lock())
                services->attach(store);
            return store;
        });
    });

    // Holder 12, the folder store.
    static qsizetype folderSlot = -1;
    AppRoot::placeLazyHolder(folderSlot, [weak = std::weak_ptr(folderServices)] {
        WKeys::instance().mountLazy<FolderProvider>([weak]() -> QObject* {
            auto* store = new FolderProvider(notebooksHolderOwner());
            if (const auto services = weak.lock())
                services->attach(store);
            return store;
        });
    });
}

} // namespace notebooks
