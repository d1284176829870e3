#pragma once

#include "notes/store/note_store_services.h"

// The note services with the job-made notes of the create-note pipeline filled in.
class NoteMediaServices : public NoteStoreServices {
public:
    QCoro::Task<void> createPodcastNote(
        QWidget* context, QString actionId, NoteModel note, NotebookModel notebook) override;
    QCoro::Task<void> createBrainrotNote(
        QWidget* context, QString actionId, NoteModel note, NotebookModel notebook) override;
};
