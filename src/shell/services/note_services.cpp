/*
 * Adding a note stores nothing: it fails with an "error" exception, carried in the returned task
 * to whoever awaits it.
 */
#include "shell/services/note_services.h"

#include "kit/w_exception.h"

QCoro::Task<NoteModel> NoteServices::add(NoteModel note)
{
    Q_UNUSED(note);
    throw WException(QStringLiteral("error"), QStringLiteral("notes are not available"));
    co_return {};
}
