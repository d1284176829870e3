/*
 * Keeps one segment list that recogniser results and finished translations both edit in place, and
 * emits it after each such edit, so listeners get the text first and its translation later.
 */
#include "recording/session/live_transcript.h"

#include "kit/async/spawn.h"
#include "recording/transcript/live_transcript_merge.h"
#include "shell/w_event_emitter_extension.h"

LiveTranscript::LiveTranscript(QObject* parent)
    : QObject(parent)
    , m_translation(new LiveTranslation(this))
{
    connect(m_translation, &LiveTranslation::translated, this, [this](const QList<AudioTranscript>& copies) {
        LiveTranscriptMerge::applyTranslations(m_transcripts, copies);
        emit changed(m_transcripts);
    });
}

void LiveTranscript::merge(const AudioTranscript& segment, qint64 offsetInMs)
{
    using Ask = LiveTranscriptMerge::TranslateAsk;
    // `None` starts no request, `Whole` includes the last segment and any other answer leaves it
    // out. translate() itself ignores the call while another request is running.
    const Ask ask = LiveTranscriptMerge::merge(m_transcripts, segment, offsetInMs);
    emit changed(m_transcripts);
    // The list is implicitly shared: each request and broadcast holds the copy of this moment.
    if (ask != Ask::None)
        spawn(
            m_translation->translate(m_transcripts, ask == Ask::Whole, {}), QStringLiteral("RecordProvider.translate"));
    WEventEmitterExtension::emitUpdateLiveTranscript(m_transcripts);
}

void LiveTranscript::fix()
{
    if (LiveTranscriptMerge::fixTranscript(m_transcripts))
        emit changed(m_transcripts);
}

void LiveTranscript::updateTranslate(bool translatable, QString to)
{
    m_translation->setTarget(translatable, std::move(to));
    if (!translatable)
        return;
    // translate() returns at once while a cancel token is held, so the old request has to go
    // before the new one can start.
    m_translation->cancel();
    LiveTranslation::Options again;
    again.containsTranslated = true;
    spawn(m_translation->translate(m_transcripts, false, again), QStringLiteral("RecordProvider.translate"));
}
