#pragma once

#include "data/models/audio_transcript.h"

#include <qcorotask.h>

class RecordProvider;

// How a recording's live transcript grows: merging each result, closing the pending last segment,
// and the final translation at stop. The plain behaviour here appends results, marks the last one
// final and translates nothing; live transcription installs its own.
class LiveTranscriptHooks {
public:
    virtual ~LiveTranscriptHooks() = default;
    // One recogniser result of a connection that started `offsetInMs` into the recording.
    virtual void merge(RecordProvider& provider, AudioTranscript segment, qint64 offsetInMs);
    virtual void closePending(RecordProvider& provider);
    // Drops the translation request in flight, if any.
    virtual void cancelTranslation(RecordProvider& provider);
    // Stop's last word on the transcript, bounded by `timeoutMs`.
    virtual QCoro::Task<void> finalTranslation(RecordProvider& provider, qint64 timeoutMs);
};
