/*
 * Makes the kit's server calls: it completes the arguments with common fields, sends them, repeats
 * failed attempts and returns either the raw body or the `data` of the answer's envelope.
 * `request` and `requestRaw` both go through `runRequest`, whose every round builds a fresh
 * request with `prepare` and sends it through WHttpClient. In envelope mode `unwrap` then checks
 * the answer, and what it throws counts as a failed attempt like a transport error. When no
 * repetition is left, `classify` turns the last failure into the WException the caller sees, with
 * WRequestFailures choosing the text for transport errors.
 */
#include "kit/net/w_request.h"

#include "kit/app_config.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_http_client.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_constants.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_http_failure.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "kit/w_package_utils.h"

#include <QUrl>

#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// Any trouble with the storage yields an empty id, so the request still goes out, just without the
// stored `login_id`.
QString storedLoginId()
{
    if (!WStorageUtils::isReady())
        return {};
    try {
        return WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString());
    } catch (...) {
        return {};
    }
}

// Without a config provider the answer is false, and `_a` is not added.
bool configIsApk()
{
    const WConfigProvider* provider = WConfigProvider::find();
    return provider && provider->isApk();
}

bool absentOrNull(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null();
}

// The URL text of one query value; null values are left out of the query.
void appendQueryItem(QByteArray& out, const QString& key, const Json& value)
{
    if (value.is_null())
        return;
    // An array repeats its key: `ids` with [1, 2] becomes ids=1&ids=2. An empty array adds
    // nothing.
    if (value.is_array()) {
        for (const Json& element : value)
            appendQueryItem(out, key, element);
        return;
    }
    // An object puts its member names in brackets, at any depth: `f` with {"a": 1} becomes the key
    // f[a], percent-encoded as f%5Ba%5D=1.
    if (value.is_object()) {
        for (const auto& item : value.items())
            appendQueryItem(
                out, key + QLatin1Char('[') + QString::fromStdString(item.key()) + QLatin1Char(']'), item.value());
        return;
    }
    // A string is taken without its JSON quotes, while numbers and booleans use their JSON text,
    // such as 1.5 or true.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (!out.isEmpty())
        out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(QString::fromStdString(text));
}

QUrl urlOf(const QString& path, bool absolute, const std::optional<Json>& query)
{
    QUrl url(absolute ? path : AppConfig::apiBaseUrl() + path);
    if (!query || !query->is_object() || query->empty())
        return url;
    // Starts from the query already in the path, so "/list?p=1" with {"q": "a b"} ends in
    // p=1&q=a%20b.
    QByteArray encoded = url.query(QUrl::FullyEncoded).toUtf8();
    for (const auto& item : query->items())
        appendQueryItem(encoded, QString::fromStdString(item.key()), item.value());
    url.setQuery(QString::fromUtf8(encoded), QUrl::StrictMode);
    return url;
}

// The answer body that is not a server envelope.
class InvalidAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns `data` only when `status` is the number 0: {"status":0,"data":{"id":7}} gives {"id":7},
// and a missing `data` gives null. An object with any other status, a missing one or the text "0"
// throws the server's error as a WException. A body that is no object throws InvalidAnswer, which
// `classify` reports with the general message.
Json unwrap(const QByteArray& body)
{
    Json envelope;
    try {
        envelope = WJson::parse(std::string_view(body.constData(), std::size_t(body.size())));
    } catch (const WJsonDecodeError& error) {
        // Not JSON, or nested too deep to be taken: an invalid answer, not a server message.
        throw InvalidAnswer(error.message.toStdString());
    }
    if (!envelope.is_object())
        throw InvalidAnswer("the answer is not an envelope");
    const auto status = envelope.find("status");
    if (status != envelope.end() && status->is_number() && status->get<double>() == 0) {
        const auto data = envelope.find("data");
        return data == envelope.end() ? Json(nullptr) : Json(*data);
    }
    throw WException::fromApi(envelope);
}

