#include "notes/actions/note_mixin.h"

QCoro::Task<void> NoteMixin::handleNoteExport(NoteModel note)
{
    Q_UNUSED(note);
    co_return;
}

QCoro::Task<void> NoteMixin::handleNoteShare(NoteModel note)
{
    Q_UNUSED(note);
    co_return;
}

QCoro::Task<void> NoteMixin::handleSharePodcastVideo(NoteModel note)
{
    Q_UNUSED(note);
    co_return;
}

QCoro::Task<void> NoteMixin::handleExportPodcastAudio(NoteModel note)
{
    Q_UNUSED(note);
    co_return;
}
