/*
 * Builds the copy text of a source from its content or, for audio and YouTube sources, from its
 * transcript in copy form, and puts the configured header in front when asked.
 */
#include "sources/model/source_copy_text.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "sources/model/note_source_model_extension.h"

namespace NoteSourceModelExtension {

std::optional<QString> getContentToCopy(
    const SourceModel& source, std::optional<bool> showSpeakerLabel, bool withTimestamp, bool withWatermark)
{
    if (!copyable(source))
        return std::nullopt;
    const QString head = withWatermark ? ConfigProviderExtension::inForce().copyHeader() : QString();
    QString body;
    if (!isAudio(source) && !isYoutube(source)) {
        body = source.content.value_or(QString());
    } else {
        const bool speakers = showSpeakerLabel.value_or(
            source.payload ? source.payload->show_speaker_label.value_or(false) : false);
        body = ListAudioTranscriptExtension::toContent(lazyAudioTranscripts(source), speakers, true, withTimestamp);
    }
    // Trimming removes the blank line when header or body is empty. With both empty the result is
    // an empty text, not none.
    return (head + QStringLiteral("\n\n") + body).trimmed();
}

} // namespace NoteSourceModelExtension
