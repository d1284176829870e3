#include "notes/notes_install.h"

#include "kit/w_keys.h"
#include "notes/note_services_impl.h"
#include "notes/store/latest_note_provider.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/services/services.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"

#include <memory>

namespace notes {

namespace {

// The root that is being built owns the holders built for it.
QObject* notesHolderOwner()
{
    return WKeys::instance().navigatorKey.currentWidget();
}

} // namespace

void install()
{
    // The cache reads its store after the notebook and source lists.
    StartSteps::instance().add({ PrepareStep::latestNotes, StartPhase::readStores,
        { PrepareStep::notebookList, PrepareStep::sourceList }, [] { return LatestNoteProvider::prepare(); } });

    RootHolders& holders = RootHolders::instance();
    holders.setLazy<LatestNoteProvider>([] { return &LatestNoteProvider::instance(); });
    holders.setLazy<NoteProvider>([] { return new NoteProvider(notesHolderOwner()); });
    holders.setLazy<TemplateProvider>([] { return new TemplateProvider(notesHolderOwner()); });

    Services::set<NoteServices>(std::make_shared<NoteServicesImpl>());
}

} // namespace notes
