/*
 * Carries calls to the native recorder and spreads its events to subscribers. A call goes out with
 * CBOR arguments through invokeMethod and comes back as JSON text, which is parsed into a result
 * or raised as a WException. Events arrive on one event channel as CBOR maps; dispatch picks a
 * listener slot by the "type" entry and converts "data" for it. The slots live in
 * WRecorderListeners, shared by the channel and its streams, while subscriptions and the host
 * callback hold weak pointers to it. setMessenger must run before the first instance().
 */
#include "recording/session/w_recorder_ios_method_channel.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "kit/async/completer.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"

#include <nlohmann/json.hpp>

#include <QCborArray>
#include <QCborMap>

#include <algorithm>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

const WLogger& recorderChannelLogger()
{
    static const WLogger logger(QStringLiteral("WRecorderIOSMethodChannel"));
    return logger;
}

// Converts recursively, so nested lists and maps keep their shape. CBOR kinds without a case here,
// such as undefined or tagged values, become null.
Json recorderJsonFromCbor(const QCborValue& value)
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
        return WJson::fromText(value.toString());
    case QCborValue::ByteArray: {
        // Bytes inside a map read as a list of unsigned bytes.
        Json list = Json::array();
        // Where char is signed, the byte 0xFF would read as -1; going through unsigned char gives
        // 255.
        for (const char byte : value.toByteArray())
            list.push_back(int(static_cast<unsigned char>(byte)));
        return list;
    }
    case QCborValue::Array: {
        Json list = Json::array();
        for (const QCborValue& element : value.toArray())
            list.push_back(recorderJsonFromCbor(element));
        return list;
    }
    case QCborValue::Map: {
        Json map = Json::object();
        const QCborMap cbor = value.toMap();
        for (auto it = cbor.constBegin(); it != cbor.constEnd(); ++it) {
            const QCborValue key = it.key();
            // JSON keys must be text, so a key of another kind is converted first and its text
            // form used. If two keys end up with the same text, the later value replaces the
            // earlier one.
            const QString text = key.isString() ? key.toString() : WJson::textForm(recorderJsonFromCbor(key));
            map[WJson::toStdString(text)] = recorderJsonFromCbor(it.value());
        }
        return map;
    }
    default:
        return Json(nullptr);
    }
}

