/*
 * Drives the notebook page from opening to closing and passes work to its parts, which share one
 * m_state. Opening copies the notebook, points the source store at it and, after the first frame,
 * loads the sources, starts the recording bar and begins listening for events. Once the sources
 * are loaded, or loading has failed, transcription, transcript, title and audio work is started.
 * Parts report through `changed`, which the page redraws on. Closing stops the shared stores only
 * if no newer page has taken them over, so opening and closing must each go through open() and
 * close().
 */
#include "notebooks/details/details_controller.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_event_emitter.h"
#include "kit/w_logger.h"
#include "kit/w_string_utils.h"
#include "notebooks/details/details_event_watch.h"
#include "notebooks/details/details_follow_up.h"
#include "notebooks/details/details_record_bar.h"
#include "notebooks/details/details_source_work.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/generation/review_utils_extension.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "recording/media/audio_utils.h"
#include "recording/session/record_provider.h"
#include "shell/services/output_services.h"
#include "shell/services/recording_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils_audio.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHash>
#include <QVariantMap>


using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The page that opened last: the open notebook's stores are its own. A page that closes after
// a newer one opened leaves them to the newer page.
QPointer<DetailsController>& detailsNewestPage()
{
    // A QPointer turns null when its page is destroyed, so a page that has gone cannot be mistaken
    // for the newest one.
    static QPointer<DetailsController> newest;
    return newest;
}

} // namespace

