/*
 * Offers speech recognition over two channels: method calls start and stop it, and an event
 * channel brings back statuses, results and errors. One shared slot holds the current service,
 * built on first request from the messenger set there, or a fallback that cannot recognise when
 * there is none. Call-backs and flags live in a State shared between the channel service and its
 * running coroutines, and events reach it through a weak pointer. initialize() must come before
 * listen() for results to arrive, since it makes the event subscription.
 */
#include "platform/speech/w_speech_recognition.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "platform/speech/w_speech_recognition_channel.h"
#include "platform/w_platform_done.h"
#include "platform/w_platform_error.h"

#include <QCborArray>
#include <QCborMap>
#include <QPointer>

namespace {

// The messenger is a plain pointer that the slot does not own, so it has to outlive its use here
// and in the service built from it.
struct SpeechRecognitionSlot {
    std::shared_ptr<WSpeechRecognition> service;
    engine::BinaryMessenger* messenger = nullptr;
};

SpeechRecognitionSlot& speechRecognitionSlot()
{
    static SpeechRecognitionSlot slot;
    return slot;
}

// A service for a library without a host: every run fails as on a machine without a recogniser.
class SpeechRecognitionAbsent final : public WSpeechRecognition {
public:
    QCoro::Task<bool> initialize(StatusFn, ErrorFn) override
    {
        // Inside a coroutine the throw is stored in the task, so the caller sees it when awaiting.
        throw WPlatformError(QStringLiteral("recognizerNotAvailable"), QStringLiteral("recognizerNotAvailable"));
        co_return false;
    }
    QCoro::Task<bool> hasPermission() override { co_return false; }
    bool isListening() const override { return false; }
    QCoro::Task<void> listen(ResultFn, WSpeechListenOptions) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<QList<WSpeechLocaleName>> locales() override { co_return QList<WSpeechLocaleName> {}; }
};

} // namespace

std::shared_ptr<WSpeechRecognition> WSpeechRecognition::instance()
{
    SpeechRecognitionSlot& slot = speechRecognitionSlot();
    // The fallback is stored as well, so it stays in place until setMessenger() or setInstance()
    // replaces it.
    if (!slot.service) {
        if (slot.messenger)
            slot.service = std::make_shared<WSpeechRecognitionChannel>(slot.messenger);
        else
            slot.service = std::make_shared<SpeechRecognitionAbsent>();
    }
    return slot.service;
}

// Passing null makes the next instance() build a service anew from the messenger.
void WSpeechRecognition::setInstance(std::shared_ptr<WSpeechRecognition> service)
{
    speechRecognitionSlot().service = std::move(service);
}

void WSpeechRecognition::setMessenger(engine::BinaryMessenger* messenger)
{
    SpeechRecognitionSlot& slot = speechRecognitionSlot();
    slot.messenger = messenger;
    // The old service may hold the previous messenger, so it is dropped and rebuilt on the next
    // request. Callers that still hold it keep the old one.
    slot.service.reset();
}

// Kept apart from the service so that a suspended call can go on using it after the service is
// destroyed.
struct WSpeechRecognitionChannel::State {
    engine::BinaryMessenger* messenger = nullptr;
    bool subscribed = false;
    bool listening = false;
    StatusFn onStatus;
    ErrorFn onError;
    ResultFn onResult;

    // QCborValue conversions give empty values instead of failing, so a malformed event has an
    // empty type and is ignored, as is an unknown type.
    void onEvent(const QCborValue& value)
    {
        const QCborMap event = value.toMap();
        const QString type = event.value(QStringLiteral("type")).toString();
        const QCborValue data = event.value(QStringLiteral("data"));
        if (type == QLatin1String("status")) {
            const QString status = data.toString();
            // Every status other than "listening" clears the flag. It is updated before the
            // call-back, which therefore sees the new value in isListening().
            listening = status == QLatin1String("listening");
            if (onStatus)
                onStatus(status);
        } else if (type == QLatin1String("result")) {
            const QCborMap result = data.toMap();
            const WSpeechRecognitionResult read { result.value(QStringLiteral("recognizedWords")).toString(),
                result.value(QStringLiteral("finalResult")).toBool() };
            if (onResult)
                onResult(read);
        } else if (type == QLatin1String("error")) {
            listening = false;
            if (onError)
                onError(data.toMap().value(QStringLiteral("errorMsg")).toString());
        }
    }
};

namespace {

// One call on the dictation channel; a platform error or a missing handler fails it.
QCoro::Task<QCborValue> speechChannelCall(engine::BinaryMessenger* messenger, QString method, QCborValue arguments)
{
    // The reply handler shares ownership of the response, so a late reply still has somewhere to
    // write. It holds done only through a guard, which is null once the waiting coroutine is gone.
    auto done = std::make_shared<WPlatformDone>();
    auto response = std::make_shared<engine::MethodResponse>();
    QPointer<WPlatformDone> guard(done.get());
    engine::MethodChannel(messenger, QString::fromLatin1(WSpeechRecognitionChannel::kMethodChannel))
        .invokeMethod(method, arguments, [guard, response](const engine::MethodResponse& reply) {
            *response = reply;
            if (guard)
                guard->finish(true);
        });
    co_await done->wait();
    if (response->kind == engine::MethodResponse::Kind::NotImplemented)
        throw WPlatformError(QStringLiteral("unavailable"), QStringLiteral("no dictation service: ") + method);
    // An error without a message uses its code as the text, so the exception always carries what
    // the platform sent.
    if (response->kind == engine::MethodResponse::Kind::Error)
        throw WPlatformError(response->code, response->message.isEmpty() ? response->code : response->message);
    co_return response->result;
}

} // namespace

