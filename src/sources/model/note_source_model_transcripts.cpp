/*
 * Tidies a source's transcript, keeps the texts derived from it in step, and converts segments to
 * and from lines of text. New segments can first pass through fixTranscripts, which joins
 * neighbours of one speaker, before they are stored in the source. Storing them drops the cached
 * script, which lazyScript builds again on demand. toContent writes one line per segment, and
 * fromContent reads such lines back by looking for the same separators.
 */
#include "sources/model/note_source_model_extension.h"

#include "data/config/config_provider_extension.h"
#include "kit/w_day_utils.h"
#include "kit/w_string_utils.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool transcriptTextBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

const QRegularExpression& transcriptSpeakerMark()
{
    static const QRegularExpression mark(QStringLiteral("\\((.+)\\):"));
    return mark;
}

// Keeps the start and speaker of the earlier segment and joins both texts. A field added to
// AudioTranscript must be carried over here too, or merging loses it.
AudioTranscript mergedTranscript(const AudioTranscript& last, const AudioTranscript& next)
{
    AudioTranscript merged;
    merged.start_ms = last.start_ms;
    merged.start = last.start;
    merged.speaker = last.speaker;
    const QString addition = next.content.value_or(QString());
    // Punctuation is attached without a space, so "yes" and "." give "yes." and not "yes .".
    merged.content = last.content.value_or(QString())
        + (WStringUtils::isPunctuation(addition) ? QString() : QStringLiteral(" ")) + addition;
    if (!next.translation)
        merged.translation = last.translation;
    else if (!last.translation)
        merged.translation = next.translation;
    else
        merged.translation = *last.translation + QLatin1Char(' ') + *next.translation;
    return merged;
}

} // namespace

using namespace NoteSourceModelExtension;

namespace SourceTraits {

// Joins a segment to the one before it when the speaker is the same and the starts lie closer than
// the threshold. The gap is measured from the previous input segment, not from the start of the
// merged one: with a threshold of 5, starts 0, 3 and 6 become one segment starting at 0.
QList<AudioTranscript> fixTranscripts(const QList<AudioTranscript>& segments)
{
    if (segments.size() <= 1)
        return segments;
    const qint64 threshold = ConfigProviderExtension::inForce().continuousSentenceThreshold();
    QList<AudioTranscript> result { segments.first() };
    qint64 previous = segments.first().start.value_or(0);
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const AudioTranscript& segment = segments[i];
        // Taken anew in each round, because append can move the list's elements.
        AudioTranscript& last = result.last();
        // A missing or zero start takes over the start of the segment being built, so with the
        // same speaker and a positive threshold it is merged.
        const qint64 current
            = segment.start && *segment.start != 0 ? *segment.start : last.start.value_or(0);
        if (current - previous < threshold && segment.speaker == last.speaker)
            last = mergedTranscript(last, segment);
        else
            result.append(segment);
        previous = current;
    }
    return result;
}

void setLazyAudioTranscripts(SourceModel& source, QList<AudioTranscript> segments, bool fixTimestamp)
{
    if (fixTimestamp)
        segments = fixTranscripts(segments);
    // lazyScript returns a script that is not blank as it is, so an old one would hide the new
    // segments.
    source.script.reset();
    source.audio_transcript = std::move(segments);
}

QString lazyScript(SourceModel& source)
{
    if (!transcriptTextBlank(source.script))
        return *source.script;
    if (!isAudio(source) && !isYoutube(source))
        return source.content.value_or(QString());
    // An empty transcript leaves the script unset, so a later call looks for segments again.
    const QList<AudioTranscript> segments = lazyAudioTranscripts(source);
    if (segments.isEmpty())
        return {};
    QStringList lines;
    lines.reserve(segments.size());
    for (const AudioTranscript& segment : segments)
        lines.append(segment.content.value_or(QString()));
    source.script = lines.join(QLatin1Char('\n')).trimmed();
    return *source.script;
}

void setLazySourceImages(SourceModel& source, const std::optional<QList<SourceImage>>& images)
{
    source.content.reset();
    source.source_images = images;
    // Without images the content becomes an empty JSON array; with images it stays unset.
    if (!images || images->isEmpty())
        source.content = QStringLiteral("[]");
}

} // namespace SourceTraits

namespace ListAudioTranscriptExtension {

QString toContent(const QList<AudioTranscript>& segments, bool showSpeakerLabel, bool isCopy, bool withTimestamp)
{
    QStringList lines;
    lines.reserve(segments.size());
    for (const AudioTranscript& segment : segments) {
        const QString time = withTimestamp ? WDayUtils::convertSecToTimeline(segment.start.value_or(0)) : QString();
        const QString speaker = showSpeakerLabel && !transcriptTextBlank(segment.speaker)
            ? QLatin1Char('(') + *segment.speaker + QLatin1Char(')')
            : QString();
        QString line = time + speaker;
        if (!line.trimmed().isEmpty())
            line += QStringLiteral(": ");
        // Line breaks inside the content become spaces, since fromContent takes each line for a
        // segment.
        line += segment.content.value_or(QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!transcriptTextBlank(segment.translation))
            line += isCopy ? QLatin1Char('(') + *segment.translation + QLatin1Char(')')
                           : QStringLiteral("(translation:") + *segment.translation + QLatin1Char(')');
        lines.append(line.trimmed());
    }
    return lines.join(QLatin1Char('\n'));
}

QList<AudioTranscript> fromContent(const QString& text)
{
    QList<AudioTranscript> segments;
    const QRegularExpression& speakerMark = transcriptSpeakerMark();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const bool hasSpeaker = speakerMark.match(line).hasMatch();
        auto [translation, rest] = NoteSourceModelExtension::extractTranslation(line);
        // For "T(Ann): hello" the cut is at the first "): ". Two characters further on, the head
        // is "T(Ann):", still complete enough for the speaker mark, and the content is "hello". A
        // line without the separator is skipped.
        const qsizetype position = rest.indexOf(hasSpeaker ? QStringLiteral("): ") : QStringLiteral(": "));
        if (position < 0)
            continue;
        AudioTranscript segment;
        segment.content = rest.mid(position + 2).trimmed();
        QString head = rest.left(position + 2).trimmed();
        if (hasSpeaker) {
            const QString speaker = speakerMark.match(head).captured(1);
            if (!speaker.isEmpty())
                segment.speaker = speaker;
            // Takes out "(Ann):" so that the time alone is left to convert.
            head.remove(speakerMark);
            head = head.trimmed();
        }
        segment.start = WDayUtils::convertTimelineToSecond(head);
        segment.translation = translation;
        segments.append(std::move(segment));
    }
    return segments;
}

} // namespace ListAudioTranscriptExtension
