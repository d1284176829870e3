// How the home page starts: its first load, listeners and recording watch once it is built, and
// the account-binding question.
#include "shell/home/home_creation.h"
#include "shell/home/home_page.h"
#include "shell/home/home_recording_watch.h"
#include "shell/home/home_startup.h"
#include "shell/home/home_timings.h"

#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/account_services.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/scroll/w_scroll_controller.h"

void HomePage::startOnceBuilt()
{
    // Once the page has its place and size: the first load (a library the box holds is loaded at
    // once and built at the page's real width), then the page's own listeners.
    WUiClock::instance().singleShot(0, this, [this] {
        if (m_started)
            return;
        m_started = true;
        m_startup->start();
        initEvents();
        initListener();
    });
}

QCoro::Task<void> HomePage::askMigration()
{
    AccountServices& account = Services::get<AccountServices>();
    // Without a binding page "continue" would lead nowhere; the question waits for one (and is
    // asked again at the next start).
    if (!account.hasBindAccountPage())
        co_return;
    // Asked over the home page alone: popping up over what the user has just opened would take
    // the click meant for it. Left for the next start then, like an unanswered question.
    if (MacDesktopSubPageController::instance().hasSubPage())
        co_return;
    if (const WNavigator* navigator = WNavigator::rootNavigator(); navigator && navigator->canPop())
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
                return self ? self->m_creation->lastCreatedNotebook() : std::nullopt;
            },
            .openNotebook =
                [self](const NotebookModel& notebook, bool replace) {
                    if (self)
                        spawn(self->handleTap(notebook, std::nullopt, true, replace), QStringLiteral("home.handleTap"));
                },
            .onResumed =
                [self] {
                    if (self)
                        spawn(
                            self->m_startup->updatePendingTranscribe(), QStringLiteral("home.updatePendingTranscribe"));
                },
        });
    m_creation->initEvents();
}

void HomePage::initListener()
{
    const QString id = m_subscriberId;
    QPointer<HomePage> self(this);
    WEventEmitterExtension::onAddedNotebook(id, [self](const NotebookModel&) {
        if (!self)
            return;
        // After the next frame and a pause, the new notebook at the top comes into view.
        WUiClock::instance().singleShot(HomeTimings::current().scrollToTopDelayMs, self, [self] {
            if (self && self->m_scrollController->hasClients())
                self->m_scrollController->animateTo(0, HomeTimings::current().scrollToTopMs);
        });
    });
    WEventEmitterExtension::onOpenMacNotebook(id, [self](const MacOpenNotebookEvent& event) {
        if (!self)
            return;
        WUiClock::instance().singleShot(0, self, [self, event] {
            if (!self)
                return;
            const bool isCreate = event.isCreate.value_or(false);
            self->showEmbedded(event.notebook.id, event.note, isCreate,
                isCreate ? Services::get<SourceServices>().getSourceByNotebook(event.notebook) : std::nullopt);
        });
    });
}

void HomePage::removeEvents()
{
    const QString id = m_subscriberId;
    delete m_recordingWatch;
    WEventEmitterExtension::offAddedNotebook(id);
    WEventEmitterExtension::offOpenMacNotebook(id);
}
