#include "kit/net/guarded_http.h"

#include "kit/async/completer.h"
#include "kit/ui/w_ui_clock.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

namespace {

// What one exchange shares with the callbacks of its replies.
struct GuardedHttpState {
    WCancelTokenPtr stop = WCancelToken::create();
    bool timedOut = false;
    bool cancelled = false;
};

// What one reply leaves behind while it runs.
struct GuardedHttpHop {
    QByteArray body;
    bool cut = false;
    Completer<void> finished;
};

bool guardedHttpIsCredential(const QByteArray& name)
{
    for (const char* credential : { "Authorization", "Cookie", "Proxy-Authorization" }) {
        if (name.compare(credential, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The Host field the client would write for `url`: the name in its ASCII form, the port when the
// URL names one.
QByteArray guardedHttpHostField(const QUrl& url)
{
    QByteArray host = QUrl::toAce(url.host());
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// An answer with a status, as opposed to a failure on the way.
bool guardedHttpAnswered(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

} // namespace

bool GuardedHttp::isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString GuardedHttp::timeoutText(qint64 deadlineMs)
{
    return QStringLiteral("Error: request timed out after %1 ms").arg(deadlineMs);
}

QCoro::Task<GuardedHttpResult> GuardedHttp::send(GuardedHttpRequest request) const
{
    auto state = std::make_shared<GuardedHttpState>();
    QObject context;
    if (request.cancel) {
        if (request.cancel->isCancelled())
            co_return QStringLiteral("Error: request cancelled");
        QObject::connect(request.cancel.get(), &WCancelToken::cancelled, &context, [state] {
            state->cancelled = true;
            state->stop->cancel();
        });
    }
    WUiTimer deadline = WUiClock::instance().singleShot(request.deadlineMs, &context, [state] {
        state->timedOut = true;
        state->stop->cancel();
    });
    auto stopped = [&state, &request]() -> std::optional<QString> {
        if (state->timedOut)
            return timeoutText(request.deadlineMs);
        if (state->cancelled)
            return QStringLiteral("Error: request cancelled");
        return std::nullopt;
    };

    // One client for this exchange: no cookies, no cache, no proxy (a proxy would resolve the
    // host itself).
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setProxy(QNetworkProxy::NoProxy);
    const QUrl first = request.url;
    QUrl target = first;
    QByteArray verb = request.verb;
    std::optional<QByteArray> payload = request.body;
    bool credentials = true;
    QNetworkReply* reply = nullptr;
    std::shared_ptr<GuardedHttpHop> hop;
    for (int redirects = 0;; ++redirects) {
        if (!isWebUrl(target))
            co_return QStringLiteral("Error: URL must use http or https scheme");
        QCoro::Task<HttpAddressVerdict> checking = m_guard.check(target, state->stop);
        const HttpAddressVerdict verdict = co_await std::move(checking);
        if (const std::optional<QString> stop = stopped())
            co_return *stop;
        if (verdict.refusal)
            co_return *verdict.refusal;

        QUrl wire = target;
        QNetworkRequest message;
        if (verdict.address) {
            // To the address that was checked, never to what a second lookup would answer; the
            // server still sees its name, and TLS still verifies it.
            wire.setHost(verdict.address->toString());
            message.setRawHeader("Host", guardedHttpHostField(target));
            message.setPeerVerifyName(target.host());
            // HTTP/2 names the server by the address in the URL.
            message.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        }
        message.setUrl(wire);
        message.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        message.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        message.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        message.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : std::as_const(request.headers)) {
            if (!credentials && guardedHttpIsCredential(name))
                continue;
            if (!payload && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                continue;
            message.setRawHeader(name, value);
        }
        if (verb == "HEAD")
            reply = manager.head(message);
        else if (payload)
            reply = manager.sendCustomRequest(message, verb, *payload);
        else
            reply = manager.sendCustomRequest(message, verb);
        reply->setReadBufferSize(64 * 1024);

        hop = std::make_shared<GuardedHttpHop>();
        const qsizetype cap = request.maxBodyBytes;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, hop, cap] {
            if (hop->cut)
                return;
            hop->body.append(reply->read(cap + 1 - hop->body.size()));
            if (hop->body.size() > cap) {
                hop->body.truncate(cap);
                hop->cut = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [hop] { hop->finished.complete(); });
        QObject::connect(state->stop.get(), &WCancelToken::cancelled, reply, [reply] { reply->abort(); });
        QCoro::Task<void> finishing = hop->finished.future();
        co_await std::move(finishing);
        if (const std::optional<QString> stop = stopped())
            co_return *stop;

        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        const bool redirect
            = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && !location.isEmpty();
        if (!redirect)
            break;
        if (redirects + 1 > request.maxRedirects)
            co_return QStringLiteral("Error: too many redirects (at most %1)").arg(request.maxRedirects);
        const QUrl next = target.resolved(QUrl::fromEncoded(location));
        if (!next.isValid() || !isWebUrl(next))
            co_return QStringLiteral("Error: URL must use http or https scheme");
        // As curl and browsers do: credentials meant for one server are not handed to another.
        if (!HttpAddressGuard::sameOrigin(first, next))
            credentials = false;
        // As browsers do: 303, and 301/302 after a POST, go on as GET without a body.
        if ((code == 303 && verb != "HEAD") || ((code == 301 || code == 302) && verb == "POST")) {
            verb = "GET";
            payload.reset();
        }
        target = next;
        reply->deleteLater();
    }
    deadline.cancel();

    if (!hop->cut && reply->isReadable())
        hop->body.append(reply->read(std::max<qint64>(0, request.maxBodyBytes - hop->body.size())));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !(hop->cut || guardedHttpAnswered(reply->error())))
        co_return QStringLiteral("Error: ") + reply->errorString();
    GuardedHttpResponse response;
    response.status = status.toInt();
    response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.headers = reply->rawHeaderPairs();
    // The client keeps no field of an answer with too many: an HTTP/1.1 answer without a single
    // field is that case.
    response.headersDropped = response.headers.isEmpty();
    response.body = std::move(hop->body);
    response.cut = hop->cut;
    co_return response;
}
