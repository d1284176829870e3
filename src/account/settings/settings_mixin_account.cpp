/*
 * Carries out the settings page's account actions: copying the user's email or ID, syncing with
 * the server, clearing local content, signing out, deleting the account and opening the subscribe
 * sheet. Signing out and deleting the account both end in signOut, and deletion first runs
 * handleClear quietly and asks the server to remove the account. Syncing and signing out share
 * emptyLocalNotes. The actions run as coroutines, so a page needed after a suspension is held in a
 * QPointer, which turns null if the page closes meanwhile.
 */
#include "account/firebase/firebase_utils.h"
#include "account/safety/data_safety_helper.h"
#include "account/settings/bind_account_page.h"
#include "account/settings/settings_mixin.h"
#include "data/catalog/app_message_keys.h"
#include "data/net/rest/notebook_apis.h"
#include "data/net/rest/source_apis.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/user_apis.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/analytics/combine_tracker.h"
#include "shell/startup/root_pages.h"
#include "shell/startup/settings_provider.h"
#include "shell/subscribe/subscribe_for_update_sheet.h"
#include "shell/utils/page_sheets.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/store/source_provider.h"

#include <memory>

QCoro::Task<void> SettingsMixin::handleTapEmailAddress()
{
    const WUserProvider* users = WUserProvider::find();
    // Built before the await: GCC 12 destroys temporaries inside a co_await twice.
    QString email = users ? users->email().value_or(QString()) : QString();
    QCoro::Task<void> copying = WCoreUtils::copy(std::move(email));
    co_await copying;
}

// Without a user store an empty string is passed on. The task is named before it is awaited, for
// the reason given in handleTapEmailAddress.
QCoro::Task<void> SettingsMixin::handleTapUserId()
{
    const WUserProvider* users = WUserProvider::find();
    QString id = users ? users->displayId() : QString();
    QCoro::Task<void> copying = WCoreUtils::copy(std::move(id));
    co_await copying;
}

namespace {

// Empties the local notes of every notebook the server holds, which loads them again when it
// opens; a notebook kept only on this device has its notes nowhere else, so they stay. A
// notebook that fails is left as it is.
QCoro::Task<void> emptyLocalNotes()
{
    // If either store is missing the function returns normally, so the sync or sign-out that
    // called it carries on.
    NotebookProvider* notebooks = NotebookProvider::find();
    NoteProvider* notes = NoteProvider::find();
    if (!notebooks || !notes)
        co_return;
    // The note store can be destroyed while a notebook is being emptied, so the guard is tested
    // again before the next one.
    const QPointer<NoteProvider> guard(notes);
    for (const NotebookModel& notebook : notebooks->list()) {
        if (!guard)
            co_return;
        // An unset is_local counts as a server notebook and a missing id counts as -1. So id 0
        // with is_local unset is emptied, while a negative or missing id is skipped.
        if (notebook.is_local.value_or(false) || notebook.id.value_or(-1) < 0)
            continue;
        // Caught inside the loop, so one failing notebook is logged and the next is still tried;
        // callers do not see the failure.
        try {
            QCoro::Task<void> emptying = guard->removeLocalAndCleanByNotebook(notebook);
            co_await emptying;
        } catch (...) {
            WLogger(QStringLiteral("SettingsMixin")).warning(WException::from(std::current_exception()).message);
        }
    }
}

// Turns a missing store into an exception, so the caller's catch treats it like any other failed
// step. Stores whose absence is tolerated are looked up with find() instead.
template <typename Provider> Provider& require()
{
    if (Provider* found = Provider::find())
        return *found;
    throw WException(QStringLiteral("error"), QStringLiteral("failed to find provider"));
}

} // namespace

