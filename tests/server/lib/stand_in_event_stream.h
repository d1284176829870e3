#pragma once

#include "stand_in_live_speech.h"
#include "stand_in_tls.h"
#include "stand_in_types.h"

#include <QDateTime>
#include <QList>
#include <QUrlQuery>

#include <functional>
#include <vector>

class QWebSocket;

namespace testserver {

// The event-stream streaming recogniser as a stand-in: a secure websocket on 127.0.0.1
// ("/stream-transcription-websocket"). It checks the presigned address (Signature V4, service
// "transcribe", its own credentials) and the session's query, checks both CRCs of every frame,
// counts the PCM of the AudioEvents, sends the scripted events once the first audio arrives and
// closes with 1000 after the empty AudioEvent. A bad address or frame closes with 1008. With
// `speech` on it also "hears" the audio it receives and answers a partial then a final
// TranscriptEvent per segment (16-bit PCM at the session's sample rate).
class StandInEventStreamPeer : public StandInSecurePeer {
public:
    // One message the peer sends: an event-stream frame of headers (all texts) and a payload.
    struct Frame {
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray payload;
        QByteArray raw; // when set, sent as it is instead (a corrupt frame, say)
    };

    explicit StandInEventStreamPeer(QObject* parent = nullptr);

    bool start();
    QString host() const; // "127.0.0.1:<port>"

    // --- Behaviour.
    QString accessKeyId = QStringLiteral("AKID-transcribe");
    QString secretAccessKey = QStringLiteral("secret-transcribe");
    QString region = QStringLiteral("us-west-2");
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Sent after the first AudioEvent of each connection, in order.
    std::vector<Frame> script;
    // Abort the connection (no close frame) right after the script.
    bool dropAfterScript = false;
    // Results paced by the audio received; off unless given a segment length.
    StandInLiveSpeech speech;

    // --- What happened.
    struct Connection {
        QUrlQuery query;
        QString rejected; // why the address or a frame was refused; empty when all was well
        qint64 pcmBytes = 0;
        int audioEvents = 0;
        bool inputEnded = false; // the empty AudioEvent arrived
        bool closed = false;
        int closeCode = -1;
    };
    QList<Connection> connections;

    static Frame transcriptEvent(const Json& event);
    // A "TranscriptEvent" with one result per entry of `results`.
    static Frame results(const std::vector<Json>& results);
    // A result {"StartTime", "IsPartial", "Alternatives": [{"Transcript", "Items"}]}.
    static Json result(double startTime, bool partial, const QString& transcript, const QStringList& speakers = {});
    static Frame exception(const QByteArray& type, const QString& message);
    // The result of the stand-in speech, its words spoken by speaker "0" when labelled.
    static Json result(const StandInLiveSpeech::Result& heard, bool speakerLabels);

    // The remote-configuration entries ("aw_tra_*") that give the app this peer's credentials as
    // its transcription account, enciphered as the app deciphers them.
    Json accountConfig() const;

    // The stand-in's own framing, written apart from the application's codec.
    static QByteArray encode(const Frame& frame);
    // False when a length or a CRC is wrong; `headers` then holds what was read.
    static bool decode(const QByteArray& bytes, Frame& frame);

protected:
    void accept(qsizetype index, QWebSocket* socket) override;

private:
    void onBinary(qsizetype index, QWebSocket* socket, const QByteArray& bytes);
    QString checkAddress(const QUrl& url) const;
};

} // namespace testserver
