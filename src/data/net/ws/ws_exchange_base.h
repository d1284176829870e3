#pragma once

#include "kit/async/spawn.h"
#include "kit/ui/w_ui_clock.h"

#include <nlohmann/json.hpp>

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <functional>

class WLogger;

// What every streaming exchange does with its socket: bound the opening by the time-out, send the
// request once open, hand the caller its canceller, close a silent connection, tell a failed
// connection from a lost one, and take a close with any code but 1000 or 1001 for a socket error.
// What a frame, a cancel, a socket error or the socket's end means is up to the exchange.
class WsExchangeBase : public QObject {
public:
    using Json = nlohmann::ordered_json;
    using Canceller = std::function<void(std::function<void()> cancel)>;

    ~WsExchangeBase() override;

protected:
    WsExchangeBase(Json request, qint64 timeoutMs, Canceller canceller);

    static const WLogger& logger();

    // Callbacks belong to the caller: a failure there is reported, never thrown into the event loop.
    template <typename Fn> static void guarded(Fn&& fn)
    {
        try {
            fn();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("WsChatApis"));
        }
    }

    // Starts connecting; a handshake that has not completed within the time-out fails the
    // connection with the time-out text.
    void open(const QUrl& url);
    // Closes the socket unless it is already closed.
    void closeSocket();

    virtual void onMessage(const QString& message) = 0;
    virtual void onBinaryMessage();
    // Runs after the request was sent and the canceller handed over.
    virtual void onOpened() { }
    // What the caller's cancel function does.
    virtual void cancel() = 0;
    // A socket error (or an abnormal close) once the connection was open; runs at most once.
    virtual void onSocketFailure(const QString& message) = 0;
    // The socket's end once the connection was open.
    virtual void onSocketClosed() = 0;
    // The connection never opened; runs once.
    virtual void onConnectionFailed(const QString& message) = 0;

    QWebSocket m_socket;
    // Both limits run on the kit clock: tests move time on instead of waiting for it.
    WUiTimer m_watchdog;
    bool m_activity = false;
    bool m_opened = false;
    bool m_failed = false;
    // Set once the exchange no longer listens to its socket's errors and end.
    bool m_ended = false;

private:
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void connectionFailed(const QString& message);
    void socketFailed(const QString& message);
    void openingTimedOut();
    void startWatchdog();
    void watchdogTick();

    WUiTimer m_opening;
    Json m_request;
    qint64 m_timeoutMs = 0;
    Canceller m_canceller;
    bool m_tlsFailed = false;
    bool m_socketFailed = false;
};
