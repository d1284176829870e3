// The gRPC speech module (libostrel_grpc_speech.so): the streaming call to the cloud speech
// service on grpc++, loaded by the application when a gRPC recognition first starts (see
// recording/recognisers/grpc_speech_call.h). Everything it learns is posted to the GUI thread.
#include "recording/recognisers/grpc_speech_call.h"

#include "recording/recognisers/grpc/cloud_speech.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <exception>
#include <mutex>

namespace {

namespace speech = google::cloud::speech::v1;

// The service expects settings and audio in separate requests, so this one carries no audio;
// begin() queues it ahead of every chunk.
speech::StreamingRecognizeRequest configRequest(const std::string& languageCode)
{
    speech::StreamingRecognizeRequest request;
    speech::StreamingRecognitionConfig* streaming = request.mutable_streaming_config();
    speech::RecognitionConfig* config = streaming->mutable_config();
    // Chunks given to add() go out as they are, so they must already be 16-bit mono samples at
    // 48000 Hz: 96000 bytes make one second.
    config->set_encoding(speech::RecognitionConfig::LINEAR16);
    config->set_sample_rate_hertz(48000);
    config->set_audio_channel_count(1);
    config->set_enable_separate_recognition_per_channel(false);
    config->set_language_code(languageCode);
    config->set_max_alternatives(1);
    config->set_profanity_filter(false);
    // resultOf() reads the words' start times, which the service sends only when this is on.
    config->set_enable_word_time_offsets(true);
    config->set_enable_automatic_punctuation(true);
    config->set_model("default");
    config->set_use_enhanced(false);
    // Interim results are the ones with is_final false, which revise an utterance still being
    // spoken. With single_utterance off, recognition goes on past a pause until the input ends.
    streaming->set_interim_results(true);
    streaming->set_single_utterance(false);
    return request;
}

// Copies a result into plain structs, so that the application side needs no protobuf types and
// nothing posted points into m_response, which the next read overwrites.
GoogleSpeechResult resultOf(const speech::StreamingRecognitionResult& result)
{
    GoogleSpeechResult read;
    for (const speech::SpeechRecognitionAlternative& alternative : result.alternatives()) {
        GoogleSpeechAlternative mapped;
        mapped.transcript = QString::fromStdString(alternative.transcript());
        for (const speech::WordInfo& word : alternative.words()) {
            GoogleSpeechWord w;
            // An absent start time differs from one of zero: such a word keeps the default of
            // GoogleSpeechWord.
            if (word.has_start_time())
                w.start_time = GoogleSpeechDuration { word.start_time().seconds(), word.start_time().nanos() };
            mapped.words.append(w);
        }
        read.alternatives.append(mapped);
    }
    // Read without a presence check: protobuf gives 0 seconds and 0 nanos for a missing end time.
    read.result_end_time = { result.result_end_time().seconds(), result.result_end_time().nanos() };
    read.is_final = result.is_final();
    return read;
}

// One streaming call on gRPC's own threads: one write in flight, the rest queued.
class SpeechReactor final
    : public grpc::ClientBidiReactor<speech::StreamingRecognizeRequest, speech::StreamingRecognizeResponse>,
      public grpcspeech::Call {
public:
    SpeechReactor(const std::shared_ptr<grpc::Channel>& channel, grpcspeech::CallEvents events, QObject* gui)
        : m_stub(speech::Speech::NewStub(channel))
        , m_events(std::move(events))
        , m_gui(gui)
    { }

    // The configuration is first in the queue because no caller holds the call until this returns.
    // The write and the read started here are held by gRPC until StartCall().
    void begin(speech::StreamingRecognizeRequest config)
    {
        m_stub->async()->StreamingRecognize(&m_context, this);
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(config));
            writeNextLocked();
        }
        // One read is outstanding at a time; OnReadDone starts the next.
        StartRead(&m_response);
        StartCall();
    }

    // The chunk is copied into its request before the lock is taken, which keeps the time under
    // the mutex short for gRPC's callbacks.
    void add(const QByteArray& chunk) override
    {
        speech::StreamingRecognizeRequest request;
        request.set_audio_content(chunk.constData(), std::size_t(chunk.size()));
        std::lock_guard lock(m_mutex);
        if (m_inputEnded || m_finished)
            return;
        m_queue.push_back(std::move(request));
        writeNextLocked();
    }

    // With a write in flight or chunks queued, this only records the wish; the OnWriteDone that
    // finds the queue empty then ends the stream. A second call, as from a sink closed and then
    // destroyed, changes nothing.
    void endInput() override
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
        // A failed write means the stream accepts no more, so the queued chunks are pointless. The
        // reason arrives as the status in OnDone, which does the reporting.
        if (!ok) {
            m_queue.clear();
            return;
        }
        writeNextLocked();
    }

    // A false `ok` means no further message will come; the end or the error is left to OnDone. A
    // response without results posts nothing, and of several results the first is used.
    void OnReadDone(bool ok) override
    {
        if (!ok)
            return;
        if (m_response.results_size() > 0) {
            GoogleSpeechResult result = resultOf(m_response.results(0));
            post([this, result = std::move(result)] {
                if (m_events.onResult)
                    m_events.onResult(result);
            });
        }
        StartRead(&m_response);
    }

    // m_finished is set under the lock before anything is posted, so a late add() or endInput()
    // starts no operation on a finished call. Queued events to one receiver keep their order, so
    // results posted earlier are delivered before the end.
    void OnDone(const grpc::Status& status) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_queue.clear();
        }
        if (status.ok()) {
            post([this] {
                if (m_events.onDone)
                    m_events.onDone();
            });
        } else {
            // Status code 14 with the text "unavailable" becomes "14: unavailable".
            const QString message = QStringLiteral("%1: %2")
                                        .arg(int(status.error_code()))
                                        .arg(QString::fromStdString(status.error_message()));
            post([this, message] {
                if (m_events.onFailed)
                    m_events.onFailed(message);
            });
        }
        // The last callback. The reactor, its stub and channel go on the GUI thread after what
        // was posted before, never on one of the channel's own threads.
        QMetaObject::invokeMethod(
            m_gui, [self = std::move(m_self)] { Q_UNUSED(self); }, Qt::QueuedConnection);
    }

    // Keeps the reactor alive until gRPC is done with it.
    std::shared_ptr<SpeechReactor> m_self;

