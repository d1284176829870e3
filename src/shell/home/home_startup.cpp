/*
 * Brings the home page's library up and then works through the background duties that depend on
 * it. `start` begins the watch on the stores, the loading and the settings request;
 * `initAndFollow` goes on to the duties whether or not `init` succeeded, and these wait until both
 * the notebook and the source store are whole. Results for the page leave as signals: the load
 * state, the update check and the migration question. Coroutines that use this object after a wait
 * hold a `QPointer` and test it first, because the object may be destroyed meanwhile.
 */
#include "shell/home/home_startup.h"

#include "shell/home/home_setup_notebook.h"

#include "data/config/config_provider_extension.h"
#include "data/net/rest/resource_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/user_apis.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_logger.h"
#include "kit/w_memory_utils.h"
#include "shell/home/home_timings.h"
#include "shell/home/phone_call_poll.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"
#include "shell/startup/first_show.h"
#include "shell/startup/settings_provider.h"
#include "shell/w_event_emitter_extension.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace {

// How many sources a start-up scan looks at in one turn of the event loop: a large library is
// gone through in steps that leave the frames their time.
constexpr qsizetype kSourceScanStep = 500;

// Version-2 audio and "youtube2" sources carry a stored transcript to fetch.
bool homeHasStoredTranscript(const SourceModel& source)
{
    static const QStringList types { QStringLiteral("audio2"), QStringLiteral("uploaded_audio2"),
        QStringLiteral("audio3"), QStringLiteral("audio4"), QStringLiteral("audio5"), QStringLiteral("youtube2") };
    // A missing type becomes an empty string, which is not in the list, so such a source is passed
    // over.
    return types.contains(source.type.value_or(QString()));
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list in a coroutine frame.
nlohmann::ordered_json homeSettingsQuery()
{
    return nlohmann::ordered_json { { "id", 0 } };
}

bool homeMissesTextContent(const SourceModel& source)
{
    static const QStringList types { QStringLiteral("text2"), QStringLiteral("pdf2"), QStringLiteral("web") };
    // Missing and empty content count the same. A source whose text has arrived no longer matches,
    // so a repeated scan asks only for what is still lacking.
    return types.contains(source.type.value_or(QString())) && source.content.value_or(QString()).isEmpty();
}

} // namespace

HomeStartup::HomeStartup(bool isNewUser, QObject* parent)
    : QObject(parent)
    , m_isNewUser(isNewUser)
    , m_phoneCallPoll(new PhoneCallPoll(this))
{
    // A call that became a notebook brings a source whose transcript is still to fetch.
    connect(m_phoneCallPoll, &PhoneCallPoll::notebookFetched, this,
        [this] { spawn(fetchTranscript(), QStringLiteral("home.fetchTranscript")); });
}

HomeStartup::~HomeStartup() = default;

void HomeStartup::setLoadStat(WStat stat)
{
    m_loadStat = stat;
    emit loadStatChanged();
}

void HomeStartup::afterFirstFrame(std::function<void()> work)
{
    QPointer<HomeStartup> self(this);
    // The check happens when the work runs, not when it is handed over: a scheduler that outlives
    // this object then does nothing.
    auto guarded = [self, work = std::move(work)] {
        if (self)
            work();
    };
    // A scheduler set in `m_frameScheduler` takes the place of the real first-frame signal.
    if (m_frameScheduler)
        m_frameScheduler(std::move(guarded));
    else
        FirstShow::instance().afterFirstFrame(this, std::move(guarded));
}

void HomeStartup::runInTurns(QList<std::function<void()>> steps)
{
    if (steps.isEmpty())
        return;
    // Taken off the list before it runs, so the queued call below receives only the remaining
    // steps. Seven steps take seven turns, the first of them within the caller's own; an eighth
    // call finds the list empty and ends the chain.
    const std::function<void()> step = steps.takeFirst();
    step();
    // `this` is the context of the queued call, so Qt drops the remaining steps if the object is
    // destroyed between two turns.
    QMetaObject::invokeMethod(
        this, [this, rest = std::move(steps)]() mutable { runInTurns(std::move(rest)); }, Qt::QueuedConnection);
}

