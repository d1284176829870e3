#pragma once

#include "notes/store/note_store_services.h"

// The note services with the create-note pipeline and the opening of a note by its kind.
class NoteGenerationServices : public NoteStoreServices {
public:
    QCoro::Task<void> handleCreateNote(QWidget* context, QString actionId, bool isCustomized, NotebookModel notebook,
        LinkHandler contentLinkHandler, bool isAction) override;
    QCoro::Task<void> handleTapNoteCard(
        QWidget* context, NoteModel note, bool asSubPage, LinkHandler linkHandler) override;
};
