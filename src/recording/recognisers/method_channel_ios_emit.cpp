/*
 * Talks to a platform speech plugin: commands go out over a method channel, events come in over an
 * event channel. Arguments are built as JSON and sent as CBOR, while replies and events are turned
 * back into JSON. One shared instance is made on first use with the messenger given to
 * setMessenger(); setting another discards it together with its listeners. isOk() waits for its
 * reply, the other commands do not. The first listen() subscribes to the events, which are then
 * handed to the registered listeners.
 */
#include "recording/recognisers/method_channel_ios_emit.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QCborArray>
#include <QCborMap>

namespace {

using Json = nlohmann::ordered_json;

// Works recursively through arrays and maps. Kinds without a case here, such as undefined values
// and tagged ones, become null.
Json iosEmitJsonFromCbor(const QCborValue& value)
{
    switch (value.type()) {
    case QCborValue::Integer:
        return Json(value.toInteger());
    case QCborValue::Double:
        return Json(value.toDouble());
    case QCborValue::True:
        return Json(true);
    case QCborValue::False:
        return Json(false);
    case QCborValue::String:
        return Json(value.toString().toStdString());
    case QCborValue::ByteArray: {
        Json list = Json::array();
        // Without the cast, a platform with signed char would turn the byte 0xFF into -1 instead
        // of 255.
        for (const char byte : value.toByteArray())
            list.push_back(int(static_cast<unsigned char>(byte)));
        return list;
    }
    case QCborValue::Array: {
        Json list = Json::array();
        for (const QCborValue& element : value.toArray())
            list.push_back(iosEmitJsonFromCbor(element));
        return list;
    }
    case QCborValue::Map: {
        Json map = Json::object();
        const QCborMap cbor = value.toMap();
        for (auto it = cbor.constBegin(); it != cbor.constEnd(); ++it) {
            // JSON keys must be text, so any other key is converted to JSON and then to its text
            // form. If two keys end up with the same text, the later value stays.
            const QString key
                = it.key().isString() ? it.key().toString() : WJson::textForm(iosEmitJsonFromCbor(it.key()));
            map[key.toStdString()] = iosEmitJsonFromCbor(it.value());
        }
        return map;
    }
    default:
        return Json(nullptr);
    }
}

// The reverse direction, also recursive; JSON null and the library's remaining kinds become CBOR
// null.
QCborValue iosEmitCborFromJson(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return QCborValue(value.get<bool>());
    case Json::value_t::number_integer:
        return QCborValue(qint64(value.get<std::int64_t>()));
    // Qt holds CBOR integers as signed 64-bit, so unsigned values keep their value up to
    // 9223372036854775807.
    case Json::value_t::number_unsigned:
        return QCborValue(qint64(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return QCborValue(value.get<double>());
    case Json::value_t::string:
        return QCborValue(QString::fromStdString(value.get<std::string>()));
    case Json::value_t::array: {
        QCborArray list;
        for (const Json& element : value)
            list.append(iosEmitCborFromJson(element));
        return list;
    }
    case Json::value_t::object: {
        QCborMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), iosEmitCborFromJson(it.value()));
        return map;
    }
    default:
        return QCborValue(QCborValue::Null);
    }
}

// A value that is no object, a missing key and a value that is not text all end in the same
// exception.
QString iosEmitTextField(const Json& map, const char* key)
{
    const Json* value = map.is_object() ? WJson::find(map, key) : nullptr;
    if (!value || !value->is_string())
        throw WException(QStringLiteral("error"), QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(value->get<std::string>());
}

// The messenger is kept beside the channel, so it can be set before any channel exists.
struct IosEmitInstance {
    engine::BinaryMessenger* messenger = nullptr;
    std::unique_ptr<MethodChannelIosEmit> channel;
};

IosEmitInstance& iosEmitInstance()
{
    static IosEmitInstance slot;
    return slot;
}

} // namespace

MethodChannelResult MethodChannelResult::fromRawJson(const QString& text)
{
    Json parsed;
    if (!WJson::tryParse(text.toStdString(), parsed))
        throw WException(QStringLiteral("error"), QStringLiteral("the reply is not JSON: ") + text);
    return fromJson(parsed);
}

MethodChannelResult MethodChannelResult::fromJson(const Json& map)
{
    MethodChannelResult result;
    // Comes first for a reason: it throws unless `map` is an object, so the lookup of "data" below
    // runs on an object. "type" and "message" are required, while a missing "data" reads as null.
    result.type = iosEmitTextField(map, "type");
    const Json* data = WJson::find(map, "data");
    result.data = data ? *data : Json(nullptr);
    result.message = iosEmitTextField(map, "message");
    return result;
}

// Held through a shared pointer so that the event handler can refer to it weakly and outlive the
// channel.
struct MethodChannelIosEmit::State {
    engine::BinaryMessenger* messenger = nullptr;
    // Set by the first subscription and not cleared when listeners go; the subscription lasts
    // until the destructor cancels it.
    bool listening = false;
    QMap<QString, Listener> listeners;
};

MethodChannelIosEmit& MethodChannelIosEmit::instance()
{
    IosEmitInstance& slot = iosEmitInstance();
    if (!slot.channel)
        slot.channel.reset(new MethodChannelIosEmit(slot.messenger));
    return *slot.channel;
}

// Resetting first makes the old channel cancel its subscription on its own messenger, which must
// still be alive here. References obtained earlier from instance() are no longer valid afterwards.
void MethodChannelIosEmit::setMessenger(engine::BinaryMessenger* messenger)
{
    IosEmitInstance& slot = iosEmitInstance();
    slot.channel.reset();
    slot.messenger = messenger;
}

