#pragma once

#include "account/firebase/google_sign_in.h"
#include "kit/async/completer.h"

#include <QOAuthHttpServerReplyHandler>
#include <QOAuthOobReplyHandler>
#include <QObject>

class QOAuth2AuthorizationCodeFlow;

// The reply handler the flow sees. The browser's return reaches a loopback listener, which any
// page or local process can send a request to, and Qt 6.4's flow acts on an error in that request
// before it compares the state: so only requests carrying the flow's state go on to the flow; the
// rest are answered, logged and ignored, and the sign-in goes on waiting. Qt's handler also drops
// a failed token request with a warning and leaves the flow waiting; this one reports it.
class GoogleLoopbackReplyHandler : public QOAuthOobReplyHandler {
    Q_OBJECT
public:
    explicit GoogleLoopbackReplyHandler(QObject* parent = nullptr);

    bool isListening() const { return m_listener->isListening(); }
    void close() { m_listener->close(); }
    // The loopback address the page returns to.
    QString callback() const override { return m_listener->callback(); }
    // The state of the flow's request; a return without it is not the flow's.
    void setState(const QString& state) { m_state = state; }
    void networkReplyFinished(QNetworkReply* reply) override;

signals:
    void tokenRequestFailed(const QString& why);

private:
    void onReturn(const QVariantMap& data);

    QOAuthHttpServerReplyHandler* m_listener;
    QString m_state;
};

// One run of the authorization-code flow: the loopback listener, the browser, the code and the
// token exchange. It completes once and is then deleted.
class GoogleSignInAttempt : public QObject {
    Q_OBJECT
public:
    explicit GoogleSignInAttempt(GoogleSignInSettings settings, QObject* parent = nullptr);
    ~GoogleSignInAttempt() override;

    QCoro::Task<FirebaseUser> run();
    void cancel();

private:
    void fail(bool cancelled, const QString& why);
    void onGranted();

    GoogleSignInSettings m_settings;
    QString m_verifier;
    QOAuth2AuthorizationCodeFlow* m_flow = nullptr;
    GoogleLoopbackReplyHandler* m_handler = nullptr;
    Completer<FirebaseUser> m_result;
};
