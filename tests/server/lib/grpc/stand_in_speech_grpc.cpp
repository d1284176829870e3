/*
 * Runs a scripted speech recogniser on a local TLS port for tests of the streaming client. A call
 * first has its bearer token checked, then its opening request recorded, and then the script
 * decides when to answer, end or fail, paced by the number of audio requests read. The service
 * object and the public class share one state block, guarded by a mutex because gRPC handles calls
 * on its own threads. A test sets the script before the client connects, since each call works on
 * the copy it took at its start.
 */
#include "stand_in_speech_grpc.h"

#include "stand_in_tls.h"

#include "recording/recognisers/grpc/cloud_speech.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace testserver {

namespace {

namespace speech = google::cloud::speech::v1;

// Both halves of one RSA key as PEM text: the private half goes into the client's key document,
// the public half checks its signatures.
struct SpeechGrpcKey {
    QByteArray privatePem;
    QByteArray publicPem;
};

// Makes a new 2048-bit pair in memory; both fields stay empty if key generation fails.
SpeechGrpcKey makeSpeechGrpcKey()
{
    SpeechGrpcKey made;
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        return made;
    BIO* priv = BIO_new(BIO_s_mem());
    // No cipher and no passphrase, so the PEM is written unencrypted and can be read straight from
    // the JSON document.
    PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(priv, &buffer);
    // The buffer still belongs to the BIO, so its bytes are copied out before BIO_free.
    made.privatePem = QByteArray(buffer->data, int(buffer->length));
    BIO_free(priv);
    BIO* pub = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(pub, key);
    BIO_get_mem_ptr(pub, &buffer);
    made.publicPem = QByteArray(buffer->data, int(buffer->length));
    BIO_free(pub);
    EVP_PKEY_free(key);
    return made;
}

// Whether `token` is a JWT signed with RS256 by the key of `publicPem`.
bool speechGrpcJwtVerifies(const QByteArray& token, const QByteArray& publicPem, QString* why)
{
    // A signed token is header.payload.signature. Only the header's algorithm and the signature
    // decide here; the payload is signed bytes and is not parsed. `why` is written on failure
    // only.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        *why = QStringLiteral("not a JWT");
        return false;
    }
    const QJsonObject header = QJsonDocument::fromJson(
        QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                                   .object();
    if (header.value(QStringLiteral("alg")).toString() != QLatin1String("RS256")) {
        *why = QStringLiteral("not RS256");
        return false;
    }
    const QByteArray signature
        = QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The signature covers the base64url text with the dot between, as received, not the decoded
    // bytes.
    const QByteArray signedPart = parts[0] + '.' + parts[1];
    BIO* bio = BIO_new_mem_buf(publicPem.constData(), int(publicPem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bool ok = false;
    // A PEM that cannot be read gives a null key, which ends up as "bad signature" like a mismatch
    // does.
    if (key) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // These calls return 1 for success and zero or a negative number otherwise, so the result
        // is compared with 1 instead of being used as a truth value.
        ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1
            && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                   std::size_t(signature.size()), reinterpret_cast<const unsigned char*>(signedPart.constData()),
                   std::size_t(signedPart.size()))
                == 1;
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);
    }
    if (!ok)
        *why = QStringLiteral("bad signature");
    return ok;
}

