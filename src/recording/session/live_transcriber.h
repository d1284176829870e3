#pragma once

#include "data/models/audio_transcript.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

// The PCM input of one live-transcription connection.
class WPcmSink {
public:
    virtual ~WPcmSink() = default;
    // One chunk of 16-bit little-endian mono PCM at 48000 Hz; the sink may keep the shared bytes.
    virtual void add(const QByteArray& chunk) = 0;
    // Ends the input; the recogniser then finishes its results.
    virtual QCoro::Task<void> close() = 0;
};

// What a recording asks of live transcription when a connection starts.
struct LiveTranscribeRequest {
    using StopFn = std::function<QCoro::Task<void>()>;
    // Receives the connection's stop operation as soon as it has one.
    std::function<void(StopFn stop)> registerStop;
    QString languageCode;
    // One recognised result; its start is relative to this connection.
    std::function<void(const AudioTranscript& segment)> onTranscript;
    // The recogniser's results ended.
    std::function<void()> onTranscribeDone;
    std::function<void(std::exception_ptr error)> onTranscribeError;
    bool showSpeakerLabel = false;
    bool useDeviceTranscribe = false;
};

struct LiveTranscribeConnection {
    QString id;
    std::shared_ptr<WPcmSink> sink;
};

// Opens live-transcription connections. The recordings use the recognisers' dispatcher
// (ExternalApisTranscriber); tests put their own in its place.
class LiveTranscriber {
public:
    virtual ~LiveTranscriber() = default;
    // Fails with a WException when no connection can be opened; this base opens none.
    virtual QCoro::Task<LiveTranscribeConnection> transcribe(LiveTranscribeRequest request);
};
