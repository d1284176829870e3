#pragma once

#include "data/models/source_model.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// A source as text for the clipboard, the share sheets and PDF export. Pure reads.
namespace SourceTraits {

// The copy header (when `withWatermark`), a blank line and the source's text: its content, or
// for audio and video links the transcript in copy form. Speaker labels follow
// `showSpeakerLabel`, else the payload's choice. None for a source that cannot be copied.
std::optional<QString> getContentToCopy(const SourceModel& source, std::optional<bool> showSpeakerLabel = std::nullopt,
    bool withTimestamp = true, bool withWatermark = true);
// The copy text as an HTML document, for rich pasting; `withTimestamp` also decides the header.
// A video link's segments become paragraphs whose times link to the video at that second.
// None for recorded audio, for an empty text and when the conversion fails.
QCoro::Task<std::optional<QString>> getContentToCopyHtml(SourceModel source, bool withTimestamp);
// Markdown for PDF export: a "# " title (with `addTitle`) over the timed paragraphs of a
// transcript, the images of an image source, or the content of any other source.
QString toPdfMarkdown(const SourceModel& source, bool withTimestamp, bool addTitle = true);

} // namespace SourceTraits
