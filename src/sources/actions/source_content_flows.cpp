/*
 * Carries out the editing, copying and sharing of a source's content, with the overlays and toasts
 * around them. An edit opens a sheet whose submit runs as a separate task; both sides share a
 * small record that holds the sheet and a saving flag. Sharing branches by kind into images, PDF
 * and text, while audio has its own entry point and may first be downloaded and converted. Copying
 * and sharing text look up the store's latest record before building the text. Temporary files
 * made for a share outlive it by a short pause, since the receiver may still be reading them.
 */
#include "sources/actions/source_content_flows.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/download/download_utils.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "recording/media/audio_utils.h"
#include "shell/services/notebook_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_export_texts.h"
#include "sources/store/source_provider.h"
#include "sources/store/source_uploads.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/sheets/text_sheet.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

using Json = nlohmann::ordered_json;

// The given view while it is still in a navigator, else the navigator's own.
QWidget* contentFlowsContext(const QPointer<QWidget>& context)
{
    // The QPointer turns null when the view is destroyed, so a context that went away during a
    // wait falls through to the navigator's widget.
    if (context && WNavigator::of(context.data()))
        return context.data();
    return WKeys::instance().navigatorKey.currentWidget();
}

// Checked before the configuration in force is read, since there may be no provider.
bool contentFlowsConfigMounted()
{
    return WKeys::instance().holder<WConfigProvider>() != nullptr;
}

// "text_source_max_length_v2" for the stored texts while a configuration is mounted; none leaves
// the sheet's own limit.
std::optional<qsizetype> contentFlowsMaxLength(const SourceModel& source)
{
    if (!contentFlowsConfigMounted() || !isText2(source))
        return std::nullopt;
    return ConfigProviderExtension::inForce().textSourceMaxLengthV2();
}

// A missing title and an empty one are treated alike: both give the notebook's display title.
QString contentFlowsSubject(const SourceModel& source, const NotebookModel& notebook)
{
    if (source.title && !source.title->isEmpty())
        return *source.title;
    return Services::get<NotebookServices>().displayTitle(notebook);
}

// Falls back to the source passed in, both without a store and when the store has no record under
// its key.
QCoro::Task<SourceModel> contentFlowsLatest(SourceModel source)
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        co_return source;
    QCoro::Task<std::optional<SourceModel>> looking = store->getLatestItemByKey(SourceProvider::getKey(source));
    const std::optional<SourceModel> latest = co_await std::move(looking);
    co_return latest.value_or(source);
}

// The open edit sheet and whether its submit is being saved.
struct ContentFlowsEdit {
    // Clears itself if the sheet is destroyed while a save is still running.
    QPointer<QWidget> sheet;
    bool saving = false;
};

// Only while the sheet is on top: a save that ends after it was closed must not pop another view.
void contentFlowsCloseSheet(const std::shared_ptr<ContentFlowsEdit>& edit)
{
    if (!edit->sheet)
        return;
    WNavigator* navigator = WNavigator::of(edit->sheet.data());
    WRoute* top = navigator ? navigator->currentRoute() : nullptr;
    // Comparing the top route's view with the sheet leaves things alone when something else has
    // been opened above it.
    if (top && top->view() == edit->sheet.data())
        WNavigatorUtils::safePop(edit->sheet.data());
}

