/*
 * Carries out one HTTP request described by the model's JSON arguments and gives the outcome as
 * text. execute() works through the arguments in a fixed order and returns an "Error: " text at
 * the first problem, so nothing is sent until the checks have passed. Along the way it merges the
 * query into the URL and picks the body with its content type, then hands the request to m_http
 * together with the limits for time, size and redirects. Status, optional headers and the decoded
 * body make up the answer.
 */
#include "chat/agent/http_request_tool.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

using Json = BaseTool::Json;

const QStringList& allowedMethods()
{
    static const QStringList methods { QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
        QStringLiteral("PATCH"), QStringLiteral("DELETE"), QStringLiteral("HEAD"), QStringLiteral("OPTIONS") };
    return methods;
}

// Null becomes an empty text, a string loses its JSON quotes, and anything else is written as
// JSON: 5 gives "5", true gives "true".
QString textOf(const Json& value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Letters, digits and - . _ ~ stay, a blank becomes "+", every other byte of the UTF-8 form is
// percent-encoded.
QByteArray formComponent(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // Plain char may be signed, and a negative value would index outside `hex` below.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-'
            || byte == '.' || byte == '_' || byte == '~') {
            out.append(char(byte));
        } else if (byte == ' ') {
            out.append('+');
        } else {
            // The high four bits choose the first digit and the low four the second: "é" is the
            // bytes C3 A9 and comes out as %C3%A9.
            static const char hex[] = "0123456789ABCDEF";
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xf]);
        }
    }
    return out;
}

bool isTokenChar(QChar c)
{
    // Together with letters and digits, these are the characters HTTP allows in a header name, so
    // blanks, colons and line breaks are refused.
    static const QString extra = QStringLiteral("!#$%&'*+-.^_`|~");
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || extra.contains(c);
}

bool isValidHeader(const QString& name, const QString& value)
{
    // all_of() is true for an empty range, so an empty name needs a test of its own.
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isTokenChar))
        return false;
    // A line break in a value would end the header and let the rest be read as another one.
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

