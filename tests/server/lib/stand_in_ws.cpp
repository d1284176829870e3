/*
 * Plays scripted answers over websockets. The WsScript methods append steps to a list, and
 * StandInWebSockets runs that list for an exchange once its first text message has arrived.
 * accept() logs the handshake and wraps the socket in a Session, onRequest() chooses the script,
 * and runStep() carries it out. A pause or a hold returns to the event loop, and runStep() is
 * later entered again at the following index. Sessions are children of the StandInWebSockets
 * object and are deleted after their socket disconnects, or at once by clear().
 */
#include "stand_in_ws.h"

#include <QDateTime>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <optional>
#include <utility>

namespace testserver {

// frame("data", "Hi") gives {"status":0,"msg":"","data":{"type":"data","data":"Hi"}}. The status
// is fixed at 0, which is why error() builds its own envelope.
QByteArray WsScript::frame(const char* type, const Json& data)
{
    const Json frame = { { "status", 0 }, { "msg", "" }, { "data", { { "type", type }, { "data", data } } } };
    return QByteArray::fromStdString(frame.dump());
}

WsScript& WsScript::data(const QString& text)
{
    m_steps.push_back({ Step::Kind::Frame, frame("data", toStd(text)) });
    return *this;
}

WsScript& WsScript::fragmentedData(const QString& text, int fragmentBytes)
{
    // The fragment size travels in the step's ms field, and it cuts the whole envelope, not just
    // the text inside it.
    m_steps.push_back({ Step::Kind::Fragmented, frame("data", toStd(text)), fragmentBytes });
    return *this;
}

WsScript& WsScript::tools(const QString& text)
{
    m_steps.push_back({ Step::Kind::Frame, frame("tools", toStd(text)) });
    return *this;
}

WsScript& WsScript::done(const Json& data)
{
    m_steps.push_back({ Step::Kind::Frame, frame("done", data) });
    return *this;
}

WsScript& WsScript::closeFrame(const Json& data)
{
    m_steps.push_back({ Step::Kind::Frame, frame("close", data) });
    return *this;
}

// The frame has null data instead of a {type, data} object. It does not end the script: steps
// added after it still run.
WsScript& WsScript::error(int status, const QString& msg)
{
    const Json frame = { { "status", status }, { "msg", toStd(msg) }, { "data", nullptr } };
    m_steps.push_back({ Step::Kind::Frame, QByteArray::fromStdString(frame.dump()) });
    return *this;
}

WsScript& WsScript::raw(const QByteArray& text)
{
    m_steps.push_back({ Step::Kind::Raw, text });
    return *this;
}

WsScript& WsScript::pause(int ms)
{
    m_steps.push_back({ Step::Kind::Pause, {}, ms });
    return *this;
}

WsScript& WsScript::hold()
{
    m_steps.push_back({ Step::Kind::Hold, {}, 0 });
    return *this;
}

WsScript& WsScript::silence()
{
    m_steps.push_back({ Step::Kind::Silence, {}, 0 });
    return *this;
}

WsScript& WsScript::disconnect(int closeCode)
{
    // The close code travels in the step's ms field, where runStep() reads it.
    m_steps.push_back({ Step::Kind::Disconnect, {}, closeCode });
    return *this;
}

WsScript& WsScript::drop()
{
    m_steps.push_back({ Step::Kind::Drop, {}, 0 });
    return *this;
}

class StandInWebSockets::Session : public QObject {
public:
    // Ownership passes from the unique_ptr to Qt's parent link, so deleting the session deletes
    // the socket too.
    Session(std::unique_ptr<QWebSocket> s, QObject* parent)
        : QObject(parent)
        , socket(s.release())
    {
        socket->setParent(this);
    }

