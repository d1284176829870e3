/*
 * Runs one live transcription session over a websocket. create asks the server for the session's
 * settings, builds the address from them and waits for the socket to open; PCM then goes out
 * through sink or sendAudio, while onMessage turns the service's JSON into named events. close
 * ends the session and keeps the events it provokes from the handlers. m_closing ties these
 * together: close sets it and nothing resets it, so it stops a create still under way and rules
 * out a second session on the same object. Awaits can outlive the transcriber, hence the QPointer
 * checks after them.
 */
#include "recording/recognisers/e_realtime_transcriber.h"

#include "kit/async/spawn.h"
#include "kit/net/w_request.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "recording/recognisers/assembly_payload_model.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/session/live_transcriber.h"

#include <nlohmann/json.hpp>

#include <QUrlQuery>
#include <QWebSocket>

namespace {

using Json = nlohmann::ordered_json;

// The socket most recently opened by any transcriber: a new session closes a forgotten one.
QPointer<QWebSocket>& realtimeLastSocket()
{
    // A QPointer turns null when its socket is deleted, so a later session cannot reach a dangling
    // one.
    static QPointer<QWebSocket> socket;
    return socket;
}

WException realtimeFallbackError(const QString& message)
{
    // The canFallback mark sets a refused session or a failed connection apart from other errors,
    // such as the wrong scheme thrown by _connectionUrl.
    WException error(QStringLiteral("error"), message);
    error.canFallback = true;
    return error;
}

// The shortest text of a decimal: 0.7 gives "0.7", 1.0 gives "1".
QString realtimeDecimalText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Forwards chunks while the transcriber's audio subscription lasts and the sink is open.
class RealtimePcmSink : public WPcmSink {
public:
    explicit RealtimePcmSink(ERealtimeTranscriber* transcriber)
        : m_transcriber(transcriber)
    { }

    void add(const QByteArray& chunk) override
    {
        // The sink may outlive its transcriber, and the transcriber's close takes the subscription
        // flag down; chunks arriving after either are dropped without a log entry.
        if (m_closed || !m_transcriber || !m_transcriber->m_audioSubscribed)
            return;
        try {
            // sendAudio throws while the socket is not connected. The chunk is then lost, not
            // queued; later chunks are still tried, but only the first loss of a sink is logged,
            // so a dead socket does not flood the log.
            m_transcriber->sendAudio(chunk);
        } catch (const WException& error) {
            if (!m_dropLogged)
                ERealtimeTranscriber::_logger().error(QStringLiteral("audio dropped: ") + error.message);
            m_dropLogged = true;
        }
    }

