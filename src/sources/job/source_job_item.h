#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/source_model.h"

#include <QString>

#include <optional>

// What one pass of the server transcription job works on.
struct SourceJobItem {
    QString sourceKey;
    // The source's "transcribe" record when the item was made, else an empty one.
    Transcribe transcribe;
    // Run the request phase again although a job exists.
    bool isReTranscribe = false;

    // An item only for an audio source that is not local; a live-transcribed source without a
    // "transcribe" record only when re-transcribing.
    static std::optional<SourceJobItem> fromSource(const SourceModel& source, bool isReTranscribe = false);
    // The same key with `transcribe` (the old record when none), not re-transcribing.
    SourceJobItem copyWith(std::optional<Transcribe> transcribe = std::nullopt) const;
};
