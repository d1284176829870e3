#pragma once

#include "data/cache/cancel_token_utils.h"
#include "data/models/notebook_model.h"

// Cancel tokens of notebooks under their id as decimal text ("null" for a missing id).
class NotebookModelCancelTokenUtils : public CancelTokenUtils<NotebookModel> {
public:
    QString getKey(const NotebookModel& notebook) const override
    {
        return notebook.id ? QString::number(*notebook.id) : QStringLiteral("null");
    }
};
