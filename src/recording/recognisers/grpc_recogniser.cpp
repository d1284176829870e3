/*
 * Opens a cloud recognition call through the speech module and ties it to the caller's request.
 * start() checks endpoint and credential, finds the module's entry point and puts the callbacks in
 * a RoadState, which the returned sink owns and the call's events reach weakly. Audio runs from
 * the sink to the call; results come back through RoadState, which sets the start and the pending
 * flag before passing them on. Dropping the sink therefore ends the input and silences the
 * callbacks.
 */
#include "recording/recognisers/grpc_recogniser.h"

#include "data/net/external/external_apis.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "platform/w_module.h"
#include "recording/recognisers/recogniser_sessions.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/transcript/audio_transcript_extension.h"

namespace {

constexpr qint64 kGrpcCloseAfterDoneMs = 1000;

} // namespace

namespace grpcroad {

// What the GUI thread keeps of one call: callbacks and the utterance in progress. The call's
// events find it through a weak pointer, so they are dropped once the road is gone.
struct RoadState {
    LiveTranscribeRequest request;
    // The first interim segment of the current utterance; empty between utterances.
    std::optional<AudioTranscript> firstPartial;
    bool inputClosed = false;
    bool refusedLogged = false;

    // Interim results of one utterance keep the start of the first: if they begin at 1200 ms and
    // then 1500 ms, both are reported at 1200. A final result keeps its own start and clears
    // firstPartial, so the next interim one opens a new utterance.
    void onResult(const GoogleSpeechResult& result)
    {
        AudioTranscript segment = AudioTranscriptExtension::fromGoogleResult(result);
        if (result.is_final) {
            firstPartial.reset();
        } else {
            if (!firstPartial)
                firstPartial = segment;
            segment.start = firstPartial->start;
            segment.start_ms = firstPartial->start_ms;
        }
        segment.is_pending = !result.is_final;
        // Blank segments are not reported, yet a blank first interim result has already fixed the
        // utterance's start above.
        if (!segment.content.value_or(QString()).trimmed().isEmpty() && request.onTranscript)
            request.onTranscript(segment);
    }

    static void onDone(const std::shared_ptr<RoadState>& road)
    {
        if (road->request.onTranscribeDone)
            road->request.onTranscribeDone();
        // Weak, so the pending timer does not keep a released road alive for another second.
        std::weak_ptr<RoadState> weak = road;
        WUiClock::instance().singleShot(kGrpcCloseAfterDoneMs, recogniserSessions(), [weak] {
            if (const auto alive = weak.lock())
                alive->inputClosed = true;
        });
    }

    // The input is closed before the callback runs, so a handler that looks at the sink finds it
    // closed already.
    static void onFailed(const std::shared_ptr<RoadState>& road, const QString& message)
    {
        road->inputClosed = true;
        RecogniserSettings::transcribeLogger().warning(QStringLiteral("onError: ") + message);
        if (road->request.onTranscribeError)
            road->request.onTranscribeError(std::make_exception_ptr(WException(QStringLiteral("error"), message)));
    }
};

} // namespace grpcroad

namespace {

// Each handler holds the locked pointer while it runs, so the road survives a callback that drops
// the sink.
grpcspeech::CallEvents grpcEvents(const std::shared_ptr<grpcroad::RoadState>& road)
{
    std::weak_ptr<grpcroad::RoadState> weak = road;
    grpcspeech::CallEvents events;
    events.onResult = [weak](const GoogleSpeechResult& result) {
        if (const auto alive = weak.lock())
            alive->onResult(result);
    };
    events.onDone = [weak] {
        if (const auto alive = weak.lock())
            grpcroad::RoadState::onDone(alive);
    };
    events.onFailed = [weak](const QString& message) {
        if (const auto alive = weak.lock())
            grpcroad::RoadState::onFailed(alive, message);
    };
    return events;
}

// Logs and throws; being [[noreturn]], it lets start() use its results after the check without
// another branch.
[[noreturn]] void grpcStartFailed(const QString& message)
{
    RecogniserSettings::transcribeLogger().warning(QStringLiteral("gRPC start: ") + message);
    throw WException(QStringLiteral("error"), message);
}

} // namespace

GrpcPcmSink::GrpcPcmSink(std::shared_ptr<grpcroad::RoadState> road, const std::shared_ptr<grpcspeech::Call>& call)
    : m_road(std::move(road))
    , m_call(call)
{ }

// Covers a sink dropped without close(); after close() the second endInput() has no effect.
GrpcPcmSink::~GrpcPcmSink()
{
    if (const auto call = m_call.lock())
        call->endInput();
}

void GrpcPcmSink::add(const QByteArray& chunk)
{
    if (m_road->inputClosed) {
        // A throw here would end the recording's data handler: the chunk is dropped.
        if (!std::exchange(m_road->refusedLogged, true))
            RecogniserSettings::transcribeLogger().warning(QStringLiteral("audio after the input closed is dropped"));
        return;
    }
    // The lock fails once the module has released the finished call; the chunk is then dropped
    // without a log line.
    if (const auto call = m_call.lock())
        call->add(chunk);
}

// Does not wait for the last results: queued audio still goes out, and results keep arriving as
// long as the sink exists.
QCoro::Task<void> GrpcPcmSink::close()
{
    m_road->inputClosed = true;
    if (const auto call = m_call.lock())
        call->endInput();
    co_return;
}

bool GrpcPcmSink::isClosed() const
{
    return m_road->inputClosed;
}

GrpcRecogniser::GrpcRecogniser(QString moduleFile)
    : m_moduleFile(std::move(moduleFile))
{ }

QCoro::Task<LiveTranscribeConnection> GrpcRecogniser::start(LiveTranscribeRequest request)
{
    const QString endpoint = RecogniserSettings::googleSpeechEndpoint();
    if (endpoint.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("No address is configured for the speech service"));
    const QString key = ExternalApis::instance()._googleCredential();
    // Parsed only to check the form; the module gets the key's original text.
    WJson::Json document;
    if (!WJson::tryParse(key, document) || !document.is_object())
        throw WException(QStringLiteral("error"), QStringLiteral("The speech credential is not a key document"));
    const auto startCall = wModuleFunction<grpcspeech::Start>(m_moduleFile, grpcspeech::kStartSymbol);
    if (!startCall)
        grpcStartFailed(QStringLiteral("The speech service's module did not load"));

    grpcspeech::CallSettings settings;
    settings.endpoint = endpoint.toStdString();
    settings.keyDocument = key.toStdString();
    settings.rootCertificates = RecogniserSettings::googleSpeechRootCertificates().toStdString();
    // An hour: each call signs its own token, and a call is far shorter.
    settings.tokenLifetimeSeconds = 3600;
    // Must be read before the request is moved into the road below.
    settings.languageCode = request.languageCode.toStdString();

    auto road = std::make_shared<grpcroad::RoadState>();
    road->request = std::move(request);
    std::shared_ptr<grpcspeech::Call> call;
    QString error;
    // A true return without a call counts as a failure too, since the sink would have nothing to
    // feed.
    if (!startCall(settings, recogniserSessions(), grpcEvents(road), &call, &error) || !call)
        grpcStartFailed(error.isEmpty() ? QStringLiteral("The speech call did not start") : error);
    co_return LiveTranscribeConnection { QString(), std::make_shared<GrpcPcmSink>(road, call) };
}
