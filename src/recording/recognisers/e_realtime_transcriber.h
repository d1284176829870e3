#pragma once

#include "kit/async/completer.h"
#include "kit/net/w_cancel_token.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class WLogger;
class WPcmSink;

// The client of one realtime transcription session: asks the product server for the session
// ("/zub_realtime"), opens the service's websocket, streams PCM as binary frames and turns the
// service's messages into events for its handlers ("open", "transcript", "error", "close",
// "done"). One transcriber serves one session.
class ERealtimeTranscriber : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const nlohmann::ordered_json& argument)>;

    explicit ERealtimeTranscriber(QObject* parent = nullptr);
    ~ERealtimeTranscriber() override;

    // The default endpoint: "wss://" + the deployment's realtime host + "/v3/ws".
    static QString defaultRealtimeUrl();

    QString realtimeUrl;
    qint64 sampleRate = 48000;
    std::optional<QString> encoding;
    bool formatTurns = true;
    double endOfTurnConfidenceThreshold = 0.7;
    qint64 minEndOfTurnSilenceWhenConfident = 1000;
    qint64 maxTurnSilence = 2400;

    // The one callback of an event, replacing an earlier one.
    void on(const QString& event, Handler callback);
    // Sets up the session for a language tag and opens the websocket. A refused session or a
    // socket that does not open fails with a WException whose canFallback is set; a
    // "realtime_url" that is not "wss" fails without it.
    QCoro::Task<void> create(QString language);
    // A new PCM input: each chunk goes out as one binary frame while the socket is open.
    std::shared_ptr<WPcmSink> sink();
    // Throws the state error "Socket is not open for communication" without an open socket.
    void sendAudio(const QByteArray& bytes);
    // Ends the session: "Terminate", then (when waiting) "Termination" or the bound of
    // RecogniserSettings::kTerminationWaitMs on the kit's clock, then close code 1000. An end it
    // causes is not reported to the handlers, which are cleared.
    QCoro::Task<void> close(bool waitForSessionTermination = true);

    // The socket address: `realtimeUrl` with its query replaced by the session's parameters.
    // Throws a WException "Invalid protocol, must be wss" for another scheme.
    QUrl _connectionUrl(const std::optional<QString>& token, const std::optional<QString>& speechModel) const;

    // The transcriber's error log, tag "ERealtimeTranscriber".
    static const WLogger& _logger();

private:
    friend class RealtimePcmSink;

    QCoro::Task<void> open(QUrl url);
    void onMessage(const QString& text);
    void onSocketEnd();
    void emitEvent(const QString& event, const nlohmann::ordered_json& argument);
    void _send(const QByteArray& bytes, bool binary);

    QHash<QString, Handler> m_handlers;
    QPointer<QWebSocket> m_socket;
    WCancelTokenPtr m_setupCancelToken;
    std::optional<Completer<void>> m_terminationCompleter;
    // Cleared by close: sinks stop forwarding.
    bool m_audioSubscribed = true;
    bool m_closing = false;
};
