/*
 * Sends one HTTP request through a shared network manager and turns every way it can fail into a
 * WHttpFailure. `send` builds the request, then suspends until the reply finishes, while signal
 * handlers on the reply, one timer and the cancel token write what they learn into a shared
 * CallState. That state moves through connecting, sending and receiving, and each move restarts
 * the timer with that phase's own limit. After the wait, `failureOf` combines the state with the
 * reply's error to choose the kind of failure. `delay` stands apart from this: it waits on the
 * event loop or hands over to a replaceable function.
 */
#include "kit/net/w_http_client.h"

#include "kit/async/completer.h"
#include "kit/w_http_failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;
using Kind = WHttpFailure::Kind;

// Keeps no cookies, so no call carries state from an earlier one.
class WNoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The one place the replacement delay is kept: `setDelayFunction` writes through this reference
// and `delay` reads it. It starts empty, which means the real timer is used.
WHttpClient::DelayFunction& delaySlot()
{
    static WHttpClient::DelayFunction delay;
    return delay;
}

QCoro::Task<void> timerDelay(int ms)
{
    Completer<void> done;
    // A negative wait becomes 0, which still passes through the event loop instead of completing
    // on the spot. With the application object as context, the callback is dropped if the
    // application goes away first.
    QTimer::singleShot(std::max(ms, 0), QCoreApplication::instance(), [done]() mutable { done.complete(); });
    auto waiting = done.future();
    co_await waiting;
}

enum class Phase { connecting, sending, receiving };

// What the reply's signal handlers learn; shared because a handler may run after the call ended.
struct CallState {
    // Selects which of the three time limits is running. It does not go back from receiving to an
    // earlier phase.
    Phase phase = Phase::connecting;
    bool timedOut = false;
    // The phase at the moment the timer fired, with meaning only when `timedOut` is set. It
    // decides between a connection, send and receive time-out.
    Phase timedOutIn = Phase::connecting;
    bool cancelledByToken = false;
    // Tells a connection closed before the headers arrived from one closed in the middle of the
    // body.
    bool headersSeen = false;
    // Set when the reply finishes; a late cancellation or time-out then changes nothing.
    bool finished = false;
};

// An empty result means the phase has no limit, and the caller then stops the timer instead of
// starting it.
std::optional<int> timeoutFor(const WRequestOptions& options, Phase phase)
{
    switch (phase) {
    case Phase::connecting:
        return options.connectTimeoutMs;
    case Phase::sending:
        return options.sendTimeoutMs;
    case Phase::receiving:
        return options.receiveTimeoutMs;
    }
    return std::nullopt;
}

// The returned object has no parent, so the caller owns it until `send` hands it to the reply.
// Throws if a file to upload can't be opened.
QHttpMultiPart* buildMultipart(const WMultipartForm& form)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : form.fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"").arg(name).toUtf8());
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const WMultipartFile& file : form.files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(file.field, file.fileName).toUtf8());
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        if (!file.filePath.isEmpty()) {
            // The file is a child of the multipart object, because it is read while the upload
            // runs and has to stay open until then. Deleting the multipart also closes and frees
            // it.
            auto* device = new QFile(file.filePath, multipart);
            if (!device->open(QIODevice::ReadOnly)) {
                // No reply exists yet to own the multipart, so it is freed here together with the
                // files opened in earlier rounds.
                delete multipart;
                throw WHttpFailure(Kind::unknown, QStringLiteral("Cannot read the file to upload"),
                    QStringLiteral("FileSystemException: cannot open ") + file.fileName);
            }
            part.setBodyDevice(device);
        } else {
            part.setBody(file.bytes);
        }
        multipart->append(part);
    }
    return multipart;
}

