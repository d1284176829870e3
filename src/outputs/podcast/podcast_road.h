#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

#include <QList>

#include <qcorotask.h>

class QWidget;

// A podcast note from its options sheet to the finished audio: the sheet, the job request, the
// stored note and the poller that follows it.
class PodcastRoad {
public:
    // Asks for the podcast options, starts the job and stores the note the server answers.
    // A notebook with neither copy text nor a PDF gets a toast and nothing is sent.
    static QCoro::Task<void> create(QWidget* context, NoteModel note, NotebookModel notebook);
    // Fetches the job's note and, once it is no longer "loading", replaces the stored note with
    // it (only while `context` is set). One refresh per note at a time: a second start while one
    // runs returns at once. Failures show a toast only with `showLoading`.
    static QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false);
    // The poller's refresh of a note the store holds.
    static QCoro::Task<void> refreshStored(NoteModel note);
    // Each podcast of `notes` still loading asked for once, one after the other; one note's
    // failure leaves the others to check. Ends once `context` is gone.
    static QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes);
};
