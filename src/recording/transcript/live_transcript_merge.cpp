/*
 * Grows a live transcript one recogniser result at a time and fits translations back into it.
 * merge decides whether a result replaces the last segment or follows it, and its answer tells the
 * caller what to translate. That request runs through selectForTranslation, translatedCopies and
 * applyTranslations, in this order. Translated copies find their segments by start second and
 * speaker rather than by position, so the list may grow while a request is under way. The caller
 * owns the list, and nothing is kept here between calls.
 */
#include "recording/transcript/live_transcript_merge.h"

#include "kit/w_exception.h"
#include "kit/w_json.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <limits>

namespace LiveTranscriptMerge {

TranslateAsk merge(QList<AudioTranscript>& segments, AudioTranscript segment, qint64 offsetInMs)
{
    if (segment.start_ms) {
        // The second is recomputed by whole division: 4700 ms with an offset of 10000 gives 14700
        // and start 14. Without start_ms the offset has no effect.
        segment.start_ms = *segment.start_ms + offsetInMs;
        segment.start = *segment.start_ms / 1000;
    }
    const bool hadLast = !segments.isEmpty();
    // Set only when there was a last segment (an optional copied through ?: trips GCC's
    // uninitialised-use warning in release builds).
    std::optional<qint64> lastStart;
    if (hadLast)
        lastStart = segments.last().start;
    // Must be read before the segment is moved into the list below.
    const bool speakerLabelled = segment.speaker && !segment.speaker->isEmpty();
    if (!hadLast) {
        segments.append(std::move(segment));
    } else {
        AudioTranscript& last = segments.last();
        if (last.is_pending.value_or(false)) {
            // With the pending segment at 10, a result at 15 replaces it and one at 16 is
            // appended. The difference is signed, so an earlier start also replaces.
            if (segment.start.value_or(0) - last.start.value_or(0) < kPendingWindowSeconds) {
                last = std::move(segment);
            } else {
                last.is_pending = false;
                // A closed segment that never got a speaker takes the one of the segment before
                // it.
                if (!last.speaker && segments.size() >= 2)
                    last.speaker = segments[segments.size() - 2].speaker;
                // Appending may move the list's storage and leave `last` dangling, so the edits to
                // it come first.
                segments.append(std::move(segment));
            }
        } else if (segment.start == last.start) {
            // Two missing starts compare equal, so they replace as well.
            last = std::move(segment);
        } else {
            segments.append(std::move(segment));
        }
    }
    // True for an append with a new start and for a replacement that changed the last start. It is
    // tested first, so it wins over a speaker label.
    if (segments.size() >= 2 && segments.last().start != lastStart)
        return TranslateAsk::AllButLast;
    if (speakerLabelled)
        return TranslateAsk::Whole;
    return TranslateAsk::None;
}

bool fixTranscript(QList<AudioTranscript>& segments)
{
    if (segments.isEmpty() || !segments.last().is_pending.value_or(false))
        return false;
    segments.removeLast();
    return true;
}

QString translationKey(const AudioTranscript& segment)
{
    // A segment at 12 s without a speaker gives "12_null".
    const QString start = segment.start ? QString::number(*segment.start) : QStringLiteral("null");
    const QString speaker = segment.speaker.value_or(QStringLiteral("null"));
    return start + QLatin1Char('_') + speaker;
}

QList<AudioTranscript> selectForTranslation(
    const QList<AudioTranscript>& segments, bool includeLast, bool containsTranslated)
{
    // The lower bound covers an empty list, where the size less one is -1.
    const qsizetype count = includeLast ? segments.size() : qMax<qsizetype>(0, segments.size() - 1);
    QList<AudioTranscript> selected;
    for (qsizetype i = 0; i < count; ++i) {
        const AudioTranscript& segment = segments[i];
        if (segment.content.value_or(QString()).isEmpty())
            continue;
        if (!containsTranslated && !segment.translation.value_or(QString()).isEmpty())
            continue;
        selected.append(segment);
    }
    return selected;
}

QList<AudioTranscript> translatedCopies(const QList<AudioTranscript>& selected, const nlohmann::ordered_json& answer)
{
    const nlohmann::ordered_json* list = answer.is_object() ? WJson::find(answer, "list") : nullptr;
    if (!list || !list->is_array())
        throw WException(QStringLiteral("error"), QStringLiteral("the translation answer has no list"));
    QList<AudioTranscript> copies = selected;
    // With three copies and two answers the third copy keeps its old translation, and surplus
    // answers are ignored.
    const qsizetype count = qMin<qsizetype>(copies.size(), qsizetype(list->size()));
    for (qsizetype i = 0; i < count; ++i) {
        const nlohmann::ordered_json& element = (*list)[size_t(i)];
        copies[i].translation = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                                    : WJson::textForm(element);
    }
    return copies;
}

bool applyTranslations(QList<AudioTranscript>& segments, const QList<AudioTranscript>& translated)
{
    // Hashed by start second, the speaker completing the key: no key text is built per segment,
    // and the list is copied only when a segment is replaced.
    constexpr qint64 noStart = std::numeric_limits<qint64>::min();
    // A multi-hash, because segments with the same start second can have different speakers.
    // Missing starts share the noStart key.
    QMultiHash<qint64, qsizetype> byStart;
    byStart.reserve(translated.size());
    for (qsizetype i = 0; i < translated.size(); ++i)
        byStart.insert(translated[i].start.value_or(noStart), i);
    bool changed = false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const AudioTranscript& segment = std::as_const(segments)[i];
        const qint64 start = segment.start.value_or(noStart);
        for (auto it = byStart.constFind(start); it != byStart.constEnd() && it.key() == start; ++it) {
            if (translated[*it].speaker == segment.speaker) {
                // The whole segment is replaced, not just its translation. The write may detach
                // the list and leave `segment` dangling, so the loop must end without reading it
                // again.
                segments[i] = translated[*it];
                changed = true;
                break;
            }
        }
    }
    return changed;
}

} // namespace LiveTranscriptMerge
