#include "recording/recognisers/grpc_recogniser.h"

#include "data/net/external/external_apis.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "recording/recognisers/grpc/cloud_speech.grpc.pb.h"
#include "recording/recognisers/recogniser_sessions.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/transcript/audio_transcript_extension.h"

#include <grpcpp/grpcpp.h>

#include <QMetaObject>

#include <deque>
#include <mutex>

namespace {

namespace speech = google::cloud::speech::v1;

constexpr qint64 kGrpcCloseAfterDoneMs = 1000;

speech::StreamingRecognizeRequest grpcConfigRequest(const QString& languageCode)
{
    speech::StreamingRecognizeRequest request;
    speech::StreamingRecognitionConfig* streaming = request.mutable_streaming_config();
    speech::RecognitionConfig* config = streaming->mutable_config();
    config->set_encoding(speech::RecognitionConfig::LINEAR16);
    config->set_sample_rate_hertz(48000);
    config->set_audio_channel_count(1);
    config->set_enable_separate_recognition_per_channel(false);
    config->set_language_code(languageCode.toStdString());
    config->set_max_alternatives(1);
    config->set_profanity_filter(false);
    config->set_enable_word_time_offsets(true);
    config->set_enable_automatic_punctuation(true);
    config->set_model("default");
    config->set_use_enhanced(false);
    streaming->set_interim_results(true);
    streaming->set_single_utterance(false);
    return request;
}

GoogleSpeechResult grpcResultOf(const speech::StreamingRecognitionResult& result)
{
    GoogleSpeechResult read;
    for (const speech::SpeechRecognitionAlternative& alternative : result.alternatives()) {
        GoogleSpeechAlternative mapped;
        mapped.transcript = QString::fromStdString(alternative.transcript());
        for (const speech::WordInfo& word : alternative.words()) {
            GoogleSpeechWord w;
            if (word.has_start_time())
                w.start_time = GoogleSpeechDuration { word.start_time().seconds(), word.start_time().nanos() };
            mapped.words.append(w);
        }
        read.alternatives.append(mapped);
    }
    read.result_end_time = { result.result_end_time().seconds(), result.result_end_time().nanos() };
    read.is_final = result.is_final();
    return read;
}

} // namespace

namespace grpcroad {

// What the GUI thread keeps of one call: callbacks and the utterance in progress. The reactor's
// posts find it through a weak pointer, so they are dropped once the road is gone.
struct RoadState {
    LiveTranscribeRequest request;
    std::optional<AudioTranscript> firstPartial;
    bool inputClosed = false;
    bool refusedLogged = false;

    void onResponse(const speech::StreamingRecognizeResponse& response)
    {
        if (response.results_size() == 0)
            return;
        AudioTranscript segment = AudioTranscriptExtension::fromGoogleResult(grpcResultOf(response.results(0)));
        if (response.results(0).is_final()) {
            firstPartial.reset();
        } else {
            if (!firstPartial)
                firstPartial = segment;
            segment.start = firstPartial->start;
            segment.start_ms = firstPartial->start_ms;
        }
        segment.is_pending = !response.results(0).is_final();
        if (!segment.content.value_or(QString()).trimmed().isEmpty() && request.onTranscript)
            request.onTranscript(segment);
    }
};

// One streaming call on gRPC's own threads: one write in flight, the rest queued; everything it
// learns is posted to the GUI thread.
class SpeechReactor final
    : public grpc::ClientBidiReactor<speech::StreamingRecognizeRequest, speech::StreamingRecognizeResponse> {
public:
    SpeechReactor(std::shared_ptr<grpc::Channel> channel, std::weak_ptr<RoadState> road, QObject* gui)
        : m_stub(speech::Speech::NewStub(channel))
        , m_road(std::move(road))
        , m_gui(gui)
    { }

    void begin(speech::StreamingRecognizeRequest config)
    {
        m_stub->async()->StreamingRecognize(&m_context, this);
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(config));
            writeNextLocked();
        }
        StartRead(&m_response);
        StartCall();
    }

    // GUI thread: one chunk as an audio request.
    void add(const QByteArray& chunk)
    {
        speech::StreamingRecognizeRequest request;
        request.set_audio_content(chunk.constData(), std::size_t(chunk.size()));
        std::lock_guard lock(m_mutex);
        if (m_inputEnded || m_finished)
            return;
        m_queue.push_back(std::move(request));
        writeNextLocked();
    }

    // GUI thread: no more audio; the request stream ends once the queue has gone out.
    void endInput()
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_inputEnded, true) || m_finished)
            return;
        writeNextLocked();
    }

    void OnWriteDone(bool ok) override
    {
        std::lock_guard lock(m_mutex);
        m_writing = false;
        if (!ok) {
            m_queue.clear();
            return;
        }
        writeNextLocked();
    }

    void OnReadDone(bool ok) override
    {
        if (!ok)
            return;
        post([response = m_response](const std::shared_ptr<RoadState>& road) { road->onResponse(response); });
        StartRead(&m_response);
    }

    void OnDone(const grpc::Status& status) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_queue.clear();
        }
        if (status.ok()) {
            post([](const std::shared_ptr<RoadState>& road) { grpcRoadDone(road); });
        } else {
            const QString message = QStringLiteral("%1: %2")
                                        .arg(int(status.error_code()))
                                        .arg(QString::fromStdString(status.error_message()));
            post([message](const std::shared_ptr<RoadState>& road) { grpcRoadFailed(road, message); });
        }
        // The last callback. The reactor, its stub and channel go on the GUI thread, never on
        // one of the channel's own threads.
        QMetaObject::invokeMethod(
            m_gui, [self = std::move(m_self)] { Q_UNUSED(self); }, Qt::QueuedConnection);
    }

    // Keeps the reactor alive until gRPC is done with it.
    std::shared_ptr<SpeechReactor> m_self;

