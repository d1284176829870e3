/*
 * Plays a live transcription service over a secure websocket. start() puts a session endpoint on
 * the product server, whose answer sends the client to url(); accept() then records each socket as
 * a Connection, and the frames that follow update it. Audio frames trigger the turns, while text
 * frames matter only when they ask to terminate. The handlers find their Connection by index, so
 * the entries of `connections` must keep their positions while sockets are open.
 */
#include "stand_in_realtime.h"

#include "stand_in_server.h"

#include <QWebSocket>

namespace testserver {

StandInRealtimePeer::StandInRealtimePeer(QObject* parent)
    : StandInSecurePeer(QStringLiteral("realtime stand-in"), parent)
{ }

// Listening comes first because url() needs the port. The handler reads `setup` and `sessionExtra`
// at each request, so a test may change them between sessions.
bool StandInRealtimePeer::start(StandInServer& server)
{
    if (!listenSecurely())
        return false;
    server.setHandler(QStringLiteral("POST"), QStringLiteral("/rest/zub_realtime"), [this](const LoggedRequest&) {
        if (setup == Setup::Failure)
            return Reply::apiError(-1, QStringLiteral("realtime sessions are unavailable"));
        if (setup == Setup::Disabled)
            return Reply::ok(Json { { "enabled", false } });
        Json data = Json { { "token", kToken }, { "realtime_url", toStd(url()) } };
        for (auto it = sessionExtra.begin(); it != sessionExtra.end(); ++it)
            data[it.key()] = it.value();
        return Reply::ok(data);
    });
    return true;
}

QString StandInRealtimePeer::url() const
{
    return QStringLiteral("wss://127.0.0.1:%1/v3/ws").arg(port());
}

int StandInRealtimePeer::openConnections() const
{
    int open = 0;
    for (const Connection& connection : connections)
        open += connection.closed ? 0 : 1;
    return open;
}

Json StandInRealtimePeer::turn(const QString& transcript, bool endOfTurn, const std::vector<Json>& words)
{
    Json list = Json::array();
    for (const Json& word : words)
        list.push_back(word);
    return Json { { "type", "Turn" }, { "transcript", toStd(transcript) }, { "end_of_turn", endOfTurn },
        { "words", list } };
}

Json StandInRealtimePeer::word(qint64 start, qint64 end, double confidence, const QString& text)
{
    return Json { { "start", start }, { "end", end }, { "confidence", confidence }, { "text", toStd(text) } };
}

Json StandInRealtimePeer::turn(const StandInLiveSpeech::Result& result)
{
    std::vector<Json> words;
    for (const StandInLiveSpeech::Word& w : result.words)
        words.push_back(word(w.startMs, w.endMs, 0.9, w.text));
    return turn(result.transcript, result.final, words);
}

void StandInRealtimePeer::accept(qsizetype index, QWebSocket* socket)
{
    // The entry is added before the token is checked, so a refused connection is recorded too,
    // with its close code once it has closed.
    Connection connection;
    connection.query = QUrlQuery(socket->requestUrl());
    connections.append(connection);
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this, index, socket](const QString& text) { onText(index, socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [this, index, socket](const QByteArray& bytes) { onBinary(index, socket, bytes); });
    whenClosed(socket, [this, index](int code) {
        connections[index].closed = true;
        connections[index].closeCode = code;
    });
    if (connection.query.queryItemValue(QStringLiteral("token")) != QLatin1String(kToken))
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bad token"));
    else
        socket->sendTextMessage(QStringLiteral(R"({"type":"Begin","id":"rt-session-1","expires_at":1900000000})"));
}

void StandInRealtimePeer::onText(qsizetype index, QWebSocket* socket, const QString& text)
{
    Json message;
    // Text that is not JSON is dropped here, because parse() would throw on it.
    if (!Json::accept(toStd(text)))
        return;
    message = Json::parse(toStd(text));
    if (message.value("type", Json("")) != "Terminate")
        return;
    ++connections[index].terminates;
    if (answerTerminate)
        socket->sendTextMessage(QStringLiteral(R"({"type":"Termination","audio_duration_seconds":1})"));
}

void StandInRealtimePeer::onBinary(qsizetype index, QWebSocket* socket, const QByteArray& bytes)
{
    Connection& connection = connections[index];
    const qint64 before = connection.pcmBytes;
    connection.pcmBytes += bytes.size();
    // Two bytes per sample turn the rate into bytes per second: sample_rate=16000 gives 32000, and
    // a missing or unreadable rate counts as 48000, giving 96000. due() gets the byte totals
    // before and after this frame.
    if (speech.isOn()) {
        const qint64 rate = connection.query.queryItemValue(QStringLiteral("sample_rate")).toLongLong();
        for (const StandInLiveSpeech::Result& result :
            speech.due(before, connection.pcmBytes, 2 * (rate > 0 ? rate : 48000)))
            socket->sendTextMessage(fromStd(turn(result).dump()));
    }
    // The scripted turns go out once per connection, on its first binary frame; later frames only
    // add to the counts and feed the speech.
    if (++connection.pcmFrames != 1)
        return;
    for (const Json& message : turns)
        socket->sendTextMessage(fromStd(message.dump()));
    if (afterTurns == AfterTurns::Drop)
        dropSoon(socket);
    else if (afterTurns == AfterTurns::Close)
        socket->close(QWebSocketProtocol::CloseCodeNormal);
}

} // namespace testserver