    QCoro::Task<void> close() override
    {
        // Ends this input only; the session lasts until the transcriber's own close.
        m_closed = true;
        co_return;
    }

private:
    QPointer<ERealtimeTranscriber> m_transcriber;
    bool m_closed = false;
    bool m_dropLogged = false;
};

ERealtimeTranscriber::ERealtimeTranscriber(QObject* parent)
    : QObject(parent)
    , realtimeUrl(defaultRealtimeUrl())
{ }

ERealtimeTranscriber::~ERealtimeTranscriber()
{
    // The links go first, because abort can emit signals whose lambdas would then run on a
    // half-destroyed transcriber.
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

QString ERealtimeTranscriber::defaultRealtimeUrl()
{
    return QStringLiteral("wss://") + RecogniserSettings::realtimeHost() + QStringLiteral("/v3/ws");
}

const WLogger& ERealtimeTranscriber::_logger()
{
    static const WLogger logger(QStringLiteral("ERealtimeTranscriber"));
    return logger;
}

void ERealtimeTranscriber::on(const QString& event, Handler callback)
{
    m_handlers.insert(event, std::move(callback));
}

void ERealtimeTranscriber::emitEvent(const QString& event, const Json& argument)
{
    // A copy: a handler may replace itself or clear the table.
    const Handler handler = m_handlers.value(event);
    // An event nobody registered for yields an empty function and is dropped.
    if (handler)
        handler(argument);
}

std::shared_ptr<WPcmSink> ERealtimeTranscriber::sink()
{
    return std::make_shared<RealtimePcmSink>(this);
}

QCoro::Task<void> ERealtimeTranscriber::create(QString language)
{
    if (QWebSocket* forgotten = realtimeLastSocket(); forgotten && forgotten != m_socket)
        forgotten->close();
    if (m_socket)
        co_await close(false);
    QPointer<ERealtimeTranscriber> self(this);

    AssemblyPayloadModel record;
    const WCancelTokenPtr token = WCancelToken::create();
    // Kept in a member so that close can cancel the request while it is in flight.
    m_setupCancelToken = token;
    std::exception_ptr setupFailure;
    try {
        WRequestArgs args;
        args.method = QStringLiteral("post");
        args.data = Json { { "v", 2 }, { "language", WJson::toStdString(language) } };
        args.cancelToken = token;
        const Json answer = co_await request(QStringLiteral("/zub_realtime"), std::move(args));
        record = AssemblyPayloadModel::fromJson(WMapUtils::castToPayload(answer));
        // A tag such as "fr" without a model from the server gets the multilingual one; "en-GB"
        // without a model stays unset, and the address then has no speech_model.
        if (!language.startsWith(QLatin1String("en")) && !record.model)
            record.model = QStringLiteral("universal-streaming-multilingual");
    } catch (...) {
        // Kept for later instead of handled here, so that the check for a closed transcriber comes
        // first: a request cancelled by close must end as a cancel, not as an error that allows a
        // fallback.
        setupFailure = std::current_exception();
    }
    // The order matters: m_closing may be read only once the transcriber is known to exist. A
    // successful answer that arrives after close ends here too.
    if (!self || m_closing)
        throw WException::createCancelException();
    if (m_setupCancelToken == token)
        m_setupCancelToken.reset();
    if (setupFailure) {
        // A failed request is turned into a disabled record, so it leaves by the same fallback
        // error as a session the server refuses.
        _logger().error(QStringLiteral("setup error: ") + RecogniserSettings::loggable(setupFailure));
        record = AssemblyPayloadModel {};
        record.enabled = false;
    }
    if (record.enabled == false)
        throw realtimeFallbackError(QStringLiteral("Realtime API is not enabled"));

    if (record.realtime_url)
        realtimeUrl = *record.realtime_url;
    // Overwritten even when the server names no encoding, so a value set before create does not
    // survive, unlike realtimeUrl and sampleRate, which keep theirs when the answer leaves them
    // out.
    encoding = record.encoding;
    if (record.sample_rate)
        sampleRate = *record.sample_rate;
    // These four fall back to fixed defaults, not to what the fields held before.
    formatTurns = record.format_turns.value_or(true);
    endOfTurnConfidenceThreshold = record.end_of_turn_confidence_threshold.value_or(0.7);
    minEndOfTurnSilenceWhenConfident = record.min_end_of_turn_silence_when_confident.value_or(1000);
    maxTurnSilence = record.max_turn_silence.value_or(2400);

    // Built before a socket exists, so an address with a wrong scheme throws with nothing to clean
    // up.
    const QUrl url = _connectionUrl(record.token, record.model);
    co_await open(url);
}

QUrl ERealtimeTranscriber::_connectionUrl(
    const std::optional<QString>& token, const std::optional<QString>& speechModel) const
{
    QUrl url(realtimeUrl);
    // The token travels in the query, so an unencrypted scheme would expose it on the way.
    if (url.scheme() != QLatin1String("wss"))
        throw WException(QStringLiteral("error"), QStringLiteral("Invalid protocol, must be wss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sample_rate"), QString::number(sampleRate));
    if (speechModel)
        query.addQueryItem(QStringLiteral("speech_model"), *speechModel);
    if (encoding)
        query.addQueryItem(QStringLiteral("encoding"), *encoding);
    if (token)
        query.addQueryItem(QStringLiteral("token"), *token);
    query.addQueryItem(QStringLiteral("format_turns"), formatTurns ? QStringLiteral("true") : QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("end_of_turn_confidence_threshold"),
        realtimeDecimalText(endOfTurnConfidenceThreshold));
    query.addQueryItem(
        QStringLiteral("min_end_of_turn_silence_when_confident"), QString::number(minEndOfTurnSilenceWhenConfident));
    query.addQueryItem(QStringLiteral("max_turn_silence"), QString::number(maxTurnSilence));
    // Replaces whatever query realtimeUrl had. With the default fields and no token, model or
    // encoding it reads
    // sample_rate=48000&format_turns=true&end_of_turn_confidence_threshold=0.7&min_end_of_turn_silence_when_confident=1000&max_turn_silence=2400.
    url.setQuery(query);
    return url;
}

QCoro::Task<void> ERealtimeTranscriber::open(QUrl url)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    realtimeLastSocket() = socket;
    // Shared by the lambdas below through their copies; the first signal to complete it decides
    // how the open ends.
    Completer<void> opened;
    connect(socket, &QWebSocket::connected, this, [opened]() mutable { opened.complete(); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket, opened](QAbstractSocket::SocketError) mutable {
            const QString text = RecogniserSettings::loggable(socket->errorString());
            // completeError succeeds only while the open is pending, and the error then reaches
            // the caller of create. Afterwards it goes to the "error" handler, unless close is
            // already running.
            if (opened.completeError(WException(QStringLiteral("error"), text)) || m_closing)
                return;
            emitEvent(QStringLiteral("error"), WJson::fromText(text));
        });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, opened]() mutable {
        if (opened.completeError(WException(QStringLiteral("error"), QStringLiteral("closed before it opened"))))
            return;
        // A socket that open or close has given up is no longer m_socket, so its late end is not
        // reported.
        if (socket == m_socket)
            onSocketEnd();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &ERealtimeTranscriber::onMessage);
    socket->open(QNetworkRequest(url));

