/*
 * Serves HTTP and websockets on one local port and lets tests steer the answers. HttpFront turns
 * each HTTP request into a LoggedRequest; onHttpRequest() logs it, takes a matching script and
 * answers now, after a delay or on releaseHeld(). answer() asks the handlers set by tests first,
 * then the web pages and sign-in parts, then the REST side and at last the stored objects. The
 * store behind them is saved before a normal answer is written. start() has to succeed before the
 * url methods are of use, since they need the port.
 */
#include "stand_in_server.h"
#include "stand_in_note_page.h"
#include "stand_in_post_page.h"
#include "stand_in_oembed.h"

#include "stand_in_rest.h"
#include "stand_in_signing.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace testserver {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 416:
        return "Range Not Satisfiable";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray extraHeaders(const Reply& reply)
{
    QByteArray out;
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    return out;
}

// Content-Length counts the full body, even when the caller then sends none of it (HEAD) or only
// half of it (CloseMidBody). The latter relies on this to let the client notice the cut.
QByteArray statusAndHeaders(const Reply& reply)
{
    return "HTTP/1.1 " + QByteArray::number(reply.httpStatus) + ' ' + reasonPhrase(reply.httpStatus)
        + "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\nConnection: close\r\n" + extraHeaders(reply) + "\r\n";
}

// One answer per connection: the socket closes once the answer is written. HEAD gets no body.
void writeReply(QTcpSocket* socket, const Reply& reply, bool head = false)
{
    // disconnectFromHost() waits until the written bytes are out, so closing here does not cut the
    // answer.
    socket->write(statusAndHeaders(reply) + (head ? QByteArray() : reply.body));
    socket->disconnectFromHost();
}

Reply storageError(int status, const QByteArray& code, const QString& message)
{
    return Reply::raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code><Message>"
            + message.toHtmlEscaped().toUtf8() + "</Message></Error>",
        "application/xml", status);
}

// Objects answer a single "bytes=first-[last]" range (players seek in remote files by asking for
// one); any other form is ignored and the whole object is sent.
Reply rangeOf(const QByteArray& range, const QByteArray& bytes, const QByteArray& contentType)
{
    const qsizetype size = bytes.size();
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(range.trimmed()));
    Reply reply;
    if (!match.hasMatch()) {
        reply = Reply::raw(bytes, contentType, 200);
    } else {
        // For an object of 100 bytes, "bytes=90-200" gives first 90 and last 99, so ten bytes and
        // the header "bytes 90-99/100"; "bytes=90-" gives the same.
        const qsizetype first = match.captured(1).toLongLong();
        const qsizetype last = match.captured(2).isEmpty() ? size - 1 : std::min(match.captured(2).toLongLong(), qlonglong(size - 1));
        // The start lies at or past the end, or the end lies before the start. An empty object
        // lands here for any well-formed range, as its size is 0.
        if (first >= size || last < first) {
            reply = Reply::raw(QByteArray(), contentType, 416);
            reply.headers.append({ QByteArray("Content-Range"), "bytes */" + QByteArray::number(size) });
            return reply;
        }
        reply = Reply::raw(bytes.mid(first, last - first + 1), contentType, 206);
        reply.headers.append({ QByteArray("Content-Range"),
            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(size) });
    }
    reply.headers.append({ QByteArray("Accept-Ranges"), QByteArray("bytes") });
    return reply;
}

// "/rest/user" fits "/rest/user/7" but not "/rest/users". The index given to at() is in range,
// because a path that starts with the script path without being equal to it must be longer.
bool pathMatches(const QString& scriptPath, const QString& path)
{
    return path == scriptPath || (path.startsWith(scriptPath) && path.at(scriptPath.size()) == QLatin1Char('/'));
}

} // namespace