// Builds the JSON a service-account client loads. The PEM's line breaks become escapes in the
// compact output and come back when it is parsed.
QByteArray speechGrpcKeyDocument(const QByteArray& privatePem)
{
    QJsonObject document;
    document.insert(QStringLiteral("type"), QStringLiteral("service_account"));
    document.insert(QStringLiteral("project_id"), QStringLiteral("stand-in"));
    document.insert(QStringLiteral("private_key_id"), QStringLiteral("stand-in-key"));
    document.insert(QStringLiteral("private_key"), QString::fromLatin1(privatePem));
    document.insert(QStringLiteral("client_email"), QStringLiteral("speech@stand-in.example"));
    document.insert(QStringLiteral("client_id"), QStringLiteral("1"));
    document.insert(QStringLiteral("token_uri"), QStringLiteral("https://stand-in.example/token"));
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace

// Held by shared_ptr from both the public object and the service. The keys are set in the
// constructor, before a call can arrive, so they may be read without the lock; the other fields
// need it.
struct StandInSpeechGrpc::Shared {
    mutable QMutex mutex;
    SpeechGrpcKey key;
    SpeechGrpcKey otherKey;
    QList<Step> script;
    int calls = 0;
    std::optional<Config> firstConfig;
    QByteArray audio;
    int audioRequests = 0;
    QStringList refusals;
    bool inputEnded = false;
};

namespace {

class SpeechGrpcService final : public speech::Speech::Service {
public:
    explicit SpeechGrpcService(std::shared_ptr<StandInSpeechGrpc::Shared> shared)
        : m_shared(std::move(shared))
    { }

    grpc::Status StreamingRecognize(grpc::ServerContext* context,
        grpc::ServerReaderWriter<speech::StreamingRecognizeResponse, speech::StreamingRecognizeRequest>* stream)
        override
    {
        QList<StandInSpeechGrpc::Step> script;
        {
            // The lock covers counting, copying the script and the token check, and ends with this
            // block. Holding it across the blocking reads below would stall the accessors the test
            // calls meanwhile. Refused calls are counted too.
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->calls;
            script = m_shared->script;
            const auto found = context->client_metadata().find("authorization");
            QString why = QStringLiteral("no bearer token");
            bool ok = false;
            if (found != context->client_metadata().end()) {
                // Metadata values carry a length and need not end in a null byte, so the size is
                // passed along.
                const QByteArray value(found->second.data(), qsizetype(found->second.size()));
                // "Bearer " is seven characters, so mid(7) leaves the bare token.
                if (value.startsWith("Bearer "))
                    ok = speechGrpcJwtVerifies(value.mid(7), m_shared->key.publicPem, &why);
            }
            if (!ok) {
                m_shared->refusals.append(why);
                return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, why.toStdString());
            }
        }
        speech::StreamingRecognizeRequest request;
        // A client that closes without sending a request gets OK, and nothing is recorded beyond
        // the call count.
        if (!stream->Read(&request))
            return grpc::Status::OK;
        recordFirst(request);
        bool open = true;
        // Counts this call's audio only, while the shared counter of the same name adds up over
        // all calls.
        int audioRequests = 0;
        for (const StandInSpeechGrpc::Step& step : script) {
            // Thresholds count from the start of the call, not from the previous step. With steps
            // at 2, 2 and 5, two requests are read, two steps play, then three more are read
            // before the last. If the client ends its input after three, `open` turns false and
            // the last step plays at once.
            while (open && audioRequests < step.afterAudioRequests) {
                open = stream->Read(&request);
                if (open) {
                    ++audioRequests;
                    recordAudio(request);
                }
            }
            switch (step.kind) {
            case StandInSpeechGrpc::Step::Kind::Result:
                stream->Write(responseOf(step));
                break;
            case StandInSpeechGrpc::Step::Kind::Empty:
                stream->Write(speech::StreamingRecognizeResponse());
                break;
            case StandInSpeechGrpc::Step::Kind::End:
                // Ends the call without reading the remaining input, so inputEnded is not set by
                // this call; Fail does the same with its own status.
                return grpc::Status::OK;
            case StandInSpeechGrpc::Step::Kind::Fail:
                return grpc::Status(grpc::StatusCode(step.code), step.message.toStdString());
            }
        }
        // Reached when no step ended the call: the rest of the audio is recorded until the client
        // finishes sending.
        while (open && stream->Read(&request))
            recordAudio(request);
        QMutexLocker lock(&m_shared->mutex);
        m_shared->inputEnded = true;
        return grpc::Status::OK;
    }

private:
    static speech::StreamingRecognizeResponse responseOf(const StandInSpeechGrpc::Step& step)
    {
        speech::StreamingRecognizeResponse response;
        speech::StreamingRecognitionResult* result = response.add_results();
        result->set_is_final(step.isFinal);
        // The end is one second after the start, split into whole seconds and nanoseconds: a start
        // of 1.25 gives 2.25, sent as 2 s and 250000000 ns.
        const double end = step.startSeconds + 1;
        result->mutable_result_end_time()->set_seconds(qint64(end));
        result->mutable_result_end_time()->set_nanos(int((end - qint64(end)) * 1e9));
        speech::SpeechRecognitionAlternative* alternative = result->add_alternatives();
        alternative->set_transcript(step.transcript.toStdString());
        // A blank transcript gets no word entry and so no start time. Otherwise only the text
        // before the first space is sent as a word: "hello there" yields "hello".
        if (!step.transcript.trimmed().isEmpty()) {
            speech::WordInfo* word = alternative->add_words();
            word->set_word(step.transcript.section(QLatin1Char(' '), 0, 0).toStdString());
            word->mutable_start_time()->set_seconds(qint64(step.startSeconds));
            word->mutable_start_time()->set_nanos(int((step.startSeconds - qint64(step.startSeconds)) * 1e9));
        }
        return response;
    }

    // Keeps the first configuration seen over all calls; later calls do not replace it, and a
    // request without one is skipped.
    void recordFirst(const speech::StreamingRecognizeRequest& request)
    {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->firstConfig || !request.has_streaming_config())
            return;
        const speech::RecognitionConfig& c = request.streaming_config().config();
        StandInSpeechGrpc::Config config;
        config.encoding = int(c.encoding());
        config.sampleRateHertz = c.sample_rate_hertz();
        config.audioChannelCount = c.audio_channel_count();
        config.separateRecognitionPerChannel = c.enable_separate_recognition_per_channel();
        config.languageCode = QString::fromStdString(c.language_code());
        config.maxAlternatives = c.max_alternatives();
        config.profanityFilter = c.profanity_filter();
        config.speechContexts = c.speech_contexts_size();
        config.wordTimeOffsets = c.enable_word_time_offsets();
        config.automaticPunctuation = c.enable_automatic_punctuation();
        config.model = QString::fromStdString(c.model());
        config.useEnhanced = c.use_enhanced();
        config.interimResults = request.streaming_config().interim_results();
        config.singleUtterance = request.streaming_config().single_utterance();
        m_shared->firstConfig = config;
    }

    // Appends in order of arrival, across calls; a request counts even when it carries no bytes.
    void recordAudio(const speech::StreamingRecognizeRequest& request)
    {
        QMutexLocker lock(&m_shared->mutex);
        ++m_shared->audioRequests;
        m_shared->audio.append(request.audio_content().data(), qsizetype(request.audio_content().size()));
    }

    std::shared_ptr<StandInSpeechGrpc::Shared> m_shared;
};

} // namespace

