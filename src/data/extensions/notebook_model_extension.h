#pragma once

#include "data/models/notebook_model.h"

// The pin of a notebook. For a `stat` of 0 or more bit 0x1 is the pin; a negative `stat`
// marks a built-in sample notebook, pinned only at -7. An absent `stat` counts as 0.
namespace NotebookModelExtension {

bool isPinned(const NotebookModel& notebook);
// The `stat` that flips the pin: bit 0x1 toggled; a negative -7 becomes -3 and any other
// negative value -7.
qint64 getToggleStat(const NotebookModel& notebook);

} // namespace NotebookModelExtension