// The error a failed call ends with, once no repetition is left.
WException classify(
    std::exception_ptr failure, const QString& method, const QString& path, const WCancelTokenPtr& cancelToken)
{
    // Stays in use for exceptions that are neither a WException nor a WHttpFailure, such as
    // InvalidAnswer.
    QString message = WConstants::mTmpError();
    try {
        std::rethrow_exception(failure);
    } catch (const WException& error) {
        // Already in the form callers expect, for example a server message from `unwrap`, so it is
        // passed on unchanged and without a log line.
        return error;
    } catch (const WHttpFailure& error) {
        // The token's reason object wins over its reason text. With neither, the cancellation
        // falls through to the ordinary message for its kind.
        if (error.kind == WHttpFailure::Kind::cancel && cancelToken) {
            if (cancelToken->reason())
                return *cancelToken->reason();
            if (cancelToken->reasonText())
                return WException(QStringLiteral("error"), *cancelToken->reasonText());
        }
        message = WRequestFailures::messageOf(error, AppConfig::apiHost());
    } catch (...) { }
    // The path is cut at the first question mark, so "/a?x=1" is logged as "/a" and parameters
    // written into the path stay out of the log.
    WLogger::dev(QStringLiteral("method:") + method + QStringLiteral(", path:") + path.section(QLatin1Char('?'), 0, 0)
        + QStringLiteral(", message:") + message);
    return WException(QStringLiteral("error"), message);
}

struct Prepared {
    QUrl url;
    QByteArray verb;
    WRequestBody body;
    WRequestOptions options;
};

// Called anew for every attempt, so a repetition picks up the login id and language of that
// moment. It works on copies and leaves `args` as it was for the next round.
Prepared prepare(const QString& path, const WRequestArgs& args)
{
    const QString loginId = storedLoginId();
    const bool isApk = configIsApk();
    Prepared prepared;
    prepared.options = args.options.value_or(WRequestOptions {});
    prepared.options.method = args.method;
    prepared.verb = args.method.toUpper().toLatin1();

    // A path that begins with "http" is used as the whole URL and gets none of the common fields.
    const bool absolute = path.startsWith(QLatin1String("http"));
    std::optional<Json> query = args.query;
    prepared.body = args.data;
    if (args.method.compare(QLatin1String("get"), Qt::CaseInsensitive) == 0) {
        // A GET without a query gets an empty object, so that the common fields have somewhere to
        // go.
        if (!query)
            query = Json::object();
        if (!absolute && query->is_object())
            query = WRequestDetail::withCommonFields(std::move(*query), loginId, isApk);
    } else {
        // Other methods send at least an empty JSON object. Only a JSON object takes the common
        // fields; arrays, texts, raw bytes and multipart forms go out unchanged.
        if (std::holds_alternative<std::monostate>(prepared.body))
            prepared.body = Json::object();
        if (auto* map = std::get_if<Json>(&prepared.body); map && map->is_object() && !absolute)
            *map = WRequestDetail::withCommonFields(std::move(*map), loginId, isApk);
    }
    prepared.url = urlOf(path, absolute, query);
    return prepared;
}

// Takes references although it is a coroutine, which holds because `runRequest` owns both
// arguments and awaits the task at once. An exception from `prepare` also surfaces at that await
// and counts as a failed attempt.
QCoro::Task<WHttpResponse> attempt(const QString& path, const WRequestArgs& args)
{
    Prepared prepared = prepare(path, args);
    co_return co_await WHttpClient::send(std::move(prepared.url), std::move(prepared.verb), std::move(prepared.body),
        std::move(prepared.options), args.cancelToken, args.onSendProgress);
}

// Runs the call with its repetitions; yields the raw body, or the envelope's data.
QCoro::Task<Json> runRequest(QString path, WRequestArgs args, bool returnRaw, QByteArray* rawOut)
{
    for (;;) {
        // Kept outside the handler because C++ does not allow `co_await` inside a catch block, and
        // the pause before a repetition has to be awaited.
        std::exception_ptr failure;
        try {
            WHttpResponse response = co_await attempt(path, args);
            // Raw mode skips the envelope check, so an answer whose envelope carries an error
            // status is returned as bytes and not treated as a failure.
            if (returnRaw) {
                *rawOut = std::move(response.body);
                co_return Json();
            }
            co_return unwrap(response.body);
        } catch (...) {
            failure = std::current_exception();
        }
        // `count` holds the repetitions already made: with maxRetry 2 and count 0 there are up to
        // three attempts. With maxRetry 0 the first failure is final.
        if (args.maxRetry > 0 && args.count < args.maxRetry) {
            // Every failure is repeated, a cancellation too: the token stays cancelled, so the
            // remaining attempts fail at once and the last one reports it.
            co_await WHttpClient::delay(args.retryDelay);
            ++args.count;
            continue;
        }
        throw classify(failure, args.method, path, args.cancelToken);
    }
}

} // namespace