void HomeStartup::start()
{
    // Comes before the loading, so a change the stores announce while they are read is not missed.
    watchLibrary();
    spawn(initAndFollow(), QStringLiteral("home.init"));
    afterFirstFrame([this] { spawn(initSettings(), QStringLiteral("home.initSettings")); });
    initEvents();
}

QCoro::Task<void> HomeStartup::initAndFollow()
{
    QPointer<HomeStartup> self(this);
    // A failed `init` must not keep the secondary duties from being scheduled, so the exception
    // ends here.
    try {
        co_await init();
    } catch (...) { }
    if (self)
        self->afterFirstFrame([self] { self->runSecondaryInits(); });
}

QCoro::Task<void> HomeStartup::init()
{
    QPointer<HomeStartup> self(this);
    const std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    const std::shared_ptr<FolderServices> folders = Services::shared<FolderServices>();
    // For a new user both stores are told not to fetch.
    const bool fetch = !m_isNewUser;
    spawn(sources->initAudioDir(), QStringLiteral("home.initAudioDir"));
    // A folder failure is only logged: the notebooks load all the same.
    try {
        co_await folders->init();
    } catch (...) {
        WLogger::instance().warning(
            QStringLiteral("failed to init folder: ") + describeError(std::current_exception()));
    }
    if (!self)
        co_return;
    if (notebooks->hasData()) {
        // Filled from the local store at start: no server, no sources, no sample notebook.
        co_await notebooks->init(false);
        if (self)
            self->setLoadStat(WStat::success);
        co_return;
    }
    try {
        setLoadStat(WStat::loading);
        co_await notebooks->init(fetch);
        if (!self)
            co_return;
        // The inner handler keeps a source failure away from the outer one. Only a failure of the
        // notebooks turns the load state to error; without sources it still becomes success.
        try {
            co_await sources->init(fetch);
        } catch (...) {
            // The library shows without the sources.
        }
        if (!self)
            co_return;
        setLoadStat(WStat::success);
    } catch (...) {
        if (self)
            self->setLoadStat(WStat::error);
    }
    if (self)
        self->initSetupNotebook();
}

void HomeStartup::initSetupNotebook()
{
    // `run` is static and uses nothing of this object, so the sample is finished even if the page
    // closes meanwhile.
    spawn(HomeSetupNotebook::run(), QStringLiteral("home.initSetupNotebook"));
}

bool HomeStartup::libraryIsWhole()
{
    return Services::get<NotebookServices>().isWhole() && Services::get<SourceServices>().isWhole();
}

void HomeStartup::watchLibrary()
{
    // A library that is already whole may announce nothing more, so waiting for a signal here
    // could leave the waiters hanging.
    if (libraryIsWhole()) {
        m_libraryWhole.complete();
        return;
    }
    // Each store announces a change once start-up has read it whole.
    const auto check = [this] {
        // The stores also announce other changes, and one may be whole before the other. With the
        // notebooks read and the sources still loading, this returns and the later signal of the
        // source store completes the wait.
        if (!libraryIsWhole())
            return;
        m_libraryWhole.complete();
        // Both connections go together, so later edits of the library do not run the check again.
        disconnect(m_libraryRead[0]);
        disconnect(m_libraryRead[1]);
    };
    m_libraryRead[0] = connect(&Services::get<NotebookServices>(), &NotebookServices::changed, this, check);
    m_libraryRead[1] = connect(&Services::get<SourceServices>(), &SourceServices::changed, this, check);
}

QCoro::Task<void> HomeStartup::libraryWhole()
{
    // The stores are asked first, so a caller that arrives after the loading goes on without
    // suspending.
    if (!libraryIsWhole())
        co_await m_libraryWhole.future();
}

void HomeStartup::runSecondaryInits()
{
    // The duties go through every source: they wait while start-up still reads the library.
    QPointer<HomeStartup> self(this);
    spawn(
        [self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            co_await self->libraryWhole();
            if (self)
                self->runDuties();
        },
        QStringLiteral("home.secondaryInits"));
}