// The HTTP side on QAbstractHttpServer: every request is turned into a LoggedRequest and answered
// by the server; a websocket upgrade is left to the websocket server of the same port.
class HttpFront : public QAbstractHttpServer {
public:
    explicit HttpFront(StandInServer* server)
        : m_server(server)
    {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections()) {
                std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
                // take() also removes the entry, so a later client on the same port number does
                // not inherit old headers.
                auto headers = m_upgradeHeaders.take(socket->peerPort());
                m_server->m_ws->accept(std::move(socket), std::move(headers));
            }
        });
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const auto& [name, value] : request.headers())
            headers.append({ name.toLower(), value });
        // The peer port links this request to the websocket that appears later. Clients connect
        // over the loopback address, so the port tells them apart.
        if (request.value("upgrade").toLower() == "websocket") {
            // Answered by the websocket server once this returns; the headers go to its log entry.
            m_upgradeHeaders.insert(socket->peerPort(), headers);
            return true;
        }
        LoggedRequest entry;
        // valueToKey() returns null for a value outside the enum. A key such as "Get" becomes
        // "GET", the form in which scripts and handlers store their methods.
        const char* method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
        entry.method = QString::fromLatin1(method ? method : "Unknown").toUpper();
        // Routing works on the decoded path. The encoded one is kept as well, because decoding
        // loses the difference between "%2F" and "/".
        entry.path = request.url().path();
        entry.rawPath = request.url().path(QUrl::FullyEncoded);
        for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded))
            entry.query.append({ key, value });
        entry.headers = std::move(headers);
        entry.body = request.body();
        // With exceptions off, bad JSON gives a discarded value. It is turned into null below, so
        // later code sees either valid JSON or null, just as for an empty body.
        entry.json = entry.body.isEmpty() ? Json() : Json::parse(entry.body.toStdString(), nullptr, false);
        if (entry.json.is_discarded())
            entry.json = nullptr;
        entry.parts = parseMultipart(entry.header("content-type"), entry.body);
        m_server->onHttpRequest(std::move(entry), socket);
        return true;
    }

    // handleRequest() claims every request, so this is only the fallback the base class asks for;
    // it closes the connection without an answer.
    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override { socket->disconnectFromHost(); }

private:
    StandInServer* m_server;
    // Headers of upgrade requests by client port, kept from handleRequest() until the connection
    // signal collects them.
    QHash<quint16, QList<QPair<QByteArray, QByteArray>>> m_upgradeHeaders;
};

StandInServer::StandInServer(QObject* parent)
    : QObject(parent)
    , m_store(std::make_unique<StandInStore>())
{
    // The REST side keeps references to the store and to m_oauth, so both must outlive it. The
    // websockets get log() as a callback and so write to the same log as HTTP.
    m_rest = std::make_unique<StandInRest>(*m_store, m_oauth);
    m_ws = new StandInWebSockets(
        *m_store, [this](LoggedRequest r) { return log(std::move(r)); }, this);
    m_front = std::make_unique<HttpFront>(this);
    m_awsRegion = QStringLiteral("us-west-2");
    m_identity.useStore(m_store.get());
}

StandInServer::~StandInServer()
{
    // The front holds a bare pointer to this server and uses m_ws through it, so it is taken down
    // here, while the other members still exist.
    m_ws->clear();
    m_front.reset();
}

// When listening fails the error is kept and nothing else changes. Port 0 lets the system choose a
// free port, which serverPort() then reports.
bool StandInServer::start(quint16 port)
{
    // A server of our own rather than listen(): its error tells a taken port from other failures.
    auto* tcp = new QTcpServer;
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        m_listenError = tcp->serverError();
        m_listenErrorString = tcp->errorString();
        delete tcp;
        return false;
    }
    m_front->bind(tcp);
    m_port = tcp->serverPort();
    // The default upload base contains the port, so it can only be worked out now.
    m_store->uploadUrlBase = uploadUrlBase();
    return true;
}

QString StandInServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString StandInServer::apiBaseUrl() const
{
    return baseUrl() + QStringLiteral("/rest");
}

QString StandInServer::wsBaseUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/ws").arg(m_port);
}

QString StandInServer::identityBaseUrl() const
{
    return baseUrl() + StandInIdentity::kBasePath;
}

