#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QString>

#include <optional>

namespace NotebookTitles {

// The title shown for a notebook: its title (even an empty one); else, by its first source, the
// empty text (audio without `showTimestamp`) or the notebook's time (audio), or the content of a
// "text2"/"pdf2" source shorter than 100 characters; else "common.untitled" translated.
QString getDisplayTitle(
    const NotebookModel& notebook, const std::optional<SourceModel>& firstSource, bool showTimestamp = true);
// The same with the first source the source store knows (none while it is not mounted).
QString getDisplayTitle(const NotebookModel& notebook, bool showTimestamp = true);

} // namespace NotebookTitles