    QWebSocket* socket;
    // The log entry that m_log handed back at the handshake; onRequest() fills in the body and the
    // JSON later.
    std::shared_ptr<LoggedRequest> entry;
    WsScript script;
    bool requested = false;
    std::optional<size_t> heldAt; // the hold step this exchange waits at
};

StandInWebSockets::StandInWebSockets(StandInStore& store, LogFn log, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_log(std::move(log))
{ }

StandInWebSockets::~StandInWebSockets() = default;

// Returns a list of its own, so callers can delete sessions while they loop, which would upset a
// loop over children() itself. The cast is a dynamic_cast because qobject_cast needs Q_OBJECT,
// which Session does not declare.
QList<StandInWebSockets::Session*> StandInWebSockets::sessions() const
{
    QList<Session*> list;
    for (QObject* child : children()) {
        if (auto* session = dynamic_cast<Session*>(child))
            list << session;
    }
    return list;
}

void StandInWebSockets::accept(std::unique_ptr<QWebSocket> socket, QList<QPair<QByteArray, QByteArray>> headers)
{
    auto* session = new Session(std::move(socket), this);
    const QUrl url = session->socket->requestUrl();
    LoggedRequest request;
    request.method = QStringLiteral("WS");
    request.path = url.path();
    request.rawPath = url.path(QUrl::FullyEncoded);
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        request.query.append({ key, value });
    request.headers = std::move(headers);
    request.json = nullptr;
    // Logging happens before any message arrives, so a client that connects and sends nothing is
    // logged as well, with an empty body and null JSON.
    session->entry = m_log(request);

    connect(session->socket, &QWebSocket::textMessageReceived, session,
        [this, session](const QString& message) { onRequest(session, message); });
    // The signal can come from inside runStep(), for example through abort(), while the session is
    // still in use on the stack. deleteLater puts the deletion off until control is back in the
    // event loop.
    connect(session->socket, &QWebSocket::disconnected, session, &QObject::deleteLater);
}

// The first message is the exchange's request; anything after it is ignored.
void StandInWebSockets::onRequest(Session* session, const QString& message)
{
    if (session->requested)
        return;
    session->requested = true;
    session->entry->body = message.toUtf8();
    // The last argument turns exceptions off: bad JSON gives a discarded value, which becomes null
    // below, while the body keeps the text as received.
    session->entry->json = Json::parse(message.toStdString(), nullptr, false);
    if (session->entry->json.is_discarded())
        session->entry->json = nullptr;
    const QString path = session->entry->path;
    // The session gets its own script, so a setScript or queueScript call made during the exchange
    // does not change what it runs. takeFirst removes the queued script, which is what makes it
    // run once.
    if (QList<WsScript>& queued = m_queued[path]; !queued.isEmpty())
        session->script = queued.takeFirst();
    else
        session->script = m_scripts.contains(path) ? m_scripts.value(path) : defaultScript(*session->entry);
    // defaultScript may just have added a chat record, so the store is persisted before the first
    // frame goes out.
    m_store.persist();
    runStep(session, 0);
}

// Runs steps from index until the script ends or a step has to wait. With data, pause(50), done,
// the first call sends the data frame, starts a timer at index 1 and returns; the timer enters
// again at index 2, which sends the done frame and closes the socket.
void StandInWebSockets::runStep(Session* session, size_t index)
{
    QWebSocket* socket = session->socket;
    const auto& steps = session->script.steps();
    for (; index < steps.size(); ++index) {
        // The client may have gone during a pause or a hold; then there is nothing left to send or
        // close.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        const WsScript::Step& step = steps[index];
        switch (step.kind) {
        case WsScript::Step::Kind::Frame:
        case WsScript::Step::Kind::Raw:
            socket->sendTextMessage(QString::fromUtf8(step.text));
            break;
        case WsScript::Step::Kind::Fragmented: {
            // The frame size is a setting of the socket, so it is put back after the send;
            // otherwise later messages would be cut as well. A 100-byte message with a size of 30
            // goes out as 30, 30, 30 and 10 bytes.
            const quint64 whole = socket->outgoingFrameSize();
            socket->setOutgoingFrameSize(quint64(step.ms));
            socket->sendTextMessage(QString::fromUtf8(step.text));
            socket->setOutgoingFrameSize(whole);
            break;
        }
        case WsScript::Step::Kind::Pause:
            // The session is the timer's context object, so a session deleted during the pause
            // takes the callback with it.
            QTimer::singleShot(step.ms, session, [this, session, index] { runStep(session, index + 1); });
            return;
        case WsScript::Step::Kind::Hold:
            session->heldAt = index;
            return;
        case WsScript::Step::Kind::Silence:
            return;
        case WsScript::Step::Kind::Disconnect:
            socket->close(QWebSocketProtocol::CloseCode(step.ms));
            return;
        case WsScript::Step::Kind::Drop:
            socket->abort();
            return;
        }
    }
    // Reached when no step returned early; an empty script therefore closes the socket straight
    // away.
    socket->close();
}

void StandInWebSockets::resumeHeld()
{
    for (Session* session : sessions()) {
        // heldAt is emptied before the script goes on, because runStep() may reach another hold
        // and set it anew; that one waits for the next call. An exchange held at step 2 continues
        // with step 3. An exchange that has not reached its hold yet is skipped and will still
        // stop there.
        if (const std::optional<size_t> held = std::exchange(session->heldAt, std::nullopt))
            runStep(session, *held + 1);
    }
}

// Canned answers: a few text frames and a "done" frame shaped as each caller reads it.
WsScript StandInWebSockets::defaultScript(const LoggedRequest& request)
{
    WsScript script;
    const QString& path = request.path;
    // value() throws on anything but an object, so other JSON is treated as an empty object.
    const Json req = request.json.is_object() ? request.json : Json::object();
    if (path == QLatin1String("/ws/zub_summary"))
        return script.data(QStringLiteral("## Summary\n\n"))
            .data(QStringLiteral("A stand-in note "))
            .data(QStringLiteral("about the notebook."))
            .done({ { "answer", "## Summary\n\nA stand-in note about the notebook." } });
    if (path == QLatin1String("/ws/zub_translate"))
        return script.data(QStringLiteral("A stand-in ")).data(QStringLiteral("translation.")).done();
    if (path == QLatin1String("/ws/zub_rag"))
        return ragScript(request);
    if (path == QLatin1String("/ws/zub_chat")) {
        const std::string answer = "A stand-in answer about this notebook.";
        Json record = { { "nid", req.value("nid", Json()) }, { "input", req.value("input", Json()) },
            { "output",
                { { "answer", answer }, { "clip", Json::array() }, { "citations", chatCitations(req, m_store) } } } };
        // The uid is added only when login_id names a known user; the record is stored either way,
        // and the done frame carries what the store returns for it.
        if (const Json* user = m_store.user(request.queryValue(QStringLiteral("login_id"))))
            record["uid"] = user->value("id", Json());
        return script.data(QStringLiteral("A stand-in answer "))
            .data(QStringLiteral("about this notebook."))
            .done(m_store.add(QStringLiteral("zub_chat"), record));
    }
    return script.disconnect();
}

void StandInWebSockets::setScript(const QString& path, WsScript script)
{
    m_scripts.insert(path, std::move(script));
}

void StandInWebSockets::queueScript(const QString& path, WsScript script)
{
    m_queued[path].append(std::move(script));
}

// The assistant: when the request offers the "skill" tool (and is not itself sending tool
// results), it first asks for the first skill offered; otherwise it names the user's notebooks
// created within the request's window [created_at, end_at), 0 meaning no bound.
WsScript StandInWebSockets::ragScript(const LoggedRequest& request)
{
    WsScript script;
    const Json req = request.json.is_object() ? request.json : Json::object();
    const Json tools = req.value("tools", Json());
    // A request that brings tool results must skip this part, or it would be asked for the skill
    // again instead of getting its answer.
    if (req.value("is_tool_calls", Json()) != true && tools.is_array()) {
        for (const Json& tool : tools) {
            const Json function = tool.is_object() ? tool.value("function", Json::object()) : Json::object();
            if (!function.is_object() || function.value("name", Json()) != "skill")
                continue;
            const Json names = function.value("parameters", Json::object())
                                   .value("properties", Json::object())
                                   .value("skill_name", Json::object())
                                   .value("enum", Json::array());
            // A skill tool that offers no names cannot be called, so the notebook answer below is
            // given instead.
            if (!names.is_array() || names.empty())
                break;
            const Json calls = Json::array(
                { { { "id", "call_skill_1" }, { "name", "skill" }, { "args", { { "skill_name", names.front() } } } } });
            // The calls go out as a string that holds JSON, so the client has to parse the frame's
            // data a second time.
            return script.tools(QString::fromStdString(calls.dump())).done({ { "tool_calls", true } });
        }
    }
    // A missing bound, or one that is not an integer, counts as 0 and so as no bound.
    const auto bound = [&req](const char* key) {
        const Json value = req.value(key, Json());
        return value.is_number_integer() ? value.get<qint64>() : 0;
    };
    const qint64 from = bound("created_at");
    const qint64 to = bound("end_at");
    const Json* user = m_store.user(request.queryValue(QStringLiteral("login_id")));
    const Json uid = user ? user->value("id", Json()) : Json();
    QStringList titles;
    for (const Json& notebook : m_store.list(QStringLiteral("zub_notebook"))) {
        // The null test matters for an unknown user: without it, a notebook that has no uid would
        // compare equal, null to null.
        if (uid.is_null() || notebook.value("uid", Json()) != uid)
            continue;
        const QDateTime created = QDateTime::fromString(
            QString::fromStdString(notebook.value("created_time", std::string())), Qt::ISODateWithMs);
        // A notebook without a readable time counts as created at 0, so a positive lower bound
        // leaves it out, while an upper bound alone lets it through. With a window of 1000 to
        // 2000, a notebook from 1000 is listed and one from 2000 is not.
        const qint64 at = created.isValid() ? created.toMSecsSinceEpoch() : 0;
        if ((from != 0 && at < from) || (to != 0 && at >= to))
            continue;
        const QString title = textOf(notebook.value("title", Json()));
        titles.append(title.isEmpty() ? QStringLiteral("Untitled") : title);
    }
    const QString answer = titles.isEmpty()
        ? QStringLiteral("No notebooks in this time range.")
        : QStringLiteral("Across your notebooks: ") + titles.join(QStringLiteral(", ")) + QLatin1Char('.');
    // The two frames join to the exact answer that the done frame repeats; a length of 33 splits
    // into 16 and 17.
    const qsizetype half = answer.size() / 2;
    return script.data(answer.left(half)).data(answer.mid(half)).done({ { "output", answer.toStdString() } });
}

void StandInWebSockets::clear()
{
    m_scripts.clear();
    m_queued.clear();
    // The loop runs over a copied list, as each delete changes the children. Deleting a session
    // also ends its pending pause timer and any deleteLater that abort() has queued.
    for (Session* session : sessions()) {
        session->socket->abort();
        delete session;
    }
}

int StandInWebSockets::openCount() const
{
    int count = 0;
    for (Session* session : sessions()) {
        // A session may outlive its connection until the event loop deletes it, so the socket's
        // state is what counts here.
        if (session->socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

} // namespace testserver
