#pragma once

#include "recording/recognisers/live_recogniser.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

// The realtime websocket road: one ERealtimeTranscriber per start.
// When the session cannot be had it starts `fallback` instead, with speaker labels off and no
// error callback; a stop during the setup ends the start without a fallback.
class RealtimeRecogniser : public LiveRecogniser {
public:
    explicit RealtimeRecogniser(std::shared_ptr<LiveRecogniser> fallback);
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override;

    // A "transcript" event as a segment; none when its text is absent or empty.
    static std::optional<AudioTranscript> toSegment(const nlohmann::ordered_json& event);

private:
    std::shared_ptr<LiveRecogniser> m_fallback;
};
