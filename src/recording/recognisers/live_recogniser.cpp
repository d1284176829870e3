/*
 * Makes a gRPC start fail with a WException before any connection opens or callback runs.
 */
#include "recording/recognisers/live_recogniser.h"

#include "kit/w_exception.h"

QCoro::Task<LiveTranscribeConnection> GrpcRecogniser::start(LiveTranscribeRequest request)
{
    Q_UNUSED(request);
    throw WException(QStringLiteral("error"), QStringLiteral("The gRPC recogniser is not available"));
    // Never reached; it makes this a coroutine, so the exception travels in the task to whoever
    // awaits it.
    co_return LiveTranscribeConnection {};
}
