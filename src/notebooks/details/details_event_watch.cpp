#include "notebooks/details/details_event_watch.h"

#include "kit/w_event_emitter.h"
#include "kit/w_string_utils.h"
#include "shell/w_event_emitter_extension.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString kDetailsUpdateImage = QStringLiteral("updateImage");
const QString kDetailsOpenChat = QStringLiteral("openChat");

// Which page registered each plain-name event last: a page that closes removes only its own
// registration, so the newest page keeps receiving them.
QHash<QString, QString>& detailsPlainOwners()
{
    static QHash<QString, QString> owners;
    return owners;
}

void detailsOnPlain(const QString& name, const QString& owner, std::function<void(const std::any&)> handler)
{
    detailsPlainOwners().insert(name, owner);
    WEventEmitter::global().on(name, std::move(handler));
}

void detailsOffPlain(const QString& name, const QString& owner)
{
    if (detailsPlainOwners().value(name) != owner)
        return;
    detailsPlainOwners().remove(name);
    WEventEmitter::global().off(name);
}

// The "message" of an "openChat" payload as text.
QString detailsOpenChatMessage(const std::any& value)
{
    if (const auto* map = std::any_cast<QVariantMap>(&value))
        return map->value(QStringLiteral("message")).toString();
    if (const auto* json = std::any_cast<nlohmann::ordered_json>(&value)) {
        const auto it = json->find("message");
        if (it == json->end() || it->is_null())
            return {};
        return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    }
    return {};
}

} // namespace

DetailsEventWatch::DetailsEventWatch(QObject* parent)
    : QObject(parent)
    , m_eventId(WStringUtils::randomString(6))
{
}

DetailsEventWatch::~DetailsEventWatch() { stop(); }

void DetailsEventWatch::start()
{
    QPointer<DetailsEventWatch> self(this);
    WEventEmitter::onAppLifecycleStateChanged(m_eventId, [self](WAppLifecycleState state) {
        if (self && state == WAppLifecycleState::resumed)
            emit self->resumed();
    });
    WEventEmitterExtension::onInitializedNotes(m_eventId, [self](const QList<NoteModel>& notes) {
        if (self)
            emit self->notesInitialized(notes);
    });
    WEventEmitterExtension::onFinishTranscribe(m_eventId, [self](const SourceModel& source) {
        if (self)
            emit self->transcribeFinished(source);
    });
    detailsOnPlain(kDetailsUpdateImage, m_eventId, [self](const std::any&) {
        if (self)
            emit self->imageUpdated();
    });
    detailsOnPlain(kDetailsOpenChat, m_eventId, [self](const std::any& value) {
        if (self)
            emit self->chatAsked(detailsOpenChatMessage(value));
    });
}

void DetailsEventWatch::stop()
{
    WEventEmitter::offAppLifecycleStateChanged(m_eventId);
    WEventEmitterExtension::offInitializedNotes(m_eventId);
    WEventEmitterExtension::offFinishTranscribe(m_eventId);
    for (const QString& name : { kDetailsUpdateImage, kDetailsOpenChat })
        detailsOffPlain(name, m_eventId);
}
