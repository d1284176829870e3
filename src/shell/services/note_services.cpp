#include "shell/services/note_services.h"

#include "kit/ui/w_loading_utils.h"

namespace {

void noteServicesUnavailable()
{
    WLoadingUtils::showError(QStringLiteral("Creating this note is not available."));
}

} // namespace

QCoro::Task<NoteModel> NoteServices::add(NoteModel note)
{
    Q_UNUSED(note);
    throw WException(QStringLiteral("error"), QStringLiteral("notes are not available"));
    co_return {};
}

QCoro::Task<void> NoteServices::createPodcastNote(QWidget*, QString, NoteModel, NotebookModel)
{
    noteServicesUnavailable();
    co_return;
}

QCoro::Task<void> NoteServices::createBrainrotNote(QWidget*, QString, NoteModel, NotebookModel)
{
    noteServicesUnavailable();
    co_return;
}