void HomeStartup::runDuties()
{
    // The turns space out the starts, not the work: a spawned duty runs on after its turn, and the
    // next one does not wait for it to finish.
    runInTurns({
        [this] { postInit(); },
        [this] { spawn(updatePendingTranscribe(), QStringLiteral("home.updatePendingTranscribe")); },
        [this] { spawn(checkMigration(), QStringLiteral("home.checkMigration")); },
        [this] { spawn(initPhoneCall(), QStringLiteral("home.initPhoneCall")); },
        [this] { spawn(initPublishProfile(), QStringLiteral("home.initPublishProfile")); },
        [this] { checkUpdateOnLaunch(); },
        // Reading the library in steps left free memory all over the heap: give it back.
        [] { WMemoryUtils::releaseFreeMemory(); },
    });
}

void HomeStartup::checkUpdateOnLaunch()
{
    emit updateCheckDue();
}

// Runs once among the start-up duties and again on each sync request.
void HomeStartup::postInit()
{
    spawn(fetchTranscript(), QStringLiteral("home.fetchTranscript"));
    spawn(fetchContent(), QStringLiteral("home.fetchContent"));
    spawn(syncFolder(), QStringLiteral("home.syncFolder"));
}

QCoro::Task<void> HomeStartup::fetchTranscript()
{
    // The two fetches differ only in the filter and the store method they pass on; the pacing is
    // shared.
    return fetchPaced(homeHasStoredTranscript, &SourceServices::fetchAudioTranscript);
}

QCoro::Task<void> HomeStartup::fetchContent()
{
    return fetchPaced(homeMissesTextContent, &SourceServices::fetchTextContent);
}

// One source at a time and a pause after each, so a large library does not flood the server.
QCoro::Task<void> HomeStartup::fetchPaced(bool (*wanted)(const SourceModel&), SourceFetch fetch)
{
    QPointer<HomeStartup> self(this);
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    // Read through a const list: iterating the store's copy must not copy every source.
    const QList<SourceModel> all = sources->list();
    // The list is a snapshot held for the whole scan: a source added during one of the waits is
    // left to a later scan.
    for (qsizetype i = 0; i < all.size(); ++i) {
        // With 1200 sources the scan yields before index 500 and before index 1000. The test for
        // `i` > 0 avoids a pause before any work is done.
        if (i > 0 && i % kSourceScanStep == 0) {
            co_await WUiClock::instance().delay(0);
            if (!self)
                co_return;
        }
        const SourceModel& source = all[i];
        if (!wanted(source))
            continue;
        // A failed fetch does not end the scan, and the pause below follows it as it does a
        // success, so failing requests are spaced out too.
        try {
            co_await ((*sources).*fetch)(source);
        } catch (...) { }
        // Reached only by sources that were wanted; the others are skipped without a pause.
        co_await WUiClock::instance().delay(HomeTimings::current().sourcePaceMs);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> HomeStartup::initPhoneCall()
{
    QPointer<HomeStartup> self(this);
    const WUserProvider* users = WUserProvider::find();
    if (!users || !users->user())
        co_return;
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    // Polling starts only after this has succeeded: an exception leaves the coroutine before
    // `start`.
    co_await recording->initPhoneCall();
    if (self)
        self->m_phoneCallPoll->start();
}

QCoro::Task<void> HomeStartup::syncFolder()
{
    const std::shared_ptr<FolderServices> folders = Services::shared<FolderServices>();
    // One folder in the local list is enough to skip the remote sync, also when a sync request led
    // here.
    if (folders->list().isEmpty())
        spawn(folders->syncFolderWithRemote(), QStringLiteral("home.syncFolderWithRemote"));
    co_return;
}

QCoro::Task<void> HomeStartup::updatePendingTranscribe()
{
    QPointer<HomeStartup> self(this);
    // It goes through every source: not while start-up still reads them.
    co_await libraryWhole();
    if (!self)
        co_return;
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    QList<SourceModel> pending;
    const QList<SourceModel> all = sources->list();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i > 0 && i % kSourceScanStep == 0) {
            co_await WUiClock::instance().delay(0);
            if (!self)
                co_return;
        }
        // The sources with a job are gathered before the first is processed, so the waits between
        // jobs do not hold up the scan.
        if (sources->hasJobItem(all[i]))
            pending.append(all[i]);
    }
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (!self)
            co_return;
        try {
            co_await sources->processJob(pending[i]);
        } catch (...) {
            // The next item follows without the wait.
            continue;
        }
        // The wait falls between items only: three jobs that all succeed have two waits, and
        // nothing follows the last.
        if (i + 1 < pending.size())
            co_await WUiClock::instance().delay(HomeTimings::current().pendingTranscribeMs);
    }
}

