#include "sources/sources_install.h"

#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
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

    // One store per root; it answers for the source services from then on.
    static qsizetype slot = -1;
    AppRoot::StartHolder makeProvider = [](QObject* owner) -> QObject* {
        auto provider = std::make_shared<SourceProvider>();
        QObject::connect(owner, &QObject::destroyed, provider.get(), [weak = std::weak_ptr(provider)]() {
            // The root is gone: its store stops answering, unless a newer one replaced it.
            if (auto current = weak.lock(); current && &Services::get<SourceServices>() == current.get())
                Services::set<SourceServices>(ServiceDefault<SourceServices>::makeDefault());
        });
        Services::set<SourceServices>(provider);
        return provider.get();
    };
    AppRoot::placeStartHolder(slot, std::move(makeProvider));
}

} // namespace sources
