#pragma once

#include "data/cache/cancel_token_utils.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

// Cancel tokens of note requests under "<notebook id>_<store key>" ("null" for a missing id),
// so that every key of one notebook's notes begins with that notebook's id and "_".
class NoteModelCancelTokenUtils : public CancelTokenUtils<NoteModel> {
public:
    QString getKey(const NoteModel& note) const override;

    // Forgets, without cancelling, the tokens of the notebook's notes.
    void removeByNotebook(const NotebookModel& notebook);

    qsizetype size() const { return m_tokens.size(); }
};