QCborValue recorderCborFromJson(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return QCborValue(value.get<bool>());
    case Json::value_t::number_integer:
        return QCborValue(qint64(value.get<std::int64_t>()));
    // nlohmann keeps unsigned numbers as a type of their own; without this case they would reach
    // the default and be sent as null. The value has to fit a signed 64-bit integer.
    case Json::value_t::number_unsigned:
        return QCborValue(qint64(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return QCborValue(value.get<double>());
    case Json::value_t::string:
        return QCborValue(WJson::toQString(value.get_ref<const std::string&>()));
    case Json::value_t::array: {
        QCborArray list;
        for (const Json& element : value)
            list.append(recorderCborFromJson(element));
        return list;
    }
    case Json::value_t::object: {
        QCborMap map;
        for (const auto& [key, element] : value.items())
            map.insert(WJson::toQString(key), recorderCborFromJson(element));
        return map;
    }
    default:
        return QCborValue(QCborValue::Null);
    }
}

// Only the JSON boolean true counts: missing data, the number 1 or a text gives false. The reply's
// type is not looked at, so callers that use this see an error reply without true data as a plain
// false, not as an exception.
bool isTrue(const WRecorderMethodChannelResult& result)
{
    return result.data && result.data->json().is_boolean() && result.data->json().get<bool>();
}

// Both this and the messenger below are function-local statics returned by reference: they exist
// from first use, whatever the start-up order, and instance and setMessenger can replace their
// contents.
std::unique_ptr<WRecorderIOSMethodChannel>& recorderChannelInstance()
{
    static std::unique_ptr<WRecorderIOSMethodChannel> channel;
    return channel;
}

engine::BinaryMessenger*& recorderChannelMessenger()
{
    static engine::BinaryMessenger* messenger = nullptr;
    return messenger;
}

// Pairs of subscription id and listener. New entries go to the end, so delivery follows the order
// of subscription.
template <class T> using RecorderSlot = std::vector<std::pair<quint64, std::function<void(const T&)>>>;

template <class T> void recorderDeliver(const RecorderSlot<T>& slot, const T& value)
{
    // Listeners may cancel (themselves or others) while one runs: walk the ids present now.
    std::vector<quint64> ids;
    ids.reserve(slot.size());
    for (const auto& entry : slot)
        ids.push_back(entry.first);
    for (quint64 id : ids) {
        // The slot is searched again for each id because a listener may have changed it and
        // invalidated iterators. With ids 1, 2 and 3, if listener 1 cancels 2, then 2 is skipped
        // and 3 still gets the value; an id 4 added meanwhile waits for the next event.
        auto it = std::find_if(slot.begin(), slot.end(), [id](const auto& entry) { return entry.first == id; });
        if (it == slot.end())
            continue;
        // Called through a copy: a listener that cancels itself erases its entry, and one that
        // subscribes may make the vector reallocate. Either would destroy the function while it
        // runs.
        const auto listener = it->second;
        // A std::exception from one listener is logged here, so the listeners after it still
        // receive the value.
        try {
            listener(value);
        } catch (const std::exception& error) {
            recorderChannelLogger().error(QStringLiteral("listener failed: ") + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace

// The subscribers of the five streams, and the one listen on the event channel they share.
struct WRecorderListeners {
    // Not owned; set by the channel's constructor before anyone can subscribe.
    engine::BinaryMessenger* messenger = nullptr;
    // One counter serves all five slots, so an id alone identifies a subscription. It starts at 1
    // because 0 marks an empty WRecorderSubscription.
    quint64 nextId = 1;
    // True from the first add until the last remove; it keeps later subscribers from opening a
    // second listen.
    bool listening = false;
    RecorderSlot<WRecorderState> info;
    RecorderSlot<QByteArray> data;
    RecorderSlot<Json> finish;
    RecorderSlot<Json> interrupt;
    RecorderSlot<Json> error;

    size_t count() const { return info.size() + data.size() + finish.size() + interrupt.size() + error.size(); }

    bool contains(quint64 id) const
    {
        auto has = [id](const auto& slot) {
            return std::any_of(slot.begin(), slot.end(), [id](const auto& entry) { return entry.first == id; });
        };
        return has(info) || has(data) || has(finish) || has(interrupt) || has(error);
    }

    // No channel object is kept. listen and cancel run on separate temporaries that refer to the
    // same channel by messenger and name.
    engine::EventChannel channel() const
    {
        return engine::EventChannel(messenger, QString::fromLatin1(WRecorderIOSMethodChannel::kEventChannel));
    }

    // The member pointer selects the slot to extend, which lets one body serve all streams. `self`
    // must be the shared pointer that owns this object, since the callback and the returned
    // subscription take weak pointers from it.
    template <class T> WRecorderSubscription add(const std::shared_ptr<WRecorderListeners>& self,
        RecorderSlot<T> WRecorderListeners::*slot, std::function<void(const T&)> listener)
    {
        // The entry is stored before the listen begins, so an event that arrives during the listen
        // call already finds its subscriber instead of an empty slot.
        const quint64 id = nextId++;
        (this->*slot).emplace_back(id, std::move(listener));
        if (!listening) {
            // Set before listen is called, so a subscription made from within that call does not
            // start another.
            listening = true;
            // A strong pointer here would let the host's callback keep the listeners alive.
            // Locking it for each event holds them until dispatch returns, even if a listener
            // replaces the channel meanwhile.
            std::weak_ptr<WRecorderListeners> weak = self;
            engine::EventCallbacks callbacks;
            callbacks.onEvent = [weak](const QCborValue& event) {
                if (auto listeners = weak.lock())
                    listeners->dispatch(event);
            };
            callbacks.onError = [](const QString& code, const QString& message, const QCborValue&) {
                recorderChannelLogger().error(QStringLiteral("event channel error ") + code + QStringLiteral(": ") + message);
            };
            channel().listen(QCborValue(QCborValue::Null), std::move(callbacks));
        }
        return WRecorderSubscription(self, id);
    }

    void remove(quint64 id)
    {
        // The subscription knows its id but not its slot, so all five are tried. An id that is no
        // longer present changes nothing.
        auto drop = [id](auto& slot) { std::erase_if(slot, [id](const auto& entry) { return entry.first == id; }); };
        drop(info);
        drop(data);
        drop(finish);
        drop(interrupt);
        drop(error);
        // With one subscriber on info and one on data, removing the first leaves a count of 1 and
        // the listen stays open; removing the second brings it to 0 and cancels it. A later add
        // then listens afresh.
        if (listening && count() == 0) {
            listening = false;
            channel().cancel();
        }
    }

    void dispatch(const QCborValue& event)
    {
        // An event that is not a map is treated as an empty one: its type is then an empty text,
        // which matches no branch, and the event is dropped.
        const QCborMap map = event.isMap() ? event.toMap() : QCborMap();
        const QString type = map.value(QStringLiteral("type")).toString();
        const QCborValue payload = map.value(QStringLiteral("data"));
        if (type == QLatin1String("data")) {
            // PCM is checked first and leaves early when nobody listens, which spares the copy. It
            // also skips the JSON conversion, which would turn the chunk into a list with one
            // number per byte.
            if (data.empty())
                return;
            // The one copy out of the message; every subscriber shares it from here on.
            const QByteArray chunk = payload.isByteArray() ? payload.toByteArray() : QByteArray();
            recorderDeliver(data, chunk);
            return;
        }
        if (type == QLatin1String("state")) {
            if (info.empty())
                return;
            // The state is decoded once, before the first listener runs, so an unreadable event is
            // logged and reaches none of them. The subscriptions stay in place for the next event.
            try {
                recorderDeliver(info, WRecorderState::fromJson(WMapUtils::castToPayload(recorderJsonFromCbor(payload))));
            } catch (const WJsonDecodeError& failure) {
                recorderChannelLogger().error(QStringLiteral("unreadable state event: ") + failure.message);
            }
            return;
        }
        // These three types share the Json payload, so a single pointer can stand for the chosen
        // slot. An unknown type leaves it null and the event is dropped without conversion.
        RecorderSlot<Json>* slot = type == QLatin1String("finish") ? &finish
            : type == QLatin1String("interrupt")                  ? &interrupt
            : type == QLatin1String("error")                      ? &error
                                                                  : nullptr;
        if (slot && !slot->empty())
            recorderDeliver(*slot, WMapUtils::castToPayload(recorderJsonFromCbor(payload)));
    }
};

WRecorderSubscription::WRecorderSubscription(std::weak_ptr<WRecorderListeners> listeners, quint64 id)
    : m_listeners(std::move(listeners))
    , m_id(id)
{ }

// The source is left with an expired pointer and id 0, so its destructor cancels nothing. Moving a
// subscription with id 7 thus keeps listener 7 in its slot.
WRecorderSubscription::WRecorderSubscription(WRecorderSubscription&& other) noexcept
    : m_listeners(std::move(other.m_listeners))
    , m_id(std::exchange(other.m_id, 0))
{ }

WRecorderSubscription& WRecorderSubscription::operator=(WRecorderSubscription&& other) noexcept
{
    // Without this check, assigning an object to itself would cancel its own subscription. For
    // another source, the subscription held so far ends before the new one is taken over.
    if (this != &other) {
        cancel();
        m_listeners = std::move(other.m_listeners);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void WRecorderSubscription::cancel()
{
    // If the listeners are already gone there is nothing to remove, so a subscription may outlive
    // the channel. Clearing both members afterwards makes a repeated cancel, including the
    // destructor's, do nothing.
    if (auto listeners = m_listeners.lock())
        listeners->remove(m_id);
    m_listeners.reset();
    m_id = 0;
}

bool WRecorderSubscription::isActive() const
{
    auto listeners = m_listeners.lock();
    // Checks the slots themselves, so an empty, moved-from or cancelled subscription is inactive,
    // and so is one whose listeners no longer exist.
    return listeners && listeners->contains(m_id);
}

WRecorderIOSMethodChannel::WRecorderIOSMethodChannel(engine::BinaryMessenger* messenger)
    : m_messenger(messenger)
    , m_listeners(std::make_shared<WRecorderListeners>())
{
    m_listeners->messenger = messenger;
}

WRecorderIOSMethodChannel::~WRecorderIOSMethodChannel()
{
    // Ends the host's listen even while subscriptions remain. The messenger is used here, so it
    // has to outlive a channel that is still listening.
    if (m_listeners->listening)
        m_listeners->channel().cancel();
}

WRecorderIOSMethodChannel& WRecorderIOSMethodChannel::instance()
{
    auto& channel = recorderChannelInstance();
    // Built on first use, so setMessenger by itself creates nothing.
    if (!channel) {
        if (!recorderChannelMessenger())
            throw WException(QStringLiteral("error"), QStringLiteral("the recorder channel has no messenger"));
        channel = std::make_unique<WRecorderIOSMethodChannel>(recorderChannelMessenger());
    }
    return *channel;
}

void WRecorderIOSMethodChannel::setMessenger(engine::BinaryMessenger* messenger)
{
    // Destroying the old channel cancels its open listen on the messenger it was built with.
    // Subscriptions do not carry over: listeners must subscribe again on the channel the next
    // instance() builds. References obtained earlier from instance() are invalid after this, and a
    // null messenger makes instance() throw again.
    recorderChannelInstance().reset();
    recorderChannelMessenger() = messenger;
}

// Turns the messenger's callback into something a coroutine can await. The parameters are taken by
// value because `method` is still needed for error texts after the suspension, when a caller's
// temporary could be gone.
QCoro::Task<WRecorderMethodChannelResult> WRecorderIOSMethodChannel::invokeMethod(
    QString method, std::optional<Json> arguments)
{
    Completer<engine::MethodResponse> reply;
    const QCborValue cborArguments = arguments ? recorderCborFromJson(*arguments) : QCborValue(QCborValue::Null);
    // The callback does no more than complete the reply. Decoding and throwing happen after the
    // await, so failures reach the awaiting caller and not the messenger.
    engine::MethodChannel(m_messenger, QString::fromLatin1(kMethodChannel))
        .invokeMethod(method, cborArguments,
            [reply](const engine::MethodResponse& response) mutable { reply.complete(response); });
    const engine::MethodResponse response = co_await reply.future();
    switch (response.kind) {
    case engine::MethodResponse::Kind::NotImplemented:
        throw WException(QStringLiteral("error"),
            QStringLiteral("No implementation found for method ") + method + QStringLiteral(" on channel ")
                + QString::fromLatin1(kMethodChannel));
    case engine::MethodResponse::Kind::Error:
        // The platform's own code and message are kept, whereas failures found by this method
        // carry the code "error".
        throw WException(response.code, response.message);
    case engine::MethodResponse::Kind::Success:
        break;
    }
    // Arguments travel as CBOR values, but the reply is JSON inside a string, so a null or a map
    // counts as a failure even though the call succeeded. An error reported within that JSON is
    // returned normally and left to the caller to inspect.
    if (!response.result.isString())
        throw WException(QStringLiteral("error"), QStringLiteral("the recorder's reply to ") + method
                + QStringLiteral(" is not text"));
    // Covers parsing, the object check and the decoding alike, so callers see one exception type,
    // with the raw reply text as its details.
    try {
        const Json decoded = WJson::parse(response.result.toString());
        WJson::requireObject(decoded);
        co_return WRecorderMethodChannelResult::fromJson(decoded);
    } catch (const WJsonDecodeError& failure) {
        throw WException(QStringLiteral("error"),
            QStringLiteral("unreadable reply to ") + method + QStringLiteral(": ") + failure.message,
            response.result.toString());
    }
}

QCoro::Task<bool> WRecorderIOSMethodChannel::requestPermission()
{
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("requestPermission"));
    co_return isTrue(result);
}

Json WRecorderIOSMethodChannel::startRecordingArguments(const QString& path, bool checkInputChannel,
    bool emitPcmBuffer, std::optional<double> emitStateInterval, std::optional<double> preferredSampleRate)
{
    Json map = Json::object();
    map["path"] = WJson::fromText(path);
    // The same flag is sent under two keys: the audio engine is requested exactly when PCM buffers
    // are.
    map["startAudioEngine"] = emitPcmBuffer;
    map["preferredSampleRate"] = preferredSampleRate ? Json(*preferredSampleRate) : Json(nullptr);
    map["emitPcmBuffer"] = emitPcmBuffer;
    map["cafPath"] = nullptr;
    map["storeCafFile"] = nullptr;
    map["checkInputChannel"] = checkInputChannel;
    map["emitStateInterval"] = emitStateInterval ? Json(*emitStateInterval) : Json(nullptr);
    // Removes the null entries. With emitPcmBuffer true, checkInputChannel false and neither
    // optional set, "path", "startAudioEngine", "emitPcmBuffer" and "checkInputChannel" remain;
    // the two caf keys are null in every call and so are not sent.
    return WMapExtension::clearNull(map);
}

QCoro::Task<bool> WRecorderIOSMethodChannel::startRecording(QString path, bool checkInputChannel, bool emitPcmBuffer,
    std::optional<double> emitStateInterval, std::optional<double> preferredSampleRate)
{
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("startRecording"),
        startRecordingArguments(path, checkInputChannel, emitPcmBuffer, emitStateInterval, preferredSampleRate));
    // Unlike pause, resume and stop, a refusal is raised here with the recorder's message. The
    // true below therefore means that no error was reported; the reply's data is not checked.
    if (WRecorderMethodChannelResultExtension::isError(result))
        throw WException(QStringLiteral("error"), result.message,
            result.data ? WJson::textForm(result.data->json()) : QStringLiteral("null"));
    co_return true;
}

QCoro::Task<bool> WRecorderIOSMethodChannel::pauseRecording()
{
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("pauseRecording"));
    co_return isTrue(result);
}

QCoro::Task<bool> WRecorderIOSMethodChannel::resumeRecording(bool isInterrupted)
{
    Json arguments = Json::object();
    arguments["isInterrupted"] = isInterrupted;
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("resumeRecording"), arguments);
    co_return isTrue(result);
}

QCoro::Task<bool> WRecorderIOSMethodChannel::stopRecording()
{
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("stopRecording"));
    co_return isTrue(result);
}

QCoro::Task<double> WRecorderIOSMethodChannel::getDurationInSecond()
{
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("getDuration"));
    const QString text = result.data ? WJson::textForm(result.data->json()) : QStringLiteral("null");
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    co_return ok ? seconds : 0.0;
}

QCoro::Task<Json> WRecorderIOSMethodChannel::getStorageInfo()
{
    const WRecorderMethodChannelResult result = co_await invokeMethod(QStringLiteral("getStorageInfo"));
    co_return result.data ? WMapUtils::castToPayload(result.data->json()) : Json::object();
}

QCoro::Task<void> WRecorderIOSMethodChannel::setMixWithOthers(bool mixWithOthers)
{
    Json arguments = Json::object();
    arguments["mixWithOthers"] = mixWithOthers;
    // The reply's content is not read; the caller learns only of failures that invokeMethod
    // throws.
    co_await invokeMethod(QStringLiteral("setMixWithOthers"), arguments);
}

WRecorderStream<WRecorderState> WRecorderIOSMethodChannel::infoStream() const
{
    // Nothing is subscribed until listen() is called on the stream. The function owns a share of
    // the listeners, so they exist as long as the stream does, whereas the subscription it returns
    // holds them weakly.
    return WRecorderStream<WRecorderState>([listeners = m_listeners](auto listener) {
        return listeners->add<WRecorderState>(listeners, &WRecorderListeners::info, std::move(listener));
    });
}

WRecorderStream<QByteArray> WRecorderIOSMethodChannel::dataStream() const
{
    return WRecorderStream<QByteArray>([listeners = m_listeners](auto listener) {
        return listeners->add<QByteArray>(listeners, &WRecorderListeners::data, std::move(listener));
    });
}

WRecorderStream<Json> WRecorderIOSMethodChannel::finishStream() const
{
    // finish, interrupt and error carry the same payload type, so the compiler cannot catch a
    // mix-up: the member pointer alone decides which events the subscriber gets.
    return WRecorderStream<Json>([listeners = m_listeners](auto listener) {
        return listeners->add<Json>(listeners, &WRecorderListeners::finish, std::move(listener));
    });
}

WRecorderStream<Json> WRecorderIOSMethodChannel::interruptStream() const
{
    return WRecorderStream<Json>([listeners = m_listeners](auto listener) {
        return listeners->add<Json>(listeners, &WRecorderListeners::interrupt, std::move(listener));
    });
}

WRecorderStream<Json> WRecorderIOSMethodChannel::errorStream() const
{
    return WRecorderStream<Json>([listeners = m_listeners](auto listener) {
        return listeners->add<Json>(listeners, &WRecorderListeners::error, std::move(listener));
    });
}

bool WRecorderIOSMethodChannel::isListening() const
{
    // Reports the flag kept by add and remove; the host is not asked.
    return m_listeners->listening;
}
