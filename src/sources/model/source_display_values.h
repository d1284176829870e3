#pragma once

#include "data/models/source_model.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the source views, the chat and the share sheets show of a source. Pure reads: none of
// these changes the source or fails on missing data.
namespace SourceTraits {

// Every source the app keeps has the second record form.
inline bool isV2(const SourceModel&)
{
    return true;
}
// The title when not blank, else the notebook's title (when it has one), else the title as it
// is (even empty), else the "home.untitled_source" text.
QString displayTitle(const SourceModel& source);
// The signed read URL of the payload's thumbnail; none without one, or when it cannot be signed.
std::optional<QString> getThumbnailUrl(const SourceModel& source);
// The distinct, non-blank speaker labels of the transcript in UTF-16 order; empty unless the
// payload's "show_speaker_label" is true.
QStringList speakers(const SourceModel& source);
bool citationEnabled(const SourceModel& source);
// A live transcript whose payload says "sharable".
bool isLiveTranscriptSharable(const SourceModel& source);
// The UUID-shaped public id of (uid or -1, id else nid else -1); the same on every call.
QString getRealtimeTranscriptShareId(const SourceModel& source);
// The configured share template with "{share_id}" filled in.
QString getRealtimeTranscriptShareLink(const SourceModel& source);
// Text and web sources: the content; audio and video links: the transcript lines with speaker
// labels; anything else: empty.
QString toPlainText(const SourceModel& source, bool withTimestamp = true);
// The content flattened for a one-line preview; none without content.
std::optional<QString> displayContent(const SourceModel& source);

} // namespace SourceTraits
