#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

class QWidget;

// The recorded-audio and uploaded-audio roads of the source wizard. Road A (recordings) prepares
// here and runs in RecordedSourceSession, road B (uploaded audio and video files) lives in
// source_utils_upload.cpp. The source wizard's dispatch calls handleAudioBefore for the audio types.
struct SourceUtilsAudio {
    // The live transcript is stored at most once per "sync_delay_3" window under this key.
    static inline const QString kTranscriptThrottleKey = QStringLiteral("NoteSourceHandler.handleSourceUpdate");
    // Name of the logger shared by the source wizard's operations.
    static inline const QString kLoggerTag = QStringLiteral("NoteSourceHandler");

    // --- Dispatch for the audio types.
    // Recorded audio: "audio", "audio2"; uploaded audio: "uploaded_audio", "uploaded_audio2", "audio3" to "audio5".
    static bool isRecordedAudioType(const QString& workingType);
    static bool isUploadedAudioType(const QString& workingType);
    // The wizard step of an audio type over the unsaved `source` (its type already the working type).
    static QCoro::Task<std::optional<SourceModel>> handleAudioBefore(QWidget* context, SourceModel source, bool isLive,
        bool deviceTranscript, std::optional<QString> file);

    // --- Road A: recorded audio.
    // The unsaved recording's payload; "file_name" from the clock now.
    static SourceModel prepareRecordedAudio(SourceModel source, bool isLive, bool deviceTranscript);
    // Compresses and uploads a recording's audio in the background and records its public URL.
    // Calls for one source while its upload runs share it.
    static QCoro::Task<void> uploadAudio(SourceModel source);
    static QCoro::Task<void> _uploadAudio(SourceModel source);
    // Whether a recorded source's session listens to the mounted recording.
    static bool isListening();
    // Tests: drops the sessions and the in-flight uploads.
    static void resetForTests();

    // --- Road B: uploaded audio or video.
    // The upload sheet, extraction, compression, limits and upload; none when the user stops.
    static QCoro::Task<std::optional<SourceModel>> prepareUploadedAudio(
        QWidget* context, SourceModel source, bool isLive, std::optional<QString> file);
    static QCoro::Task<std::optional<SourceModel>> _handleCreateUploadedAudioSource(
        NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken);
};
