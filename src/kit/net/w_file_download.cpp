/*
 * Downloads a URL to a file or into memory, or fetches just its headers, through the client's
 * shared network manager. The three public calls all run runDownload with a different mode. There
 * the callbacks of the reply, the timer and the cancel token note in one shared Transfer what went
 * wrong and abort the reply, which makes it finish. Only after that is the outcome judged: either
 * a Result is returned or throwFailure turns the notes into an exception. toFile adds a partial
 * file, which takes the final name only once the transfer has succeeded.
 */
#include "kit/net/w_file_download.h"

#include "kit/async/completer.h"
#include "kit/net/w_http_client.h"
#include "kit/w_http_failure.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

using Kind = WHttpFailure::Kind;

enum class Mode { file, memory, head };

// Records why a transfer was stopped from this side. Cancel, timeout and write failure all end in
// abort, and the reply's own error would not tell them apart.
struct Transfer {
    bool cancelled = false;
    bool timedOut = false;
    bool writeFailed = false;
    QString writeError;
    QByteArray body;
};

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed by the manager, except from https to http, which ends the reply with
    // an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// A reason given as an exception wins over a text reason, and the general cancel failure is used
// only when the token carries neither.
[[noreturn]] void throwCancel(const WCancelTokenPtr& token)
{
    if (token && token->reason())
        throw *token->reason();
    if (token && token->reasonText())
        throw WException(QStringLiteral("error"), *token->reasonText());
    throw WHttpFailure(Kind::cancel, QStringLiteral("The request was cancelled"));
}

// The order of the tests matters. An aborted reply may already hold status 200 along with a
// generic error, so the causes noted in Transfer are looked at before the status and the reply's
// error.
[[noreturn]] void throwFailure(QNetworkReply& reply, const Transfer& transfer, const WCancelTokenPtr& token)
{
    if (transfer.cancelled)
        throwCancel(token);
    if (transfer.timedOut)
        throw WHttpFailure(Kind::receiveTimeout, QStringLiteral("The request timed out"));
    if (transfer.writeFailed)
        throw WHttpFailure(Kind::unknown, QStringLiteral("Cannot write the file"), transfer.writeError);
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no status line arrived, so the cause has to come from the reply's
    // network error below.
    if (status != 0 && (status < 200 || status > 299)) {
        WHttpFailure failure(Kind::badResponse, QStringLiteral("The server answered with status %1").arg(status));
        failure.statusCode = status;
        throw failure;
    }
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError: {
        WHttpFailure failure(Kind::connectionError, QStringLiteral("The connection errored"), reply.errorString());
        failure.osError = WHttpFailure::OsError { 0, reply.errorString(), reply.url().host() };
        throw failure;
    }
    case QNetworkReply::SslHandshakeFailedError:
        throw WHttpFailure(Kind::badCertificate, reply.errorString(), reply.errorString());
    default:
        throw WHttpFailure(Kind::unknown, reply.errorString(), reply.errorString());
    }
}

WDownloadResponse responseOf(QNetworkReply& reply, qint64 received)
{
    WDownloadResponse response;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.received = received;
    // Names are folded to lower case, so "content-type" is found however the server spelled it;
    // values whose folded names coincide gather in one list.
    for (const auto& [name, value] : reply.rawHeaderPairs())
        response.headers[QString::fromLatin1(name).toLower()].append(QString::fromLatin1(value));
    return response;
}

struct Result {
    WDownloadResponse response;
    QByteArray body;
};

