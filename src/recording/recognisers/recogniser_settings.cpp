/*
 * Holds the recognisers' process-wide connection settings and cleans text for their log. Each
 * address has its own function-local static state, created on first use, and all three are
 * resolved by one helper: override first, then the cached configured value. The setters replace
 * just the override, so the cached value survives them. Nothing here locks that state.
 */
#include "recording/recognisers/recogniser_settings.h"

#include "kit/async/spawn.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_logger.h"

#include <QRegularExpression>

namespace {

// An empty optional means "not set", which differs from an empty string: an override of "" is
// returned as it is.
struct RecogniserHost {
    std::optional<QString> overridden;
    std::optional<QString> configured;
};

QString recogniserHostOf(RecogniserHost& host, const char* env, const char* setting)
{
    if (host.overridden)
        return *host.overridden;
    // An empty result is cached as well, so later changes to the environment or the deployment
    // setting go unnoticed.
    if (!host.configured) {
        const QString fromEnv = qEnvironmentVariable(env);
        host.configured = fromEnv.isEmpty() ? WDeploymentSettings::load().text(setting) : fromEnv;
    }
    return *host.configured;
}

RecogniserHost& realtimeHostState()
{
    static RecogniserHost state;
    return state;
}

RecogniserHost& transcribeHostState()
{
    static RecogniserHost state;
    return state;
}

RecogniserHost& googleSpeechEndpointState()
{
    static RecogniserHost state;
    return state;
}

QByteArray& googleSpeechRootsState()
{
    static QByteArray roots;
    return roots;
}

} // namespace

QString RecogniserSettings::googleSpeechEndpoint()
{
    return recogniserHostOf(googleSpeechEndpointState(), "OSTREL_GOOGLE_SPEECH_ENDPOINT", "google_speech_endpoint");
}

void RecogniserSettings::setGoogleSpeechEndpoint(std::optional<QString> endpoint)
{
    googleSpeechEndpointState().overridden = std::move(endpoint);
}

QByteArray RecogniserSettings::googleSpeechRootCertificates()
{
    return googleSpeechRootsState();
}

void RecogniserSettings::setGoogleSpeechRootCertificates(QByteArray pem)
{
    googleSpeechRootsState() = std::move(pem);
}

QString RecogniserSettings::realtimeHost()
{
    return recogniserHostOf(realtimeHostState(), "OSTREL_REALTIME_STREAMING_HOST", "realtime_streaming_host");
}

void RecogniserSettings::setRealtimeHost(std::optional<QString> host)
{
    // Passing nullopt drops the override and brings the configured host back.
    realtimeHostState().overridden = std::move(host);
}

QString RecogniserSettings::transcribeStreamingHost()
{
    return recogniserHostOf(transcribeHostState(), "OSTREL_TRANSCRIBE_STREAMING_HOST", "transcribe_streaming_host");
}

void RecogniserSettings::setTranscribeStreamingHost(std::optional<QString> host)
{
    transcribeHostState().overridden = std::move(host);
}

const WLogger& RecogniserSettings::transcribeLogger()
{
    static const WLogger logger(QStringLiteral("transcribe"));
    return logger;
}

QString RecogniserSettings::loggable(const QString& text)
{
    // From "?" to the next blank or quote; the scheme, host and path stay readable.
    static const QRegularExpression query(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s?"']*)\?[^\s"']*)"));
    QString out = text;
    out.replace(query, QStringLiteral("\\1"));
    return out;
}

QString RecogniserSettings::loggable(std::exception_ptr error)
{
    return loggable(describeError(error));
}