QCoro::Task<void> HomeStartup::initSettings()
{
    if (m_isNewUser)
        co_return;
    SettingsProvider* settings = SettingsProvider::find();
    // Settings that are already present are kept and the server is not asked.
    if (!settings || settings->settings())
        co_return;
    // Guards the provider rather than this object, since nothing of this object is used after the
    // wait.
    QPointer<SettingsProvider> holder(settings);
    try {
        const SettingsModel fetched = co_await SettingsApis::getById(homeSettingsQuery());
        if (holder)
            holder->setSettings(fetched);
    } catch (...) {
        // Asked again at the next start.
    }
}

QCoro::Task<void> HomeStartup::initPublishProfile()
{
    const std::shared_ptr<ExportServices> exporting = Services::shared<ExportServices>();
    // Copied before the wait, because the object may be gone when the test below needs the value.
    const bool newUser = m_isNewUser;
    try {
        const std::optional<PublishProfileModel> cached = co_await exporting->initPublishProfile();
        // The second request is made only for an existing user without a cached profile.
        if (!cached && !newUser)
            co_await exporting->getPublishProfile();
    } catch (...) { }
}

QCoro::Task<void> HomeStartup::checkMigration()
{
    QPointer<HomeStartup> self(this);
    const bool settled = WStorageUtils::getBool(QStringLiteral("migration")).value_or(false);
    WUserProvider* users = WUserProvider::find();
    // The question concerns only a user who skipped signing in and has no settled "migration"
    // preference. These local tests come first, so everyone else costs no request.
    if (settled || !users || !users->user() || !users->isSkipLoginUser())
        co_return;
    // An account made by this sign-in holds nothing to keep safe yet, and its user has just
    // chosen not to sign in: the question waits for a later start.
    if (m_isNewUser)
        co_return;
    try {
        const bool existed = co_await UserApis::checkAnotherAccountExists();
        if (existed)
            co_return;
    } catch (...) {
        // Asked again at the next start.
        co_return;
    }
    // Gone with its page while the server was asked: nobody is left to ask.
    if (!self)
        co_return;
    emit migrationQuestionDue();
}

void HomeStartup::initEvents()
{
    QPointer<HomeStartup> self(this);
    WEventEmitterExtension& events = WEventEmitterExtension::instance();
    connect(&events, &WEventEmitterExtension::syncRequested, this, [self] {
        if (!self)
            return;
        self->postInit();
        Services::get<NotebookServices>().clearInitNoteCache();
    });
    connect(&events, &WEventEmitterExtension::updatedLiveTranscript, this, [](const QList<AudioTranscript>& segments) {
        SourceServices& sources = Services::get<SourceServices>();
        const std::optional<SourceModel> source = sources.selectedAudioSource();
        if (!source)
            return;
        // Read for each event, so a changed setting takes effect with the next update.
        const qint64 interval = ConfigProviderExtension::inForce().updateLiveTranscriptIntervalMs();
        // The key belongs to the source, so updates of one recording do not hold back another's.
        // The callback owns copies of the source and the segments, since it may run after this
        // handler has returned.
        WDebounceAndThresholdUtils::instance().throttle(sources.realtimeTranscriptShareId(*source),
            std::chrono::milliseconds(interval), [source = *source, segments] {
                Services::get<SourceServices>().handleUpdateLiveTranscript(source, segments, false);
            });
    });
    connect(&events, &WEventEmitterExtension::finishedTranscribe, this, [](const SourceModel& source) {
        SourceServices& sources = Services::get<SourceServices>();
        // The closing update is not throttled: the key is removed first, then the handler is
        // called directly, without segments and with true as its last argument where the live
        // updates pass false.
        WDebounceAndThresholdUtils::instance().removeThrottle(sources.realtimeTranscriptShareId(source));
        sources.handleUpdateLiveTranscript(source, std::nullopt, true);
    });
}
