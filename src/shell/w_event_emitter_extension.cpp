#include "shell/w_event_emitter_extension.h"

#include "kit/w_event_emitter.h"
#include "kit/w_string_utils.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <any>

WEventEmitterExtension& WEventEmitterExtension::instance()
{
    static WEventEmitterExtension events;
    return events;
}

QString WEventEmitterExtension::key(const QString& eventName)
{
    static QHash<QString, QString> keys;
    auto it = keys.find(eventName);
    if (it == keys.end())
        it = keys.insert(eventName, WStringUtils::randomString(2) + eventName);
    return it.value();
}

namespace {

template <typename T> void emitTyped(const QString& eventName, const T& payload)
{
    WEventEmitter::global().emitPrefix(WEventEmitterExtension::key(eventName), std::any(payload));
}

// A value of another type than T makes the wrapper throw std::bad_any_cast inside the emit.
template <typename T>
void onTyped(const QString& eventName, const QString& subscriberId, std::function<void(const T&)> handler)
{
    WEventEmitter::global().on(WEventEmitterExtension::key(eventName) + subscriberId,
        [handler = std::move(handler)](const std::any& value) { handler(std::any_cast<const T&>(value)); });
}

void offNamed(const QString& eventName, const QString& subscriberId)
{
    WEventEmitter::global().off(WEventEmitterExtension::key(eventName) + subscriberId);
}

} // namespace

#define OSTREL_APP_EVENT_IMPL(Name, EventName, Payload)                                                              \
    void WEventEmitterExtension::emit##Name(const Payload& payload) { emitTyped<Payload>(EventName, payload); }        \
    void WEventEmitterExtension::on##Name(const QString& subscriberId, std::function<void(const Payload&)> handler) \
    {                                                                                                                 \
        onTyped<Payload>(EventName, subscriberId, std::move(handler));                                                \
    }                                                                                                                 \
    void WEventEmitterExtension::off##Name(const QString& subscriberId) { offNamed(EventName, subscriberId); }

OSTREL_APP_EVENT_IMPL(OpenMacNotebook, QStringLiteral("OpenMacNotebook"), MacOpenNotebookEvent)
OSTREL_APP_EVENT_IMPL(UpdateLiveTranscript, QStringLiteral("UpdateLiveTranscript"), QList<AudioTranscript>)
OSTREL_APP_EVENT_IMPL(FinishTranscribe, QStringLiteral("FinishTranscribe"), SourceModel)
OSTREL_APP_EVENT_IMPL(DeepLink, QStringLiteral("DeepLink"), QString)
OSTREL_APP_EVENT_IMPL(ShareMedia, QStringLiteral("ShareMedia"), ShareMediaData)
OSTREL_APP_EVENT_IMPL(WebpageNotebookCreation, QStringLiteral("WebpageNotebookCreation"), nlohmann::ordered_json)
#undef OSTREL_APP_EVENT_IMPL

// The bus carries the value true for "Sync"; the subscriber's handler takes no argument.
void WEventEmitterExtension::emitSync() { emitTyped<bool>(QStringLiteral("Sync"), true); }

void WEventEmitterExtension::onSync(const QString& subscriberId, std::function<void()> handler)
{
    onTyped<bool>(QStringLiteral("Sync"), subscriberId, [handler = std::move(handler)](const bool&) { handler(); });
}

void WEventEmitterExtension::offSync(const QString& subscriberId) { offNamed(QStringLiteral("Sync"), subscriberId); }
