/*
 * Turns application-wide events into signals of one page's watch. Lifecycle, notes and
 * transcription events reach each started watch, while image updates and chat requests go through
 * a shared pointer to the watch started last. stop() undoes start() and also runs on destruction.
 */
#include "notebooks/details/details_event_watch.h"

#include "kit/w_event_emitter.h"
#include "kit/w_string_utils.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/actions/source_events.h"

#include <QPointer>

namespace {

// The watch that started last and has not stopped since.
QPointer<DetailsEventWatch>& detailsListeningWatch()
{
    static QPointer<DetailsEventWatch> watch;
    return watch;
}

} // namespace

DetailsEventWatch::DetailsEventWatch(QObject* parent)
    : QObject(parent)
    , m_eventId(WStringUtils::randomString(6))
{
    connect(&SourceEvents::instance(), &SourceEvents::imagesUpdated, this, [this] {
        if (detailsListeningWatch() == this)
            emit imageUpdated();
    });
}

DetailsEventWatch::~DetailsEventWatch() { stop(); }

void DetailsEventWatch::start()
{
    QPointer<DetailsEventWatch> self(this);
    // The handler is registered under m_eventId, which stop() uses to remove it; the QPointer
    // covers a watch destroyed meanwhile.
    WEventEmitter::onAppLifecycleStateChanged(m_eventId, [self](WAppLifecycleState state) {
        if (self && state == WAppLifecycleState::resumed)
            emit self->resumed();
    });
    // Dropping the old connection first keeps a repeated start() from delivering each event twice.
    // Disconnecting an empty connection does nothing.
    disconnect(m_notesLoaded);
    m_notesLoaded = connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::initializedNotes, this,
        &DetailsEventWatch::notesInitialized);
    disconnect(m_transcribeFinished);
    m_transcribeFinished = connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::finishedTranscribe,
        this, &DetailsEventWatch::transcribeFinished);
    detailsListeningWatch() = this;
}

void DetailsEventWatch::stop()
{
    WEventEmitter::offAppLifecycleStateChanged(m_eventId);
    disconnect(m_notesLoaded);
    disconnect(m_transcribeFinished);
    // An older watch that stops must not clear the pointer of a newer one.
    if (detailsListeningWatch() == this)
        detailsListeningWatch() = nullptr;
}

void DetailsEventWatch::askChat(const QString& message)
{
    if (DetailsEventWatch* watch = detailsListeningWatch())
        emit watch->chatAsked(message);
}
