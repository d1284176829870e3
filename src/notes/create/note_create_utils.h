#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/template_model.h"
#include "notes/catalog/action_item.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The create-note pipeline: turns the user's choice of a note kind into a note. One generation
// request names the notebook, the sources and notes in use and the kind; then the to-do kind
// comes from one answer and is stored before its page opens, the quiz, flash-card, podcast and
// short-video kinds are handed to their roads in the outputs, and every other kind streams onto
// the note page. One creation at a time: a call while one runs is ignored.
class NoteCreateUtils {
public:
    using LinkHandler = std::function<void(const QString& link)>;

    // `handleCreateNote`: `contentLinkHandler` forwards a link tapped in the note's text to the
    // notebook page's content view; `isAction` is true when the user chose the kind in the
    // action sheet (which stays open), enabling the options sheets; `template_` is the template
    // picked in the template picker. Completes when the road has handed over or finished.
    static QCoro::Task<void> handleCreateNote(QWidget* context, ActionItem action, NotebookModel notebook,
        LinkHandler contentLinkHandler, bool isAction, std::optional<TemplateModel> template_ = std::nullopt);

    // Stores a note a road made whole (a list of to-dos, quiz questions or cards) in the open
    // notebook's store and announces it; fails when no notebook is open.
    static QCoro::Task<NoteModel> storeListNote(NoteModel note);

    // Whether a creation is running (its re-entry flag).
    static bool isCreating();
    static void resetForTests();
};