// Runs one transfer; `file` receives the body as it arrives when given.
QCoro::Task<Result> runDownload(QUrl url, Mode mode, QFile* file, WDownloadOptions options)
{
    const WCancelTokenPtr token = options.cancelToken;
    // A token that is already cancelled will not emit again, so without this test the request
    // would run to its end.
    if (token && token->isCancelled())
        throwCancel(token);

    QNetworkAccessManager& network = WHttpClient::manager();
    QNetworkReply* sent = mode == Mode::head ? network.head(requestFor(url)) : network.get(requestFor(url));
    // Disconnecting comes first because abort emits signals, and the slots refer to locals that
    // are already destroyed when this deleter runs. Deletion is deferred since the coroutine may
    // have been resumed from inside one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(sent, [](QNetworkReply* r) {
        r->disconnect();
        r->abort();
        r->deleteLater();
    });
    auto transfer = std::make_shared<Transfer>();
    QPointer<QNetworkReply> guard(sent);

    // Limits silence, not total time: it starts with the request and take restarts it at each
    // chunk. With 5000 ms, a server sending every 4 seconds is never timed out, while a pause of 6
    // seconds is.
    QTimer timer;
    timer.setSingleShot(true);
    if (options.receiveTimeoutMs) {
        QObject::connect(&timer, &QTimer::timeout, sent, [transfer, guard]() {
            transfer->timedOut = true;
            if (guard)
                guard->abort();
        });
        timer.start(*options.receiveTimeoutMs);
    }
    qint64 received = 0;
    // Moves whatever the reply has buffered to its destination. It runs on readyRead and once more
    // after the end, so an empty read must change nothing, and after a failed write the rest is
    // ignored.
    auto take = [&, transfer, guard]() {
        if (!guard || transfer->writeFailed)
            return;
        const QByteArray chunk = guard->readAll();
        if (chunk.isEmpty())
            return;
        received += chunk.size();
        if (options.receiveTimeoutMs)
            timer.start(*options.receiveTimeoutMs);
        if (mode == Mode::memory) {
            transfer->body += chunk;
        } else if (file && file->write(chunk) != chunk.size()) {
            transfer->writeFailed = true;
            transfer->writeError = file->errorString();
            guard->abort();
        }
    };
    QObject::connect(sent, &QNetworkReply::readyRead, sent, take);
    // The total is -1 when the server declared no length, and the callback has to cope with that.
    // Reports of zero bytes are not passed on.
    QObject::connect(sent, &QNetworkReply::downloadProgress, sent, [&options](qint64 done, qint64 total) {
        if (options.onReceiveProgress && done > 0)
            options.onReceiveProgress(done, total);
    });
    if (token) {
        // This connection lasts until the reply is really deleted, which may be after the
        // coroutine has ended, so it captures only the shared Transfer and the guarded pointer, no
        // locals.
        QObject::connect(token.get(), &WCancelToken::cancelled, sent, [transfer, guard]() {
            transfer->cancelled = true;
            if (guard)
                guard->abort();
        });
    }

    // A reply that has already finished will not emit finished again, and waiting for it would
    // never end.
    if (!sent->isFinished()) {
        Completer<void> finished;
        QObject::connect(sent, &QNetworkReply::finished, sent, [finished]() mutable { finished.complete(); });
        QCoro::Task<void> waiting = finished.future();
        co_await waiting;
    }
    timer.stop();
    take(); // what arrived after the last readyRead
    const int status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is tested besides the error because a reply can end without an error and still
    // carry a status such as 304.
    const bool ok = sent->error() == QNetworkReply::NoError && !transfer->cancelled && !transfer->timedOut
        && !transfer->writeFailed && status >= 200 && status <= 299;
    if (!ok)
        throwFailure(*sent, *transfer, token);
    // A peer that closes mid-body can end the reply without an error; the declared length tells.
    // (A compressed body is measured after decompression, so its length cannot be compared.)
    const QVariant declared = sent->header(QNetworkRequest::ContentLengthHeader);
    // A HEAD answer may declare a length without sending a body, so it is exempt. With 1000 bytes
    // declared and 600 received, the detail reads "600 of 1000 bytes".
    if (mode != Mode::head && declared.isValid() && !sent->hasRawHeader("Content-Encoding")
        && received < declared.toLongLong())
        throw WHttpFailure(Kind::connectionError, QStringLiteral("The connection closed before the whole body arrived"),
            QStringLiteral("%1 of %2 bytes").arg(received).arg(declared.toLongLong()));
    // QFile buffers its writes, so a full disk may show only here; it has to be caught before
    // toFile renames the file.
    if (file && !file->flush())
        throw WHttpFailure(Kind::unknown, QStringLiteral("Cannot write the file"), file->errorString());
    co_return Result { responseOf(*sent, received), transfer->body };
}

} // namespace

QCoro::Task<WDownloadResponse> WFileDownload::toFile(QUrl url, QString savePath, WDownloadOptions options)
{
    const QString partial = partialPath(savePath);
    auto file = std::make_unique<QFile>(partial);
    // Truncating discards what an earlier attempt left, so each download starts from the first
    // byte. If the file cannot be opened, nothing is sent.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw WHttpFailure(Kind::unknown, QStringLiteral("Cannot write the file"), file->errorString());
    std::optional<Result> result;
    std::exception_ptr failure;
    // The exception is kept rather than passed straight on, so that the file is closed before it
    // is removed; some platforms refuse to delete an open file.
    try {
        QCoro::Task<Result> transfer = runDownload(url, Mode::file, file.get(), options);
        result = co_await transfer;
    } catch (...) {
        failure = std::current_exception();
    }
    file->close();
    if (failure) {
        QFile::remove(partial);
        std::rethrow_exception(failure);
    }
    // QFile::rename does not replace an existing file, so the old one has to go first. A transfer
    // that failed above never gets here and leaves it untouched.
    QFile::remove(savePath);
    if (!QFile::rename(partial, savePath)) {
        QFile::remove(partial);
        throw WHttpFailure(Kind::unknown, QStringLiteral("Cannot write the file"), savePath);
    }
    co_return WDownloadResponse(result->response);
}

// Yields the whole body or throws; bytes received before a failure are not handed out.
QCoro::Task<QByteArray> WFileDownload::bytes(QUrl url, WDownloadOptions options)
{
    QCoro::Task<Result> transfer = runDownload(url, Mode::memory, nullptr, options);
    Result result = co_await transfer;
    co_return QByteArray(result.body);
}

// A status outside 200 to 299 throws here as well, so a caller probing for a missing resource must
// catch the failure instead of reading statusCode.
QCoro::Task<WDownloadResponse> WFileDownload::head(QUrl url, WDownloadOptions options)
{
    QCoro::Task<Result> transfer = runDownload(url, Mode::head, nullptr, options);
    Result result = co_await transfer;
    co_return WDownloadResponse(result.response);
}
