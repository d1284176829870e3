/*
 * Converts text between Qt and the standard library, looks things up in a logged request, builds
 * replies and scripted behaviours, and parses multipart bodies. Lookups answer a null value or
 * pointer when nothing matches, and hasQuery() depends on that difference between null and empty.
 * Replies share one JSON envelope in which "status" carries the API result apart from the HTTP
 * status. parseMultipart() yields the kind of parts that LoggedRequest::part() searches by name.
 */
#include "stand_in_types.h"

namespace testserver {

std::string toStd(const QString& text)
{
    return text.toStdString();
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

QString LoggedRequest::queryValue(const QString& key) const
{
    for (const auto& [k, v] : query) {
        if (k == key)
            return v.isNull() ? QStringLiteral("") : v;
    }
    return {};
}

QStringList LoggedRequest::queryValues(const QString& key) const
{
    QStringList values;
    for (const auto& [k, v] : query) {
        if (k == key)
            values << v;
    }
    return values;
}

bool LoggedRequest::hasQuery(const QString& key) const
{
    return !queryValue(key).isNull();
}

// Only the requested name is lowered, so the names in `headers` must already be lower case to be
// found.
QByteArray LoggedRequest::header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& [k, v] : headers) {
        if (k == lower)
            return v;
    }
    return {};
}

// The pointer goes into the request's own list and must not outlive it.
const MultipartPart* LoggedRequest::part(const QString& name) const
{
    for (const auto& p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

Reply Reply::ok(const Json& data)
{
    Json envelope = { { "status", 0 }, { "msg", "" }, { "data", data } };
    return { 200, QByteArray::fromStdString(envelope.dump()), "application/json", {} };
}

// Still HTTP 200: the failure shows only in the envelope's "status" and "msg", with "data" null.
// Scripted::http() is the way to script a failing HTTP status.
Reply Reply::apiError(int status, const QString& msg)
{
    Json envelope = { { "status", status }, { "msg", toStd(msg) }, { "data", nullptr } };
    return { 200, QByteArray::fromStdString(envelope.dump()), "application/json", {} };
}

Reply Reply::raw(QByteArray body, QByteArray contentType, int httpStatus)
{
    return { httpStatus, std::move(body), std::move(contentType), {} };
}

// Sets no `kind`, so that keeps its default; delay() does the same.
Scripted Scripted::hold()
{
    Scripted s;
    s.held = true;
    return s;
}

Scripted Scripted::delay(int ms)
{
    Scripted s;
    s.delayMs = ms;
    return s;
}

Scripted Scripted::http(int status)
{
    Scripted s;
    s.kind = Kind::HttpStatus;
    s.httpStatus = status;
    return s;
}

Scripted Scripted::notJson(QByteArray body)
{
    Scripted s;
    s.kind = Kind::NotJson;
    s.body = std::move(body);
    return s;
}

Scripted Scripted::apiError(int status, const QString& msg)
{
    Scripted s;
    s.kind = Kind::ApiError;
    s.apiStatus = status;
    s.apiMsg = msg;
    return s;
}

Scripted Scripted::closeBeforeHeaders()
{
    Scripted s;
    s.kind = Kind::CloseBeforeHeaders;
    return s;
}

Scripted Scripted::closeMidBody()
{
    Scripted s;
    s.kind = Kind::CloseMidBody;
    return s;
}

namespace {

// The value of `key="..."` or `key=...` in a header such as Content-Disposition.
QByteArray headerParam(const QByteArray& header, const QByteArray& key)
{
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        const int eq = item.indexOf('=');
        // Skips items without "=", such as the leading "form-data". The item's name is lowered
        // before comparing, so `key` must be lower case.
        if (eq < 0 || item.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray value = item.mid(eq + 1).trimmed();
        // The size test matters for a value that is a single quote mark, which both starts and
        // ends with one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

// Walks from delimiter to delimiter. A body that breaks off inside a part loses that part, while
// the complete ones before it are still returned. Another content type or a missing boundary gives
// an empty list.
QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    QList<MultipartPart> parts;
    if (!contentType.toLower().startsWith("multipart/"))
        return parts;
    // Read from the original header, not the lowered copy, because boundaries are case-sensitive.
    const QByteArray boundary = headerParam(contentType, "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, not the data. Starting right
        // after the blank line also finds the end of a part with no data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0)
            break;
        MultipartPart part;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes from the value.
        for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(headerParam(value, "name"));
                part.fileName = QString::fromUtf8(headerParam(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // With headersEnd 100 and next 150, the data is the 46 bytes from 104, and the search goes
        // on at 152, where the delimiter itself starts.
        part.data = body.mid(headersEnd + 4, next - (headersEnd + 4));
        parts << part;
        pos = next + 2;
    }
    return parts;
}

QString isoTime(const QDateTime& time)
{
    // The "Z" is plain text, so it is true only because of toUTC(): 14:05:07.030 at +02:00 becomes
    // 12:05:07.030Z. Milliseconds always take three digits.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace testserver
