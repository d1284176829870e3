#pragma once

#include "stand_in_types.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace servertest {

// The outcome of one HTTP call made with QNetworkAccessManager.
struct HttpResult {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    testserver::Json json; // the body as JSON, null when it is not JSON

    const testserver::Json& data() const { return json.at("data"); }
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// Sends one request and runs the event loop until the answer is in. The limit only guards against
// a hang.
inline HttpResult call(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
    const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    static QNetworkAccessManager* nam = new QNetworkAccessManager;
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(nam->sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    result.error = reply->error();
    result.errorString = reply->errorString();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    result.json = testserver::Json::parse(result.body.toStdString(), nullptr, false);
    if (result.json.is_discarded())
        result.json = nullptr;
    return result;
}

inline QByteArray jsonBody(const testserver::Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace servertest
