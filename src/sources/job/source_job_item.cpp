/*
 * Decides which sources get a transcription work item and builds it, either fresh from a source or
 * as a follow-up to an earlier item.
 */
#include "sources/job/source_job_item.h"

#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

std::optional<SourceJobItem> SourceJobItem::fromSource(const SourceModel& source, bool isReTranscribe)
{
    if (!NoteSourceModelExtension::isAudio(source) || source.is_local == true)
        return std::nullopt;
    const std::optional<Transcribe> record = source.payload ? source.payload->transcribe : std::nullopt;
    // Re-transcribing lifts only this check; a local or non-audio source has already been turned
    // away above.
    if (!record && SourceTraits::isLiveTranscript(source) && !isReTranscribe)
        return std::nullopt;
    return SourceJobItem { SourceProvider::getKey(source), record.value_or(Transcribe {}), isReTranscribe };
}

SourceJobItem SourceJobItem::copyWith(std::optional<Transcribe> record) const
{
    return SourceJobItem { sourceKey, record.value_or(transcribe), false };
}
