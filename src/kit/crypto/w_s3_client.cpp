/*
 * Fetches one object over HTTP with signed headers. The URL is built once, then both signed and
 * sent, so the signature covers the host and path actually requested. The coroutine suspends until
 * the reply finishes and turns the outcome into the body or a WException, whose text depends on
 * whether an HTTP status came back.
 */
#include "kit/crypto/w_s3_client.h"

#include "kit/crypto/w_aws_signer.h"
#include "kit/crypto/w_object_store_settings.h"
#include "kit/w_constants.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoronetworkreply.h>

#include <memory>

namespace {

QNetworkAccessManager& client()
{
    // The application object owns the manager and deletes it; the QPointer then turns null, so a
    // later call builds a new one instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(qApp);
    return *manager;
}

// The <Code> of an object-store error body, when it has one.
QString errorCode(const QByteArray& body)
{
    const qsizetype from = body.indexOf("<Code>");
    const qsizetype to = body.indexOf("</Code>");
    // "<Code>" is six characters long, so this also rejects a closing tag that comes before the
    // end of the opening one.
    if (from < 0 || to < from + 6)
        return {};
    return QString::fromUtf8(body.mid(from + 6, to - from - 6));
}

WException transportFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return WException(QStringLiteral("error"), WConstants::mTimeout());
    case QNetworkReply::OperationCanceledError:
        return WException(QStringLiteral("error"), WConstants::mCancelled());
    default:
        return WException(QStringLiteral("error"), WConstants::mConnectionError());
    }
}

} // namespace

QUrl WS3Client::objectUrl(const WAws& account, const QString& key)
{
    const QString override = WObjectStoreSettings::requestBase();
    const QString base = override.isEmpty() ? account.endpoint() : override;
    // The key "a b/c" gives the path "a%20b/c": slashes stay as separators, and fromEncoded takes
    // the escapes as already encoded.
    return QUrl::fromEncoded(base.toUtf8() + '/' + QUrl::toPercentEncoding(key, "/"), QUrl::StrictMode);
}

QCoro::Task<QByteArray> WS3Client::getObject(WAws account, QString key)
{
    const QUrl url = objectUrl(account, key);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(WDayUtils::now(), Qt::UTC);
    for (const auto& [name, value] : WAwsSigner::sign(account, "GET", url, now))
        request.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply> reply(client().get(request));
    QNetworkReply* pending = reply.get();
    co_await pending;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    // An HTTP error such as 404 also sets reply->error(), so a missing status, not the error,
    // marks a transport failure.
    if (!status.isValid())
        throw transportFailure(reply->error());
    const int code = status.toInt();
    if (code < 200 || code >= 300) {
        const QString name = errorCode(body);
        throw WException(QStringLiteral("error"),
            QStringLiteral("S3 GetObject failed: ") + (name.isEmpty() ? QString::number(code) : name),
            QStringLiteral("HTTP %1").arg(code));
    }
    co_return QByteArray(body);
}
