#pragma once

#include "recording/recognisers/live_recogniser.h"

#include <QDateTime>
#include <QUrl>

#include <functional>

class WAws;

// The event-stream cloud road: a websocket to the streaming service at a
// Signature V4 presigned address, PCM out as "AudioEvent" messages, "TranscriptEvent" results in.
// Needs the transcription account; without one the start reports the error and fails.
class EventStreamRecogniser : public LiveRecogniser {
public:
    using Clock = std::function<QDateTime()>;

    // `now` signs the address (the system clock when empty).
    explicit EventStreamRecogniser(Clock now = {});
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override;

    // The presigned websocket address of a session at the deployment's streaming host.
    static QUrl presignedUrl(
        const WAws& account, const QString& languageCode, bool showSpeakerLabel, const QDateTime& now);

private:
    Clock m_now;
};
