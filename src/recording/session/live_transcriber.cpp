/*
 * Fails every request; the trailing co_return makes this a coroutine, so the exception surfaces
 * when awaited.
 */
#include "recording/session/live_transcriber.h"

#include "kit/w_exception.h"

QCoro::Task<LiveTranscribeConnection> LiveTranscriber::transcribe(LiveTranscribeRequest request)
{
    Q_UNUSED(request);
    throw WException(QStringLiteral("error"), QStringLiteral("live transcription is not available"));
    co_return LiveTranscribeConnection {};
}
