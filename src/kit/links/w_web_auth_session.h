#pragma once

#include <QString>
#include <QUrl>

#include <qcorotask.h>

// The web-authentication session of this platform: the page opens in the system browser and the
// session ends with the link on the callback scheme that reaches the app (WAppLinks) carrying the
// session's own "state". Each session puts a fresh random "state" in the page's address; a link
// without it is not this session's (anyone may hand the app a link) and is ignored while the
// session goes on waiting. At most one session waits.
class WWebAuthSession {
public:
    // The full callback link. Fails with WPlatformFailure: "CANCELED" when cancelled (or replaced
    // by a newer session), "launch_failed" when no browser opened the page.
    static QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme);
    // A random text of `bytes` bytes in base64url, for states and nonces.
    static QString randomToken(int bytes = 32);
    // Ends the waiting session, if any, as cancelled.
    static void cancel();
    static bool isWaiting();
};