// Brings back the starting state without giving up the port. Held answers are dropped, not sent,
// so call releaseHeld() first if clients still wait for them.
void StandInServer::reset()
{
    m_ws->clear();
    m_log.clear();
    m_scripts.clear();
    m_overrides.clear();
    m_held.clear();
    m_store->clear();
    m_videoSite.clear();
    m_oauth.clear();
    m_identity.clear();
    m_store->now = [] { return QDateTime::currentDateTimeUtc(); };
    // This has to be emptied first, as uploadUrlBase() would otherwise return it instead of the
    // default.
    m_uploadUrlBase.clear();
    m_store->uploadUrlBase = uploadUrlBase();
    m_googleKey.clear();
    m_awsKeyId.clear();
    m_awsSecret.clear();
    m_awsRegion = QStringLiteral("us-west-2");
    m_store->persist();
}

// Entries are shared pointers, so a caller can keep using its entry while the log grows or is
// cleared.
std::shared_ptr<LoggedRequest> StandInServer::log(LoggedRequest request)
{
    m_log.push_back(std::make_shared<LoggedRequest>(std::move(request)));
    return m_log.back();
}

QList<LoggedRequest> StandInServer::requests() const
{
    QList<LoggedRequest> list;
    for (const auto& entry : m_log)
        list << *entry;
    return list;
}

// The path must be equal, unlike for scripts, where a parent path is enough. An empty method means
// any.
QList<LoggedRequest> StandInServer::requests(const QString& path, const QString& method) const
{
    QList<LoggedRequest> list;
    for (const auto& entry : m_log) {
        if (entry->path == path && (method.isEmpty() || entry->method.compare(method, Qt::CaseInsensitive) == 0))
            list << *entry;
    }
    return list;
}

int StandInServer::count(const QString& path, const QString& method) const
{
    return int(requests(path, method).size());
}

LoggedRequest StandInServer::last(const QString& path, const QString& method) const
{
    const auto list = requests(path, method);
    return list.isEmpty() ? LoggedRequest() : list.last();
}

void StandInServer::clearLog()
{
    m_log.clear();
}

void StandInServer::script(const QString& path, Scripted scripted)
{
    script(QString(), path, std::move(scripted));
}

void StandInServer::script(const QString& method, const QString& path, Scripted scripted)
{
    m_scripts.push_back({ method.toUpper(), path, std::move(scripted) });
}

void StandInServer::clearScripts()
{
    m_scripts.clear();
}

// The first script of the best key: the longest matching path, then a named method over any.
std::optional<Scripted> StandInServer::takeScript(const LoggedRequest& request)
{
    auto best = m_scripts.end();
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (!pathMatches(it->path, request.path) || (!it->method.isEmpty() && it->method != request.method))
            continue;
        // Only a strictly better script replaces the current best, so equal ones are used in the
        // order they were added. For POST "/rest/zub_notes/7", a script on "/rest/zub_notes" beats
        // one on "/rest", and on the same path one for POST beats one for any method.
        if (best == m_scripts.end() || it->path.size() > best->path.size()
            || (it->path.size() == best->path.size() && best->method.isEmpty() && !it->method.isEmpty()))
            best = it;
    }
    if (best == m_scripts.end())
        return std::nullopt;
    // Copied before the entry may be erased. A count of 2 serves two requests and then the script
    // goes; a count of 0 or less is not lowered, so that script stays until clearScripts() or
    // reset().
    Scripted taken = best->scripted;
    if (best->scripted.remaining > 0 && --best->scripted.remaining == 0)
        m_scripts.erase(best);
    return taken;
}

// A value that is not an object becomes an empty one, because grant() sets and erases keys in it.
void StandInServer::setConfig(Json config)
{
    m_store->config = config.is_object() ? std::move(config) : Json::object();
    m_store->persist();
}

// Accounts get their part in createUser(), so one already signed in has to sign in again to
// receive a new grant. Here only the config flag follows, and the other config keys are kept.
void StandInServer::grant(StandInStore::Grants grants)
{
    m_store->grants = grants;
    Json config = m_store->config;
    if (grants.phoneCalls)
        config["show_phone_call_feature"] = true;
    else
        config.erase("show_phone_call_feature");
    setConfig(std::move(config));
}

void StandInServer::setUpdateFeed(std::optional<Json> feed)
{
    m_store->updateFeed = std::move(feed);
}

