#pragma once

#include "recording/session/live_transcriber.h"

#include <memory>

class DeviceRoad;
class LiveRecogniser;

// `ExternalApis.transcribe`: picks the road that serves a live-transcription connection and
// starts it. Device first when asked for and available, then gRPC when "use_google_transcribe_v2"
// is on, the event-stream road for speaker labels or a language the realtime road does not
// support ("assembly_transcript_enabled", "assembly_language_support_list"), else realtime.
class ExternalApisTranscriber : public LiveTranscriber {
public:
    struct Roads {
        std::shared_ptr<DeviceRoad> device;
        std::shared_ptr<LiveRecogniser> grpc;
        std::shared_ptr<LiveRecogniser> realtime;
        std::shared_ptr<LiveRecogniser> eventStream;
    };

    // The recognisers of this host.
    ExternalApisTranscriber();
    explicit ExternalApisTranscriber(Roads roads);

    QCoro::Task<LiveTranscribeConnection> transcribe(LiveTranscribeRequest request) override;

    static Roads defaultRoads();

private:
    Roads m_roads;
};
