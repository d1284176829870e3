#pragma once

#include "data/models/source_model.h"

#include <QString>

#include <optional>

namespace NoteSourceModelExtension {

// The source as plain text for the clipboard and share sheets: the "copy_header" and a blank
// line first when `withWatermark`, then its content, or its transcript one line per segment
// for audio and video-site sources (speaker labels by `showSpeakerLabel`, else by the payload).
// None for sources that cannot be copied (images, PDFs kept as files).
std::optional<QString> getContentToCopy(const SourceModel& source, std::optional<bool> showSpeakerLabel = std::nullopt,
    bool withTimestamp = true, bool withWatermark = true);

} // namespace NoteSourceModelExtension
