#include "sources/sources_install.h"

#include "shell/services/services.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"
#include "sources/source_services_impl.h"
#include "sources/store/source_provider.h"

#include <memory>

namespace sources {

void install()
{
    // The store reads its box before the root is built; the notebook list is read before it.
    StartSteps::instance().add({ PrepareStep::sourceList, StartPhase::readStores, { PrepareStep::notebookList },
        [] { return SourceProvider::prepare(); } });

    const auto services = std::make_shared<SourceServicesImpl>();
    Services::set<SourceServices>(services);

    // One store per root, which owns it; the source services forward to it.
    RootHolders::instance().setStart<SourceProvider>([weak = std::weak_ptr(services)](QObject* root) -> QObject* {
        auto* provider = new SourceProvider(root);
        if (const auto current = weak.lock())
            current->attach(provider);
        return provider;
    });
}

} // namespace sources
