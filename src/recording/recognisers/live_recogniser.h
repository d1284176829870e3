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