// The member order matters: m_state is built from m_params, the parts are given a reference to
// m_state, and the quick actions also need *m_work. Moving a declaration in the header changes
// this order.
DetailsController::DetailsController(Params params, QWidget* context, QObject* parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_context(context)
    , m_state { .item = m_params.notebook, .isCreate = m_params.isCreate, .isRecording = false, .firstSource = std::nullopt }
    , m_work(new DetailsSourceWork(m_state, this))
    , m_followUp(new DetailsFollowUp(m_state, this))
    , m_events(new DetailsEventWatch(this))
    , m_recordBar(new DetailsRecordBar(m_state, this))
    , m_quickActions(new DetailsQuickActions(m_state, m_context, *m_work, this))
{
    connect(m_quickActions, &DetailsQuickActions::changed, this, &DetailsController::changed);
    connect(m_recordBar, &DetailsRecordBar::changed, this, &DetailsController::changed);
    connect(m_followUp, &DetailsFollowUp::changed, this, &DetailsController::changed);
    // Returning to the foreground runs initTranscribe again, the same step afterInitSource starts
    // when the page opens.
    connect(m_events, &DetailsEventWatch::resumed, this,
        [this] { spawn(m_work->initTranscribe(), QStringLiteral("DetailsPage.resume")); });
    connect(m_events, &DetailsEventWatch::notesInitialized, this, &DetailsController::handleNotesLoaded);
    connect(m_events, &DetailsEventWatch::transcribeFinished, m_followUp, &DetailsFollowUp::handleFinishTranscribe);
    connect(m_events, &DetailsEventWatch::imageUpdated, this, &DetailsController::changed);
    // A message asked for from an output page is submitted as soon as the sheet opens, and it
    // still passes the gate in handleSubmit.
    connect(m_events, &DetailsEventWatch::chatAsked, this, [this](const QString& message) {
        spawn(handleSubmit({ .initialMessage = message, .submitWhenInit = true }), QStringLiteral("DetailsPage.openChat"));
    });
}

DetailsController::~DetailsController()
{
    close();
}

void DetailsController::close()
{
    // The page calls close() and the destructor calls it again, so the second call must do
    // nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_recordBar->stop();
    // If page A opens and then page B, closing A fails this test and B keeps its stores. If B has
    // already been destroyed, the pointer is null and A stops them. A page that was not opened
    // leaves them alone.
    if (m_opened && (!detailsNewestPage() || detailsNewestPage() == this)) {
        if (SourceProvider* sources = SourceProvider::find())
            spawn(sources->stop(), QStringLiteral("DetailsPage.stopSources"));
        // A virtual call made from the destructor reaches this class's version, so an override
        // takes part only when close() runs before destruction begins.
        stopChatStore();
        if (NoteProvider* notes = NoteProvider::find())
            spawn(notes->stop(false), QStringLiteral("DetailsPage.stopNotes"));
    }
    // Outside the newest-page test, because these subscriptions belong to this page alone.
    m_events->stop();
}

void DetailsController::open()
{
    if (m_opened)
        return;
    m_opened = true;
    detailsNewestPage() = this;
    // A deep copy through the JSON form: nothing the page changes reaches the caller's record.
    m_state.item = NotebookModel::fromJson(m_params.notebook.toJson());
    if (SourceProvider* sources = SourceProvider::find()) {
        const std::optional<NotebookModel> current = sources->currentNotebook();
        // A store that already holds this notebook is left as it is; another notebook, or none, is
        // replaced.
        if (!current || current->id != m_state.item.id)
            sources->setCurrentNotebook(m_state.item, false);
    }
    if (m_params.isCreate)
        ReviewUtilsExtension::setupReview();
    if (TemplateProvider* templates = TemplateProvider::find())
        spawn(templates->init(), QStringLiteral("DetailsPage.templates"));
    // The start-up steps run once the page has drawn its first frame.
    WUiClock::instance().singleShot(0, this, [this] {
        // Spawned, so the steps below do not wait for the sources to finish loading. The timer is
        // bound to `this`, so a controller destroyed before the first frame starts none of them.
        spawn(initSource(), QStringLiteral("DetailsPage.initSource"));
        refreshLoadingMedia();
        m_recordBar->start();
        // The page shows the stored notebook: a tag or a title saved elsewhere (the hashtag page,
        // the notebook card's menu) shows here too, and no later action of the page writes an
        // older copy.
        if (NotebookProvider* notebooks = NotebookProvider::find())
            connect(notebooks, &NotebookProvider::changed, this, &DetailsController::followStoredNotebook);
        m_events->start();
    });
}

QList<SourceModel> DetailsController::sources() const { return m_work->sources(); }

bool DetailsController::isActiveRecording(const NotebookModel& notebook, const RecordingServices& recording)
{
    return DetailsRecordBar::isActiveRecording(notebook, recording);
}

bool DetailsController::recordBarVisible() const { return m_recordBar->isVisible(); }

QCoro::Task<void> DetailsController::showRecordSheet() { return m_recordBar->showRecordSheet(m_context); }

// --- Start-up.

QCoro::Task<void> DetailsController::initSource()
{
    // The controller can be destroyed during any await below. The coroutine's own frame survives
    // that, the members do not, so `self` is tested before they are used again.
    QPointer<DetailsController> self(this);
    try {
        SourceProvider* sources = SourceProvider::find();
        if (sources) {
            co_await sources->start(m_state.item, !m_params.isCreate);
            if (!self)
                co_return;
            // The first source is stored and drawn before the sync is awaited, so the page need
            // not wait for the sync to show it.
            m_state.firstSource = sources->getSourceByNotebook(m_state.item);
            redraw();
            // A notebook being created or recorded skips the sync.
            if (!m_state.isRecording && !m_params.isCreate)
                co_await m_work->syncSource();
        }
    } catch (...) {
        // A failure is logged and goes no further, so the steps after loading still run.
        WLogger(QStringLiteral("DetailsPage")).error(QStringLiteral("initSource: ") + describeError(std::current_exception()));
    }
    if (self)
        co_await self->afterInitSource();
}

// The tasks are started side by side and not awaited, so a slow or failing one does not hold back
// the others. The coroutine itself finishes at once.
QCoro::Task<void> DetailsController::afterInitSource()
{
    spawn(m_work->initTranscribe(), QStringLiteral("DetailsPage.initTranscribe"));
    spawn(m_work->fetchTranscript(), QStringLiteral("DetailsPage.fetchTranscript"));
    spawn(m_followUp->updateTitle(), QStringLiteral("DetailsPage.updateTitle"));
    m_work->initAudio();
    spawn(m_work->removeBackupIfNeed(), QStringLiteral("DetailsPage.removeBackup"));
    co_return;
}

void DetailsController::refreshLoadingMedia()
{
    NoteProvider* notes = NoteProvider::find();
    if (!notes)
        return;
    // Asks for a fresh state of podcasts and brainrot notes that are still loading. The else-if
    // gives a note at most one refresh.
    for (NoteModel note : notes->list()) {
        if (NoteModelExtension::isPodcast(note) && NoteModelExtension::isPodcastLoading(note))
            spawn(Services::get<OutputServices>().refresh(m_context, note), QStringLiteral("DetailsPage.refreshPodcast"));
        else if (NoteModelExtension::isBrainrot(note) && NoteModelExtension::isBrainrotLoading(note))
            spawn(Services::get<OutputServices>().refresh(m_context, note), QStringLiteral("DetailsPage.refreshBrainrot"));
    }
}

bool DetailsController::syncingSource() const { return m_work->isSyncing(); }

bool DetailsController::roughNotesSettled() const { return m_followUp->roughNotesSettled(); }

QCoro::Task<void> DetailsController::initRoughNotes() { return m_followUp->initRoughNotes(); }

QCoro::Task<void> DetailsController::updateTitle() { return m_followUp->updateTitle(); }

void DetailsController::resetForTests() { DetailsFollowUp::resetForTests(); }

void DetailsController::followStoredNotebook()
{
    const NotebookProvider* notebooks = NotebookProvider::find();
    // A closed page may still receive the store's signal until it is destroyed, and a notebook
    // without an id cannot be looked up.
    if (!notebooks || !m_state.item.id || m_closed)
        return;
    const std::optional<NotebookModel> stored = notebooks->getNotebookById(*m_state.item.id);
    // Equal records stop here, so a store change that concerns another notebook, or one the page
    // already holds, causes no redraw.
    if (!stored || *stored == m_state.item)
        return;
    m_state.item = *stored;
    redraw();
}

// --- Notes loaded and the pollers.

void DetailsController::handleNotesLoaded(const QList<NoteModel>& notes)
{
    // While this notebook is recording, neither the rough notes nor the loading check is started.
    if (m_state.isRecording)
        return;
    QPointer<DetailsController> self(this);
    // The rough notes start one second later. A finished transcription can start them too;
    // initRoughNotes returns early when a run is under way or already settled on this page, so the
    // two triggers may overlap.
    WUiClock::instance().singleShot(1000, this, [self] {
        if (self)
            spawn(self->m_followUp->initRoughNotes(), QStringLiteral("DetailsPage.initRoughNotes"));
    });
    spawn(Services::get<OutputServices>().checkLoading(m_context, notes), QStringLiteral("DetailsPage.checkPodcasts"));
}