bool hasHeaderCI(const HTTPRequestTool::TextMap& headers, const QString& name)
{
    return std::any_of(headers.begin(), headers.end(),
        [&name](const QPair<QString, QString>& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Replaces the value in place when the name is already there, so a name keeps its first position
// and takes its last value. Names differing in case are separate entries.
void putEntry(HTTPRequestTool::TextMap& map, const QString& name, const QString& value)
{
    for (QPair<QString, QString>& entry : map) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    map.append({ name, value });
}

// The URL's query rebuilt: its own parameters (the last value of a name) with `query` over them.
QUrl withQuery(QUrl url, const std::optional<HTTPRequestTool::TextMap>& query)
{
    HTTPRequestTool::TextMap merged;
    if (url.hasQuery()) {
        QString raw = url.query(QUrl::FullyEncoded);
        // QUrlQuery leaves "+" alone, but in form encoding it stands for a blank. A literal plus
        // arrives as %2B and is untouched by this step.
        raw.replace(QLatin1Char('+'), QStringLiteral("%20"));
        const QUrlQuery own(raw);
        for (const QPair<QString, QString>& item : own.queryItems(QUrl::FullyDecoded))
            putEntry(merged, item.first, item.second);
    }
    // Runs after the URL's own parameters so that the argument wins: "a=1&b=2&a=3" with b given as
    // 4 becomes "a=3&b=4".
    if (query) {
        for (const QPair<QString, QString>& item : *query)
            putEntry(merged, item.first, item.second);
    }
    // With nothing to merge, the URL goes back as it came, without being encoded again.
    if (merged.isEmpty())
        return url;
    QByteArray text;
    for (const QPair<QString, QString>& item : merged) {
        if (!text.isEmpty())
            text.append('&');
        text.append(formComponent(item.first) + '=' + formComponent(item.second));
    }
    url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    return url;
}

} // namespace

QString HTTPRequestTool::description() const
{
    return QStringLiteral(
        "Perform an HTTP/HTTPS request. Use this tool for fetching APIs and web endpoints; Supports GET, POST, PUT, "
        "PATCH, DELETE, HEAD, and OPTIONS. Optional query parameters are merged into the URL. Optional headers, raw "
        "UTF-8 body, or form-urlencoded fields. Returns status code and response body (truncated if very large). "
        "Optional request timeout in seconds (default 90). Only http and https URLs are allowed.");
}

BaseTool::Json HTTPRequestTool::parameters() const
{
    auto textMap = [](const char* description) {
        Json schema = Json::object();
        schema["type"] = "OBJECT";
        schema["additionalProperties"] = Json { { "type", "STRING" } };
        schema["description"] = description;
        return schema;
    };
    auto simple = [](const char* type, const char* description) {
        Json schema = Json::object();
        schema["type"] = type;
        schema["description"] = description;
        return schema;
    };
    Json method = Json::object();
    method["type"] = "STRING";
    method["enum"] = Json::array({ "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT" });
    method["description"] = "HTTP method";
    Json properties = Json::object();
    properties["method"] = method;
    properties["url"] = simple("STRING", "Full URL (scheme must be http or https)");
    properties["headers"] = textMap("Optional request headers (string keys and string values)");
    properties["query"] = textMap("Optional query parameters appended to the URL");
    properties["body"] = simple("STRING", "Optional raw request body (UTF-8). Do not use together with form.");
    properties["form"] = textMap(
        "Optional application/x-www-form-urlencoded body (string values only). Do not use together with body.");
    properties["include_response_headers"]
        = simple("BOOLEAN", "If true, include response headers in the output (default false)");
    properties["timeout"] = simple("NUMBER", "Request timeout in seconds (optional, default 90, max 600)");
    Json schema = Json::object();
    schema["type"] = "OBJECT";
    schema["properties"] = std::move(properties);
    schema["required"] = Json::array({ "method", "url" });
    return schema;
}

// Reads a JSON object as pairs of name and text. Anything but an object, and an empty object too,
// gives none, so an empty "form" beside a body doesn't count as giving both. Values of other types
// are turned into text: {"a": 1, "b": null} gives "1" and an empty text.
std::optional<HTTPRequestTool::TextMap> HTTPRequestTool::coerceStringDict(const Json& value)
{
    if (!value.is_object() || value.empty())
        return std::nullopt;
    TextMap map;
    for (auto it = value.begin(); it != value.end(); ++it)
        map.append({ QString::fromStdString(it.key()), textOf(it.value()) });
    return map;
}

// Gives the time-out in milliseconds, or the error text to return. A missing or null argument
// takes the default. The number may also come as a string: " 2.5 " gives 2500.
std::variant<int, QString> HTTPRequestTool::parseTimeout(const Json& args)
{
    if (!args.is_object() || !args.contains("timeout") || args["timeout"].is_null())
        return kDefaultTimeoutSeconds * 1000;
    const Json& value = args["timeout"];
    double seconds = 0;
    bool parsed = false;
    if (value.is_number()) {
        seconds = value.get<double>();
        parsed = true;
    } else if (value.is_string()) {
        seconds = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&parsed);
    }
    // NaN is tested here because both comparisons below are false for it and would let it through.
    if (!parsed || std::isnan(seconds))
        return QStringLiteral("Error: 'timeout' must be a number (seconds)");
    if (seconds <= 0)
        return QStringLiteral("Error: 'timeout' must be positive");
    if (seconds > kMaxTimeoutSeconds)
        return QStringLiteral("Error: 'timeout' must be at most %1 seconds").arg(kMaxTimeoutSeconds);
    // Rounding could give 0 for a tiny value: 0.0001 seconds is 0.1 ms. The lower bound of 1 keeps
    // a positive time-out positive.
    return std::max(1, int(std::lround(seconds * 1000)));
}

// Names compare without case, as HTTP header names do. execute() refuses a call with such a header
// instead of dropping the header.
bool HTTPRequestTool::isReservedHeader(const QString& name)
{
    static const QStringList reserved { QStringLiteral("Host"), QStringLiteral("Content-Length"),
        QStringLiteral("Transfer-Encoding"), QStringLiteral("Connection"), QStringLiteral("Keep-Alive"),
        QStringLiteral("Proxy-Connection"), QStringLiteral("TE"), QStringLiteral("Trailer"), QStringLiteral("Upgrade"),
        QStringLiteral("Expect"), QStringLiteral("HTTP2-Settings") };
    return reserved.contains(name, Qt::CaseInsensitive);
}

QString HTTPRequestTool::decodeResponseBody(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("(empty body)");
    QString text = QString::fromUtf8(bytes);
    // The size counts UTF-16 units, not bytes. The note is added after the cut, so the result is
    // slightly longer than the limit.
    if (text.size() > kMaxBodyUnits) {
        text.truncate(kMaxBodyUnits);
        text += QStringLiteral("\n\n… (truncated, response larger than %1 characters)").arg(kMaxBodyUnits);
    }
    return text;
}

QByteArray HTTPRequestTool::formEncode(const TextMap& form)
{
    QList<QByteArray> pairs;
    for (const QPair<QString, QString>& entry : form)
        pairs.append(formComponent(entry.first) + '=' + formComponent(entry.second));
    // Sorted after encoding, so the order in which the fields were given doesn't matter: b as "2"
    // and a as "1 x" give "a=1+x&b=2".
    std::sort(pairs.begin(), pairs.end());
    return pairs.join('&');
}

QCoro::Task<QString> HTTPRequestTool::execute(Json args)
{
    // Treated as a call without arguments, which ends in the missing 'method' error; the lookups
    // further down need an object.
    if (!args.is_object())
        args = Json::object();
    // 1. Method.
    if (!args.contains("method") || !args["method"].is_string())
        co_return QStringLiteral("Error: Missing 'method' argument");
    const QString givenMethod = QString::fromStdString(args["method"].get<std::string>());
    const QString method = givenMethod.toUpper();
    if (!allowedMethods().contains(method))
        co_return QStringLiteral("Error: Unsupported method '%1'. Use one of: %2")
            .arg(givenMethod, allowedMethods().join(QStringLiteral(", ")));
    // 2, 3. Address.
    if (!args.contains("url") || !args["url"].is_string() || args["url"].get<std::string>().empty())
        co_return QStringLiteral("Error: Missing or empty 'url' argument");
    const QString urlText = QString::fromStdString(args["url"].get<std::string>());
    // Counted in UTF-8 bytes and before parsing, so an oversized text isn't parsed at all. The
    // limit is tested again once the query has been merged.
    if (urlText.toUtf8().size() > kMaxUrlBytes)
        co_return QStringLiteral("Error: URL is longer than %1 bytes").arg(kMaxUrlBytes);
    const QUrl parsed(urlText, QUrl::StrictMode);
    if (!parsed.isValid() || !GuardedHttp::isWebUrl(parsed))
        co_return QStringLiteral("Error: URL must use http or https scheme");
    // 4. Headers and query.
    const std::optional<TextMap> headers = coerceStringDict(args.value("headers", Json()));
    const std::optional<TextMap> query = coerceStringDict(args.value("query", Json()));
    if (headers) {
        if (headers->size() > kMaxHeaders)
            co_return QStringLiteral("Error: too many headers (at most %1)").arg(kMaxHeaders);
        for (const QPair<QString, QString>& header : *headers) {
            if (!isValidHeader(header.first, header.second))
                co_return QStringLiteral("Error: invalid header '%1'").arg(header.first);
            if (isReservedHeader(header.first))
                co_return QStringLiteral("Error: header '%1' is set by the HTTP client and cannot be given")
                    .arg(header.first);
        }
    }
    // Takes a JSON true; "true" as a string, or 1, leaves the headers out.
    const bool wantHeaders = args.contains("include_response_headers") && args["include_response_headers"].is_boolean()
        && args["include_response_headers"].get<bool>();
    // 5. Time-out.
    const std::variant<int, QString> timeout = parseTimeout(args);
    if (const QString* refusal = std::get_if<QString>(&timeout))
        co_return *refusal;
    const int timeoutMs = std::get<int>(timeout);
    // 6. Body or form.
    std::optional<QByteArray> body;
    // An empty string still counts as a body, while a body of another type is ignored.
    if (args.contains("body") && args["body"].is_string())
        body = QString::fromStdString(args["body"].get<std::string>()).toUtf8();
    const std::optional<TextMap> form = coerceStringDict(args.value("form", Json()));
    if (body && form)
        co_return QStringLiteral("Error: Pass either 'body' or 'form', not both");
    // 7. Query.
    const QUrl url = withQuery(parsed, query);
    // The merged query can push a URL that passed the first test over the limit, and encoding adds
    // bytes: one "é" takes six.
    if (url.toEncoded().size() > kMaxUrlBytes)
        co_return QStringLiteral("Error: URL is longer than %1 bytes").arg(kMaxUrlBytes);
    // 8. Request headers and body.
    TextMap requestHeaders = headers.value_or(TextMap());
    std::optional<QByteArray> payload;
    if (form) {
        payload = formEncode(*form);
        if (payload->size() > kMaxRequestBodyBytes)
            co_return QStringLiteral("Error: 'form' is larger than %1 bytes").arg(kMaxRequestBodyBytes);
        // A content type given by the caller, in any letter case, is kept; the default is added
        // just when there is none.
        if (!hasHeaderCI(requestHeaders, QStringLiteral("Content-Type")))
            requestHeaders.append({ QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded") });
    } else if (body) {
        payload = *body;
        if (payload->size() > kMaxRequestBodyBytes)
            co_return QStringLiteral("Error: 'body' is larger than %1 bytes").arg(kMaxRequestBodyBytes);
        if (!hasHeaderCI(requestHeaders, QStringLiteral("Content-Type")))
            requestHeaders.append({ QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream") });
    }
    // 9. The exchange: each hop's host checked and connected to as checked, the whole call
    // bounded by the time-out.
    GuardedHttpRequest request;
    request.url = url;
    request.verb = method.toLatin1();
    for (const QPair<QString, QString>& header : requestHeaders)
        request.headers.append({ header.first.toUtf8(), header.second.toUtf8() });
    // Holds no value when neither body nor form was given, which is distinct from a body of zero
    // bytes.
    request.body = std::move(payload);
    request.deadlineMs = timeoutMs;
    request.maxBodyBytes = kMaxResponseBytes;
    request.maxRedirects = kMaxRedirects;
    QCoro::Task<GuardedHttpResult> sending = m_http.send(std::move(request));
    const GuardedHttpResult result = co_await std::move(sending);
    if (const QString* failure = std::get_if<QString>(&result))
        co_return *failure;
    const GuardedHttpResponse& response = std::get<GuardedHttpResponse>(result);

    // 10. The result text.
    QStringList lines;
    // Trimming drops the blank left by an empty reason: 204 without one gives "204".
    lines.append((QString::number(response.status) + QLatin1Char(' ') + response.reason).trimmed());
    if (wantHeaders) {
        QStringList headerLines;
        for (const auto& [name, values] : response.headers) {
            // Several values of one name are separated by line breaks; each gets a line of its own
            // with the name repeated.
            for (const QByteArray& value : values.split('\n'))
                headerLines.append(QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value));
        }
        std::sort(headerLines.begin(), headerLines.end());
        // When the headers were dropped, a single note takes the place of the list, so the section
        // still appears.
        if (response.headersDropped)
            headerLines = { QStringLiteral("(none: the response had more than %1 header fields, or none at all)")
                                .arg(GuardedHttp::kMaxResponseHeaderFields) };
        if (!headerLines.isEmpty()) {
            lines.append(QString());
            lines.append(QStringLiteral("Response headers:"));
            lines.append(headerLines);
        }
    }
    lines.append(QString());
    lines.append(QStringLiteral("Body:"));
    // An empty response shows as "(empty body)", so the text under the label is not left blank.
    lines.append(decodeResponseBody(response.body));
    co_return lines.join(QLatin1Char('\n'));
}