// The order of the checks matters: the call's own state first, then transport errors, then the
// HTTP status. A reply can carry status 200 and still have broken off, so the status alone does
// not decide.
WHttpFailure failureOf(QNetworkReply& reply, const CallState& state, const QUrl& url)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QNetworkReply::NetworkError error = reply.error();

    // Has to come before the cancel check. The timer ends the reply with `abort()`, which Qt
    // reports as OperationCanceledError, so a time-out would otherwise be taken for a
    // cancellation.
    if (state.timedOut) {
        const Kind kind = state.timedOutIn == Phase::connecting ? Kind::connectionTimeout
            : state.timedOutIn == Phase::sending                ? Kind::sendTimeout
                                                                : Kind::receiveTimeout;
        return WHttpFailure(kind, QStringLiteral("The request timed out"));
    }
    if (state.cancelledByToken || error == QNetworkReply::OperationCanceledError)
        return WHttpFailure(Kind::cancel, QStringLiteral("The request was cancelled"));

    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError: {
        // A socket failure. Qt does not pass the OS error number on, so it stays 0.
        WHttpFailure failure(Kind::connectionError, QStringLiteral("The connection errored"), reply.errorString());
        failure.osError = WHttpFailure::OsError { 0, reply.errorString(), url.host() };
        return failure;
    }
    // WRequestFailures::messageOf searches for these English texts, "Connection closed before full
    // header was received" in full, so changing the wording here changes the message the user
    // gets.
    case QNetworkReply::RemoteHostClosedError: {
        // The host closed the connection: a protocol failure naming the address.
        const QString text = state.headersSeen ? QStringLiteral("Connection closed while receiving data")
                                               : QStringLiteral("Connection closed before full header was received");
        WHttpFailure failure(Kind::unknown, text, text);
        failure.uri = url.toString();
        return failure;
    }
    // A time-out reported by Qt itself, not by the timer in `send`, counts as a connection
    // time-out whatever the phase.
    case QNetworkReply::TimeoutError:
        return WHttpFailure(Kind::connectionTimeout, reply.errorString());
    case QNetworkReply::SslHandshakeFailedError:
        return WHttpFailure(Kind::badCertificate, reply.errorString(), reply.errorString());
    default:
        break;
    }
    // Qt also reports HTTP error statuses as network errors. A 404 arrives as
    // ContentNotFoundError, passes the switch through `default` and becomes a bad response with
    // statusCode 404 here.
    if (status != 0 && (status < 200 || status > 299)) {
        WHttpFailure failure(Kind::badResponse, QStringLiteral("The server answered with status %1").arg(status));
        failure.statusCode = status;
        return failure;
    }
    return WHttpFailure(Kind::unknown, reply.errorString(), reply.errorString());
}

} // namespace

QNetworkAccessManager& WHttpClient::manager()
{
    // The application object owns the manager and deletes it at its own end. The QPointer then
    // turns null, so a later call makes a new manager instead of using a dangling one.
    static QPointer<QNetworkAccessManager> instance;
    if (!instance) {
        instance = new QNetworkAccessManager(QCoreApplication::instance());
        instance->setCookieJar(new WNoCookieJar(instance));
    }
    return *instance;
}

QCoro::Task<void> WHttpClient::delay(int ms)
{
    // Works on a copy of the function, which stays in the coroutine frame during the wait, so
    // replacing the delay meanwhile does not destroy the one that is running.
    if (const DelayFunction hook = delaySlot()) {
        co_await hook(ms);
        co_return;
    }
    co_await timerDelay(ms);
}

void WHttpClient::setDelayFunction(DelayFunction delay)
{
    delaySlot() = std::move(delay);
}