// A stored text: the new file first; the server then points at it, and only after that the old
// file goes, so a failure at any step leaves a source whose file exists.
QCoro::Task<void> contentFlowsSaveStoredText(std::shared_ptr<ContentFlowsEdit> edit, SourceModel source, QString text)
{
    WLoadingUtils::showLoading();
    // Read before the payload's address is replaced below; afterwards the old file could no longer
    // be found.
    const std::optional<QString> previous = source.payload ? source.payload->url : std::nullopt;
    // A null token: nothing here can cancel this upload.
    const WCancelTokenPtr noCancel;
    QCoro::Task<SourceUploads::GcpUpload> uploading = SourceUploads::uploadToGcp(source, noCancel, text);
    const SourceUploads::GcpUpload uploaded = co_await std::move(uploading);
    // Both are required: the address is dereferenced below. On failure the sheet stays open with
    // the user's text.
    if (!uploaded.isSuccess || !uploaded.url) {
        WLoadingUtils::dismiss();
        WLoadingUtils::showToast(wTr(Msg::messageTmpError));
        co_return;
    }
    source.content = text;
    // Starts from the existing payload so that its other fields survive and just the address
    // changes.
    SourceModel::Payload payload = source.payload.value_or(SourceModel::Payload {});
    payload.url = uploaded.url;
    source.payload = payload;
    const Json request = toRequest(source);
    Json changes = Json::object();
    // The request is const, and reading an absent key of a const JSON object is undefined
    // behaviour, hence the test first. The text itself is not among the changes: it travels in the
    // uploaded file and in the local record.
    changes["payload"] = request.contains("payload") ? request["payload"] : Json::object();
    changes["action_type"] = "edit";
    SourceProvider::UpdateOptions options;
    // If the upload reused the old address, deleting "the old file" would delete the new text, so
    // equal addresses are left out.
    if (previous && !previous->isEmpty() && *previous != *uploaded.url) {
        // Copied into the callback, which must not refer to this coroutine's locals. The deletion
        // is spawned on its own, so the edit does not wait for it.
        const QString doomed = *previous;
        options.onSucceeded
            = [doomed]() { spawn(CommonApis::deleteGcpFile(doomed), QStringLiteral("SourceContentFlows.deleteOldText")); };
    }
    try {
        QCoro::Task<SourceModel> saving = SourceProvider::read().partialUpdate(source, std::move(changes), options);
        co_await std::move(saving);
    } catch (...) {
        // The sheet is left open, so the user can submit again, and the old file is kept because
        // its deletion hangs on success.
        WLoadingUtils::dismiss();
        WLoadingUtils::showToast(wTr(Msg::messageTmpError));
        co_return;
    }
    WLoadingUtils::dismiss();
    contentFlowsCloseSheet(edit);
}

// For texts kept in the record itself: the content goes straight into the changes, with no file to
// upload or delete. An update failure shows the error's own message and leaves the sheet open.
QCoro::Task<void> contentFlowsSaveText(std::shared_ptr<ContentFlowsEdit> edit, SourceModel source, QString text)
{
    WLoadingUtils::showLoading();
    try {
        Json changes = Json::object();
        changes["content"] = text.toStdString();
        changes["action_type"] = "edit";
        QCoro::Task<SourceModel> saving = SourceProvider::read().partialUpdate(source, std::move(changes));
        co_await std::move(saving);
    } catch (...) {
        WLoadingUtils::dismiss();
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
        co_return;
    }
    WLoadingUtils::dismiss();
    contentFlowsCloseSheet(edit);
}

QCoro::Task<void> contentFlowsSubmitEdit(std::shared_ptr<ContentFlowsEdit> edit, SourceModel source, QString text)
{
    // A second submit while the first is being saved is dropped, which prevents two saves of one
    // edit from overlapping.
    if (edit->saving)
        co_return;
    // The sheet refuses an empty entry and hands over the trimmed one: an untouched text equals
    // the trimmed content and sends nothing.
    if (text == source.content.value_or(QString()).trimmed()) {
        contentFlowsCloseSheet(edit);
        co_return;
    }
    edit->saving = true;
    std::exception_ptr failure;
    try {
        // The kind decides where the text lives: in an uploaded file, or in the record's content.
        QCoro::Task<void> saving = isText2(source) ? contentFlowsSaveStoredText(edit, source, text)
                                                   : contentFlowsSaveText(edit, source, text);
        co_await std::move(saving);
    } catch (...) {
        // Held back so the flag below is cleared first; otherwise the sheet would ignore further
        // submits after a failure.
        failure = std::current_exception();
    }
    edit->saving = false;
    if (failure)
        std::rethrow_exception(failure);
}

