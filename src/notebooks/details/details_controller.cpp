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

// The page that opened last: the open notebook's stores are its own. A page that closes after
// a newer one opened leaves them to the newer page.
QPointer<DetailsController>& detailsNewestPage()
{
    static QPointer<DetailsController> newest;
    return newest;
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

DetailsController::DetailsController(Params params, QWidget* context, QObject* parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_context(context)
    , m_eventId(WStringUtils::randomString(6))
    , m_item(m_params.notebook)
    , m_syncing(std::make_shared<bool>(false))
{
}

DetailsController::~DetailsController()
{
    close();
}

void DetailsController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    QObject::disconnect(m_recordSubscription);
    if (m_opened && (!detailsNewestPage() || detailsNewestPage() == this)) {
        if (SourceProvider* sources = SourceProvider::find())
            spawn(sources->stop(), QStringLiteral("DetailsPage.stopSources"));
        stopChatStore();
        if (NoteProvider* notes = NoteProvider::find())
            spawn(notes->stop(false), QStringLiteral("DetailsPage.stopNotes"));
    }
    removeEvents();
}

void DetailsController::open()
{
    if (m_opened)
        return;
    m_opened = true;
    detailsNewestPage() = this;
    // A deep copy through the JSON form: nothing the page changes reaches the caller's record.
    m_item = NotebookModel::fromJson(m_params.notebook.toJson());
    if (SourceProvider* sources = SourceProvider::find()) {
        const std::optional<NotebookModel> current = sources->currentNotebook();
        if (!current || current->id != m_item.id)
            sources->setCurrentNotebook(m_item, false);
    }
    if (m_params.isCreate)
        ReviewUtilsExtension::setupReview();
    if (TemplateProvider* templates = TemplateProvider::find())
        spawn(templates->init(), QStringLiteral("DetailsPage.templates"));
    // The start-up steps run once the page has drawn its first frame.
    WUiClock::instance().singleShot(0, this, [this] {
        spawn(initSource(), QStringLiteral("DetailsPage.initSource"));
        refreshLoadingMedia();
        initRecord();
        initEvents();
    });
}

QList<SourceModel> DetailsController::sources() const
{
    if (SourceProvider* sources = SourceProvider::find())
        return sources->getSourcesByNotebook(m_item);
    return {};
}

bool DetailsController::isActiveRecording(const NotebookModel& notebook, const RecordingServices& recording)
{
    if (recording.isStop() || !notebook.id)
        return false;
    const QStringList parts = recording.recordingId().value_or(QString()).split(QLatin1Char('_'));
    return parts.size() >= 2 && parts.first() == QString::number(*notebook.id);
}

bool DetailsController::recordBarVisible() const
{
    return m_showRecordBar && m_isRecording && !Services::get<RecordingServices>().isStop();
}

// --- Start-up.

QCoro::Task<void> DetailsController::initSource()
{
    QPointer<DetailsController> self(this);
    try {
        SourceProvider* sources = SourceProvider::find();
        if (sources) {
            co_await sources->start(m_item, !m_params.isCreate);
            if (!self)
                co_return;
            m_firstSource = sources->getSourceByNotebook(m_item);
            redraw();
            if (!m_isRecording && !m_params.isCreate)
                co_await syncSource();
        }
    } catch (...) {
        WLogger(QStringLiteral("DetailsPage")).error(QStringLiteral("initSource: ") + describeError(std::current_exception()));
    }
    if (self)
        co_await self->afterInitSource();
}

QCoro::Task<void> DetailsController::afterInitSource()
{
    spawn(initTranscribe(), QStringLiteral("DetailsPage.initTranscribe"));
    spawn(fetchTranscript(), QStringLiteral("DetailsPage.fetchTranscript"));
    spawn(updateTitle(), QStringLiteral("DetailsPage.updateTitle"));
    initAudio();
    spawn(removeBackupIfNeed(), QStringLiteral("DetailsPage.removeBackup"));
    co_return;
}

void DetailsController::refreshLoadingMedia()
{
    NoteProvider* notes = NoteProvider::find();
    if (!notes)
        return;
    for (NoteModel note : notes->list()) {
        if (NoteModelExtension::isPodcast(note) && NoteModelExtension::isPodcastLoading(note))
            spawn(Services::get<OutputServices>().refresh(m_context, note), QStringLiteral("DetailsPage.refreshPodcast"));
        else if (NoteModelExtension::isBrainrot(note) && NoteModelExtension::isBrainrotLoading(note))
            spawn(Services::get<OutputServices>().refresh(m_context, note), QStringLiteral("DetailsPage.refreshBrainrot"));
    }
}

void DetailsController::initRecord()
{
    RecordingServices& recording = Services::get<RecordingServices>();
    m_isRecording = isActiveRecording(m_item, recording);
    QObject::disconnect(m_recordSubscription);
    m_recordSubscription = connect(&recording, &RecordingServices::changed, this, [this] { handleRecordStatChange(); });
    redraw();
}

void DetailsController::handleRecordStatChange()
{
    const bool active = isActiveRecording(m_item, Services::get<RecordingServices>());
    if (active == m_isRecording)
        return;
    m_isRecording = active;
    redraw();
}

void DetailsController::initEvents()
{
    QPointer<DetailsController> self(this);
    // The page shows the stored notebook: a tag or a title saved elsewhere (the hashtag page, the
    // notebook card's menu) shows here too, and no later action of the page writes an older copy.
    if (NotebookProvider* notebooks = NotebookProvider::find())
        connect(notebooks, &NotebookProvider::changed, this, &DetailsController::followStoredNotebook);
    WEventEmitter::onAppLifecycleStateChanged(m_eventId, [self](WAppLifecycleState state) {
        if (self && state == WAppLifecycleState::resumed)
            spawn(self->initTranscribe(), QStringLiteral("DetailsPage.resume"));
    });
    WEventEmitterExtension::onInitializedNotes(m_eventId, [self](const QList<NoteModel>& notes) {
        if (self)
            self->handleNotesLoaded(notes);
    });
    WEventEmitterExtension::onFinishTranscribe(m_eventId, [self](const SourceModel& source) {
        if (self)
            self->handleFinishTranscribe(source);
    });
    detailsOnPlain(kDetailsUpdateImage, m_eventId, [self](const std::any&) {
        if (self)
            self->redraw();
    });
    detailsOnPlain(kDetailsOpenChat, m_eventId, [self](const std::any& value) {
        if (self)
            spawn(self->handleSubmit({ .initialMessage = detailsOpenChatMessage(value), .submitWhenInit = true }),
                QStringLiteral("DetailsPage.openChat"));
    });
}

void DetailsController::followStoredNotebook()
{
    const NotebookProvider* notebooks = NotebookProvider::find();
    if (!notebooks || !m_item.id || m_closed)
        return;
    const std::optional<NotebookModel> stored = notebooks->getNotebookById(*m_item.id);
    if (!stored || *stored == m_item)
        return;
    m_item = *stored;
    redraw();
}

void DetailsController::removeEvents()
{
    WEventEmitter::offAppLifecycleStateChanged(m_eventId);
    WEventEmitterExtension::offInitializedNotes(m_eventId);
    WEventEmitterExtension::offFinishTranscribe(m_eventId);
    for (const QString& name : { kDetailsUpdateImage, kDetailsOpenChat })
        detailsOffPlain(name, m_eventId);
}

// --- Notes loaded and the pollers.

void DetailsController::handleNotesLoaded(const QList<NoteModel>& notes)
{
    if (m_isRecording)
        return;
    QPointer<DetailsController> self(this);
    WUiClock::instance().singleShot(1000, this, [self] {
        if (self)
            spawn(self->initRoughNotes(), QStringLiteral("DetailsPage.initRoughNotes"));
    });
    spawn(Services::get<OutputServices>().checkLoading(m_context, notes), QStringLiteral("DetailsPage.checkPodcasts"));
}

// --- Resumed work for the sources.

QCoro::Task<void> DetailsController::initTranscribe()
{
    if (m_params.isCreate || m_isRecording)
        co_return;
    QPointer<DetailsController> self(this);
    QList<SourceJobItem> items;
    const QList<SourceModel> list = sources();
    for (const SourceModel& source : list)
        if (std::optional<SourceJobItem> item = SourceJobItem::fromSource(source))
            items.append(*item);
    if (items.isEmpty())
        co_return;
    const bool phoneCall = m_firstSource && isUploadedAudio(*m_firstSource) && m_firstSource->payload
        && !m_firstSource->payload->call_id.value_or(QString()).trimmed().isEmpty();
    if (phoneCall) {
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

QCoro::Task<void> DetailsController::fetchTranscript()
{
    if (m_params.isCreate)
        co_return;
    QPointer<DetailsController> self(this);
    const QList<SourceModel> list = sources();
    for (const SourceModel& source : list) {
        if (!isAudio2(source) && !isYoutube2(source))
            continue;
        co_await SourceJob::instance().fetchAudioTranscript(source);
        co_await WUiClock::instance().delay(50);
        WEventEmitter::global().emitPrefix(QStringLiteral("fetchTranscript"), std::any(source));
        if (!self)
            co_return;
    }
}

void DetailsController::initAudio()
{
    if (m_params.isCreate)
        return;
    for (const SourceModel& source : sources()) {
        if (!source.payload || !isAudio(source))
            continue;
        if (source.payload->public_url || source.payload->remote_url)
            continue;
        spawn(SourceUtilsAudio::uploadAudio(source), QStringLiteral("DetailsPage.uploadAudio"));
    }
}

QCoro::Task<void> DetailsController::removeBackupIfNeed()
{
    if (!ConfigProviderExtension::inForce().removeBackupFileWhenOk() || m_params.isCreate || !m_firstSource)
        co_return;
    const SourceModel source = *m_firstSource;
    if (!isRecordedAudio(source) || !isSync(source) || !source.payload || source.payload->backup != true)
        co_return;
    if (!co_await AudioUtils::instance().isAudioFileOk(getLocalAudioPath(source)))
        co_return;
    QFile::remove(getLocalBackupM4aPath(source));
    QFile::remove(getLocalBackupPcmPath(source));
}

QCoro::Task<void> DetailsController::syncSource()
{
    // The flag is shared with the run: a run outlives a closed page and clears it at its end.
    const std::shared_ptr<bool> syncing = m_syncing;
    if (*syncing)
        co_return;
    *syncing = true;
    struct Clear {
        std::shared_ptr<bool> flag;
        ~Clear() { *flag = false; }
    } clear { syncing };
    QList<SourceModel> candidates;
    for (const SourceModel& source : sources()) {
        if (!isAudio2(source) || (source.payload && source.payload->transcribe))
            continue;
        const bool hasUrl = source.payload && source.payload->url;
        if ((!hasUrl && !lazyAudioTranscripts(source).isEmpty()) || (hasUrl && !isSync(source)))
            candidates.append(source);
    }
    for (const SourceModel& source : std::as_const(candidates)) {
        SourceProvider* store = SourceProvider::find();
        if (!store)
            break;
        try {
            const nlohmann::ordered_json request = toRequest(source);
            nlohmann::ordered_json changes = { { "content", request.value("content", nlohmann::ordered_json()) },
                { "payload", request.value("payload", nlohmann::ordered_json()) } };
            co_await store->updateTranscribe(source, std::move(changes), true);
        } catch (...) {
            // The next candidate still goes.
        }
    }
}

// --- The recording bar.

QCoro::Task<void> DetailsController::showRecordSheet()
{
    QPointer<DetailsController> self(this);
    if (RecordProvider* provider = RecordProvider::find())
        provider->clear();
    m_showRecordBar = false;
    redraw();
    co_await WUiClock::instance().delay(0);
    if (!self || !m_context)
        co_return;
    RecordingServices::RecordPageParams params;
    params.startRecord = false;
    QWidget* page = Services::get<RecordingServices>().buildRecordPage(params, nullptr);
    WNavigatorUtils::PushOptions options;
    options.name = QStringLiteral("record");
    options.withModal = true;
    co_await WNavigatorUtils::push(m_context, page, options);
    co_await WUiClock::instance().delay(50);
    if (!self)
        co_return;
    m_showRecordBar = true;
    redraw();
}