QCoro::Task<void> SettingsMixin::handleSync()
{
    const QPointer<QWidget> page = m_page;
    PageSheets::CustomWarningOptions options { .title = wTr(Msg::pageSettingsSyncBetweenDevices) };
    options.confirmTextStyle = myTextTheme().semiBold.copyWith({ .color = myColorTheme().primary });
    QCoro::Task<bool> asking = PageSheets::showCustomWarningDialog(page, wTr(Msg::commonNotNow),
        wTr(Msg::commonContinue), true, wTr(Msg::pageSettingsSyncBetweenDevicesHint), std::move(options));
    // Declining ends here, before the loading overlay is shown or any data is touched.
    if (!co_await asking)
        co_return;
    WLoadingUtils::showLoading(false, wTr(Msg::pageSettingsSyncingDots));
    try {
        // Both server lists are fetched before the first local change, so a failed request reaches
        // the catch with the local notes still in place.
        QCoro::Task<QList<NotebookModel>> notebooksFetch = NotebookApis::getList();
        const QList<NotebookModel> serverNotebooks = co_await notebooksFetch;
        QCoro::Task<QList<SourceModel>> sourcesFetch = SourceApis::getList();
        const QList<SourceModel> serverSources = co_await sourcesFetch;
        // Walks the notebooks the store holds now, so it comes before the store is handed the
        // server's list.
        co_await emptyLocalNotes();
        // Not awaited: the success message may appear before the folders are done, and their
        // failure does not reach the catch below.
        if (FolderProvider* folders = FolderProvider::find())
            spawn(folders->syncFolderWithRemote(), QStringLiteral("SettingsMixin.syncFolders"));
        QCoro::Task<void> notebooks = require<NotebookProvider>().sync(serverNotebooks);
        co_await notebooks;
        QCoro::Task<void> sources = require<SourceProvider>().sync(serverSources);
        co_await sources;
        QCoro::Task<void> templates = require<TemplateProvider>().clear();
        co_await templates;
        // Sent once the awaited steps have finished; an exception in one of them skips both the
        // event and the success message.
        WEventEmitterExtension::emitSync();
        WLoadingUtils::showSuccess();
    } catch (...) {
        // Steps already completed are not rolled back: if the source sync throws, the notes stay
        // emptied.
        WLoadingUtils::dismiss();
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

// Returns false when the user declines, nullopt when the page is gone, and true once clearing has
// been attempted, even if it failed. A quiet call skips the question and the result messages.
QCoro::Task<std::optional<bool>> SettingsMixin::handleClear(bool quiet)
{
    const QPointer<QWidget> page = m_page;
    if (!quiet) {
        WConfirmDialogOptions options;
        options.title = wTr(Msg::settingsClearHistoryTitle);
        options.description = wTr(Msg::commonActionCannotBeUndone);
        QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(page, std::move(options));
        if (!co_await asking)
            co_return false;
    }
    // The page may have closed while the dialog was open. Quiet calls are tested too, and clear
    // nothing without a page.
    if (!page)
        co_return std::nullopt;
    WLoadingUtils::showLoading();
    try {
        // A missing folder store is skipped, while a missing notebook store throws into the catch
        // below.
        if (FolderProvider* folders = FolderProvider::find())
            spawn(folders->deleteList(), QStringLiteral("SettingsMixin.deleteFolders"));
        QCoro::Task<void> deleting = require<NotebookProvider>().deleteAll();
        co_await deleting;
        WLoadingUtils::dismiss();
        if (!quiet)
            WLoadingUtils::showSuccess();
    } catch (...) {
        WLoadingUtils::dismiss();
        if (!quiet)
            WLoadingUtils::showError(WException::from(std::current_exception()).message);
    }
    co_return true;
}

QCoro::Task<void> SettingsMixin::handleLogout()
{
    const QPointer<QWidget> page = m_page;
    if (m_profileToken)
        m_profileToken->cancel();
    // A true answer ends the sign-out before any store is cleared.
    if (co_await blockedByRecording(page))
        co_return;
    co_await signOut(page);
}

// Clears the local stores one after another, then shows the login page whether or not that worked.
// The first exception skips the remaining clearing steps and is kept until the end.
QCoro::Task<void> SettingsMixin::signOut(QPointer<QWidget> page)
{
    WLoadingUtils::showLoading();
    std::exception_ptr failure;
    try {
        if (SettingsProvider* settings = SettingsProvider::find())
            settings->clear();
        spawn(FirebaseUtils::instance().signOutWithGoogle(), QStringLiteral("SettingsMixin.googleSignOut"));
        QCoro::Task<void> forgetting = require<WUserProvider>().logout();
        co_await forgetting;
        // Reads the notebook store's list, so it has to run before the next step removes the local
        // notebooks.
        co_await emptyLocalNotes();
        QCoro::Task<void> notebooks = require<NotebookProvider>().removeLocalWithClean();
        co_await notebooks;
        QCoro::Task<void> sources = require<SourceProvider>().removeLocalWithClean();
        co_await sources;
        QCoro::Task<void> profile = require<PublishProfileProvider>().removeLocalWithClean();
        co_await profile;
        if (TemplateProvider* templates = TemplateProvider::find())
            spawn(templates->clear(), QStringLiteral("SettingsMixin.templates"));
        // Keeps the loading overlay up for kSignOutSettleMs more before the login page; a failed
        // step above skips this wait.
        QCoro::Task<void> settling = WUiClock::instance().delay(kSignOutSettleMs);
        co_await settling;
    } catch (...) {
        // The user is signed out all the same; the failure still reaches the caller.
        failure = std::current_exception();
    }
    WLoadingUtils::dismiss();
    // Without the page (closed meanwhile) the root is found through the navigator.
    RootPages::showLogin(page);
    spawn(CombineTracker::instance().clearUser(), QStringLiteral("SettingsMixin.clearUser"));
    // Rethrown last, because throwing earlier would skip the login page and the tracker's reset.
    if (failure)
        std::rethrow_exception(failure);
}

// Asks first, then clears local data, removes the account on the server and signs out, in that
// order. A failed removal is shown and rethrown, but the sign-out still runs.
QCoro::Task<void> SettingsMixin::handleDeleteAccount()
{
    const QPointer<QWidget> page = m_page;
    if (co_await blockedByRecording(page))
        co_return;
    WConfirmDialogOptions options;
    options.title = wTr(Msg::settingsDeleteAccountTitle);
    options.description = wTr(Msg::settingsDeleteAccountDescription);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(page, std::move(options));
    if (!co_await asking)
        co_return;
    WLoadingUtils::showLoading();
    co_await WStorageUtils::remove(QStringLiteral("record_dialog_visible"));
    co_await WStorageUtils::remove(DataSafetyHelper::acceptanceKey());
    // The result is not examined, so the account removal follows even when clearing did nothing.
    QCoro::Task<std::optional<bool>> clearing = handleClear(true);
    co_await clearing;
    QCoro::Task<void> pause = WUiClock::instance().delay(200);
    co_await pause;
    std::exception_ptr failure;
    try {
        // Comes before signOut, which logs the user store out.
        QCoro::Task<void> removing = UserApis::remove();
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    WLoadingUtils::dismiss();
    if (failure) {
        // The local data is gone already; say that the account itself could not be removed
        // before the sign-out hides it.
        WLoadingUtils::showError(WException::from(failure).message);
    }
    // If signOut throws, its exception reaches the caller in place of the removal failure.
    co_await signOut(page);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SettingsMixin::handleSubscribeForUpdate()
{
    // Tested before the sheet is created, so no sheet is allocated without a page to show it on.
    if (!m_page)
        co_return;
    QCoro::Task<std::optional<QVariant>> closed
        = WNavigatorUtils::showModalBottomSheet(m_page, new SubscribeForUpdateSheet);
    co_await closed;
}
