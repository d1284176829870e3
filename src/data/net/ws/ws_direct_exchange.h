#pragma once

#include "data/net/ws/ws_stream_callbacks.h"
#include "kit/async/completer.h"

#include <nlohmann/json.hpp>

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <qcorotask.h>

// One unpaced streaming exchange: each frame is handled as it arrives, without a queue or
// splitting. It deletes itself once the socket has ended.
class WsDirectExchange : public QObject {
public:
    using Json = nlohmann::ordered_json;

    struct Options {
        QUrl url;
        Json request;
        qint64 timeoutMs = 0;
        WsStreamCallbacks callbacks;
    };

    // Completes once the socket is open and listened to, or once a failed connection was reported.
    static QCoro::Task<void> start(Options options);

    ~WsDirectExchange() override;

private:
    explicit WsDirectExchange(Options options);

    void onConnected();
    void onMessage(const QString& message);
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void connectionFailed(bool tls);
    void cleanUp();
    void watchdogTick();
    void reportError(const WException& error);

    Options m_options;
    QWebSocket m_socket;
    QTimer m_watchdog;
    Completer<void> m_ready;
    bool m_activity = false;
    bool m_opened = false;
    bool m_failed = false;
    bool m_tlsFailed = false;
    bool m_ended = false;
};