// The remote audio in the download folder: kept from an earlier share of the same file, else
// downloaded after the folder was emptied. None after a failure, which was shown.
QCoro::Task<std::optional<QString>> contentFlowsDownloadAudio(SourceModel source, QString playable)
{
    // The public address is preferred, with the playable one as the fallback.
    const QString url = getPublicUrl(source).value_or(playable);
    QString name = url;
    // Encoded slashes would make the whole path look like one name: "audios%2Fclip.mp3" has to
    // become "audios/clip.mp3" before "clip.mp3" can be taken from it.
    name.replace(QLatin1String("%2F"), QLatin1String("/"), Qt::CaseInsensitive);
    QString target;
    try {
        // The name comes from the address: one clean file name that stays inside the folder.
        target = WPathUtils::fileInFolder(
            SourceContentFlows::downloadFolder(), WPathUtils::normalizeFileName(WPathUtils::getFileName(name)));
    } catch (...) {
        SourceUtils::logger().error(QStringLiteral("Failed to download: ") + describeError(std::current_exception()));
        WLoadingUtils::showToast(wTr(Msg::messageTmpError));
        co_return std::nullopt;
    }
    // A file already there under this name is used as it is, without a request and before the
    // folder is emptied.
    if (QFileInfo(target).isFile())
        co_return target;

    // Clearing the folder before a new download keeps audio from earlier shares from piling up.
    QDir folder(SourceContentFlows::downloadFolder());
    if (folder.exists())
        folder.removeRecursively();
    QCoro::Task<void> pause = WUiClock::instance().delay(SourceContentFlows::kFolderRecreateDelayMs);
    co_await std::move(pause);
    // The folder was removed above or did not exist yet, so it has to be made before the download
    // writes into it.
    QDir().mkpath(SourceContentFlows::downloadFolder());

    try {
        QCoro::Task<bool> downloading = DownloadUtils::instance().downloadFromUrlWithoutContext(target, url);
        co_await std::move(downloading);
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        // A cancel gets its own toast and is not logged as an error. Both cases return none, on
        // which the caller stops without a further message.
        if (error.isCancelledError()) {
            WLoadingUtils::showToast(wTr(Msg::commonCancelled));
        } else {
            SourceUtils::logger().error(QStringLiteral("Failed to download: ") + error.toString());
            WLoadingUtils::showToast(wTr(Msg::messageTmpError));
        }
        co_return std::nullopt;
    }
    co_return target;
}

// Follows a conversion to its last record: whether that one reported success.
QCoro::Task<bool> contentFlowsFollowConversion(WStream<WProgressStatus> run, WStream<double> percent)
{
    WStream<WProgressStatus>::Reader reader = run.reader();
    bool succeeded = false;
    while (true) {
        QCoro::Task<std::optional<WProgressStatus>> reading = reader.next();
        const std::optional<WProgressStatus> record = co_await std::move(reading);
        // The stream ended before reporting 1.0. As failed records return at once below, this is
        // true if at least one record arrived and false for an empty stream.
        if (!record)
            co_return succeeded;
        succeeded = record->isSuccess;
        if (!record->isSuccess)
            co_return false;
        // A record without progress counts as 0 and values above 1 are capped, so 1.2 is shown as
        // 1.0.
        percent.add(std::min(record->progress.value_or(0.0), 1.0));
        // Full progress ends the wait, without reading on to the end of the stream.
        if (record->progress && *record->progress >= 1.0)
            co_return true;
    }
}

