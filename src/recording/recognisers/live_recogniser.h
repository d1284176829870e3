#pragma once

#include "recording/session/live_transcriber.h"

#include <QString>

#include <qcorotask.h>

// One road of live transcription. `start` opens a connection: it hands `registerStop` its stop
// operation (the roads that have one), yields the connection's id and PCM sink, and reports
// results, the end and errors through the request's callbacks.
class LiveRecogniser {
public:
    virtual ~LiveRecogniser() = default;
    virtual QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) = 0;
};

// The device's own recogniser. This host has no native side for it: it is never available.
class DeviceRecogniser : public LiveRecogniser {
public:
    // Clears what an earlier device session left; failures are the caller's to ignore.
    virtual QCoro::Task<void> reset();
    // Whether the device recogniser serves `languageCode`.
    virtual QCoro::Task<bool> isOk(QString languageCode);
    // Fails with a WException and calls no callback.
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override;
};

// The gRPC cloud recogniser is not built on this host: a start fails cleanly, calling no callback
// and opening no connection.
class GrpcRecogniser : public LiveRecogniser {
public:
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override;
};