MethodChannelIosEmit::MethodChannelIosEmit(engine::BinaryMessenger* messenger)
    : m_state(std::make_shared<State>())
{
    m_state->messenger = messenger;
}

MethodChannelIosEmit::~MethodChannelIosEmit()
{
    if (m_state->listening && m_state->messenger)
        engine::EventChannel(m_state->messenger, QString::fromLatin1(kEventChannel)).cancel();
}

// Any failure, from a missing messenger to a malformed reply, is logged and answered with false.
// The reply must be a JSON text whose "data" is the boolean true:
// {"type":"a","data":true,"message":"b"} gives true, while "data":"true" gives false.
QCoro::Task<bool> MethodChannelIosEmit::isOk(Json options)
{
    // Defaults that `options` override key by key: {"locale":"de-DE"} changes the locale and
    // leaves the other two.
    Json arguments { { "requestDevice", true }, { "autoPunctuation", true }, { "locale", "en-US" } };
    if (options.is_object())
        arguments.update(options);
    engine::BinaryMessenger* messenger = m_state->messenger;
    try {
        if (!messenger)
            throw WException(QStringLiteral("error"), QStringLiteral("MissingPluginException(isOk)"));
        // Turns the callback-style reply into a future this coroutine can await.
        Completer<engine::MethodResponse> replied;
        engine::MethodChannel(messenger, QString::fromLatin1(kMethodChannel))
            .invokeMethod(QStringLiteral("isOk"), iosEmitCborFromJson(arguments),
                [replied](const engine::MethodResponse& response) mutable { replied.complete(response); });
        const engine::MethodResponse response = co_await replied.future();
        if (response.kind == engine::MethodResponse::Kind::NotImplemented)
            throw WException(QStringLiteral("error"), QStringLiteral("MissingPluginException(isOk)"));
        if (response.kind == engine::MethodResponse::Kind::Error)
            throw WException(response.code, response.message);
        if (!response.result.isString())
            throw WException(QStringLiteral("error"), QStringLiteral("the reply is not a text"));
        const MethodChannelResult result = MethodChannelResult::fromRawJson(response.result.toString());
        co_return result.data.is_boolean() && result.data.get<bool>();
    } catch (...) {
        WLogger::dev(QStringLiteral("ios_emit.isOk: ") + describeError(std::current_exception()));
    }
    co_return false;
}

// Without a messenger the command is dropped silently.
void MethodChannelIosEmit::send(const QString& method, const Json& arguments)
{
    if (!m_state->messenger)
        return;
    // Not awaited: the reply, and any failure, go unobserved.
    engine::MethodChannel(m_state->messenger, QString::fromLatin1(kMethodChannel))
        .invokeMethod(method, arguments.is_null() ? QCborValue(QCborValue::Null) : iosEmitCborFromJson(arguments));
}

// Options are merged last, so they can replace every default, even "key". Unlike in isOk(),
// "requestDevice" starts as false and no locale is set.
void MethodChannelIosEmit::init(const QString& key, Json options)
{
    Json arguments { { "key", key.toStdString() }, { "requestDevice", false }, { "autoPunctuation", true } };
    if (options.is_object())
        arguments.update(options);
    send(QStringLiteral("init"), arguments);
}

// A second callback under the same key replaces the first. Later calls only add to the map, as one
// subscription serves all listeners.
void MethodChannelIosEmit::listen(const QString& key, Listener callback)
{
    m_state->listeners.insert(key, std::move(callback));
    if (m_state->listening || !m_state->messenger)
        return;
    m_state->listening = true;
    // An event that arrives after the channel is destroyed finds no state and is ignored.
    std::weak_ptr<State> weak = m_state;
    engine::EventChannel(m_state->messenger, QString::fromLatin1(kEventChannel))
        .listen({},
            { [weak](const QCborValue& event) {
                 const auto state = weak.lock();
                 if (!state || !event.isMap())
                     return;
                 const QCborMap map = event.toMap();
                 const QCborValue typeValue = map.value(QStringLiteral("type"));
                 const QString type
                     = typeValue.isString() ? typeValue.toString() : WJson::textForm(iosEmitJsonFromCbor(typeValue));
                 if (type == QLatin1String("log"))
                     return;
                 const ListenerPayload payload { type, iosEmitJsonFromCbor(map.value(QStringLiteral("data"))) };
                 // A copy: a listener may add or remove listeners.
                 const QMap<QString, Listener> listeners = state->listeners;
                 // Runs in key order, not in order of registration. Because of the copy, a
                 // listener removed by an earlier one in this round still gets the current event.
                 for (const Listener& listener : listeners) {
                     if (listener)
                         listener(payload);
                 }
             },
                {}, {} });
}

// Builds the CBOR map directly instead of using send(): the audio stays a byte string, which the
// JSON conversion here has no case for.
void MethodChannelIosEmit::addToTranscribe(const QByteArray& bytes)
{
    if (!m_state->messenger)
        return;
    QCborMap arguments;
    arguments.insert(QStringLiteral("data"), bytes);
    engine::MethodChannel(m_state->messenger, QString::fromLatin1(kMethodChannel))
        .invokeMethod(QStringLiteral("transcribe"), arguments);
}

// Removes only the callback; the event subscription stays, even with no listener left.
void MethodChannelIosEmit::stopListen(const QString& key)
{
    m_state->listeners.remove(key);
}

void MethodChannelIosEmit::clearListener()
{
    m_state->listeners.clear();
}

// Listeners stay registered and still receive events that arrive after this.
void MethodChannelIosEmit::stopTranscribe()
{
    send(QStringLiteral("dispose"), Json(nullptr));
}

// Tells whether the event subscription was made, not whether a listener is registered.
bool MethodChannelIosEmit::isListening() const
{
    return m_state->listening;
}