QCoro::Task<bool> contentFlowsRunConversion(
    QString file, QString target, WStream<double> percent, WAsyncLoadingContextPtr context)
{
    QCoro::Task<bool> following
        = contentFlowsFollowConversion(AudioUtils::instance().convertToM4aAsync(file, target), std::move(percent));
    const bool done = co_await std::move(following);
    // The run cannot be stopped: a cancel only ends the wait, so the file it wrote goes here.
    if (context->cancelled)
        QFile::remove(target);
    // After a cancel this value has no use left; what matters then is that the coroutine ran on to
    // the end of the conversion and could remove the file.
    co_return done;
}

QCoro::Task<bool> contentFlowsConvertUnderOverlay(QString file, QString target)
{
    WStream<double> percent;
    // The same percent stream goes to the conversion, which feeds it, and to the overlay, which
    // shows it. The lambda copies what it needs because this function returns before the work is
    // done.
    return WLoadingUtils::showAsync(
        [file, target, percent](WAsyncLoadingContextPtr context) {
            return contentFlowsRunConversion(file, target, percent, std::move(context));
        },
        WAsyncLoadingOptions { .percent = percent, .showPercent = true });
}

// The audio converted into a new temporary ".m4a" under the overlay; none when the conversion
// failed (its half-written file is gone). A cancel passes on.
QCoro::Task<std::optional<QString>> contentFlowsConvertAudio(QString file)
{
    const QString target = WPathUtils::instance().getTmpFilePath(QStringLiteral("m4a"));
    // The converter is given a path whose folder may not exist yet.
    QDir().mkpath(QFileInfo(target).absolutePath());
    bool converted = false;
    try {
        QCoro::Task<bool> converting = contentFlowsConvertUnderOverlay(file, target);
        converted = co_await std::move(converting);
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        // Leaves without removing the target: the conversion may still be writing it, and
        // contentFlowsRunConversion deletes it once the run has ended.
        if (error.isCancelledError())
            throw;
        SourceUtils::logger().warning(QStringLiteral("audio conversion failed: ") + error.toString());
    }
    // A reported success is not enough; the file must be there too, since its path is handed to
    // the share sheet next.
    if (converted && QFileInfo(target).isFile())
        co_return target;
    QFile::remove(target);
    // None tells the caller to go on with the unconverted file, so a failed conversion does not
    // stop the share.
    co_return std::nullopt;
}

QCoro::Task<void> contentFlowsShareImages(SourceModel source, NotebookModel notebook)
{
    QStringList addresses;
    // For each image the first usable place wins: a web address to display, then a local file that
    // exists, then the fallback address. An image whose local file is gone is thus shared from its
    // remote copy, and one with none of these is left out.
    for (const SourceImage& image : lazySourceImages(source)) {
        const QString shown = SourceImageExtension::displayUrl(image);
        if (shown.startsWith(QLatin1String("http")))
            addresses.append(shown);
        else if (!shown.isEmpty() && QFileInfo(shown).isFile())
            addresses.append(shown);
        else if (const QString remote = SourceImageExtension::fallbackUrl(image); !remote.isEmpty())
            addresses.append(remote);
    }
    WLoadingUtils::showLoading();
    std::optional<QString> failure;
    try {
        const QString subject = contentFlowsSubject(source, notebook);
        QCoro::Task<std::optional<WShareResult>> sharing
            = WShareUtils::instance().shareFilesMayContainsNetworkFile(addresses, false, subject);
        co_await std::move(sharing);
    } catch (...) {
        failure = WException::from(std::current_exception()).message;
    }
    // The overlay goes before the failure toast is shown. Unlike the PDF and audio shares, this
    // one reports a share error itself instead of passing it on.
    WLoadingUtils::dismiss();
    if (failure)
        WLoadingUtils::showToast(*failure, SourceContentFlows::kImageShareErrorMs);
}

