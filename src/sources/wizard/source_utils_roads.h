#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

class QWidget;

// The wizard's hand-over to the audio roads: recorded audio ("audio", "audio2") and uploaded audio
// or video ("uploaded_audio", "uploaded_audio2", "audio3" to "audio5").
struct AudioRoadRequest {
    // The unsaved source, of the working type, with its fresh payload.
    SourceModel source;
    bool isLive = false;
    bool deviceTranscript = false;
    // "audio_" + the date file name with extension "m4a": the name of a new recording.
    QString recordingFileName;
    // A file handed in (shared-in media preset in the upload sheet).
    std::optional<QString> file;
};

// The wizard steps of the audio roads: the unsaved source with its payload filled, or none when
// the user stopped.
QCoro::Task<std::optional<SourceModel>> handleAudioBefore(QWidget* context, AudioRoadRequest request);
// Creates an audio source under the notebook and starts what follows it (the recording, or the
// server transcription of an uploaded file).
QCoro::Task<std::optional<SourceModel>> handleAudioCreate(
    NotebookModel notebook, SourceModel source, bool useDeviceTranscribe, WCancelTokenPtr cancelToken);
