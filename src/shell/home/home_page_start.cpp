// The home page's start work, background duties and event handlers.
#include "shell/home/home_page.h"
#include "shell/home/home_recording_watch.h"

#include "data/net/rest/resource_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/user/user_apis.h"
#include "kit/user/w_user_provider.h"
#include "data/config/config_provider_extension.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_event_emitter.h"
#include "kit/w_logger.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/account_services.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"
#include "shell/startup/settings_provider.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/scroll/w_scroll_controller.h"

#include <nlohmann/json.hpp>

namespace {

// Version-2 audio and "youtube2" sources carry a stored transcript to fetch.
bool homeHasStoredTranscript(const SourceModel& source)
{
    static const QStringList types { QStringLiteral("audio2"), QStringLiteral("uploaded_audio2"), QStringLiteral("audio3"),
        QStringLiteral("audio4"), QStringLiteral("audio5"), QStringLiteral("youtube2") };
    return types.contains(source.type.value_or(QString()));
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list in a coroutine frame.
nlohmann::ordered_json homeSettingsQuery() { return nlohmann::ordered_json { { "id", 0 } }; }

bool homeMissesTextContent(const SourceModel& source)
{
    static const QStringList types { QStringLiteral("text2"), QStringLiteral("pdf2"), QStringLiteral("web") };
    return types.contains(source.type.value_or(QString())) && source.content.value_or(QString()).isEmpty();
}

const QStringList& homeDeepLinkKinds()
{
    static const QStringList kinds { QStringLiteral("audio2"), QStringLiteral("audio"), QStringLiteral("camera"),
        QStringLiteral("upload"), QStringLiteral("text2"), QStringLiteral("text"), QStringLiteral("image") };
    return kinds;
}

} // namespace

void HomePage::startAfterFirstFrame()
{
    // After the first frame: nothing of the start work waits for another.
    WUiClock::instance().singleShot(0, this, [this] {
        if (m_started)
            return;
        m_started = true;
        spawn(initAndFollow(), QStringLiteral("home.init"));
        spawn(initSettings(), QStringLiteral("home.initSettings"));
        initEvents();
        initListener();
    });
}

QCoro::Task<void> HomePage::initAndFollow()
{
    QPointer<HomePage> self(this);
    try {
        co_await init();
    } catch (...) {
    }
    if (self)
        self->runSecondaryInits();
}

QCoro::Task<void> HomePage::init()
{
    QPointer<HomePage> self(this);
    const std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    const std::shared_ptr<FolderServices> folders = Services::shared<FolderServices>();
    const bool fetch = !m_isNewUser;
    spawn(sources->initAudioDir(), QStringLiteral("home.initAudioDir"));
    try {
        co_await folders->init();
    } catch (...) {
        WLogger::instance().warning(QStringLiteral("failed to init folder: ") + describeError(std::current_exception()));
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

void HomePage::runSecondaryInits()
{
    spawn(fetchTranscript(), QStringLiteral("home.fetchTranscript"));
    spawn(fetchContent(), QStringLiteral("home.fetchContent"));
    spawn(syncFolder(), QStringLiteral("home.syncFolder"));
    spawn(updatePendingTranscribe(), QStringLiteral("home.updatePendingTranscribe"));
    spawn(checkMigration(), QStringLiteral("home.checkMigration"));
    initPhoneCall();
    spawn(initPublishProfile(), QStringLiteral("home.initPublishProfile"));
    checkUpdateOnLaunch();
}

void HomePage::postInit()
{
    spawn(fetchTranscript(), QStringLiteral("home.fetchTranscript"));
    spawn(fetchContent(), QStringLiteral("home.fetchContent"));
    spawn(syncFolder(), QStringLiteral("home.syncFolder"));
}

QCoro::Task<void> HomePage::fetchTranscript()
{
    QPointer<HomePage> self(this);
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    for (const SourceModel& source : sources->list()) {
        if (!homeHasStoredTranscript(source))
            continue;
        try {
            co_await sources->fetchAudioTranscript(source);
        } catch (...) {
        }
        co_await WUiClock::instance().delay(homeTimings().sourcePaceMs);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> HomePage::fetchContent()
{
    QPointer<HomePage> self(this);
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    for (const SourceModel& source : sources->list()) {
        if (!homeMissesTextContent(source))
            continue;
        try {
            co_await sources->fetchTextContent(source);
        } catch (...) {
        }
        co_await WUiClock::instance().delay(homeTimings().sourcePaceMs);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> HomePage::syncFolder()
{
    const std::shared_ptr<FolderServices> folders = Services::shared<FolderServices>();
    if (folders->list().isEmpty())
        spawn(folders->syncFolderWithRemote(), QStringLiteral("home.syncFolderWithRemote"));
    co_return;
}

QCoro::Task<void> HomePage::updatePendingTranscribe()
{
    QPointer<HomePage> self(this);
    const std::shared_ptr<SourceServices> sources = Services::shared<SourceServices>();
    QList<SourceModel> pending;
    for (const SourceModel& source : sources->list())
        if (sources->hasJobItem(source))
            pending.append(source);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (!self)
            co_return;
        try {
            co_await sources->processJob(pending[i]);
        } catch (...) {
            // The next item follows without the wait.
            continue;
        }
        if (i + 1 < pending.size())
            co_await WUiClock::instance().delay(homeTimings().pendingTranscribeMs);
    }
}

QCoro::Task<void> HomePage::initSettings()
{
    if (m_isNewUser)
        co_return;
    SettingsProvider* settings = SettingsProvider::find();
    if (!settings || settings->settings())
        co_return;
    QPointer<SettingsProvider> holder(settings);
    try {
        const SettingsModel fetched = co_await SettingsApis::getById(homeSettingsQuery());
        if (holder)
            holder->setSettings(fetched);
    } catch (...) {
        // Asked again at the next start.
    }
}

QCoro::Task<void> HomePage::initPublishProfile()
{
    const std::shared_ptr<ExportServices> exporting = Services::shared<ExportServices>();
    const bool newUser = m_isNewUser;
    try {
        const std::optional<PublishProfileModel> cached = co_await exporting->initPublishProfile();
        if (!cached && !newUser)
            co_await exporting->getPublishProfile();
    } catch (...) {
    }
}

QCoro::Task<void> HomePage::checkMigration()
{
    const bool settled = WStorageUtils::getBool(QStringLiteral("migration")).value_or(false);
    WUserProvider* users = WUserProvider::find();
    if (settled || !users || !users->user() || !users->isSkipLoginUser())
        co_return;
    try {
        const bool existed = co_await UserApis::checkAnotherAccountExists();
        if (existed)
            co_return;
    } catch (...) {
        // Asked again at the next start.
        co_return;
    }
    co_await askMigration();
}

QCoro::Task<void> HomePage::askMigration()
{
    AccountServices& account = Services::get<AccountServices>();
    // Without a binding page "continue" would lead nowhere; the question waits for one (and is
    // asked again at the next start).
    if (!account.hasBindAccountPage())
        co_return;
    QPointer<HomePage> self(this);
    const std::optional<QString> answer = co_await MigrationDialog::show(this);
    if (!self)
        co_return;
    if (answer != QStringLiteral("continue")) {
        co_await WStorageUtils::putBool(QStringLiteral("migration"), true);
        co_return;
    }
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = account.buildBindAccountPage(
        [page] {
            if (*page && MacDesktopSubPageController::instance().current()
                && MacDesktopSubPageController::instance().current()->view == page->data())
                MacDesktopSubPageController::instance().pop();
            spawn(WStorageUtils::putBool(QStringLiteral("migration"), true), QStringLiteral("home.migrationBound"));
            WLoadingUtils::showSuccess();
        },
        nullptr);
    if (*page)
        co_await showMacDesktopSubPage(this, page->data(), QStringLiteral("bind_account"));
}

void HomePage::initEvents()
{
    const QString id = m_subscriberId;
    QPointer<HomePage> self(this);
    m_recordingWatch = new HomeRecordingWatch(this, id,
        HomeRecordingWatch::Hooks {
            .lastCreatedNotebook = [self]() -> std::optional<NotebookModel> {
                return self ? self->m_lastCreatedNotebook : std::nullopt;
            },
            .openNotebook =
                [self](const NotebookModel& notebook, bool replace) {
                    if (self)
                        spawn(self->handleTap(notebook, std::nullopt, true, replace), QStringLiteral("home.handleTap"));
                },
            .onResumed =
                [self] {
                    if (self)
                        spawn(self->updatePendingTranscribe(), QStringLiteral("home.updatePendingTranscribe"));
                },
        });
    WEventEmitterExtension::onSync(id, [self] {
        if (!self)
            return;
        self->postInit();
        Services::get<NotebookServices>().clearInitNoteCache();
    });
    WEventEmitterExtension::onWebpageNotebookCreation(id, [self](const nlohmann::ordered_json& payload) {
        if (!self || !payload.is_object())
            return;
        auto text = [&payload](const char* key) -> std::optional<QString> {
            const auto it = payload.find(key);
            if (it == payload.end() || !it->is_string())
                return std::nullopt;
            return QString::fromStdString(it->get<std::string>());
        };
        self->createNotebookFromMedia({ text("type").value_or(QString()), text("file"), {}, text("content") });
    });
    WEventEmitterExtension::onShareMedia(id, [self](const ShareMediaData& media) {
        if (!self)
            return;
        WNavigatorUtils::offUntilFirst(self);
        WUiClock::instance().singleShot(0, self, [self, media] {
            if (self)
                self->createNotebookFromMedia(media);
        });
    });
    WEventEmitterExtension::onUpdateLiveTranscript(id, [](const QList<AudioTranscript>& segments) {
        SourceServices& sources = Services::get<SourceServices>();
        const std::optional<SourceModel> source = sources.selectedAudioSource();
        if (!source)
            return;
        const qint64 interval = ConfigProviderExtension::inForce().updateLiveTranscriptIntervalMs();
        WDebounceAndThresholdUtils::instance().throttle(sources.realtimeTranscriptShareId(*source),
            std::chrono::milliseconds(interval), [source = *source, segments] {
                Services::get<SourceServices>().handleUpdateLiveTranscript(source, segments, false);
            });
    });
    WEventEmitterExtension::onFinishTranscribe(id, [](const SourceModel& source) {
        SourceServices& sources = Services::get<SourceServices>();
        WDebounceAndThresholdUtils::instance().removeThrottle(sources.realtimeTranscriptShareId(source));
        sources.handleUpdateLiveTranscript(source, std::nullopt, true);
    });
    WEventEmitterExtension::onDeepLink(id, [self](const QString& kind) {
        if (!self || !homeDeepLinkKinds().contains(kind) || !Services::get<RecordingServices>().isStop())
            return;
        WNavigatorUtils::offUntilFirst(self);
        WUiClock::instance().singleShot(16, self, [self, kind] {
            if (self)
                spawn(self->handleCreateSource(kind, true), QStringLiteral("home.createSource"));
        });
    });
}

void HomePage::initListener()
{
    const QString id = m_subscriberId;
    QPointer<HomePage> self(this);
    WEventEmitterExtension::onAddedNotebook(id, [self](const NotebookModel&) {
        if (!self)
            return;
        // After the next frame and a pause, the new notebook at the top comes into view.
        WUiClock::instance().singleShot(homeTimings().scrollToTopDelayMs, self, [self] {
            if (self && self->m_scrollController->hasClients())
                self->m_scrollController->animateTo(0, homeTimings().scrollToTopMs);
        });
    });
    WEventEmitterExtension::onOpenMacNotebook(id, [self](const MacOpenNotebookEvent& event) {
        if (!self)
            return;
        WUiClock::instance().singleShot(0, self, [self, event] {
            if (!self)
                return;
            const bool isCreate = event.isCreate.value_or(false);
            self->m_section = MacHomeSection::notebooks;
            self->m_selectedNotebookId = event.notebook.id;
            self->m_selectedNote = event.note;
            self->m_selectedIsCreate = isCreate;
            self->m_selectedSource
                = isCreate ? Services::get<SourceServices>().getSourceByNotebook(event.notebook) : std::nullopt;
            self->refresh();
        });
    });
}

void HomePage::removeEvents()
{
    const QString id = m_subscriberId;
    delete m_recordingWatch;
    WEventEmitterExtension::offSync(id);
    WEventEmitterExtension::offDeepLink(id);
    WEventEmitterExtension::offShareMedia(id);
    WEventEmitterExtension::offWebpageNotebookCreation(id);
    WEventEmitterExtension::offUpdateLiveTranscript(id);
    WEventEmitterExtension::offFinishTranscribe(id);
    WEventEmitterExtension::offAddedNotebook(id);
    WEventEmitterExtension::offOpenMacNotebook(id);
}