void StandInServer::setData(const QString& method, const QString& path, Json data)
{
    setHandler(method, path, [data = std::move(data)](const LoggedRequest&) { return Reply::ok(data); });
}

// Handlers are added at the end and answer() searches from the end, so the latest one for a path
// wins. The path must match exactly, and an empty method fits any request.
void StandInServer::setHandler(const QString& method, const QString& path, Handler handler)
{
    m_overrides.push_back({ method.toUpper(), path, std::move(handler) });
}

void StandInServer::setWsScript(const QString& path, WsScript script)
{
    m_ws->setScript(path, std::move(script));
}

void StandInServer::queueWsScript(const QString& path, WsScript script)
{
    m_ws->queueScript(path, std::move(script));
}

void StandInServer::resumeWebSockets()
{
    m_ws->resumeHeld();
}

int StandInServer::openWebSockets() const
{
    return m_ws->openCount();
}

void StandInServer::releaseHeld()
{
    // The list is taken out first, so an answer that changes m_held cannot disturb the loop.
    // Requests held meanwhile wait for the next call.
    const std::vector<std::function<void()>> held = std::exchange(m_held, {});
    for (const std::function<void()>& respond : held)
        respond();
}

void StandInServer::onHttpRequest(LoggedRequest request, QTcpSocket* socket)
{
    // Log and script are settled on arrival, so tests can already see a request that is still
    // waiting, and scripts are used up in the order of arrival, not of answering.
    log(request);
    const std::optional<Scripted> scripted = takeScript(request);
    // The answer may run long after this method has returned, so `respond` copies the request and
    // the script, and the guarded pointer turns null once the socket is destroyed.
    QPointer<QTcpSocket> guarded(socket);
    auto respond = [this, guarded, request, scripted] {
        if (!guarded)
            return; // the client went away while the answer was delayed
        QTcpSocket* s = guarded.data();
        // The failure cases that do not call answer() leave the store as it was; CloseMidBody does
        // the work and then loses the answer.
        switch (scripted ? scripted->kind : Scripted::Kind::Normal) {
        case Scripted::Kind::CloseBeforeHeaders:
            s->disconnectFromHost();
            return;
        case Scripted::Kind::HttpStatus:
            writeReply(s, Reply::raw("stand-in failure", "text/plain", scripted->httpStatus));
            return;
        case Scripted::Kind::NotJson:
            writeReply(s, Reply::raw(scripted->body, "text/html", 200));
            return;
        case Scripted::Kind::ApiError:
            writeReply(s, Reply::apiError(scripted->apiStatus, scripted->apiMsg));
            return;
        case Scripted::Kind::CloseMidBody: {
            Reply reply = answer(request);
            m_store->persist();
            // Half of 0 or 1 byte would be nothing, so such a body is padded: an empty one becomes
            // 64 spaces, of which 32 go out. A body of 100 bytes is sent up to its 50th.
            if (reply.body.size() < 2)
                reply.body = QByteArray(64, ' ') + reply.body;
            s->write(statusAndHeaders(reply) + reply.body.left(reply.body.size() / 2));
            s->disconnectFromHost();
            return;
        }
        case Scripted::Kind::Normal: {
            const Reply reply = answer(request);
            // Saved before the client can see the answer.
            m_store->persist();
            writeReply(s, reply, request.method == QLatin1String("HEAD"));
            return;
        }
        }
    };
    const int delay = scripted ? scripted->delayMs : 0;
    // Holding wins over a delay. The timer below takes the socket as its context, so it does not
    // fire once the socket is gone.
    if (scripted && scripted->held)
        m_held.push_back(respond);
    else if (delay > 0)
        QTimer::singleShot(delay, socket, respond);
    else
        respond();
}

