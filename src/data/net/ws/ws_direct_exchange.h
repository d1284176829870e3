#pragma once

#include "data/net/ws/ws_exchange_base.h"
#include "data/net/ws/ws_stream_callbacks.h"
#include "kit/async/completer.h"

#include <QUrl>

#include <qcorotask.h>

// One unpaced streaming exchange: each frame is handled as it arrives, without a queue or
// splitting. It deletes itself once the socket has ended.
class WsDirectExchange : public WsExchangeBase {
public:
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

    void onMessage(const QString& message) override;
    void onOpened() override;
    void cancel() override;
    void onSocketFailure(const QString& message) override;
    void onSocketClosed() override;
    void onConnectionFailed(const QString& message) override;
    void cleanUp();
    void reportError(const WException& error);

    Options m_options;
    Completer<void> m_ready;
};
