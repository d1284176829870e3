#pragma once

#include <QString>
#include <QUrl>

#include <qcorotask.h>

// The web-authentication session of this platform: the page opens in the system browser and the
// session ends with the next link on the callback scheme that reaches the app (WAppLinks). At most
// one session waits; a link arriving while none waits is not a session's.
class WWebAuthSession {
public:
    // The full callback link. Fails with WPlatformFailure: "CANCELED" when cancelled (or replaced
    // by a newer session), "launch_failed" when no browser opened the page.
    static QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme);
    // Ends the waiting session, if any, as cancelled.
    static void cancel();
    static bool isWaiting();
};