Reply StandInServer::answer(const LoggedRequest& request)
{
    for (auto it = m_overrides.rbegin(); it != m_overrides.rend(); ++it) {
        if (it->path == request.path && (it->method.isEmpty() || it->method == request.method))
            return it->handler(request);
    }
    // From here on each part returns nothing for a request that is not its own, and the first
    // reply wins.
    if (auto reply = m_videoSite.answer(request))
        return *reply;
    if (auto reply = standInOembed(request))
        return *reply;
    if (auto reply = m_oauth.answer(request))
        return *reply;
    if (auto reply = standInNotePage(*m_store, request))
        return *reply;
    if (auto reply = standInPostPage(*m_store, request))
        return *reply;
    if (auto reply = m_identity.answer(request))
        return *reply;
    const QString& path = request.path;
    // The slash in the test keeps a path like "/restore" out. mid(5) drops "/rest", so
    // "/rest/zub_notes/7" is handled as "/zub_notes/7".
    if (path == QLatin1String("/rest") || path.startsWith(QLatin1String("/rest/")))
        return m_rest->handle(request, path.mid(5));
    if (path == QLatin1String("/ws") || path.startsWith(QLatin1String("/ws/")))
        return Reply::raw("websocket endpoint: send an upgrade request", "text/plain", 400);
    if (request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD"))
        return objectRead(request);
    return Reply::raw("not found", "text/plain", 404);
}

// "/files/<key>" reads an uploaded file as its url names it and "/uc?id=<key>" as a shared-drive
// download (both offering a file name); "/setup/<name>" reads a public web file; "/<key>" reads an
// object through a Google V4 signed URL or an AWS V4 signed request.
Reply StandInServer::objectRead(const LoggedRequest& request)
{
    // The unsigned forms differ in their key: "/files/a/b.png" gives "a/b.png", "/setup/x.zip"
    // keeps its folder as "setup/x.zip", and "/uc" reads the key from the query.
    QString key;
    bool download = true;
    if (request.path.startsWith(QLatin1String("/files/"))) {
        key = request.path.mid(7);
    } else if (request.path.startsWith(QLatin1String("/setup/"))) {
        // The web host's public files: read by address, no signature.
        download = false;
        key = request.path.mid(1);
    } else if (request.path == QLatin1String("/uc")) {
        key = request.queryValue(QStringLiteral("id"));
    } else {
        download = false;
        // The signature is checked before the key is looked up, so a refused request does not
        // learn whether the object exists. A request without a signature gets a plain 404.
        SignCheck check;
        if (request.hasQuery(QStringLiteral("X-Goog-Signature"))
            || request.hasQuery(QStringLiteral("x-goog-signature")))
            check = checkGoogleV4(request, m_googleKey, m_store->now());
        else if (!request.header("authorization").isEmpty())
            check = checkAwsV4(request, m_awsKeyId, m_awsSecret, m_awsRegion, m_store->now());
        else
            return Reply::raw("not found", "text/plain", 404);
        if (!check.ok)
            return storageError(check.httpStatus, check.code, check.message);
        key = request.path.mid(1);
    }
    const auto it = m_store->objects.find(key);
    if (it == m_store->objects.end())
        return storageError(404, "NoSuchKey", QStringLiteral("The specified key does not exist."));
    Reply reply = rangeOf(request.header("range"), it->second.bytes, it->second.contentType);
    if (download) {
        // An object without a file name uses the last part of its key, so "a/b.png" gives "b.png".
        // The percent-encoded form in the header carries names beyond ASCII.
        const QString name = it->second.fileName.isEmpty() ? key.section(QLatin1Char('/'), -1) : it->second.fileName;
        reply.headers.append({ "Content-Disposition",
            "attachment; filename=\"" + name.toUtf8() + "\"; filename*=UTF-8''" + QUrl::toPercentEncoding(name) });
    }
    return reply;
}

Json StandInServer::addRecord(const QString& resource, Json record)
{
    Json stored = m_store->add(resource, std::move(record), true);
    m_store->persist();
    return stored;
}

std::vector<Json> StandInServer::records(const QString& resource) const
{
    return m_store->list(resource);
}

std::optional<Json> StandInServer::record(const QString& resource, qint64 id) const
{
    for (const Json& r : m_store->list(resource)) {
        if (integerOf(r.value("id", Json())) == id)
            return r;
    }
    return std::nullopt;
}

// Only a missing id or creation time is filled in, so a test can fix both. Grants are not applied
// here, unlike in createUser().
Json StandInServer::addUser(Json user)
{
    const QString loginId = textOf(user.value("login_id", Json()));
    if (!user.contains("id"))
        user["id"] = m_store->nextId();
    if (!user.contains("created_time"))
        user["created_time"] = toStd(m_store->stamp());
    Json stored = m_store->putUser(loginId, std::move(user));
    m_store->persist();
    return stored;
}

std::optional<Json> StandInServer::user(const QString& loginId) const
{
    const auto& users = m_store->users();
    const auto it = users.find(loginId);
    return it == users.end() ? std::nullopt : std::optional<Json>(it->second);
}

// The signature checks in objectRead() are given this clock's time, so moving it changes what they
// judge by. reset() returns to real time.
void StandInServer::setClock(std::function<QDateTime()> now)
{
    m_store->now = std::move(now);
}

void StandInServer::putObject(const QString& key, QByteArray bytes, QByteArray contentType, QString fileName)
{
    m_store->objects[key] = { std::move(bytes), std::move(contentType), std::move(fileName) };
    m_store->persist();
}

std::optional<QByteArray> StandInServer::object(const QString& key) const
{
    const auto it = m_store->objects.find(key);
    return it == m_store->objects.end() ? std::nullopt : std::optional<QByteArray>(it->second.bytes);
}

void StandInServer::setUploadUrlBase(const QString& base)
{
    m_uploadUrlBase = base;
    m_store->uploadUrlBase = uploadUrlBase();
}

// Object keys are added straight to the base, so a base set by a test needs its own closing slash.
QString StandInServer::uploadUrlBase() const
{
    return m_uploadUrlBase.isEmpty() ? baseUrl() + QStringLiteral("/files/") : m_uploadUrlBase;
}

void StandInServer::setGoogleSigningKey(QByteArray pem)
{
    m_googleKey = std::move(pem);
}

void StandInServer::setAwsCredentials(QString accessKeyId, QString secretAccessKey, QString region)
{
    m_awsKeyId = std::move(accessKeyId);
    m_awsSecret = std::move(secretAccessKey);
    m_awsRegion = std::move(region);
}

void StandInServer::setVerificationCode(const QString& phone, const QString& code)
{
    m_store->phoneCodes[phone] = code;
}

void StandInServer::setCallStatus(qint64 callId, int status)
{
    m_store->upsert(QStringLiteral("zub_outgoing_call"), callId, Json { { "status", status } });
    m_store->persist();
}

// The order follows the ids: the source needs the notebook's id, and the call gets both at the
// end. An unknown call id is treated as an empty call, with a null uid and nothing after "Call
// with ".
Json StandInServer::finishCall(qint64 callId)
{
    const QString calls = QStringLiteral("zub_outgoing_call");
    const Json call = m_store->find(calls, callId) ? *m_store->find(calls, callId) : Json::object();
    const Json uid = call.value("uid", Json());
    const std::string callee = textOf(call.value("to", Json(""))).toStdString();
    const Json notebook = m_store->add(
        QStringLiteral("zub_notebook"), Json { { "uid", uid }, { "title", "Call with " + callee }, { "stat", 2 } });
    // The recording's transcript is stored as an object, as the server's transcription leaves it.
    const QString key = QStringLiteral("source/transcript/call_%1.json").arg(callId);
    // For call 7 the key is "source/transcript/call_7.json". The payload url is the upload base
    // plus that key, so with the default base a GET on it returns this text.
    putObject(key, R"([[0,"Hello from the recorded call.","A"]])", "application/json");
    Json payload = { { "url", (uploadUrlBase() + key).toStdString() } };
    const Json source = m_store->add(QStringLiteral("zub_source"),
        Json { { "uid", uid }, { "nid", notebook["id"] }, { "type", "audio2" }, { "title", "Call with " + callee },
            { "payload", payload } });
    m_store->upsert(
        calls, callId, Json { { "status", 3 }, { "notebook_id", notebook["id"] }, { "source_id", source["id"] } });
    m_store->persist();
    return Json { { "notebook", notebook }, { "source", source } };
}

} // namespace testserver
