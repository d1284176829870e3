#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace testserver {

using Json = nlohmann::ordered_json;

std::string toStd(const QString& text);
QString fromStd(const std::string& text);

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;
    QString fileName; // empty for a plain field
    QByteArray contentType;
    QByteArray data;
};

// What the server received: an HTTP request, or a websocket exchange (method "WS").
struct LoggedRequest {
    QString method; // "GET", "POST", "PUT", "DELETE", ... or "WS"
    QString path; // percent-decoded, e.g. "/rest/zub_notes/7"
    QString rawPath; // as sent, still percent-encoded
    QList<QPair<QString, QString>> query; // decoded, in order; repeated keys stay repeated
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body; // for a websocket: its first text message
    Json json; // the body parsed as JSON; null when it is not JSON
    QList<MultipartPart> parts; // a multipart body, split

    // First value of a query key; a null QString when the key is absent.
    QString queryValue(const QString& key) const;
    QStringList queryValues(const QString& key) const;
    bool hasQuery(const QString& key) const;
    QByteArray header(const QByteArray& name) const;
    // The part of that name, or nullptr.
    const MultipartPart* part(const QString& name) const;
};

// An answer of the server.
struct Reply {
    int httpStatus = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further response headers

    // The envelope {status 0, msg "", data}.
    static Reply ok(const Json& data = nullptr);
    // The envelope {status, msg, data null}.
    static Reply apiError(int status, const QString& msg);
    static Reply raw(QByteArray body, QByteArray contentType = "text/plain", int httpStatus = 200);
};

using Handler = std::function<Reply(const LoggedRequest&)>;

// How the server misbehaves for matching requests: a delay, alone or before a fault.
struct Scripted {
    enum class Kind { Normal, HttpStatus, NotJson, ApiError, CloseBeforeHeaders, CloseMidBody };

    Kind kind = Kind::Normal;
    int delayMs = 0;
    int httpStatus = 500;
    int apiStatus = 0;
    QString apiMsg;
    QByteArray body;
    int remaining = -1; // -1: every matching request; n: the next n
    // The answer waits until the test releases held answers (StandInServer::releaseHeld).
    bool held = false;

    static Scripted delay(int ms);
    static Scripted hold();
    static Scripted http(int status = 500);
    static Scripted notJson(QByteArray body = "<html><body>stand-in</body></html>");
    static Scripted apiError(int status, const QString& msg);
    static Scripted closeBeforeHeaders();
    static Scripted closeMidBody();

    Scripted& delayed(int ms)
    {
        delayMs = ms;
        return *this;
    }
    Scripted& times(int n)
    {
        remaining = n;
        return *this;
    }
};

// Splits a multipart/form-data body; an unreadable body gives no parts.
QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body);

// A time as the server stamps records: UTC, "2025-01-02T03:04:05.006Z".
QString isoTime(const QDateTime& time);

} // namespace testserver
