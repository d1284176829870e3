#pragma once

#include "kit/net/w_request_args.h"

#include <QByteArray>
#include <QUrl>

#include <qcorotask.h>

#include <functional>

class QNetworkAccessManager;

struct WHttpResponse {
    int statusCode = 0;
    QByteArray body;
};

// The HTTP transport of the kit: one network access manager without cookie jar or cache, so
// that every call stands alone. Failures are thrown as WHttpFailure, sorted by kind.
class WHttpClient {
public:
    using DelayFunction = std::function<QCoro::Task<void>(int ms)>;

    // Sends one request. An answer outside 200..299 is a bad-response failure (its body unread).
    // A token cancelled before the call fails it at once without sending anything.
    static QCoro::Task<WHttpResponse> send(QUrl url, QByteArray verb, WRequestBody body, WRequestOptions options,
        WCancelTokenPtr cancelToken = {}, WSendProgress onSendProgress = {});

    // Waits `ms` milliseconds on the event loop (tests replace the clock).
    static QCoro::Task<void> delay(int ms);
    // Tests: record or shorten the waits between repetitions; an empty function restores the timer.
    static void setDelayFunction(DelayFunction delay);

    static QNetworkAccessManager& manager();
};
