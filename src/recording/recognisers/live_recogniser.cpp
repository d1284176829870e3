#include "recording/recognisers/live_recogniser.h"

#include "kit/w_exception.h"

QCoro::Task<void> DeviceRecogniser::reset()
{
    throw WException(QStringLiteral("error"), QStringLiteral("The device recogniser is not available"));
    co_return;
}

QCoro::Task<bool> DeviceRecogniser::isOk(QString languageCode)
{
    Q_UNUSED(languageCode);
    co_return false;
}

QCoro::Task<LiveTranscribeConnection> DeviceRecogniser::start(LiveTranscribeRequest request)
{
    Q_UNUSED(request);
    throw WException(QStringLiteral("error"), QStringLiteral("The device recogniser is not available"));
    co_return LiveTranscribeConnection {};
}

QCoro::Task<LiveTranscribeConnection> GrpcRecogniser::start(LiveTranscribeRequest request)
{
    Q_UNUSED(request);
    throw WException(QStringLiteral("error"), QStringLiteral("The gRPC recogniser is not available"));
    co_return LiveTranscribeConnection {};
}
