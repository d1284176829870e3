#pragma once

#include "stand_in_live_speech.h"
#include "stand_in_tls.h"
#include "stand_in_types.h"

#include <QList>
#include <QUrlQuery>

#include <vector>

class QWebSocket;

namespace testserver {

class StandInServer;

// The realtime transcription service as a stand-in: a secure websocket on 127.0.0.1 ("/v3/ws")
// and the product server's "/rest/zub_realtime", which hands out sessions pointing at it.
// Per connection it checks the token, sends "Begin", reads PCM and, once the first audio
// arrives, sends the scripted turns; with `speech` on it also "hears" the audio it receives and
// answers a partial then a final "Turn" per segment (16-bit PCM at the session's sample rate). On
// "Terminate" it answers "Termination" (unless told to keep silent) and waits for the client to
// close.
class StandInRealtimePeer : public StandInSecurePeer {
public:
    enum class Setup { Session, Disabled, Failure };
    enum class AfterTurns { Stay, Drop, Close };

    static constexpr const char* kToken = "rt-token-1";

    explicit StandInRealtimePeer(QObject* parent = nullptr);

    // Listens and answers "/rest/zub_realtime" on `server`. False when it cannot listen.
    bool start(StandInServer& server);
    QString url() const; // "wss://127.0.0.1:<port>/v3/ws"

    // --- Behaviour.
    Setup setup = Setup::Session;
    // Extra keys of the session answer (its "realtime_url" and "token" are set unless given here).
    Json sessionExtra = Json::object();
    // The "Turn" messages sent after the first PCM frame of each connection.
    std::vector<Json> turns;
    AfterTurns afterTurns = AfterTurns::Stay;
    bool answerTerminate = true;
    // Turns paced by the audio received; off unless given a segment length.
    StandInLiveSpeech speech;

    // --- What happened.
    struct Connection {
        QUrlQuery query;
        qint64 pcmBytes = 0;
        int pcmFrames = 0;
        int terminates = 0;
        bool closed = false;
        int closeCode = -1; // the client's close code
    };
    QList<Connection> connections;
    int openConnections() const;

    // A "Turn" message.
    static Json turn(const QString& transcript, bool endOfTurn, const std::vector<Json>& words = {});
    // A word map {"start", "end", "confidence", "text"}.
    static Json word(qint64 start, qint64 end, double confidence, const QString& text);
    // The "Turn" of a result of the stand-in speech.
    static Json turn(const StandInLiveSpeech::Result& result);

protected:
    void accept(qsizetype index, QWebSocket* socket) override;

private:
    void onText(qsizetype index, QWebSocket* socket, const QString& text);
    void onBinary(qsizetype index, QWebSocket* socket, const QByteArray& bytes);
};

} // namespace testserver
