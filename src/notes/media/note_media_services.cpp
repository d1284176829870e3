/*
 * Forwards the creation of podcast and short-video notes to NoteUtils; each override hands back
 * the task it gets, with the by-value arguments moved in, and awaits nothing itself.
 */
#include "notes/media/note_media_services.h"

#include "notes/media/note_utils.h"

QCoro::Task<void> NoteMediaServices::createPodcastNote(
    QWidget* context, QString actionId, NoteModel note, NotebookModel notebook)
{
    return NoteUtils::_handleCreatePodcast(context, std::move(actionId), std::move(note), std::move(notebook));
}

QCoro::Task<void> NoteMediaServices::createBrainrotNote(
    QWidget* context, QString actionId, NoteModel note, NotebookModel notebook)
{
    return NoteUtils::_handleCreateBrainrot(context, std::move(actionId), std::move(note), std::move(notebook));
}