// The arguments are taken by value because the coroutine suspends: `url`, for one, is read again
// after the wait, when the caller's own objects may be gone.
QCoro::Task<WHttpResponse> WHttpClient::send(QUrl url, QByteArray verb, WRequestBody body, WRequestOptions options,
    WCancelTokenPtr cancelToken, WSendProgress onSendProgress)
{
    // The signal connection made further down hears only later cancellations, so one that has
    // already happened must be caught here.
    if (cancelToken && cancelToken->isCancelled())
        throw WHttpFailure(Kind::cancel, QStringLiteral("The request was cancelled"));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QByteArray bytes;
    QHttpMultiPart* multipart = nullptr;
    bool hasBody = true;
    // Each kind of body sets its own default content type. Invalid UTF-8 in a JSON value is
    // replaced when dumped, where the library's default would throw.
    if (const auto* json = std::get_if<Json>(&body)) {
        // A text goes out as it is; every other value as JSON text.
        bytes = json->is_string() ? QByteArray::fromStdString(json->get<std::string>())
                                  : QByteArray::fromStdString(json->dump(-1, ' ', false, Json::error_handler_t::replace));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
            json->is_string() ? QByteArray("text/plain; charset=utf-8") : QByteArray("application/json; charset=utf-8"));
    } else if (const auto* raw = std::get_if<QByteArray>(&body)) {
        bytes = *raw;
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    } else if (const auto* form = std::get_if<WMultipartForm>(&body)) {
        multipart = buildMultipart(*form);
    } else {
        hasBody = false;
    }
    // A multipart body ignores the caller's content type, because the network manager writes that
    // header itself with the boundary between the parts.
    if (options.contentType && !multipart)
        request.setHeader(QNetworkRequest::ContentTypeHeader, *options.contentType);
    // Applied last, so a header given by the caller replaces one of the same name set above.
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);

    QNetworkAccessManager& network = manager();
    QNetworkReply* sent = nullptr;
    if (multipart) {
        sent = network.sendCustomRequest(request, verb, multipart);
        // The upload reads from the multipart object until the reply is done, so the reply becomes
        // its owner and frees it.
        multipart->setParent(sent);
    } else if (hasBody) {
        sent = network.sendCustomRequest(request, verb, bytes);
    } else if (verb == "GET") {
        sent = network.get(request);
    } else {
        sent = network.sendCustomRequest(request, verb);
    }
    // `deleteLater` is needed because the coroutine may resume from inside the reply's own
    // `finished` signal, where deleting the sender at once would pull it away under Qt.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(sent, [](QNetworkReply* r) { r->deleteLater(); });

    auto state = std::make_shared<CallState>();
    QTimer timer;
    timer.setSingleShot(true);
    // Restarts the limit of the current phase. Since each sign of progress calls it, the send and
    // receive limits bound a pause, not the whole transfer. It holds `timer` by reference, so the
    // handlers that call it use the timer as their context: they are disconnected when the timer
    // is destroyed, though the reply lives on a little longer.
    const auto arm = [&timer, state, options]() {
        if (const std::optional<int> ms = timeoutFor(options, state->phase))
            timer.start(*ms);
        else
            timer.stop();
    };
    QPointer<QNetworkReply> guard(sent);
    QObject::connect(&timer, &QTimer::timeout, sent, [state, guard]() {
        if (state->finished)
            return;
        // Both values are set before `abort()`, which emits `finished` and may resume the waiting
        // coroutine straight away.
        state->timedOut = true;
        state->timedOutIn = state->phase;
        if (guard)
            guard->abort();
    });
    QObject::connect(sent, &QNetworkReply::uploadProgress, &timer, [state, arm, onSendProgress](qint64 done, qint64 total) {
        if (onSendProgress && (done > 0 || total > 0))
            onSendProgress(done, total);
        // With 100 bytes to send, a report of 40 gives sending and one of 100 gives receiving. If
        // the total is unknown (-1), the phase stays at sending until a later signal moves it on.
        // Reports that come after receiving has begun do not turn it back.
        if (state->phase != Phase::receiving && done > 0) {
            state->phase = total > 0 && done >= total ? Phase::receiving : Phase::sending;
            arm();
        }
    });
    // Once the request is out, the wait for the answer counts as receiving.
    QObject::connect(sent, &QNetworkReply::requestSent, &timer, [state, arm]() {
        if (state->phase == Phase::receiving)
            return;
        state->phase = Phase::receiving;
        arm();
    });
    QObject::connect(sent, &QNetworkReply::metaDataChanged, &timer, [state, arm]() {
        state->headersSeen = true;
        state->phase = Phase::receiving;
        arm();
    });
    QObject::connect(sent, &QNetworkReply::downloadProgress, &timer, [state, arm](qint64, qint64) {
        if (state->phase == Phase::receiving)
            arm();
    });
    if (cancelToken) {
        QObject::connect(cancelToken.get(), &WCancelToken::cancelled, sent, [state, guard]() {
            if (state->finished)
                return;
            state->cancelledByToken = true;
            if (guard)
                guard->abort();
        });
    }
    // Starts the connect limit, since the phase is still connecting.
    arm();

    // A reply that has already finished won't emit the signal again, so waiting for it would never
    // end.
    if (!sent->isFinished()) {
        Completer<void> finished;
        QObject::connect(sent, &QNetworkReply::finished, sent, [state, finished]() mutable {
            state->finished = true;
            finished.complete();
        });
        auto waiting = finished.future();
        co_await waiting;
    }
    state->finished = true;
    timer.stop();

    const QVariant statusAttribute = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // The two flags are tested beside the reply's error, so a time-out or cancellation noted
    // before the end fails the call even if the reply reports no error.
    if (sent->error() != QNetworkReply::NoError || state->timedOut || state->cancelledByToken)
        throw failureOf(*sent, *state, url);
    // Catches answers Qt does not count as errors, such as 304. A reply without an HTTP status has
    // 0 here and fails too.
    if (status < 200 || status > 299) {
        WHttpFailure failure(Kind::badResponse, QStringLiteral("The server answered with status %1").arg(status));
        failure.statusCode = status;
        throw failure;
    }
    co_return WHttpResponse { status, sent->readAll() };
}
