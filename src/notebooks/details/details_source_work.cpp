/*
 * Resumes unfinished work on a notebook's sources as coroutines that may outlast the page that
 * started them. Each run copies what it needs from the store or the shared state before its first
 * wait, then either checks that this object still lives or touches no member again. Failures in
 * transcription and syncing are swallowed per source, so one bad source does not hold up the rest.
 * `beforeChat` ties in by starting a sync when an unsynced live transcript blocks the chat.
 */
#include "notebooks/details/details_source_work.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_ui_clock.h"
#include "notebooks/details/details_state.h"
#include "recording/media/audio_utils.h"
#include "shell/utils/page_sheets.h"
#include "sources/actions/source_events.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils_audio.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QPointer>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

DetailsSourceWork::DetailsSourceWork(const DetailsState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_syncing(std::make_shared<bool>(false))
{
}

QList<SourceModel> DetailsSourceWork::sources() const
{
    if (SourceProvider* sources = SourceProvider::find())
        return sources->getSourcesByNotebook(m_state.item);
    return {};
}

QCoro::Task<void> DetailsSourceWork::initTranscribe()
{
    if (m_state.isCreate || m_state.isRecording)
        co_return;
    QPointer<DetailsSourceWork> self(this);
    QList<SourceJobItem> items;
    const QList<SourceModel> list = sources();
    for (const SourceModel& source : list)
        if (std::optional<SourceJobItem> item = SourceJobItem::fromSource(source))
            items.append(*item);
    if (items.isEmpty())
        co_return;
    // The first source alone decides the mode for the whole list. A call id of spaces trims to
    // empty and does not count as a phone call.
    const bool phoneCall = m_state.firstSource && isUploadedAudio(*m_state.firstSource) && m_state.firstSource->payload
        && !m_state.firstSource->payload->call_id.value_or(QString()).trimmed().isEmpty();
    if (phoneCall) {
        // The page can close during these five seconds, in which case no job is started.
        co_await WUiClock::instance().delay(5000);
        if (!self)
            co_return;
    }
    for (const SourceJobItem& item : std::as_const(items)) {
        try {
            if (phoneCall)
                co_await SourceJob::instance().processAndAutoRefresh(item);
            else
                co_await SourceJob::instance().process(item);
        } catch (...) {
            // The next source still runs.
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> DetailsSourceWork::fetchTranscript()
{
    if (m_state.isCreate)
        co_return;
    QPointer<DetailsSourceWork> self(this);
    const QList<SourceModel> list = sources();
    for (const SourceModel& source : list) {
        if (!isAudio2(source) && !isYoutube2(source))
            continue;
        co_await SourceJob::instance().fetchAudioTranscript(source);
        co_await WUiClock::instance().delay(50);
        // Announced before the check for a closed page, so a transcript that has been fetched is
        // still made known.
        SourceEvents::instance().announceTranscriptFetched(source);
        if (!self)
            co_return;
    }
}

void DetailsSourceWork::initAudio()
{
    if (m_state.isCreate)
        return;
    for (const SourceModel& source : sources()) {
        if (!source.payload || !isAudio(source))
            continue;
        // Either address means the audio is already online. The uploads below are spawned, not
        // awaited, so they run side by side.
        if (source.payload->public_url || source.payload->remote_url)
            continue;
        spawn(SourceUtilsAudio::uploadAudio(source), QStringLiteral("DetailsPage.uploadAudio"));
    }
}

QCoro::Task<void> DetailsSourceWork::removeBackupIfNeed()
{
    if (!ConfigProviderExtension::inForce().removeBackupFileWhenOk() || m_state.isCreate || !m_state.firstSource)
        co_return;
    // A copy, because the page may replace its first source while the audio check waits. No member
    // is read after that wait.
    const SourceModel source = *m_state.firstSource;
    if (!isRecordedAudio(source) || !isSync(source) || !source.payload || source.payload->backup != true)
        co_return;
    // The backups go only after the source is synced and its main audio file passes the check;
    // until then they are kept.
    if (!co_await AudioUtils::instance().isAudioFileOk(getLocalAudioPath(source)))
        co_return;
    QFile::remove(getLocalBackupM4aPath(source));
    QFile::remove(getLocalBackupPcmPath(source));
}

QCoro::Task<void> DetailsSourceWork::syncSource()
{
    // The flag is shared with the run: a run outlives a closed page and clears it at its end.
    const std::shared_ptr<bool> syncing = m_syncing;
    if (*syncing)
        co_return;
    *syncing = true;
    // The destructor clears the flag on every way out, including an exception, so a later sync is
    // not locked out.
    struct Clear {
        std::shared_ptr<bool> flag;
        ~Clear() { *flag = false; }
    } clear { syncing };
    QList<SourceModel> candidates;
    for (const SourceModel& source : sources()) {
        if (!isAudio2(source) || (source.payload && source.payload->transcribe))
            continue;
        const bool hasUrl = source.payload && source.payload->url;
        // Two cases qualify: no url but a live transcript held locally, or a url whose source is
        // not synced. A source without url and without transcript has nothing to send.
        if ((!hasUrl && !lazyAudioTranscripts(source).isEmpty()) || (hasUrl && !isSync(source)))
            candidates.append(source);
    }
    for (const SourceModel& source : std::as_const(candidates)) {
        // Looked up again on each turn, since the store may disappear while the previous update
        // waits.
        SourceProvider* store = SourceProvider::find();
        if (!store)
            break;
        try {
            const nlohmann::ordered_json request = toRequest(source);
            // A key missing from the request becomes a JSON null, so both keys are present in the
            // changes.
            nlohmann::ordered_json changes = { { "content", request.value("content", nlohmann::ordered_json()) },
                { "payload", request.value("payload", nlohmann::ordered_json()) } };
            co_await store->updateTranscribe(source, std::move(changes), true);
        } catch (...) {
            // The next candidate still goes.
        }
    }
}

QCoro::Task<bool> DetailsSourceWork::beforeChat(QPointer<QWidget> context)
{
    SourceProvider* sources = SourceProvider::find();
    const std::optional<SourceModel> source = sources ? sources->currentSource() : std::nullopt;
    // With no store or no current source there is nothing to wait for, so the chat may open.
    if (!source)
        co_return true;
    // A failed transcription refuses without a dialog from here, unlike the two cases below.
    if (source->payload && source->payload->transcribe && source->payload->transcribe->stat == QLatin1String("error"))
        co_return false;
    QPointer<DetailsSourceWork> self(this);
    if (isTranscribing(*source)) {
        co_await PageSheets::showTranscribeWarningDialog(context);
        co_return false;
    }
    if (isAudio2(*source) && isLiveTranscript(*source) && !isSync(*source)) {
        co_await PageSheets::showUploadingWarningDialog(context);
        // Spawned so that the refusal returns at once instead of waiting for the sync. The page
        // may have closed while the dialog was open, hence the check.
        if (self)
            spawn(self->syncSource(), QStringLiteral("DetailsPage.syncSource"));
        co_return false;
    }
    co_return true;
}
