#pragma once

#include "stand_in_oauth.h"
#include "stand_in_identity.h"
#include "stand_in_store.h"
#include "stand_in_types.h"
#include "stand_in_video_site.h"
#include "stand_in_ws.h"

#include <QAbstractSocket>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace testserver {

class HttpFront;
class StandInRest;

// A stand-in for the product's server, on 127.0.0.1, for tests and local runs.
//   REST under "/rest" (envelope {status, msg, data}), websockets under "/ws" on the same port,
//   uploaded files under "/files/<key>", shared-drive style downloads at "/uc?export=download&id=<key>"
//   (GET and HEAD, with Content-Disposition), and object reads checked as Google V4 signed URLs
//   (a query with X-Goog-Signature) or as AWS Signature V4 requests (an AWS4-HMAC-SHA256
//   Authorization header) at "/<key>", and the video site's watch pages and caption XML (videoSite()).
//   Shared notes are shown as web pages at "/notes/<share id>/<kind>?note_id=<note share id>".
// What it knows is in memory unless store().openData() keeps it in a folder; it logs every request
// and can be told to misbehave.
class StandInServer : public QObject {
public:
    explicit StandInServer(QObject* parent = nullptr);
    ~StandInServer() override;

    // Listens on 127.0.0.1; port 0 lets the OS choose. False when it cannot listen (listenError()).
    bool start(quint16 port = 0);
    QAbstractSocket::SocketError listenError() const { return m_listenError; }
    QString listenErrorString() const { return m_listenErrorString; }
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString apiBaseUrl() const; // baseUrl() + "/rest"
    QString wsBaseUrl() const; // "ws://127.0.0.1:<port>/ws"
    QString identityBaseUrl() const; // baseUrl() + "/identity/v1"

    // Forgets the log, scripts, answers, records, users, objects, keys and configuration, and
    // closes open websockets.
    void reset();

    // --- What it received, oldest first. A method is upper case ("GET"), "WS" for a websocket.
    QList<LoggedRequest> requests() const;
    QList<LoggedRequest> requests(const QString& path, const QString& method = {}) const;
    int count(const QString& path, const QString& method = {}) const;
    // The newest matching request; an empty one (method empty) when there is none.
    LoggedRequest last(const QString& path, const QString& method = {}) const;
    void clearLog();

    // --- Misbehaviour for a path (and the sub-paths below it), for one method or any.
    // The longest matching path wins; scripts of one key run in the order given.
    void script(const QString& path, Scripted scripted);
    void script(const QString& method, const QString& path, Scripted scripted);
    void clearScripts();
    // Answers of `Scripted::hold` scripts go out now, in the order they arrived.
    void releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    // --- Answers.
    // The map "/rest/config" answers (default {}).
    void setConfig(Json config);
    // What every account that signs in from now on is given (ostrel-server --grant); the phone-call
    // grant also turns "show_phone_call_feature" on, and without it the app decides by the
    // account's region again.
    void grant(StandInStore::Grants grants);
    // The data GET "/rest/zub_mac_update" answers, whatever the query; none (the default): null.
    void setUpdateFeed(std::optional<Json> feed);
    // Answers this exact path (and method, empty for any) with the envelope of `data`.
    void setData(const QString& method, const QString& path, Json data);
    // Answers this exact path (and method, empty for any) with whatever `handler` returns.
    void setHandler(const QString& method, const QString& path, Handler handler);
    // Frames a websocket path ("/ws/zub_chat") sends after the request, for every exchange.
    void setWsScript(const QString& path, WsScript script);
    // The next exchange on the path runs `script`, once; a queue per path, before the set script.
    void queueWsScript(const QString& path, WsScript script);
    int openWebSockets() const;
    // Exchanges waiting at a `WsScript::hold` step go on.
    void resumeWebSockets();

    // --- State.
    StandInStore& store() { return *m_store; }
    // How "/rest/zub_transcribe" jobs end (reset() restores the default).
    TranscribeJobScript& transcribeJob() { return m_store->transcribeJob; }
    // Watch pages, caption XML and the server's captions of videos.
    StandInVideoSite& videoSite() { return m_videoSite; }
    // The Google authorization and token endpoints and the Apple sign-in page.
    StandInOAuth& oauth() { return m_oauth; }
    // E-mail/password accounts and the account web pages (in memory only).
    StandInIdentity& identity() { return m_identity; }
    // A record of a resource ("zub_notebook"); its id is kept when given. Returns it as stored.
    Json addRecord(const QString& resource, Json record);
    std::vector<Json> records(const QString& resource) const;
    std::optional<Json> record(const QString& resource, qint64 id) const;
    Json addUser(Json user); // needs "login_id"
    std::optional<Json> user(const QString& loginId) const;
    // The clock that stamps records and checks signed requests.
    void setClock(std::function<QDateTime()> now);

    // --- The phone-call service. Calls are records of "zub_outgoing_call", verified numbers of
    // "zub_call_verification"; a code sent is never texted anywhere.
    // The code that checks `phone`; without one every code is refused.
    void setVerificationCode(const QString& phone, const QString& code);
    // Sets the status a call's next poll answers.
    void setCallStatus(qint64 callId, int status);
    // Ends a call with status 3 and makes its notebook and audio source, which the call's
    // notebook answer carries from now on. Returns {notebook, source}.
    Json finishCall(qint64 callId);

    // --- Objects: uploads, signed reads.
    // `fileName` is what a download offers in Content-Disposition; default the key's last segment.
    void putObject(const QString& key, QByteArray bytes, QByteArray contentType = "application/octet-stream",
        QString fileName = {});
    std::optional<QByteArray> object(const QString& key) const;
    // The upload answer's url is this base followed by the key; default baseUrl() + "/files/".
    void setUploadUrlBase(const QString& base);
    QString uploadUrlBase() const;
    // The RSA key that checks Google V4 signed URLs: a public key or the signer's private key (PEM).
    void setGoogleSigningKey(QByteArray pem);
    void setAwsCredentials(QString accessKeyId, QString secretAccessKey, QString region = QStringLiteral("us-west-2"));

private:
    friend class HttpFront;

    struct ScriptEntry {
        QString method;
        QString path;
        Scripted scripted;
    };
    struct Override {
        QString method;
        QString path;
        Handler handler;
    };

    void onHttpRequest(LoggedRequest request, QTcpSocket* socket);
    std::optional<Scripted> takeScript(const LoggedRequest& request);
    Reply answer(const LoggedRequest& request);
    Reply objectRead(const LoggedRequest& request);
    std::shared_ptr<LoggedRequest> log(LoggedRequest request);

    std::unique_ptr<StandInStore> m_store;
    std::unique_ptr<StandInRest> m_rest;
    std::unique_ptr<HttpFront> m_front;
    StandInWebSockets* m_ws = nullptr;
    StandInVideoSite m_videoSite;
    StandInOAuth m_oauth;
    StandInIdentity m_identity;
    quint16 m_port = 0;
    QAbstractSocket::SocketError m_listenError = QAbstractSocket::UnknownSocketError;
    QString m_listenErrorString;
    std::vector<std::shared_ptr<LoggedRequest>> m_log;
    std::vector<ScriptEntry> m_scripts;
    std::vector<Override> m_overrides;
    std::vector<std::function<void()>> m_held;
    QString m_uploadUrlBase; // empty: the default
    QByteArray m_googleKey;
    QString m_awsKeyId;
    QString m_awsSecret;
    QString m_awsRegion;
};

} // namespace testserver