QCoro::Task<void> contentFlowsSharePdf(QWidget* context, SourceModel source)
{
    const std::optional<QString> url = getRemoteUrl(source);
    // Without a remote address the share ends silently.
    if (!url || url->isEmpty())
        co_return;
    const QString title = source.title && !source.title->isEmpty() ? *source.title : QStringLiteral("PDF");
    // The title is free text and may hold characters a file name cannot, so it is normalised:
    // "Plan" becomes "Plan.pdf". The result also serves as the share's subject.
    const QString name = WPathUtils::normalizeFileName(title + QStringLiteral(".pdf"));
    const QString file = WPathUtils::fileInFolder(WPathUtils::instance().temporaryDirectoryPath(), name);
    // The path depends on the title alone, so an earlier share may have left a file here; it is
    // removed before the new download.
    if (QFileInfo::exists(file))
        QFile::remove(file);
    try {
        QCoro::Task<void> downloading = DownloadUtils::instance().downloadFromUrl(context, file, *url);
        co_await std::move(downloading);
    } catch (...) {
        // Cancelling is the user's choice and is not logged; either way the flow ends here with a
        // toast.
        const WException error = WException::from(std::current_exception());
        if (!error.isCancelledError())
            SourceUtils::logger().error(QStringLiteral("Failed to download: ") + error.toString());
        WLoadingUtils::showToast(error.isCancelledError() ? wTr(Msg::commonCancelled) : wTr(Msg::messageTmpError));
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareFile(file, name);
        co_await std::move(sharing);
    } catch (...) {
        // Kept rather than handled here because co_await is not allowed inside a catch block, and
        // the pause and removal below must also run after a failed share.
        failure = std::current_exception();
    }
    QCoro::Task<void> pause = WUiClock::instance().delay(SourceContentFlows::kSharedPdfLifeMs);
    co_await std::move(pause);
    QFile::remove(file);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// The folder belongs to downloaded audio alone: contentFlowsDownloadAudio deletes it with its
// whole content, so nothing else should be stored in it.
QString SourceContentFlows::downloadFolder()
{
    return QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("source_audios"));
}

// Ends when the sheet closes. The saving is done by tasks that the submit callback starts, and
// these may still be running then.
QCoro::Task<void> SourceContentFlows::editSourceContent(QWidget* context, SourceModel source)
{
    // Other kinds and sources that are not editable are ignored without a message.
    if (!isText(source) || !editable(source))
        co_return;
    QWidget* host = contentFlowsContext(context);
    // Shared, because a submit task can outlive this coroutine and still needs the record.
    auto edit = std::make_shared<ContentFlowsEdit>();
    auto* sheet = new TextSheet({
        .data = { { QStringLiteral("text"), source.content.value_or(QString()) } },
        .maxLength = contentFlowsMaxLength(source),
        .autofocus = true,
        .onSubmit =
            [edit, source](const QVariantMap& result) {
                // The callback cannot await, so the save is spawned. It works on the source as it
                // was when the sheet opened.
                spawn(contentFlowsSubmitEdit(edit, source, result.value(QStringLiteral("text")).toString()),
                    QStringLiteral("SourceContentFlows.edit"));
            },
    });
    // Set after construction because the callback had to capture the record before the sheet
    // existed.
    edit->sheet = sheet;
    QCoro::Task<std::optional<QVariant>> shown
        = WNavigatorUtils::showModalBottomSheet(host, sheet, { .withModal = true });
    co_await std::move(shown);
}

