/*
 * Streams PCM to a transcription service over a presigned websocket address and passes the results
 * to the request's callbacks. start creates a session, registers its stop, waits for the socket
 * and returns a sink that wraps chunks as audio events; frames coming back are decoded into
 * transcripts or errors. The session deletes itself once its socket is done, so the sink and the
 * stop function hold it by QPointer. Its m_subscribed flag is cleared by whichever of end, failure
 * or stop comes first, and that silences the others.
 */
#include "recording/recognisers/event_stream_recogniser.h"

#include "data/net/external/external_apis.h"
#include "kit/async/completer.h"
#include "kit/crypto/w_aws_signer.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "recording/recognisers/event_stream_codec.h"
#include "recording/recognisers/recogniser_sessions.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/transcript/audio_transcript_extension.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

using Json = nlohmann::ordered_json;

// One streaming session: its socket, the result subscription and the audio input.
class EventStreamSession : public QObject {
public:
    EventStreamSession(LiveTranscribeRequest request, QObject* parent)
        : QObject(parent)
        , m_request(std::move(request))
        , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    {
        connect(m_socket, &QWebSocket::binaryMessageReceived, this, &EventStreamSession::onFrame);
        connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
            const WException error(QStringLiteral("error"), RecogniserSettings::loggable(m_socket->errorString()));
            // Before the socket is open the error belongs to whoever awaits open; afterwards it
            // ends the running session.
            if (!m_opened.completeError(error))
                fail(std::make_exception_ptr(error));
        });
        connect(m_socket, &QWebSocket::connected, this, [this] { m_opened.complete(); });
        connect(m_socket, &QWebSocket::disconnected, this, [this] {
            m_opened.completeError(WException(QStringLiteral("error"), QStringLiteral("closed before it opened")));
            m_inputOpen = false;
            // fail and stop clear the flag before they close the socket, so onTranscribeDone is
            // called only for an end that neither of them caused.
            if (std::exchange(m_subscribed, false) && m_request.onTranscribeDone)
                m_request.onTranscribeDone();
            deleteLater();
        });
    }

    QCoro::Task<void> open(QUrl url)
    {
        m_socket->open(QNetworkRequest(url));
        co_await m_opened.future();
    }

    void add(const QByteArray& chunk)
    {
        // An empty chunk must not go out, because an empty audio event means the end of the input.
        if (m_inputOpen && !chunk.isEmpty() && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->sendBinaryMessage(EventStreamCodec::audioEvent(chunk));
    }

    // An empty AudioEvent ends the input; the service then finishes and closes.
    void closeInput()
    {
        // The exchange makes a second call harmless: the end of the input is sent at most once,
        // even when the sink is closed and stop follows.
        if (!std::exchange(m_inputOpen, false))
            return;
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->sendBinaryMessage(EventStreamCodec::audioEvent({}));
    }

    // No callback after this; the input is ended and the socket closed.
    void stop()
    {
        m_subscribed = false;
        closeInput();
        // A socket that is not connected emits no further disconnected signal, so the session has
        // to schedule its own deletion here; for a connected one the disconnected handler does it.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
        else if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->close(QWebSocketProtocol::CloseCodeNormal);
        else
            m_socket->abort();
    }

private:
    void onFrame(const QByteArray& frame)
    {
        // Frames can still arrive between stop or fail and the actual close.
        if (!m_subscribed)
            return;
        try {
            const EventStreamMessage message = EventStreamCodec::decode(frame);
            const QString kind = message.header(":message-type").value_or(QString());
            if (kind == QLatin1String("event")) {
                // Events of other types are skipped without an error.
                if (message.header(":event-type") == QStringLiteral("TranscriptEvent"))
                    onTranscriptEvent(WJson::parse(std::string_view(message.payload.constData(),
                        std::size_t(message.payload.size()))));
                return;
            }
            // "exception" (and a plain "error") ends the stream with the service's words.
            QString text = message.header(":exception-type")
                               .value_or(message.header(":error-code").value_or(QStringLiteral("error")));
            Json payload;
            // The service's own message is added when the payload has one: a type of
            // "BadRequestException" with the payload {"Message":"x"} gives "BadRequestException:
            // x". Otherwise the error-message header is used, if present.
            if (WJson::tryParse(std::string_view(message.payload.constData(), std::size_t(message.payload.size())),
                    payload)
                && payload.is_object() && payload.contains("Message"))
                text += QStringLiteral(": ") + WJson::textForm(payload["Message"]);
            else if (const std::optional<QString> said = message.header(":error-message"))
                text += QStringLiteral(": ") + *said;
            // Caught just below, so a service error, a malformed frame, bad JSON and an exception
            // from the onTranscript callback all end the session through fail, and none escapes
            // into Qt's signal delivery.
            throw WException(QStringLiteral("error"), text);
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void onTranscriptEvent(const Json& event)
    {
        const Json* transcript = event.is_object() ? WJson::find(event, "Transcript") : nullptr;
        const Json* results = transcript && transcript->is_object() ? WJson::find(*transcript, "Results") : nullptr;
        // An event without results is no error; it just brings no transcript.
        if (!results || !results->is_array() || results->empty())
            return;
        // Only the first result of an event is used.
        const AudioTranscript segment
            = AudioTranscriptExtension::fromAwsResult(results->front(), m_request.showSpeakerLabel);
        if (m_request.onTranscript)
            m_request.onTranscript(segment);
    }

    void fail(std::exception_ptr error)
    {
        // Only the first failure is reported, and none after stop or a finished session.
        if (!std::exchange(m_subscribed, false))
            return;
        RecogniserSettings::transcribeLogger().warning(
            QStringLiteral("onError: ") + RecogniserSettings::loggable(error) + QStringLiteral(", "));
        m_inputOpen = false;
        // The flags are already down, so a callback that stops the session triggers no second
        // report. stop deletes the session later and not at once, which keeps the socket valid for
        // the line below.
        if (m_request.onTranscribeError)
            m_request.onTranscribeError(error);
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
    }

    LiveTranscribeRequest m_request;
    QWebSocket* m_socket;
    Completer<void> m_opened;
    // True while the request's callbacks may still be called.
    bool m_subscribed = true;
    // True until the input is ended or the socket is gone; add sends nothing afterwards.
    bool m_inputOpen = true;
};

class EventStreamPcmSink : public WPcmSink {
public:
    explicit EventStreamPcmSink(EventStreamSession* session)
        : m_session(session)
    { }
    void add(const QByteArray& chunk) override
    {
        if (m_session)
            m_session->add(chunk);
    }
    QCoro::Task<void> close() override
    {
        // Ends the audio but not the session: results still arrive until the service closes the
        // socket.
        if (m_session)
            m_session->closeInput();
        co_return;
    }

private:
    QPointer<EventStreamSession> m_session;
};

} // namespace

EventStreamRecogniser::EventStreamRecogniser(Clock now)
    : m_now(std::move(now))
{ }

QUrl EventStreamRecogniser::presignedUrl(
    const WAws& account, const QString& languageCode, bool showSpeakerLabel, const QDateTime& now)
{
    QUrl url(QStringLiteral("wss://") + RecogniserSettings::transcribeStreamingHost()
        + QStringLiteral("/stream-transcription-websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("language-code"), languageCode);
    query.addQueryItem(QStringLiteral("media-encoding"), QStringLiteral("pcm"));
    query.addQueryItem(QStringLiteral("sample-rate"), QStringLiteral("48000"));
    // The query has to be complete before presign, as the signature covers it; a parameter added
    // afterwards would invalidate the address. The sample rate is fixed, so the PCM given to the
    // sink must be 48000 Hz.
    query.addQueryItem(QStringLiteral("show-speaker-label"), showSpeakerLabel ? QStringLiteral("true") : QStringLiteral("false"));
    url.setQuery(query);
    return WAwsSigner::presign(account, "GET", url, now, "transcribe");
}

QCoro::Task<LiveTranscribeConnection> EventStreamRecogniser::start(LiveTranscribeRequest request)
{
    const auto onError = request.onTranscribeError;
    // Owned by the shared parent and not by this call, so the session lives on after start has
    // returned.
    QPointer<EventStreamSession> session = new EventStreamSession(request, recogniserSessions());
    // Shared with the stop function, because the session may already be gone when start resumes
    // and could not tell that it was stopped.
    const auto stopped = std::make_shared<bool>(false);
    // Handed over before anything can fail; it acts on whatever exists when it runs.
    request.registerStop([session, stopped]() -> QCoro::Task<void> {
        *stopped = true;
        if (session)
            session->stop();
        co_return;
    });
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing address is logged and reported like a failed
        // connection.
        if (RecogniserSettings::transcribeStreamingHost().isEmpty())
            throw WException(QStringLiteral("error"), QStringLiteral("No address is configured for live transcription"));
        const WAws& account = ExternalApis::instance().transcribeAccount();
        // Without a clock of its own the recogniser signs with the current UTC time.
        const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
        co_await session->open(presignedUrl(account, request.languageCode, request.showSpeakerLabel, now));
        // The handshake's session-id header is not visible through the websocket client.
        if (session && !*stopped)
            co_return LiveTranscribeConnection { QString(), std::make_shared<EventStreamPcmSink>(session) };
    } catch (...) {
        failure = std::current_exception();
    }
    // No failure here means that the session was stopped or vanished while opening; both end as a
    // cancel, without a call to onError.
    if (*stopped || !failure) {
        // Stopped while opening: a session that opened anyway is closed at once, and nobody is told.
        if (session)
            session->stop();
        throw WException::createCancelException();
    }
    RecogniserSettings::transcribeLogger().warning(
        QStringLiteral("onError(api error): ") + RecogniserSettings::loggable(failure));
    // Stopped before the callback, which also silences the session, so the failure cannot be
    // reported a second time from there.
    if (session)
        session->stop();
    if (onError)
        onError(failure);
    // The caller of start gets the same failure as an exception, in addition to the callback.
    std::rethrow_exception(failure);
}