// Two separate pairs let keyDocument hand out a well-formed document whose signatures fail the
// check.
StandInSpeechGrpc::StandInSpeechGrpc()
    : m_shared(std::make_shared<Shared>())
{
    m_shared->key = makeSpeechGrpcKey();
    m_shared->otherKey = makeSpeechGrpcKey();
}

// Calls still running get two seconds to finish, then gRPC cancels them. m_server is declared
// after m_service, so it is destroyed first and never outlives the service it calls.
StandInSpeechGrpc::~StandInSpeechGrpc()
{
    if (m_server)
        m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
}

bool StandInSpeechGrpc::start()
{
    const StandInTls& tls = StandInTls::instance();
    grpc::SslServerCredentialsOptions options;
    options.pem_key_cert_pairs.push_back({ tls.key.toPem().toStdString(), tls.certificate.toPem().toStdString() });
    auto service = std::make_unique<SpeechGrpcService>(m_shared);
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose; gRPC writes the chosen port to m_port during BuildAndStart.
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &m_port);
    builder.RegisterService(service.get());
    m_server = builder.BuildAndStart();
    // The builder takes only a raw pointer, so the service is kept here for as long as the server
    // runs.
    m_service = std::move(service);
    return m_server && m_port > 0;
}

// Meaningful after start() has succeeded; before that the port is still 0.
QString StandInSpeechGrpc::endpoint() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QByteArray StandInSpeechGrpc::rootCertificate()
{
    return StandInTls::instance().certificate.toPem();
}

QByteArray StandInSpeechGrpc::keyDocument(bool valid) const
{
    return speechGrpcKeyDocument(valid ? m_shared->key.privatePem : m_shared->otherKey.privatePem);
}

// Replaces the script for calls that begin later; one already running keeps its copy.
void StandInSpeechGrpc::setScript(QList<Step> steps)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->script = std::move(steps);
}

int StandInSpeechGrpc::calls() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->calls;
}

std::optional<StandInSpeechGrpc::Config> StandInSpeechGrpc::firstConfig() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->firstConfig;
}

// All calls' audio joined into one array, returned by value so the test can look at it while a
// call goes on.
QByteArray StandInSpeechGrpc::audio() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->audio;
}

int StandInSpeechGrpc::audioRequests() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->audioRequests;
}

QStringList StandInSpeechGrpc::refusals() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->refusals;
}

// Stays true once a call has read its input to the end; later calls do not reset it.
bool StandInSpeechGrpc::inputEnded() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->inputEnded;
}

} // namespace testserver
