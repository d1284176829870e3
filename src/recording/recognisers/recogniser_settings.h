#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

class WLogger;

// Where the live recognisers connect, from the deployment (nothing is built in): the realtime
// service's default streaming host ("realtime_streaming_host") and the event-stream service's
// host ("transcribe_streaming_host"), each "host" or "host:port". Read once from env
// OSTREL_REALTIME_STREAMING_HOST / OSTREL_TRANSCRIBE_STREAMING_HOST, else the deployment setting;
// tests set them directly. Empty: that service has no address and its road cannot connect.
class RecogniserSettings {
public:
    static QString realtimeHost();
    static void setRealtimeHost(std::optional<QString> host);
    static QString transcribeStreamingHost();
    static void setTranscribeStreamingHost(std::optional<QString> host);

    // The cloud speech service's gRPC endpoint, "host:port" (env OSTREL_GOOGLE_SPEECH_ENDPOINT, else
    // the deployment setting "google_speech_endpoint"). Empty: the gRPC road cannot start.
    static QString googleSpeechEndpoint();
    static void setGoogleSpeechEndpoint(std::optional<QString> endpoint);
    // PEM roots the gRPC road trusts; empty: the system's.
    static QByteArray googleSpeechRootCertificates();
    static void setGoogleSpeechRootCertificates(QByteArray pem);

    // Realtime "Termination" is awaited at most this long before the socket is closed anyway.
    static constexpr qint64 kTerminationWaitMs = 3000;

    // The recognisers' warnings, tag "transcribe".
    static const WLogger& transcribeLogger();
    // An error's text with every URL's query removed: addresses carry tokens and signatures.
    static QString loggable(const QString& text);
    static QString loggable(std::exception_ptr error);
};
