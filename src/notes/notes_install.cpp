#include "notes/notes_install.h"

#include "kit/w_keys.h"
#include "notes/note_services_impl.h"
#include "notes/store/latest_note_provider.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"

#include <QStringList>

#include <memory>

namespace notes {

namespace {

// Puts `holder` at its slot of the root's lazy holders, appending it the first time.
void placeNotesHolder(qsizetype& slot, AppRoot::LazyHolder holder)
{
    QList<AppRoot::LazyHolder>& holders = AppRoot::lazyHolders();
    if (slot >= 0 && slot < holders.size()) {
        holders[slot] = std::move(holder);
        return;
    }
    slot = holders.size();
    holders.append(std::move(holder));
}

// The root that is being built owns the holders built for it.
QObject* notesHolderOwner()
{
    return WKeys::instance().navigatorKey.currentWidget();
}

} // namespace

void install()
{
    // The cache reads its store after the sources' step, before the later steps.
    QList<AppStart::Step>& steps = AppStart::prepareSteps();
    const auto named = [&steps](const QString& name) {
        return std::find_if(steps.begin(), steps.end(), [&](const AppStart::Step& step) { return step.name == name; });
    };
    if (const auto existing = named(QStringLiteral("prepareLatestNote")); existing != steps.end())
        steps.erase(existing);
    qsizetype at = 0;
    if (const auto source = named(QStringLiteral("prepareSource")); source != steps.end()) {
        at = (source - steps.begin()) + 1;
    } else {
        while (at < steps.size() && !QStringList { "prepareFirebase", "prepareDb" }.contains(steps.at(at).name))
            ++at;
    }
    steps.insert(at, { QStringLiteral("prepareLatestNote"), [] { return LatestNoteProvider::prepare(); } });

    // Holders 4, 5 and 11 of the root, in the holder table's order.
    static qsizetype latestSlot = -1;
    static qsizetype noteSlot = -1;
    static qsizetype templateSlot = -1;
    placeNotesHolder(latestSlot,
        [] { WKeys::instance().mountLazy<LatestNoteProvider>([] { return &LatestNoteProvider::instance(); }); });
    placeNotesHolder(noteSlot,
        [] { WKeys::instance().mountLazy<NoteProvider>([] { return new NoteProvider(notesHolderOwner()); }); });
    placeNotesHolder(templateSlot,
        [] { WKeys::instance().mountLazy<TemplateProvider>([] { return new TemplateProvider(notesHolderOwner()); }); });

    Services::set<NoteServices>(std::make_shared<NoteServicesImpl>());
}

} // namespace notes
