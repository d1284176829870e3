#pragma once

#include "data/models/note_model.h"
#include "kit/models/w_option_item.h"

#include <QString>

#include <optional>

// The web links of a note and the signed URLs of its media, built from the configured link
// templates and the notebook list.
namespace NoteSharing {

// The note's share identifier: the encoded id (-1 when missing).
QString getShareId(const NoteModel& note);
// The note's web page by its type; types without a template of their own use the summary one.
QString getShareLink(const NoteModel& note);
// Anyone with the link may open the note's web page (share_stat bit 0x1).
bool webSharable(const NoteModel& note);
// The short video's web link for a short-video note, none for any other.
std::optional<QString> getVideoShareLink(const NoteModel& note);
QString getBrainrotVideoShareLink(const NoteModel& note);
// Signed read URLs of the mind-map image and the podcast audio; empty when the payload has none.
// Signing raises a WException when no storage credential is configured.
QString mindmapUrl(NoteModel& note);
QString podcastAudioUrl(NoteModel& note);
// The short-video background of the payload's video_id, else the catalogue's first; none while
// the catalogue is empty.
std::optional<WOptionItem> brainrotTemplate(NoteModel& note);

} // namespace NoteSharing