// Finds the audio, downloads it if it is remote, converts it to m4a if needed, shares it, then
// cleans up. `file` names the current candidate and moves on with each step.
QCoro::Task<void> SourceContentFlows::shareSourceAudio(SourceModel source)
{
    QCoro::Task<std::optional<QString>> finding = getPlayableAudioPath(source);
    const std::optional<QString> playable = co_await std::move(finding);
    if (!playable || playable->isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::detailsAudioFileIsMissing));
        co_return;
    }
    QString file = *playable;
    // The prefix matches both http and https; a local path skips the download.
    if (file.startsWith(QLatin1String("http"))) {
        QCoro::Task<std::optional<QString>> downloading = contentFlowsDownloadAudio(source, file);
        const std::optional<QString> downloaded = co_await std::move(downloading);
        if (!downloaded)
            co_return;
        file = *downloaded;
    }

    std::optional<QString> converted;
    // "clip.m4a" is shared as it is, while "clip.mp3" is converted first.
    if (WPathUtils::getFileExtension(file) != QLatin1String("m4a")) {
        // contentFlowsConvertAudio turns ordinary conversion failures into none and rethrows a
        // cancel, which is why the handler below speaks of a cancel.
        try {
            QCoro::Task<std::optional<QString>> converting = contentFlowsConvertAudio(file);
            converted = co_await std::move(converting);
        } catch (...) {
            // Cancelled by the user: nothing is shared.
            WLoadingUtils::showToast(wTr(Msg::commonCancelled));
            co_return;
        }
        if (converted)
            file = *converted;
    }

    std::exception_ptr failure;
    try {
        // Built after the possible switch of files, so the extension fits what is shared:
        // "audio.m4a" after a conversion, "audio.mp3" when an mp3 could not be converted.
        const QString subject = QStringLiteral("audio.") + WPathUtils::getFileExtension(file);
        QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareFile(file, subject);
        co_await std::move(sharing);
    } catch (...) {
        failure = std::current_exception();
    }
    WLoadingUtils::dismiss();
    // The pause is taken with or without a converted file, so a share failure reaches the caller
    // only after it.
    QCoro::Task<void> pause = WUiClock::instance().delay(kConvertedAudioLifeMs);
    co_await std::move(pause);
    // Just the converted copy is deleted. The original stays: it may be the source's own local
    // file, or a download that a later share can reuse.
    if (converted)
        QFile::remove(*converted);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SourceContentFlows::shareSourceContent(
    QWidget* context, SourceModel source, NotebookModel notebook, bool withTimestamp, bool withWatermark)
{
    // Lets contentFlowsContext notice a destroyed view and use the navigator's instead.
    const QPointer<QWidget> guard(context);
    // Images and PDFs are shared as files and return early; what remains is shared as text.
    if (isImage(source)) {
        QCoro::Task<void> sharing = contentFlowsShareImages(std::move(source), std::move(notebook));
        co_await std::move(sharing);
        co_return;
    }
    if (isPdfFile(source)) {
        QCoro::Task<void> sharing = contentFlowsSharePdf(contentFlowsContext(guard), std::move(source));
        co_await std::move(sharing);
        co_return;
    }
    // The caller's copy may be older than the store's, so the text is built from the latest
    // record.
    QCoro::Task<SourceModel> looking = contentFlowsLatest(source);
    const SourceModel latest = co_await std::move(looking);
    const QString text = getContentToCopy(latest, std::nullopt, withTimestamp, withWatermark).value_or(QString());
    // Covers both no content and empty content, as value_or has merged them.
    if (text.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonNothingToShare));
        co_return;
    }
    const QString subject = contentFlowsSubject(latest, notebook);
    QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareText(text, subject);
    co_await std::move(sharing);
}

// Puts plain text and, where available, an HTML form on the clipboard, both built from the same
// latest record so that they agree. The watermark choice applies to the plain text call.
QCoro::Task<void> SourceContentFlows::copySourceContent(
    QWidget* context, SourceModel source, bool withTimestamp, bool withWatermark)
{
    Q_UNUSED(context);
    QCoro::Task<SourceModel> looking = contentFlowsLatest(source);
    const SourceModel latest = co_await std::move(looking);
    const QString text = getContentToCopy(latest, std::nullopt, withTimestamp, withWatermark).value_or(QString());
    QCoro::Task<std::optional<QString>> converting = getContentToCopyHtml(latest, withTimestamp);
    const std::optional<QString> html = co_await std::move(converting);
    WCoreUtils::CopyOptions options;
    // May be none, in which case the copy is given the plain text alone.
    options.html = html;
    QCoro::Task<void> copying = WCoreUtils::copy(text, std::move(options));
    co_await std::move(copying);
}
