#include "sources/sources_install.h"

#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "sources/source_services_impl.h"
#include "sources/store/source_provider.h"

#include <memory>

namespace sources {

void install()
{
    // The store reads its box before the root is built, after the notebook list. The shell's thin
    // store may hold the step already: the real store takes it over in place.
    QList<AppStart::Step>& steps = AppStart::prepareSteps();
    const auto existing = std::find_if(
        steps.begin(), steps.end(), [](const AppStart::Step& step) { return step.name == "prepareSource"; });
    if (existing != steps.end()) {
        existing->run = [] { return SourceProvider::prepare(); };
    } else {
        qsizetype at = 0;
        while (at < steps.size()
            && !QStringList { "prepareLatestNote", "prepareFirebase", "prepareDb" }.contains(steps.at(at).name))
            ++at;
        steps.insert(at, { QStringLiteral("prepareSource"), [] { return SourceProvider::prepare(); } });
    }

    const auto services = std::make_shared<SourceServicesImpl>();
    Services::set<SourceServices>(services);

    // One store per root, which owns it; the source services forward to it.
    static qsizetype slot = -1;
    AppRoot::StartHolder makeProvider = [weak = std::weak_ptr(services)](QObject* owner) -> QObject* {
        auto* provider = new SourceProvider(owner);
        if (const auto current = weak.lock())
            current->attach(provider);
        return provider;
    };
    AppRoot::placeStartHolder(slot, std::move(makeProvider));
}

} // namespace sources