private:
    // The caller must hold m_mutex. Example: add(A) starts writing A while B and C wait; each
    // OnWriteDone sends the next, and if endInput() came meanwhile, the one after C ends the
    // request stream.
    void writeNextLocked()
    {
        if (m_writing || m_finished)
            return;
        if (!m_queue.empty()) {
            // gRPC needs the message unchanged until OnWriteDone, so it moves out of the queue
            // into a member that m_writing protects from reuse.
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
            StartWrite(&m_current);
            return;
        }
        if (m_inputEnded && !std::exchange(m_writesDone, true))
            StartWritesDone();
    }

    // The reactor outlives what it posts: its own release is posted last (OnDone), to the same
    // receiver, which lives for the process.
    void post(std::function<void()> action)
    {
        QMetaObject::invokeMethod(
            m_gui,
            [action = std::move(action)] {
                // Qt does not support exceptions leaving an event handler, so one thrown by a
                // callback stops here and is logged.
                try {
                    action();
                } catch (const std::exception& e) {
                    qWarning("gRPC speech: an event handler failed: %s", e.what());
                } catch (...) {
                    qWarning("gRPC speech: an event handler failed");
                }
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<speech::Speech::Stub> m_stub;
    grpcspeech::CallEvents m_events;
    QObject* m_gui;
    // A context serves a single call and must live as long as it does, hence a member.
    grpc::ClientContext m_context;
    speech::StreamingRecognizeResponse m_response;
    speech::StreamingRecognizeRequest m_current;
    // Guards the queue, m_current and the four flags. m_response needs no lock, as only the single
    // outstanding read touches it.
    std::mutex m_mutex;
    std::deque<speech::StreamingRecognizeRequest> m_queue;
    bool m_writing = false;
    bool m_inputEnded = false;
    // Differs from m_inputEnded: that one is set on request, this one when the end is really
    // passed to gRPC, after the queue has drained.
    bool m_writesDone = false;
    bool m_finished = false;
};

} // namespace

// C linkage and default visibility let the application find this function by the name in
// kStartSymbol. True means only that the call was begun; a connection or credential the service
// refuses is reported later through onFailed.
extern "C" __attribute__((visibility("default"))) bool ostrel_grpc_speech_start(const grpcspeech::CallSettings& settings,
    QObject* gui, const grpcspeech::CallEvents& events, std::shared_ptr<grpcspeech::Call>* call, QString* error)
{
    try {
        const std::shared_ptr<grpc::CallCredentials> account
            = grpc::ServiceAccountJWTAccessCredentials(settings.keyDocument, settings.tokenLifetimeSeconds);
        if (!account) {
            *error = QStringLiteral("The speech credential is not a service-account key");
            return false;
        }
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = settings.rootCertificates;
        const std::shared_ptr<grpc::Channel> channel
            = grpc::CreateChannel(settings.endpoint, grpc::CompositeChannelCredentials(grpc::SslCredentials(tls), account));
        auto reactor = std::make_shared<SpeechReactor>(channel, events, gui);
        // The reactor owns itself until OnDone moves this pointer away. It is set before begin(),
        // because gRPC may run callbacks on its own threads before begin() returns.
        reactor->m_self = reactor;
        reactor->begin(configRequest(settings.languageCode));
        *call = reactor;
        return true;
    } catch (const std::exception& e) {
        *error = QStringLiteral("The speech call did not start: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        *error = QStringLiteral("The speech call did not start");
    }
    return false;
}