WSpeechRecognitionChannel::WSpeechRecognitionChannel(engine::BinaryMessenger* messenger)
    : m_state(std::make_shared<State>())
{
    m_state->messenger = messenger;
}

WSpeechRecognitionChannel::~WSpeechRecognitionChannel()
{
    // Only a service that subscribed cancels; one that was never initialized leaves the event
    // channel alone.
    if (m_state->subscribed)
        engine::EventChannel(m_state->messenger, QString::fromLatin1(kEventChannel)).cancel();
}

QCoro::Task<bool> WSpeechRecognitionChannel::initialize(StatusFn onStatus, ErrorFn onError)
{
    // This local copy keeps the state alive while the call is suspended, even if the service goes
    // away in the meantime.
    const std::shared_ptr<State> state = m_state;
    state->onStatus = std::move(onStatus);
    state->onError = std::move(onError);
    // Subscribing happens once per service. Later calls only replace the call-backs, which
    // onEvent() reads afresh for each event.
    if (!state->subscribed) {
        state->subscribed = true;
        // A strong pointer in the handler would keep the state alive for as long as the channel
        // holds that handler.
        std::weak_ptr<State> weak = state;
        engine::EventChannel(state->messenger, QString::fromLatin1(kEventChannel))
            .listen({},
                { [weak](const QCborValue& event) {
                     if (const auto alive = weak.lock())
                         alive->onEvent(event);
                 },
                    {}, {} });
    }
    // Sent after the subscription is in place, so events raised during initialisation are heard.
    QCoro::Task<QCborValue> call
        = speechChannelCall(state->messenger, QString::fromLatin1("initialise"), QCborValue(QCborMap()));

    const QCborValue reply = co_await std::move(call);
    // A reply that is not a boolean counts as false.
    co_return reply.toBool();
}

QCoro::Task<bool> WSpeechRecognitionChannel::hasPermission()
{
    QCoro::Task<QCborValue> call
        = speechChannelCall(m_state->messenger, QString::fromLatin1("hasPermission"), QCborValue(QCborMap()));

    const QCborValue reply = co_await std::move(call);
    co_return reply.toBool();
}

// Answers from the flag kept by listen(), stop() and the events, without asking the platform.
bool WSpeechRecognitionChannel::isListening() const
{
    return m_state->listening;
}

QCoro::Task<void> WSpeechRecognitionChannel::listen(ResultFn onResult, WSpeechListenOptions options)
{
    const std::shared_ptr<State> state = m_state;
    state->onResult = std::move(onResult);
    QCborMap args;
    args.insert(QStringLiteral("partialResults"), options.partialResults);
    args.insert(QStringLiteral("onDevice"), options.onDevice);
    args.insert(QStringLiteral("listenMode"), options.listenMode);
    args.insert(QStringLiteral("sampleRate"), options.sampleRate);
    args.insert(QStringLiteral("autoPunctuation"), options.autoPunctuation);
    args.insert(QStringLiteral("enableHapticFeedback"), options.enableHapticFeedback);
    args.insert(QStringLiteral("cancelOnError"), options.cancelOnError);
    // Without a locale the key is left out altogether, so the other side can tell "not chosen"
    // from a value.
    if (!options.localeId.isEmpty())
        args.insert(QStringLiteral("localeId"), options.localeId);
    args.insert(QStringLiteral("pauseFor"), options.pauseForMs);
    // Set before the call goes out, so isListening() is true at once; later status and error
    // events correct it.
    state->listening = true;
    QCoro::Task<QCborValue> call = speechChannelCall(state->messenger, QStringLiteral("listen"), args);

    co_await std::move(call);
}

QCoro::Task<void> WSpeechRecognitionChannel::stop()
{
    const std::shared_ptr<State> state = m_state;
    QCoro::Task<QCborValue> call
        = speechChannelCall(state->messenger, QString::fromLatin1("stop"), QCborValue(QCborMap()));

    co_await std::move(call);
    // Cleared once the platform has answered, without waiting for a status event to say so.
    state->listening = false;
}

QCoro::Task<QList<WSpeechLocaleName>> WSpeechRecognitionChannel::locales()
{
    QCoro::Task<QCborValue> call
        = speechChannelCall(m_state->messenger, QString::fromLatin1("locales"), QCborValue(QCborMap()));

    const QCborValue reply = co_await std::move(call);
    QList<WSpeechLocaleName> list;
    // A reply that is not an array yields an empty list, and an entry lacking a key gets an empty
    // string for it.
    for (const QCborValue& entry : reply.toArray()) {
        const QCborMap map = entry.toMap();
        list.append({ map.value(QStringLiteral("localeId")).toString(), map.value(QStringLiteral("name")).toString() });
    }
    co_return list;
}
