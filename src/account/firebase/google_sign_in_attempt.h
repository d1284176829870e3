#pragma once

#include "account/firebase/google_sign_in.h"
#include "kit/async/completer.h"

#include <QOAuthHttpServerReplyHandler>
#include <QObject>

class QOAuth2AuthorizationCodeFlow;

// Qt's handler drops a failed token request with a warning and leaves the flow waiting; this one
// reports it, and hands on every other answer as Qt does.
class GoogleLoopbackReplyHandler : public QOAuthHttpServerReplyHandler {
    Q_OBJECT
public:
    using QOAuthHttpServerReplyHandler::QOAuthHttpServerReplyHandler;
    void networkReplyFinished(QNetworkReply* reply) override;

signals:
    void tokenRequestFailed(const QString& why);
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
