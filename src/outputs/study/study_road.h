#pragma once

#include "data/models/note_model.h"
#include "shell/services/output_services.h"

#include <qcorotask.h>

class QWidget;

// A quiz or a flash-card deck from its options to its page: the options sheet (or the user
// template's options), the generation request, the stored note and the page over the one that
// asked.
class StudyRoad {
public:
    // Makes a quiz (`kind` quiz) or flash cards (any other kind) from the prepared `note` and
    // `request`. The loading overlay the caller shows goes with the options sheet and comes back
    // once it answers; a dismissed sheet ends the road quietly. The finished work counts towards
    // the review prompts; a failure is a toast and stores nothing.
    static QCoro::Task<void> create(QWidget* context, OutputKind kind, NoteModel note, OutputRequest request);
    // The page of a stored quiz (`kind` quiz) or flash-card note.
    static QWidget* buildPage(OutputKind kind, const NoteModel& note);
};
