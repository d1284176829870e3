#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

#include <qcorotask.h>

class QWidget;

// A short-video note from its options sheet to the finished video: the sheet, the loading note,
// the job request under a cancellable overlay and the poller that follows the note.
class BrainrotRoad {
public:
    // Asks for the short-video options, stores the note as "loading" on the server, then starts
    // the job for it under a cancellable overlay. A cancel or a failed job request deletes the
    // note again, so nothing is left polling for ever.
    static QCoro::Task<void> create(QWidget* context, NoteModel note, NotebookModel notebook);
    // Fetches the job's note and, once it is no longer "loading", replaces the stored note with
    // it (only while `context` is set). One refresh per note at a time: a second start while one
    // runs returns at once. Failures show a toast only with `showLoading`.
    static QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false);
    // The poller's refresh of a note the store holds.
    static QCoro::Task<void> refreshStored(NoteModel note);
};
