/*
 * Bridges a method channel and an event channel to an offline speech engine. Method calls start,
 * feed and end a session; the engine's results arrive by signal and leave as events through the
 * sink the listener installed. The load callback of a session and onResult both compare their
 * number with m_session, so output of a replaced session is dropped. Events raised while nobody
 * listens are lost, so a listener subscribes before it starts a session.
 */
#include "host/speech/w_ios_emit_plugin.h"

#include "host/speech/w_offline_speech_engine.h"

#include <QCborArray>
#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Gives JSON as text, unlike the events, which are CBOR maps.
QString iosEmitReplyText(const QString& type, bool data, const QString& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("data"), data);
    object.insert(QStringLiteral("message"), message);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A missing locale, or one that is not a string, also reads as empty and falls back to en-US.
QString iosEmitLocaleOf(const QCborMap& args)
{
    const QString locale = args.value(QStringLiteral("locale")).toString();
    return locale.isEmpty() ? QStringLiteral("en-US") : locale;
}

} // namespace

WIosEmitPlugin* WIosEmitPlugin::registerWith(engine::BinaryMessenger& messenger)
{
    // Lives as long as the process, like the channels that point at it.
    return new WIosEmitPlugin(messenger);
}

WIosEmitPlugin::WIosEmitPlugin(engine::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_engine(new WOfflineSpeechEngine(this))
{
    connect(m_engine, &WOfflineSpeechEngine::result, this, &WIosEmitPlugin::onResult);
    engine::EventChannel(&m_messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(this);
    engine::MethodChannel(&m_messenger, QString::fromLatin1(kMethodChannel))
        .setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& reply) {
            handleMethodCall(call, reply);
        });
}

WIosEmitPlugin::~WIosEmitPlugin()
{
    // Both handlers point at this object, so they are taken off the channels before it goes.
    engine::MethodChannel(&m_messenger, QString::fromLatin1(kMethodChannel)).setMethodCallHandler({});
    engine::EventChannel(&m_messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(nullptr);
}

void WIosEmitPlugin::handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply)
{
    const QCborMap args = call.arguments.isMap() ? call.arguments.toMap() : QCborMap();
    const QString& m = call.method;
    if (m == QLatin1String("isOk")) {
        const QString locale = iosEmitLocaleOf(args);
        // Loads the model rather than just asking about it. A failed load is still a successful
        // reply, with `data` false and the error as its message.
        m_engine->load(locale, [reply](bool ok, const QString& error) {
            reply.success(iosEmitReplyText(QStringLiteral("success"), ok, ok ? QStringLiteral("success") : error));
        });
        return;
    }
    if (m == QLatin1String("init")) {
        // A new session; what an earlier one still decodes is not reported any more.
        m_key = args.value(QStringLiteral("key")).toString();
        m_running = true;
        // Raising the number is what retires the earlier session: after 4 becomes 5, a late result
        // tagged 4 fails the check in onResult.
        const quint64 session = ++m_session;
        const QString locale = iosEmitLocaleOf(args);
        m_engine->load(locale, [this, session, locale](bool ok, const QString& error) {
            if (session == m_session)
                sendEvent(QStringLiteral("log"), locale,
                    ok ? QStringLiteral("recogniser ready") : QStringLiteral("recogniser unavailable: ") + error);
        });
        // Queued behind the load, so audio that follows at once is decoded once the model is in.
        m_engine->restart(session);
        return reply.success();
    }
    if (m == QLatin1String("transcribe")) {
        const QCborValue data = args.value(QStringLiteral("data"));
        // Audio outside a session, or data that is not a byte array, is dropped, yet the call
        // still succeeds.
        if (m_running && data.isByteArray())
            m_engine->feed(m_session, data.toByteArray());
        return reply.success();
    }
    if (m == QLatin1String("dispose")) {
        // A second dispose finds the flag already cleared and does nothing. m_session keeps its
        // number, so results that finishing brings out still pass onResult.
        if (std::exchange(m_running, false))
            m_engine->finish(m_session);
        return reply.success();
    }
    reply.notImplemented();
}

void WIosEmitPlugin::onResult(quint64 session, const WSpeechResult& result)
{
    if (session != m_session)
        return;
    QCborArray words;
    for (const WSpeechWord& word : result.words) {
        QCborMap entry;
        entry.insert(QStringLiteral("text"), word.text);
        // Only final results carry real times; interim ones send 0.0 and leave out the confidence.
        entry.insert(QStringLiteral("timestamp"), result.isFinal ? word.start : 0.0);
        entry.insert(QStringLiteral("duration"), result.isFinal ? word.duration : 0.0);
        if (result.isFinal)
            entry.insert(QStringLiteral("confidence"), word.confidence);
        words.append(entry);
    }
    QCborMap data;
    data.insert(QStringLiteral("text"), result.text);
    data.insert(QStringLiteral("words"), words);
    sendEvent(QStringLiteral("transcribe_data"), data);
}

void WIosEmitPlugin::sendEvent(const QString& type, const QCborValue& data, const QString& message)
{
    if (!m_sink)
        return;
    QCborMap event;
    event.insert(QStringLiteral("type"), type);
    event.insert(QStringLiteral("data"), data);
    if (!message.isEmpty())
        event.insert(QStringLiteral("message"), message);
    // The key given at the latest init, so the listener can tell which session an event belongs
    // to.
    event.insert(QStringLiteral("key"), m_key);
    m_sink->success(event);
}

std::optional<engine::StreamError> WIosEmitPlugin::onListen(const QCborValue& arguments, const engine::EventSink& sink)
{
    Q_UNUSED(arguments);
    m_sink = sink;
    return std::nullopt;
}

std::optional<engine::StreamError> WIosEmitPlugin::onCancel(const QCborValue& arguments)
{
    Q_UNUSED(arguments);
    m_sink.reset();
    return std::nullopt;
}
