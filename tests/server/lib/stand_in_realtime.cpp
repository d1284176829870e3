#include "stand_in_realtime.h"

#include "stand_in_server.h"
#include "stand_in_tls.h"

#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace testserver {

void dropSoon(QWebSocket* socket)
{
    socket->flush();
    QTimer::singleShot(100, socket, [socket] { socket->abort(); });
}

StandInRealtimePeer::StandInRealtimePeer(QObject* parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("realtime stand-in"), QWebSocketServer::SecureMode, this))
{
    m_server->setSslConfiguration(StandInTls::instance().serverConfiguration());
    connect(m_server, &QWebSocketServer::newConnection, this, &StandInRealtimePeer::onConnection);
}

StandInRealtimePeer::~StandInRealtimePeer()
{
    for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets))
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
}

bool StandInRealtimePeer::start(StandInServer& server)
{
    StandInTls::instance().trustInThisProcess();
    if (!m_server->listen(QHostAddress::LocalHost, 0))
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
    return QStringLiteral("wss://127.0.0.1:%1/v3/ws").arg(m_server->serverPort());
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

void StandInRealtimePeer::onConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const qsizetype index = connections.size();
        Connection connection;
        connection.query = QUrlQuery(socket->requestUrl());
        connections.append(connection);
        m_sockets.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, index, socket](const QString& text) { onText(index, socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, index, socket](const QByteArray& bytes) { onBinary(index, socket, bytes); });
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
            connections[index].closed = true;
            connections[index].closeCode = int(socket->closeCode());
            socket->deleteLater();
        });
        if (connection.query.queryItemValue(QStringLiteral("token")) != QLatin1String(kToken)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bad token"));
            continue;
        }
        socket->sendTextMessage(QStringLiteral(R"({"type":"Begin","id":"rt-session-1","expires_at":1900000000})"));
    }
}

void StandInRealtimePeer::onText(qsizetype index, QWebSocket* socket, const QString& text)
{
    Json message;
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
    connection.pcmBytes += bytes.size();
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