private:
    static void grpcRoadDone(const std::shared_ptr<RoadState>& road);
    static void grpcRoadFailed(const std::shared_ptr<RoadState>& road, const QString& message);

    void writeNextLocked()
    {
        if (m_writing || m_finished)
            return;
        if (!m_queue.empty()) {
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
            StartWrite(&m_current);
            return;
        }
        if (m_inputEnded && !std::exchange(m_writesDone, true))
            StartWritesDone();
    }

    void post(std::function<void(const std::shared_ptr<RoadState>&)> action)
    {
        std::weak_ptr<RoadState> road = m_road;
        // A receiver on the GUI thread that lives for the process.
        QMetaObject::invokeMethod(
            m_gui,
            [road, action = std::move(action)] {
                if (const std::shared_ptr<RoadState> alive = road.lock())
                    action(alive);
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<speech::Speech::Stub> m_stub;
    std::weak_ptr<RoadState> m_road;
    QObject* m_gui;
    grpc::ClientContext m_context;
    speech::StreamingRecognizeResponse m_response;
    speech::StreamingRecognizeRequest m_current;
    std::mutex m_mutex;
    std::deque<speech::StreamingRecognizeRequest> m_queue;
    bool m_writing = false;
    bool m_inputEnded = false;
    bool m_writesDone = false;
    bool m_finished = false;
};

void SpeechReactor::grpcRoadDone(const std::shared_ptr<RoadState>& road)
{
    if (road->request.onTranscribeDone)
        road->request.onTranscribeDone();
    std::weak_ptr<RoadState> weak = road;
    WUiClock::instance().singleShot(kGrpcCloseAfterDoneMs, recogniserSessions(), [weak] {
        if (const auto alive = weak.lock())
            alive->inputClosed = true;
    });
}

void SpeechReactor::grpcRoadFailed(const std::shared_ptr<RoadState>& road, const QString& message)
{
    road->inputClosed = true;
    RecogniserSettings::transcribeLogger().warning(QStringLiteral("onError: ") + message);
    if (road->request.onTranscribeError)
        road->request.onTranscribeError(std::make_exception_ptr(WException(QStringLiteral("error"), message)));
}

} // namespace grpcroad

GrpcPcmSink::GrpcPcmSink(std::shared_ptr<grpcroad::RoadState> road, std::shared_ptr<grpcroad::SpeechReactor> reactor)
    : m_road(std::move(road))
    , m_reactor(std::move(reactor))
{ }

GrpcPcmSink::~GrpcPcmSink()
{
    if (const auto reactor = m_reactor.lock())
        reactor->endInput();
}

void GrpcPcmSink::add(const QByteArray& chunk)
{
    if (m_road->inputClosed) {
        // A throw here would end the recording's data handler: the chunk is dropped.
        if (!std::exchange(m_road->refusedLogged, true))
            RecogniserSettings::transcribeLogger().warning(QStringLiteral("audio after the input closed is dropped"));
        return;
    }
    if (const auto reactor = m_reactor.lock())
        reactor->add(chunk);
}

QCoro::Task<void> GrpcPcmSink::close()
{
    m_road->inputClosed = true;
    if (const auto reactor = m_reactor.lock())
        reactor->endInput();
    co_return;
}

bool GrpcPcmSink::isClosed() const
{
    return m_road->inputClosed;
}

QCoro::Task<LiveTranscribeConnection> GrpcRecogniser::start(LiveTranscribeRequest request)
{
    const QString endpoint = RecogniserSettings::googleSpeechEndpoint();
    if (endpoint.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("No address is configured for the speech service"));
    const QString key = ExternalApis::instance()._googleCredential();
    WJson::Json document;
    if (!WJson::tryParse(key, document) || !document.is_object())
        throw WException(QStringLiteral("error"), QStringLiteral("The speech credential is not a key document"));
    // An hour: each call signs its own token, and a call is far shorter.
    constexpr long kTokenLifetimeSeconds = 3600;
    const std::shared_ptr<grpc::CallCredentials> account
        = grpc::ServiceAccountJWTAccessCredentials(key.toStdString(), kTokenLifetimeSeconds);
    if (!account)
        throw WException(QStringLiteral("error"), QStringLiteral("The speech credential is not a service-account key"));
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = RecogniserSettings::googleSpeechRootCertificates().toStdString();
    const std::shared_ptr<grpc::Channel> channel = grpc::CreateChannel(
        endpoint.toStdString(), grpc::CompositeChannelCredentials(grpc::SslCredentials(tls), account));

    auto road = std::make_shared<grpcroad::RoadState>();
    road->request = std::move(request);
    auto reactor = std::make_shared<grpcroad::SpeechReactor>(channel, road, recogniserSessions());
    reactor->m_self = reactor;
    reactor->begin(grpcConfigRequest(road->request.languageCode));
    co_return LiveTranscribeConnection { QString(), std::make_shared<GrpcPcmSink>(road, reactor) };
}
