#pragma once

#include "data/cache/cancel_token_utils.h"

// The cancel tokens of to-do ticks in flight, keyed by the note's key, "_" and the item's index.
class TodoModelCancelTokenUtils : public CancelTokenUtils<QString> {
public:
    QString getKey(const QString& item) const override { return item; }
};
