#pragma once

#include "shell/services/note_services.h"

// What the notes subsystem offers the others: the removals of the note store and the
// latest-note cache, the create-note pipeline, the opening of a note by its kind and the
// template picker. The removals work without a mounted note store as well: the
// notebook's disk store is what goes.
class NoteServicesImpl : public NoteServices {
public:
    QCoro::Task<void> start(NotebookModel notebook, bool fetch, bool reset) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<NoteModel> add(NoteModel note) override;
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks) override;
    QCoro::Task<void> removeLocalAndCleanByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteLatestByNotebook(NotebookModel notebook) override;
    QCoro::Task<void> deleteLatestByNotebooks(QList<NotebookModel> notebooks) override;

    QCoro::Task<void> handleCreateNote(QWidget* context, QString actionId, bool isCustomized, NotebookModel notebook,
        LinkHandler contentLinkHandler, bool isAction) override;
    QCoro::Task<void> handleTapNoteCard(
        QWidget* context, NoteModel note, bool asSubPage, LinkHandler linkHandler) override;
    QCoro::Task<void> showTemplateSheet(QWidget* context, TemplateResultHandler onResult) override;
};
