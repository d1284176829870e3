/*
 * Carries out the actions a user takes on a whole notebook: opening, renaming, deleting, pinning,
 * moving, sharing and importing. A typical action asks the user first, returns early when there is
 * nothing to do, and then sends a small JSON object of changed fields through the notebook store.
 * The handlers that return a notebook give back the store's result, or the notebook they were
 * given when nothing was sent. Sharing takes another path: it checks the link or the first source,
 * calls a service, and for links reports usage last.
 */
#include "notebooks/actions/notebook_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notebooks/store/notebook_display_title.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/services/recording_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/store/source_provider.h"
#include "ui_kit/sheets/rename_sheet.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// A change that keeps the notebook's place in the update order.
NotebookUpdateOptions nbActionsKeepTime()
{
    NotebookUpdateOptions options;
    // Used for folder and sharing changes, which should not make the notebook look freshly edited.
    options.updateUpdatedTime = false;
    return options;
}

// Without a web host the link would be a bare path: the reason is shown instead of it.
bool nbUtilsWebLinkAvailable(const QString& link)
{
    if (ConfigProviderExtension::isWebLink(link))
        return true;
    WLoadingUtils::showToast(wTr(Msg::sheetShareWebLinksUnavailable));
    return false;
}

} // namespace

std::optional<SourceModel> NotebookUtils::firstSource(const NotebookModel& notebook)
{
    // Without a source store the result is empty, the same as for a notebook without sources, so
    // callers need one check for both.
    const SourceProvider* sources = SourceProvider::find();
    return sources ? sources->getSourceByNotebook(notebook) : std::nullopt;
}

QSet<qint64>& NotebookUtils::initNoteCache()
{
    // One set for the whole process, created on the first call. Callers get a reference and change
    // it in place, so clearing it affects all of them.
    static QSet<qint64> cache;
    return cache;
}

void NotebookUtils::clearInitNoteCache()
{
    initNoteCache().clear();
}

void NotebookUtils::trackUsage(
    const QString& type, const NotebookModel& notebook, std::optional<bool> timestamp, std::optional<bool> watermark)
{
    Json payload;
    // A notebook without id still sends the key, with a JSON null as its value.
    payload["notebook_id"] = notebook.id ? Json(*notebook.id) : Json();
    // Flags that were not given are left out of the payload, so absent and false stay distinct.
    if (timestamp)
        payload["timestamp"] = *timestamp;
    if (watermark)
        payload["watermark"] = *watermark;
    Json event;
    event["type"] = type.toStdString();
    event["payload"] = std::move(payload);
    // The request is spawned, not awaited: this function is no coroutine, and callers go on
    // without waiting for the answer.
    spawn(ZubTrackApis::instance().create(std::move(event), true), QStringLiteral("NotebookUtils.track"));
}

QCoro::Task<void> NotebookUtils::handleTapNotebook(
    QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replaceCurrentRoute)
{
    const WRoute* current = WNavigatorObserver::currentRoute();
    const QString name = current ? current->name().value_or(QString()) : QString();
    // Without a current route the name is empty, which is neither "/" nor "home", so offUntilFirst
    // runs then too. `replaceCurrentRoute` forces it even on the home page, and a null context
    // skips it in every case.
    if (context && (replaceCurrentRoute || (name != QLatin1String("/") && name != QLatin1String("home"))))
        WNavigatorUtils::offUntilFirst(context);
    // Emitted after the navigation call. Both models are moved into the event and must not be read
    // below this point.
    WEventEmitterExtension::emitOpenMacNotebook({ std::move(notebook), std::move(note), isCreate });
    co_return;
}

QCoro::Task<NotebookModel> NotebookUtils::handleRename(QWidget* context, NotebookModel notebook)
{
    // The display title is both the prefilled text and the value compared below, so submitting it
    // untouched writes nothing, even where the stored title differs from it.
    const QString current = NotebookTitles::getDisplayTitle(notebook);
    // The sheet is built after its callback, which closes it with the kept text.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto* sheet = new RenameSheet({ .title = wTr(Msg::notebookNameYourNotebook),
        .label = wTr(Msg::notebookEnterYourNotebookTitle),
        .initialText = current,
        .onSubmit = [sheetRef](const QString& text) {
            // The QPointer turns null once the sheet is destroyed, so a late submit pops nothing.
            if (*sheetRef)
                WNavigatorUtils::safePop(*sheetRef, QVariant(text));
        } });
    *sheetRef = sheet;
    const std::optional<QVariant> result = co_await WNavigatorUtils::showModalBottomSheet(context, sheet);
    // A dismissed sheet, a result that is not text and an unchanged title all end here with the
    // notebook as it came.
    if (!result || result->typeId() != QMetaType::QString || result->toString() == current)
        co_return notebook;
    Json changes;
    changes["title"] = result->toString().toStdString();
    co_return co_await NotebookProvider::read(context).partialUpdate(notebook, std::move(changes));
}

