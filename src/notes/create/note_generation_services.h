#pragma once

#include "notes/media/note_media_services.h"

// The note services with the create-note pipeline (its job-made notes from the media services) and the opening of a note by its kind.
class NoteGenerationServices : public NoteMediaServices {
public:
    QCoro::Task<void> handleCreateNote(QWidget* context, QString actionId, bool isCustomized, NotebookModel notebook,
        LinkHandler contentLinkHandler, bool isAction) override;
    QCoro::Task<void> handleTapNoteCard(
        QWidget* context, NoteModel note, bool asSubPage, LinkHandler linkHandler) override;
    // Shows the template picker (notes/templates).
    QCoro::Task<void> showTemplateSheet(QWidget* context, TemplateResultHandler onResult) override;
};
