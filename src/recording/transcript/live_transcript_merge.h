#pragma once

#include "data/models/audio_transcript.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

// How a recording's live transcript grows from recogniser results, and how translations of its
// segments are chosen and applied. Pure list operations; the recording session sends the requests.
namespace LiveTranscriptMerge {

// A pending segment is replaced by results starting less than this many seconds after it.
constexpr qint64 kPendingWindowSeconds = 6;

// What a merge asks to have translated.
enum class TranslateAsk {
    None,
    AllButLast, // a new start time reached the end of the list
    Whole, // the result carries a speaker label
};

// Adds `offsetInMs` to the result's start and places it: replacing the pending last segment it
// continues, or the final last segment with the same start; appended otherwise.
TranslateAsk merge(QList<AudioTranscript>& segments, AudioTranscript segment, qint64 offsetInMs);

// Ends the list once its recogniser has closed: a last segment still pending then is words the
// recogniser never confirmed (it had its chance to, while closing), so it is dropped rather than
// kept as a line of its own that the words after a resume would repeat. False when there was
// none.
bool fixTranscript(QList<AudioTranscript>& segments);

// The key a translated copy is matched by: the start second and the speaker ("start_speaker"; a
// missing speaker matches a missing speaker).
QString translationKey(const AudioTranscript& segment);

// The segments one request translates: non-empty content, not yet translated unless
// `containsTranslated`, the last left out unless `includeLast`.
QList<AudioTranscript> selectForTranslation(
    const QList<AudioTranscript>& segments, bool includeLast, bool containsTranslated);

// Copies of `selected` carrying the answer's "list" by position; an element missing at an index
// leaves that copy as it was. An answer without a "list" throws a WException.
QList<AudioTranscript> translatedCopies(const QList<AudioTranscript>& selected, const nlohmann::ordered_json& answer);

// Replaces every segment whose key has a translated copy by that copy; the others stay as they
// are (segments that arrived after the request included). False when nothing matched.
bool applyTranslations(QList<AudioTranscript>& segments, const QList<AudioTranscript>& translated);

} // namespace LiveTranscriptMerge