QCoro::Task<bool> NotebookUtils::handleDelete(QWidget* context, NotebookModel notebook)
{
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    // Anything but a stopped recording, a paused one included, leads into this check.
    if (!recording->isStop()) {
        // The session id is the notebook's and the source's id joined by "_".
        const QStringList parts = recording->recordingId().value_or(QString()).split(QLatin1Char('_'));
        // An id without "_" cannot be matched to a notebook, so the deletion is refused without a
        // toast. A missing id splits into one empty part and ends here as well.
        if (parts.size() < 2)
            co_return false;
        // With the id "12_34", deleting notebook 12 is refused with a toast, while notebook 13
        // goes on to the dialog.
        if (notebook.id && parts.first() == QString::number(*notebook.id)) {
            WLoadingUtils::showToast(wTr(Msg::detailsStopRecordingFirst));
            co_return false;
        }
    }
    WConfirmDialogOptions options;
    options.cancelText = wTr(Msg::commonCancel);
    // Only the wording depends on this; both kinds are removed by the same store call below.
    if (notebook.is_local != true) {
        options.title = wTr(Msg::handlersNotebookDeleteNotebookMark);
        options.description = wTr(Msg::commonActionCannotBeUndone);
        options.confirmText = wTr(Msg::commonConfirm);
    } else {
        options.title = wTr(Msg::commonRemoveThis);
        options.description = wTr(Msg::commonYouWonTSeeItAgain);
        options.confirmText = wTr(Msg::commonRemove);
    }
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(context, std::move(options));
    const bool confirmed = co_await asking;
    if (!confirmed)
        co_return false;
    // A failure is shown; the dialog's answer stands.
    QCoro::Task<bool> removing = WLoadingUtils::runShowingError(NotebookProvider::read(context).remove(notebook));
    co_await removing;
    co_return true;
}

QCoro::Task<NotebookModel> NotebookUtils::handleTogglePin(QWidget* context, NotebookModel notebook)
{
    // The store works out the new pin state, so the caller passes the notebook as it stands.
    co_return co_await NotebookProvider::read(context).togglePin(std::move(notebook));
}

QCoro::Task<NotebookModel> NotebookUtils::handleMoveToFolder(QWidget* context, NotebookModel notebook)
{
    const std::shared_ptr<FolderServices> folders = Services::shared<FolderServices>();
    QCoro::Task<std::optional<FolderChoice>> picking = folders->pickFolder(context, notebook.fid);
    // Two levels of optional: an empty result means the picker was dismissed, while a choice with
    // an empty `fid` means no folder.
    const std::optional<FolderChoice> chosen = co_await picking;
    // Dismissed, or moved to where it already is: nothing to send.
    if (!chosen || chosen->fid == notebook.fid)
        co_return notebook;
    Json changes;
    // For a notebook in folder 5, choosing 7 sends {"fid": 7} and choosing no folder sends {"fid":
    // null}. The explicit null is what takes it out of its folder.
    changes["fid"] = chosen->fid ? Json(*chosen->fid) : Json();
    co_return co_await NotebookProvider::read(context).partialUpdate(notebook, std::move(changes), nbActionsKeepTime());
}

QCoro::Task<NotebookModel> NotebookUtils::handleToggleNotebookWebSharable(QWidget* context, NotebookModel notebook)
{
    const qint64 stat = notebook.share_stat.value_or(0);
    // Bit 0 carries the web sharing switch and the other bits are kept: 6 becomes 7 when switched
    // on, and 7 becomes 6 when switched off. A missing value counts as 0.
    const qint64 value = NotebookModelExtension::webSharable(notebook) ? (stat & ~qint64(1)) : (stat | 1);
    // The local copy is changed before the store call, so the store receives the new value in the
    // notebook as well as in the changes. The caller's own notebook stays as it was until it takes
    // the returned one.
    notebook.share_stat = value;
    Json changes;
    changes["share_stat"] = value;
    co_return co_await NotebookProvider::read(context).partialUpdate(notebook, std::move(changes), nbActionsKeepTime());
}

QCoro::Task<void> NotebookUtils::handleShareWebShareLink(NotebookModel notebook)
{
    const QString link = NotebookModelExtension::getShareLink(notebook);
    if (!nbUtilsWebLinkAvailable(link))
        co_return;
    co_await WShareUtils::instance().shareUri(QUrl(link));
    // Reached after the share call has finished; an unavailable link or an exception from sharing
    // sends no event.
    trackUsage(QStringLiteral("nb_web_share"), notebook);
}

QCoro::Task<void> NotebookUtils::handleCopyWebShareLink(NotebookModel notebook)
{
    const QString link = NotebookModelExtension::getShareLink(notebook);
    if (!nbUtilsWebLinkAvailable(link))
        co_return;
    // Named first: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    WCoreUtils::CopyOptions options;
    options.toastText = wTr(Msg::commonLinkCopiedToClipboard);
    co_await WCoreUtils::copy(link, std::move(options));
    trackUsage(QStringLiteral("nb_web_copy"), notebook);
}

QCoro::Task<void> NotebookUtils::handleTapNotebookShareTranscript(QWidget* context, NotebookModel notebook)
{
    const std::optional<SourceModel> source = firstSource(notebook);
    // Without a source no sheet opens and no message is shown.
    if (!source)
        co_return;
    // The shared pointer lives in the coroutine frame, so the service stays alive while the sheet
    // is awaited.
    const std::shared_ptr<ExportServices> exporter = Services::shared<ExportServices>();
    co_await exporter->showTranscriptShareSheet(context, std::move(notebook), *source);
}

QCoro::Task<void> NotebookUtils::handleTapNotebookShareNotebook(QWidget* context, NotebookModel notebook)
{
    const std::optional<SourceModel> source = firstSource(notebook);
    if (!source)
        co_return;
    const std::shared_ptr<ExportServices> exporter = Services::shared<ExportServices>();
    co_await exporter->showFullNotebookShareSheet(context, std::move(notebook), *source);
}

QCoro::Task<void> NotebookUtils::handleMakePhoneCall(QWidget* context)
{
    // The page is opened without being awaited, so this task finishes at once, whatever happens on
    // the page.
    Services::get<RecordingServices>().showPhoneCallPage(context);
    co_return;
}

QCoro::Task<std::optional<QVariant>> NotebookUtils::handleImportNotebookFromKorvaleApp(QWidget* context)
{
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    // Hands back whatever result the page gives, for callers that want to follow up on the import.
    co_return co_await recording->showRecordFilePage(context);
}
