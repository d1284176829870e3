#pragma once

#include "stand_in_store.h"
#include "stand_in_types.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;

namespace testserver {

// What the server does on a websocket after reading the client's one request: frames
// {status, msg, data {type, data}} and pauses, in order. Unless the script ends with
// silence(), disconnect() or drop(), the server closes the socket after the last step.
class WsScript {
public:
    struct Step {
        enum class Kind { Frame, Fragmented, Raw, Pause, Hold, Silence, Disconnect, Drop };
        Kind kind;
        QByteArray text; // the message of a Frame, Fragmented or Raw step
        int ms = 0; // the length of a Pause; the bytes per fragment; the code of a Disconnect
    };

    WsScript& data(const QString& text);
    // A "data" frame sent as one text message in websocket fragments of `fragmentBytes` bytes of
    // UTF-8 each, cut wherever the count falls (inside a character too).
    WsScript& fragmentedData(const QString& text, int fragmentBytes);
    WsScript& tools(const QString& text);
    WsScript& done(const Json& data = Json::object());
    WsScript& closeFrame(const Json& data = nullptr);
    // A frame with a negative status (or any status) and its msg.
    WsScript& error(int status, const QString& msg);
    // A message sent as it is (for example text that is not JSON).
    WsScript& raw(const QByteArray& text);
    WsScript& pause(int ms);
    // Wait until the test calls `StandInServer::resumeWebSockets`, then go on with the next step:
    // lets a test move the client's clock between two frames.
    WsScript& hold();
    // Send nothing more and leave the socket open until the client closes it.
    WsScript& silence();
    // Close the socket with a close frame now (code 1000 unless given); later steps are not run.
    WsScript& disconnect(int closeCode = 1000);
    // Drop the connection without a close frame; the client sees a socket error.
    WsScript& drop();

    const std::vector<Step>& steps() const { return m_steps; }

    static QByteArray frame(const char* type, const Json& data);

private:
    std::vector<Step> m_steps;
};

// Websocket exchanges under "/ws": each is logged, reads one request and answers by script.
class StandInWebSockets : public QObject {
public:
    using LogFn = std::function<std::shared_ptr<LoggedRequest>(LoggedRequest)>;

    StandInWebSockets(StandInStore& store, LogFn log, QObject* parent = nullptr);
    ~StandInWebSockets() override;

    void accept(std::unique_ptr<QWebSocket> socket, QList<QPair<QByteArray, QByteArray>> headers);
    void setScript(const QString& path, WsScript script);
    // The next exchange on `path` runs `script`, once; queued scripts run in the order given,
    // before the script set for the path (or the default).
    void queueScript(const QString& path, WsScript script);
    // Closes every open exchange and forgets the scripts.
    void clear();
    int openCount() const;
    // Every exchange waiting at a hold step goes on with its next step.
    void resumeHeld();

private:
    class Session; // a child QObject per exchange, owning its socket

    QList<Session*> sessions() const;
    void onRequest(Session* session, const QString& message);
    void runStep(Session* session, size_t index);
    WsScript defaultScript(const LoggedRequest& request);
    WsScript ragScript(const LoggedRequest& request);

    StandInStore& m_store;
    LogFn m_log;
    QHash<QString, WsScript> m_scripts;
    QHash<QString, QList<WsScript>> m_queued;
};

} // namespace testserver
