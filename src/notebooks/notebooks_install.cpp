#include "notebooks/notebooks_install.h"

#include "kit/w_keys.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/notebook_services_impl.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/services/services.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"

#include <QCoreApplication>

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
    // The notebook list is read first: the stores read after it may look notebooks up.
    StartSteps::instance().add(
        { PrepareStep::notebookList, StartPhase::readStores, {}, [] { return NotebookProvider::prepare(); } });

    const auto notebookServices = std::make_shared<NotebookServicesImpl>();
    const auto folderServices = std::make_shared<FolderServicesImpl>();
    Services::set<NotebookServices>(notebookServices);
    Services::set<FolderServices>(folderServices);

    // Built on first lookup, after the prepare steps filled the notebook store's start-up buffer.
    RootHolders& holders = RootHolders::instance();
    holders.setLazy<NotebookProvider>([weak = std::weak_ptr(notebookServices)]() -> QObject* {
        auto* store = new NotebookProvider(notebooksHolderOwner());
        if (const auto services = weak.lock())
            services->attach(store);
        return store;
    });
    holders.setLazy<FolderProvider>([weak = std::weak_ptr(folderServices)]() -> QObject* {
        auto* store = new FolderProvider(notebooksHolderOwner());
        if (const auto services = weak.lock())
            services->attach(store);
        return store;
    });
}

} // namespace notebooks
