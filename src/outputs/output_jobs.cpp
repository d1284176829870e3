/*
 * Polls for podcast and short-video notes that are still being made, and offers a refresh that
 * runs once per note at a time. follow() aims the timer of a kind at one note, and each tick looks
 * that note up in the store and starts a refresh only while it is still loading. A poller keeps
 * the note's key and not the note, so it sees what the store holds at that tick. Kinds without a
 * poller are ignored.
 */
#include "outputs/output_jobs.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "notes/store/note_provider.h"
#include "outputs/brainrot/brainrot_road.h"
#include "outputs/podcast/podcast_road.h"

#include <chrono>

OutputJobs& OutputJobs::instance()
{
    // Allocated once and never deleted, so its timers are not torn down among the other statics at
    // exit.
    static OutputJobs* jobs = new OutputJobs;
    return *jobs;
}

OutputJobs::Poller* OutputJobs::poller(OutputKind kind)
{
    switch (kind) {
    case OutputKind::podcast:
        return &m_podcast;
    case OutputKind::brainrot:
        return &m_brainrot;
    default:
        return nullptr;
    }
}

const OutputJobs::Poller* OutputJobs::poller(OutputKind kind) const
{
    // Reuses the switch above; the result is const again, so callers of this overload cannot
    // change the poller.
    return const_cast<OutputJobs*>(this)->poller(kind);
}

void OutputJobs::follow(OutputKind kind, const NoteModel& note)
{
    Poller* slot = poller(kind);
    if (!slot)
        return;
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    // The interval is settled when following starts, so a later change of the test or configured
    // value counts from the next follow().
    const qint64 intervalMs = slot->intervalMs.value_or(
        kind == OutputKind::podcast ? config.podcastRefreshIntervalMs() : config.brainrotRefreshIntervalMs());
    // Set before the timer starts, because tick() finds the note by this key.
    slot->key = NoteProvider::storeKey(note);
    slot->timer.setInterval(
        std::chrono::milliseconds(intervalMs), [this, kind](WPeriodicTimer& running) { tick(kind, running); });
}

void OutputJobs::tick(OutputKind kind, WPeriodicTimer& running)
{
    Poller* slot = poller(kind);
    // The last tick only clears the timer. At an interval of 10 s, for example, the last refresh
    // could start after 290 s and polling would end at 300 s.
    if (running.tick() >= kPollerLastTick) {
        slot->timer.clear();
        return;
    }
    const NoteProvider* store = NoteProvider::find();
    std::optional<NoteModel> current = store ? store->getItemByKey(slot->key) : std::nullopt;
    if (!current) {
        // The notebook that held the note was closed: nothing is left to follow.
        slot->timer.clear();
        return;
    }
    // A note that has finished loading is skipped but the timer runs on, so a note that starts
    // loading again before the last tick is picked up.
    if (kind == OutputKind::podcast && NoteModelExtension::isPodcastLoading(*current))
        spawn(PodcastRoad::refreshStored(*current), QStringLiteral("OutputJobs.pollPodcast"));
    else if (kind == OutputKind::brainrot && NoteModelExtension::isBrainrotLoading(*current))
        spawn(BrainrotRoad::refreshStored(*current), QStringLiteral("OutputJobs.pollBrainrot"));
}

bool OutputJobs::polling(OutputKind kind) const
{
    const Poller* slot = poller(kind);
    return slot && slot->timer.isActive();
}

QString OutputJobs::pollKey(OutputKind kind) const
{
    const Poller* slot = poller(kind);
    return slot ? slot->key : QString();
}

void OutputJobs::stopAll()
{
    for (Poller* slot : { &m_podcast, &m_brainrot }) {
        // Only the timer and the key are reset; an interval set for tests stays in force.
        slot->timer.clear();
        slot->key.clear();
    }
}

void OutputJobs::setIntervalForTests(OutputKind kind, std::optional<qint64> intervalMs)
{
    if (Poller* slot = poller(kind))
        slot->intervalMs = intervalMs;
}

// The set is held by reference across the wait, so it has to outlive this coroutine.
QCoro::Task<void> OutputJobs::refreshOnce(QSet<qint64>& running, bool mounted, NoteModel note, bool showLoading,
    std::function<QCoro::Task<NoteModel>()> fetch, std::function<bool(NoteModel&)> stillLoading)
{
    // Notes without an id share the key -1, so within one set only one of them refreshes at a
    // time.
    const qint64 id = note.id.value_or(-1);
    if (running.contains(id))
        co_return;
    running.insert(id);
    try {
        NoteModel answer = co_await fetch();
        // A note that is still loading leaves the store untouched. The check takes the answer by
        // non-const reference and runs first, so what it changes there is stored too.
        if (!stillLoading(answer) && mounted) {
            if (NoteProvider* provider = NoteProvider::find())
                provider->updateLocal(std::move(answer));
        }
    } catch (...) {
        if (showLoading) {
            const WException error = WException::from(std::current_exception());
            // The user's own cancel of the wait needs no message.
            if (!error.isCancelledError())
                WLoadingUtils::showToast(error.message);
        }
    }
    // Reached after a failed fetch as well, since the catch above does not rethrow; an id left in
    // the set would block later refreshes of that note.
    running.remove(id);
}