QCoro::Task<Json> request(QString path, WRequestArgs args)
{
    return runRequest(std::move(path), std::move(args), false, nullptr);
}

QCoro::Task<QByteArray> requestRaw(QString path, WRequestArgs args)
{
    // Lives in this coroutine's frame while `runRequest` writes to it through the pointer, so the
    // task must be awaited before this function returns.
    QByteArray body;
    co_await runRequest(std::move(path), std::move(args), true, &body);
    co_return body;
}

QString WRequestFailures::messageOf(const WHttpFailure& failure, const QString& apiHost)
{
    using Kind = WHttpFailure::Kind;
    QString message = WConstants::mTmpError();
    switch (failure.kind) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
        message = WConstants::mTimeout();
        break;
    case Kind::cancel:
        message = WConstants::mCancelled();
        break;
    case Kind::connectionError:
        message = WConstants::mConnectionError();
        break;
    case Kind::badCertificate:
    case Kind::badResponse:
    case Kind::unknown:
        break;
    }

    // The system error's text takes precedence over the failure's general error text when both are
    // there.
    const QString underlying = failure.osError ? failure.osError->message : failure.errorText;
    const bool closedOrRefused = underlying.contains(QLatin1String("Connection closed"))
        || underlying.contains(QLatin1String("Connection refused"));
    const QString networkError = wTr(Msg::messageNetworkError);
    bool testHost = false;
    QString host;
    if (failure.osError) {
        // A system error replaces the message chosen by kind. A connection error from WHttpClient
        // has code 0, so it ends with this text and skips the host test.
        message = networkError;
        // 64: the host is down.
        testHost = failure.osError->code == 64;
        host = failure.osError->address;
    } else {
        // Without a system error the text decides: any mention of a connection or network replaces
        // the message chosen by kind, but only a closed or refused connection leads to the host
        // test.
        const QString lower = underlying.toLower();
        if (lower.contains(QLatin1String("connection")) || lower.contains(QLatin1String("network"))) {
            message = networkError;
            testHost = closedOrRefused;
        }
        host = failure.uri;
    }
    // The match works both ways because `host` may be a full URL that contains the API host or a
    // shorter name within it. The empty check is needed since every string contains the empty one.
    if (testHost && !host.trimmed().isEmpty() && (host.contains(apiHost) || apiHost.contains(host))) {
        // For the API host, a connection closed before the headers keeps the network message,
        // while one closed while receiving data, or refused, gives the system error message.
        if (failure.kind == Kind::unknown
            && underlying.contains(QLatin1String("Connection closed before full header was received")))
            message = networkError;
        else
            message = WConstants::mSysError();
    }
    return message;
}

// Values the caller has set are kept, and a null counts as not set. The exception is `_a`, which
// is overwritten whenever `isApk` is true.
Json WRequestDetail::withCommonFields(Json map, const QString& loginId, bool isApk)
{
    if (absentOrNull(map, "app"))
        map["app"] = AppConfig::appCode.toStdString();
    if (absentOrNull(map, "_v")) {
        const auto& info = WPackageUtils::packageInfo();
        // Without package info the value is null: a JSON body then carries the null, while a query
        // leaves the item out.
        map["_v"] = info ? Json(info->version.toStdString()) : Json(nullptr);
    }
    if (absentOrNull(map, "_l"))
        map["_l"] = languageTag().toStdString();
    if (isApk)
        map["_a"] = "1";
    if (!loginId.isEmpty() && absentOrNull(map, "login_id"))
        map["login_id"] = loginId.toStdString();
    return map;
}

QString WRequestDetail::languageTag()
{
    // The language chosen at start, as written ("zh-Hant" has no QLocale form); it stays until the next start.
    const QString started = startInterfaceLanguageTag();
    if (!started.isEmpty())
        return started;
    const QLocale locale = WDeviceUtils::i18nLocale();
    const QString language = QLocale::languageToCode(locale.language());
    // A locale without a territory gives the bare language, such as "en"; with one it gives a tag
    // like "en-US".
    if (locale.territory() == QLocale::AnyTerritory)
        return language;
    return language + QLatin1Char('-') + QLocale::territoryToCode(locale.territory());
}