    QPointer<ERealtimeTranscriber> self(this);
    std::exception_ptr failure;
    try {
        co_await opened.future();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    _logger().error(QStringLiteral("create error: ") + RecogniserSettings::loggable(failure));
    if (self && m_socket == socket) {
        // Cleared before abort: the disconnected signal would otherwise pass the m_socket check
        // above and report "close" and "done" for a session that never opened.
        m_socket = nullptr;
        socket->abort();
        socket->deleteLater();
    }
    throw realtimeFallbackError(QStringLiteral("Failed to connect to Realtime API"));
}

void ERealtimeTranscriber::onSocketEnd()
{
    // An end that close asked for is not news to the handlers.
    if (m_closing)
        return;
    const QPointer<QWebSocket> socket = m_socket;
    Json closed = Json::object();
    // 1006 is the websocket standard's code for a connection that ended without a close frame; it
    // stands in when the socket object is already gone.
    closed["code"] = socket ? int(socket->closeCode()) : 1006;
    closed["reason"] = socket ? WJson::fromText(socket->closeReason()) : Json("");
    emitEvent(QStringLiteral("close"), closed);
    emitEvent(QStringLiteral("done"), nullptr);
}

void ERealtimeTranscriber::onMessage(const QString& text)
{
    Json message;
    // Text that is not a JSON object is ignored and does not end the session.
    if (!WJson::tryParse(text, message) || !message.is_object())
        return;
    const Json* type = WJson::find(message, "type");
    const std::string kind = type && type->is_string() ? type->get<std::string>() : std::string();
    if (kind == "Begin") {
        emitEvent(QStringLiteral("open"),
            Json { { "sessionId", message.value("id", Json()) }, { "expiresAt", message.value("expires_at", Json()) } });
    } else if (kind == "Turn") {
        Json words = Json::array();
        if (const Json* list = WJson::find(message, "words"); list && list->is_array())
            for (const Json& word : *list)
                words.push_back(WMapUtils::castToPayload(word));
        const Json* endOfTurn = WJson::find(message, "end_of_turn");
        Json event = Json::object();
        // A turn starts with its first word, ends with its last and takes the first word's
        // confidence. Words of 100 to 300 at 0.9 and 320 to 640 at 0.5 give audio_start 100,
        // audio_end 640 and confidence 0.9; without words all three are null.
        event["confidence"] = words.empty() ? Json() : words.front().value("confidence", Json());
        event["audio_start"] = words.empty() ? Json() : words.front().value("start", Json());
        event["audio_end"] = words.empty() ? Json() : words.back().value("end", Json());
        event["text"] = message.value("transcript", Json());
        // Only a boolean true makes the turn final; a missing or differently typed end_of_turn
        // leaves it partial.
        event["message_type"]
            = endOfTurn && endOfTurn->is_boolean() && endOfTurn->get<bool>() ? "FinalTranscript" : "PartialTranscript";
        // Moved last, since the fields above still read from the list.
        event["words"] = std::move(words);
        emitEvent(QStringLiteral("transcript"), event);
    } else if (kind == "Termination") {
        // Without a close waiting for it, the message has no effect.
        if (m_terminationCompleter)
            m_terminationCompleter->complete();
    }
}

void ERealtimeTranscriber::_send(const QByteArray& bytes, bool binary)
{
    // Both callers rely on this throw: the sink logs a lost chunk, and close goes on to shut the
    // socket.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw WException(QStringLiteral("error"), QStringLiteral("Socket is not open for communication"));
    if (binary)
        m_socket->sendBinaryMessage(bytes);
    else
        m_socket->sendTextMessage(QString::fromUtf8(bytes));
}

void ERealtimeTranscriber::sendAudio(const QByteArray& bytes)
{
    _send(bytes, true);
}

QCoro::Task<void> ERealtimeTranscriber::close(bool waitForSessionTermination)
{
    QPointer<ERealtimeTranscriber> self(this);
    // Set before anything else, so that a create in flight gives up at its next check and the
    // signals caused below stay silent.
    m_closing = true;
    if (const WCancelTokenPtr setup = std::exchange(m_setupCancelToken, nullptr))
        setup->cancel(WException(QStringLiteral("error"), QStringLiteral("cancelled")));
    const QPointer<QWebSocket> socket = m_socket;
    if (socket && socket->state() != QAbstractSocket::ConnectedState) {
        // Still connecting: nothing to terminate.
        socket->abort();
    } else if (socket) {
        std::exception_ptr failure;
        try {
            const QByteArray terminate = R"({"type":"Terminate"})";
            if (waitForSessionTermination) {
                Completer<void> terminated;
                // Stored before "Terminate" is sent, so onMessage has something to complete
                // however soon the answer comes.
                m_terminationCompleter = terminated;
                _send(terminate, false);
                // The timer holds the completer and not the transcriber, so the wait ends even if
                // the transcriber is destroyed meanwhile; the check after it then returns without
                // touching members.
                WUiTimer bound = WUiClock::instance().singleShot(
                    RecogniserSettings::kTerminationWaitMs, nullptr, [terminated]() mutable { terminated.complete(); });
                co_await terminated.future();
                bound.cancel();
                if (!self)
                    co_return;
            } else {
                _send(terminate, false);
            }
            if (socket) {
                Completer<void> closed;
                // The socket is its own receiver here, so the destructor, which cuts only the
                // links to the transcriber, leaves this one in place.
                QObject::connect(socket, &QWebSocket::disconnected, socket, [closed]() mutable { closed.complete(); });
                socket->close(QWebSocketProtocol::CloseCodeNormal);
                // A peer that never answers the close is cut off after the same bound.
                WUiTimer cut = WUiClock::instance().singleShot(
                    RecogniserSettings::kTerminationWaitMs, socket, [socket, closed]() mutable {
                        socket->abort();
                        closed.complete();
                    });
                // The service may have closed first, during the wait for "Termination"; no further
                // disconnected signal would come, and waiting would only run into the bound.
                if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                    co_await closed.future();
                cut.cancel();
                if (!self)
                    co_return;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed goodbye is logged and not thrown, so callers of close still get the clean-up
        // below.
        if (failure) {
            _logger().error(QStringLiteral("close error: ") + RecogniserSettings::loggable(failure));
            if (socket)
                socket->close(QWebSocketProtocol::CloseCodeNormal);
        }
    }
    if (!self)
        co_return;
    m_handlers.clear();
    m_terminationCompleter.reset();
    // Deleted later, not at once, as this code may be running inside one of the socket's own
    // signals.
    if (socket && m_socket == socket)
        socket->deleteLater();
    m_socket = nullptr;
    m_audioSubscribed = false;
}
