#pragma once

#include "kit/net/http_address_guard.h"
#include "kit/net/w_cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <optional>
#include <variant>

struct GuardedHttpRequest {
    QUrl url;
    QByteArray verb = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // The whole exchange, redirects and name lookups included, on the kit's clock.
    qint64 deadlineMs = 90000;
    // Reading stops past this many bytes of body.
    qsizetype maxBodyBytes = 1024 * 1024;
    int maxRedirects = 5;
    WCancelTokenPtr cancel;
};

struct GuardedHttpResponse {
    int status = 0;
    QString reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The body went past the cap and was cut there.
    bool cut = false;
    // The answer carried more header fields than the client reads: none of them are known.
    bool headersDropped = false;
};

// A failure, as the text a caller hands on ("Error: …").
using GuardedHttpResult = std::variant<GuardedHttpResponse, QString>;

// One HTTP exchange with an address that came from outside (the assistant's HTTP tool, a note's
// pictures). Every hop's host goes through the address guard and the connection goes to the
// address it checked; redirects are followed here, and Authorization, Cookie and
// Proxy-Authorization go no further once a hop leaves the first scheme, host and port; the whole
// exchange ends at its deadline however slowly the server sends; no cookies, no cache, no proxy.
class GuardedHttp {
public:
    explicit GuardedHttp(HttpAddressPolicy policy = {})
        : m_guard(std::move(policy))
    { }

    // More header fields than this in an answer and the client keeps none of them.
    static constexpr int kMaxResponseHeaderFields = 100;

    const HttpAddressGuard& guard() const { return m_guard; }
    QCoro::Task<GuardedHttpResult> send(GuardedHttpRequest request) const;

    // http or https, in any letter case.
    static bool isWebUrl(const QUrl& url);
    static QString timeoutText(qint64 deadlineMs);

private:
    HttpAddressGuard m_guard;
};
