/*
 * Supplies the plain transcript behaviour, which edits the provider's own list, broadcasts after a
 * change and completes the translation steps at once.
 */
#include "recording/session/live_transcript_hooks.h"

#include "recording/session/record_provider.h"
#include "shell/w_event_emitter_extension.h"

void LiveTranscriptHooks::merge(RecordProvider& provider, AudioTranscript segment, qint64 offsetInMs)
{
    // Segment times count from the connection's start: with an offset of 60000, a start_ms of 1500
    // becomes 61500, and start is derived from the shifted value.
    if (segment.start_ms) {
        segment.start_ms = *segment.start_ms + offsetInMs;
        segment.start = *segment.start_ms / 1000;
    }
    provider.mutableTranscripts().append(std::move(segment));
    provider.emitTranscripts();
    WEventEmitterExtension::emitUpdateLiveTranscript(provider.transcripts());
}

void LiveTranscriptHooks::closePending(RecordProvider& provider)
{
    QList<AudioTranscript>& segments = provider.mutableTranscripts();
    // A missing is_pending counts as final.
    if (segments.isEmpty() || !segments.last().is_pending.value_or(false))
        return;
    segments.last().is_pending = false;
    provider.emitTranscripts();
}

void LiveTranscriptHooks::cancelTranslation(RecordProvider& provider)
{
    Q_UNUSED(provider);
}

QCoro::Task<void> LiveTranscriptHooks::finalTranslation(RecordProvider& provider, qint64 timeoutMs)
{
    Q_UNUSED(provider);
    Q_UNUSED(timeoutMs);
    co_return;
}
