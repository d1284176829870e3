#include "recording/recognisers/external_apis_transcriber.h"

#include "data/config/config_provider_extension.h"
#include "kit/w_exception.h"
#include "recording/recognisers/device_road.h"
#include "recording/recognisers/event_stream_recogniser.h"
#include "recording/recognisers/grpc_recogniser.h"
#include "recording/recognisers/live_recogniser.h"
#include "recording/recognisers/realtime_recogniser.h"

ExternalApisTranscriber::ExternalApisTranscriber()
    : m_roads(defaultRoads())
{ }

ExternalApisTranscriber::ExternalApisTranscriber(Roads roads)
    : m_roads(std::move(roads))
{ }

ExternalApisTranscriber::Roads ExternalApisTranscriber::defaultRoads()
{
    Roads roads;
    roads.device = std::make_shared<DeviceRoad>();
    roads.grpc = std::make_shared<GrpcRecogniser>();
    roads.eventStream = std::make_shared<EventStreamRecogniser>();
    roads.realtime = std::make_shared<RealtimeRecogniser>(roads.eventStream);
    return roads;
}

QCoro::Task<LiveTranscribeConnection> ExternalApisTranscriber::transcribe(LiveTranscribeRequest request)
{
    // The roads outlive this call's object if it is replaced meanwhile.
    const Roads roads = m_roads;
    try {
        co_await roads.device->reset();
    } catch (...) {
        // An earlier device session that cannot be cleared does not stand in the way.
    }
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    const bool useGoogle = config.useGoogleTranscribe();
    const bool realtime
        = config.assemblyTranscriptEnabled() && config.assemblyLanguageSupportList().contains(request.languageCode);
    bool device = false;
    if (request.useDeviceTranscribe) {
        try {
            device = co_await roads.device->isOk(request.languageCode);
        } catch (...) {
            device = false;
        }
    }

    if (device) {
        // The device road reports neither its end nor its errors.
        request.onTranscribeDone = nullptr;
        request.onTranscribeError = nullptr;
        co_return co_await roads.device->start(std::move(request));
    }
    if (useGoogle) {
        // It has no stop operation: closing the sink ends it.
        request.registerStop = [](LiveTranscribeRequest::StopFn) { };
        co_return co_await roads.grpc->start(std::move(request));
    }
    if (!realtime || request.showSpeakerLabel)
        co_return co_await roads.eventStream->start(std::move(request));

    // The realtime road falls back by itself; a fallback error that still escapes it is
    // handled the same way here.
    LiveTranscribeRequest fallback = request;
    try {
        co_return co_await roads.realtime->start(std::move(request));
    } catch (const WException& error) {
        if (!error.canFallback)
            throw;
    }
    fallback.showSpeakerLabel = false;
    co_return co_await roads.eventStream->start(std::move(fallback));
}
