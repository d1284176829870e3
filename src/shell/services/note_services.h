#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/template_model.h"
#include "shell/services/services.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include <qcorotask.h>

class QWidget;

// What the other subsystems use of the note store and the latest-note cache: the per-notebook
// removals of the notebook collection's delete cascade and of sign-out; making a note of a
// chosen kind and opening a note by its kind.
class NoteServices {
public:
    virtual ~NoteServices() = default;

    // `NoteProvider.deleteByNotebook`: clears and deletes the notebook's note store; closes the
    // note list when that notebook is open. No server call.
    virtual QCoro::Task<void> deleteByNotebook(NotebookModel) = 0;
    // `NoteProvider.deleteByNotebooks`: closes the note list, then the same for every notebook.
    virtual QCoro::Task<void> deleteByNotebooks(QList<NotebookModel>) = 0;
    // `NoteProvider.removeLocalAndCleanByNotebook`: clears the notebook's note store only.
    virtual QCoro::Task<void> removeLocalAndCleanByNotebook(NotebookModel) = 0;
    // `LatestNoteProvider.deleteByNotebook`: drops the notebook's latest notes.
    virtual QCoro::Task<void> deleteLatestByNotebook(NotebookModel) = 0;
    // `LatestNoteProvider.deleteByNotebooks`: the same for each notebook, in list order.
    virtual QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel>) = 0;

    // `NoteProvider.start`, `stop` and `add`: the note list of one notebook, and storing a note
    // (a local one is only stored, others are created on the server first). Without the notes
    // subsystem nothing opens and adding fails with an "error".
    virtual QCoro::Task<void> start(NotebookModel /*notebook*/, bool /*fetch*/, bool /*reset*/) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<NoteModel> add(NoteModel note) = 0;

    using LinkHandler = std::function<void(const QString& link)>;
    // `NoteUtils.handleCreateNote` for the catalogue entry `actionId` (a user template's id when
    // `isCustomized`): completes when the note kind's road has handed over or finished.
    // `contentLinkHandler` forwards a link tapped in the new note to the notebook page's player.
    virtual QCoro::Task<void> handleCreateNote(QWidget* /*context*/, QString /*actionId*/, bool /*isCustomized*/,
        NotebookModel /*notebook*/, LinkHandler /*contentLinkHandler*/, bool /*isAction*/) = 0;
    // `NoteMixin.handleTapNoteCard`: opens the note in the view of its kind.
    virtual QCoro::Task<void> handleTapNoteCard(
        QWidget* /*context*/, NoteModel /*note*/, bool /*asSubPage*/, LinkHandler /*linkHandler*/) = 0;
    // The kind of a template picker result: "template" (a card was tapped), "pin" (a built-in
    // template was pinned) or "create" (a new template was saved).
    using TemplateResultHandler = std::function<void(const TemplateModel& template_, const QString& kind)>;
    // `TemplateSheet`: the template picker as a modal sheet over `context`. Each result reaches
    // `onResult`, after which the picker closes everything above the notebook page (the route
    // named "details"). Completes when the picker closes.
    virtual QCoro::Task<void> showTemplateSheet(QWidget* /*context*/, TemplateResultHandler /*onResult*/) = 0;
};

