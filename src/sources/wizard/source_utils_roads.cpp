/*
 * Thin coroutine entry points that pass the wizard's arguments on to SourceUtilsAudio and hand
 * back its result, or let its exception through.
 */
#include "sources/wizard/source_utils_roads.h"

#include "sources/wizard/source_utils_audio.h"

QCoro::Task<std::optional<SourceModel>> handleAudioBefore(QWidget* context, AudioRoadRequest request)
{
    // The request is held by value, so its source and file can be moved out; recordingFileName is
    // not passed on.
    QCoro::Task<std::optional<SourceModel>> road = SourceUtilsAudio::handleAudioBefore(
        context, std::move(request.source), request.isLive, request.deviceTranscript, std::move(request.file));
    co_return co_await std::move(road);
}

QCoro::Task<std::optional<SourceModel>> handleAudioCreate(
    NotebookModel notebook, SourceModel source, bool useDeviceTranscribe, WCancelTokenPtr cancelToken)
{
    QCoro::Task<std::optional<SourceModel>> road = SourceUtilsAudio::handleAudioCreate(
        std::move(notebook), std::move(source), useDeviceTranscribe, std::move(cancelToken));
    co_return co_await std::move(road);
}
