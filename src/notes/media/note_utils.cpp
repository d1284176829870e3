#include "notes/media/note_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/brainrot_model_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/download/download_utils.h"
#include "data/net/rest/generation_apis.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_event_emitter.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "notes/actions/note_export_targets.h"
#include "notes/model/note_share_links.h"
#include "notes/store/note_provider.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_export_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace {

using NoteMediaJson = nlohmann::ordered_json;

// Note ids whose short-video refresh is running.
QSet<qint64>& noteMediaBrainrotRefreshes()
{
    static QSet<qint64> ids;
    return ids;
}

NoteMediaJson noteMediaOptional(const std::optional<qint64>& value)
{
    return value ? NoteMediaJson(*value) : NoteMediaJson(nullptr);
}

// The refresh: `fetch` gets the job's note, `stillLoading` tells whether the answer is still
// being made.
QCoro::Task<void> noteMediaRefresh(QSet<qint64>& running, QWidget* context, NoteModel note, bool showLoading,
    std::function<QCoro::Task<NoteModel>()> fetch, std::function<bool(NoteModel&)> stillLoading)
{
    const qint64 id = note.id.value_or(-1);
    if (running.contains(id))
        co_return;
    running.insert(id);
    const bool mounted = context != nullptr;
    try {
        NoteModel answer = co_await fetch();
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
    running.remove(id);
}

WLogger& noteMediaLogger()
{
    static WLogger logger(QStringLiteral("NoteUtils"));
    return logger;
}

// The notebook's first source, whether it makes the notebook a PDF notebook, and its copy text.
struct NoteMediaSourceText {
    std::optional<SourceModel> first;
    bool pdfNotebook = false;
    QString text;
};

NoteMediaSourceText noteMediaSourceText(const NotebookModel& notebook)
{
    NoteMediaSourceText found;
    found.first = Services::get<SourceServices>().getSourceByNotebook(notebook);
    if (found.first) {
        found.pdfNotebook = NoteSourceModelExtension::isPdfFile(*found.first);
        found.text = NoteSourceModelExtension::getContentToCopy(*found.first, false).value_or(QString()).trimmed();
    }
    return found;
}

// The text of the notebook's PDF, empty when it has none.
QCoro::Task<QString> noteMediaReadPdf(SourceModel source)
{
    QCoro::Task<std::optional<QString>> reading
        = NoteSourceModelExtension::getPdfFileContent(std::move(source), WCancelToken::create());
    co_return (co_await std::move(reading)).value_or(QString());
}

QString noteMediaStorageId()
{
    const WUserProvider* user = WUserProvider::find();
    return user ? user->storageId() : QString();
}

// The options sheets answer texts, and a flag for the short video's watermark.
void noteMediaAddOptions(NoteMediaJson& map, const OutputServices::Options& options)
{
    if (!options.is_object())
        return;
    for (auto it = options.begin(); it != options.end(); ++it)
        map[it.key()] = it.value();
}

void noteMediaEmit(const QString& name, const NoteModel& note)
{
    WEventEmitterExtension::emitAddedNote(note);
    WEventEmitter::global().emitEvent(name, std::any(note));
}

NoteProvider& noteMediaProvider()
{
    NoteProvider* provider = NoteProvider::find();
    if (!provider)
        throw WException(QStringLiteral("error"), QStringLiteral("No notebook is open."));
    return *provider;
}

// What the short-video creation and its cancel share.
struct NoteMediaBrainrotRun {
    WCancelTokenPtr token = WCancelToken::create();
    bool cancelled = false;
    std::optional<NoteModel> stored;
};

void noteMediaDeleteNote(const NoteModel& note)
{
    if (NoteProvider* provider = NoteProvider::find())
        spawn(provider->deleteNote(note), QStringLiteral("NoteUtils.deleteBrainrot"));
}

QCoro::Task<void> noteMediaBrainrotJob(std::shared_ptr<NoteMediaBrainrotRun> run, NoteModel note, NoteMediaJson request)
{
    NoteModel stored = co_await noteMediaProvider().add(std::move(note));
    run->stored = stored;
    if (run->cancelled) {
        // Cancelled while the note was being made: it would wait for a job that never runs.
        noteMediaDeleteNote(stored);
        co_return;
    }
    noteMediaEmit(NoteUtils::eNoteRefreshBrainrot, stored);
    request["note_id"] = noteMediaOptional(stored.id);
    try {
        co_await BrainrotApis::createAsync(run->token, std::move(request));
    } catch (...) {
        // No job will finish this note: remove it rather than leave it loading.
        if (!run->cancelled)
            noteMediaDeleteNote(stored);
        throw;
    }
}

bool& noteMediaBrainrotCleanUp()
{
    static bool pending = true;
    return pending;
}

} // namespace

const QString NoteUtils::eNoteRefreshBrainrot = QStringLiteral("eNoteRefreshBrainrot");

QCoro::Task<void> NoteUtils::_handleCreatePodcast(
    QWidget* context, QString actionId, NoteModel note, NotebookModel notebook)
{
    Q_UNUSED(actionId);
    return Services::get<OutputServices>().create(context, OutputKind::podcast, std::move(note), std::move(notebook));
}

QCoro::Task<void> NoteUtils::_handleCreateBrainrot(
    QWidget* context, QString actionId, NoteModel note, NotebookModel notebook)
{
    QPointer<QWidget> view(context);
    const NoteMediaSourceText source = noteMediaSourceText(notebook);
    QString input = source.text;
    if (source.pdfNotebook) {
        WLoadingUtils::showLoading(true);
        try {
            QCoro::Task<QString> reading = noteMediaReadPdf(*source.first);
            input = co_await std::move(reading);
        } catch (...) {
            // No toast: the failure goes on to the unhandled-error report.
            WLoadingUtils::dismiss();
            throw;
        }
        WLoadingUtils::dismiss();
    }
    if (input.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::handlersNoteSourceNothingToCreateBrainrot));
        co_return;
    }
    QCoro::Task<std::optional<OutputServices::Options>> asking = Services::get<OutputServices>().showBrainrotConfigSheet(view);
    const std::optional<OutputServices::Options> options = co_await std::move(asking);
    if (!options)
        co_return;

    const QString fileName = FileUtils::getDateFileName(QStringLiteral("json"));
    const QString prefix = noteMediaStorageId() + QStringLiteral("/source/brainrot/video_");
    NoteMediaJson request = NoteMediaJson::object();
    request["sid"] = source.first ? noteMediaOptional(source.first->id) : NoteMediaJson(nullptr);
    request["nid"] = noteMediaOptional(notebook.id);
    request["input"] = input.toStdString();
    noteMediaAddOptions(request, *options);
    request["storage_key"] = (prefix + fileName).toStdString();
    request["video_storage_key"]
        = (prefix + fileName.left(fileName.size() - 5) + QStringLiteral(".mp4")).toStdString();

    NoteModelExtension::setStatByType(note, actionId);
    BrainrotModel loading;
    loading.status = QStringLiteral("loading");
    NoteModelExtension::setLazyBrainrot(note, loading);
    note.title = NoteModelExtension::detailsDisplayTitle(note);

    auto run = std::make_shared<NoteMediaBrainrotRun>();
    auto job = [run, note, request](WAsyncLoadingContextPtr) { return noteMediaBrainrotJob(run, note, request); };
    auto cancel = [run] {
        run->cancelled = true;
        run->token->cancel(WException::createCancelException());
        if (run->stored)
            noteMediaDeleteNote(*run->stored);
    };
    try {
        co_await WLoadingUtils::showAsyncLoadingWithDelay(std::move(job), std::move(cancel));
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        if (!error.isCancelledError())
            WLoadingUtils::showToast(error.message);
    }
}

QCoro::Task<void> NoteUtils::handleRefreshPodcast(QWidget* context, NoteModel note, bool showLoading)
{
    return Services::get<OutputServices>().refresh(context, std::move(note), showLoading);
}

QCoro::Task<void> NoteUtils::handleRefreshBrainrot(QWidget* context, NoteModel note, bool showLoading)
{
    const NoteMediaJson query = {
        { "note_id", noteMediaOptional(note.id) },
        { "nid", noteMediaOptional(note.nid) },
    };
    auto fetch = [query, showLoading]() -> QCoro::Task<NoteModel> {
        if (!showLoading)
            co_return co_await BrainrotApis::getAsync(query);
        co_return co_await WLoadingUtils::showAsyncLoadingWithDelay(
            [query](WAsyncLoadingContextPtr) { return BrainrotApis::getAsync(query); });
    };
    co_await noteMediaRefresh(noteMediaBrainrotRefreshes(), context, std::move(note), showLoading, fetch,
        [](NoteModel& answer) { return NoteModelExtension::isBrainrotLoading(answer); });
}

QString NoteUtils::brainrotStorageDir()
{
    return BrainrotModelExtension::storageDir();
}

QString NoteUtils::brainrotLocalFilePath(const BrainrotModel& brainrot)
{
    return BrainrotModelExtension::localFilePath(brainrot);
}

void NoteUtils::resetBrainrotCleanUpForTests()
{
    noteMediaBrainrotCleanUp() = true;
}

QCoro::Task<std::optional<QString>> NoteUtils::_brainrotDownload(BrainrotModel brainrot)
{
    const QString folder = brainrotStorageDir();
    try {
        const QString file = brainrotLocalFilePath(brainrot);
        if (QFileInfo::exists(file))
            co_return file;
        // Videos of earlier runs are not kept: the folder is cleared at the first download.
        if (noteMediaBrainrotCleanUp()) {
            noteMediaBrainrotCleanUp() = false;
            QDir(folder).removeRecursively();
        }
        QDir().mkpath(folder);
        const QString signedUrl = BrainrotModelExtension::signedUrl(brainrot);
        if (!co_await DownloadUtils::instance().downloadFromUrlWithoutContext(file, signedUrl))
            co_return std::nullopt;
        co_return file;
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        noteMediaLogger().error(QStringLiteral("Failed to download brainrot: ") + error.message);
        WLoadingUtils::showToast(error.message);
    }
    co_return std::nullopt;
}

QString NoteUtils::brainrotExportName(const NoteModel& note)
{
    return noteExportName(Services::get<SourceServices>().currentNotebook(), note);
}

QCoro::Task<void> NoteUtils::handleBrainrotDownload(BrainrotModel brainrot, NoteModel note)
{
    const QString name = brainrotExportName(note);
    const std::optional<QString> file = co_await _brainrotDownload(std::move(brainrot));
    if (!file)
        co_return;
    try {
        co_await WGalleryUtils::saveToGallery(*file, name);
        WLoadingUtils::showSuccess(wTr(Msg::mixinNoteVideoSavedToPhotos));
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

QCoro::Task<void> NoteUtils::handleBrainrotShare(BrainrotModel brainrot, NoteModel note)
{
    if (const std::optional<QString> link = NoteModelExtension::getVideoShareLink(note)) {
        // Without a web host there is no link to give, only the reason.
        if (!ConfigProviderExtension::isWebLink(*link))
            WLoadingUtils::showToast(wTr(Msg::sheetShareWebLinksUnavailable));
        else
            co_await WShareUtils::instance().shareUrl(*link);
        co_return;
    }
    const QString name = brainrotExportName(note);
    const std::optional<QString> file = co_await _brainrotDownload(std::move(brainrot));
    if (!file)
        co_return;
    // The share hands over a link named after the note, in a folder of its own: the cached copy
    // keeps its job-based name, and a copy the user saves takes the note's.
    QTemporaryDir folder(
        QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("share_XXXXXX")));
    const QString named = folder.isValid()
        ? WPathUtils::fileInFolder(
            folder.path(), WPathUtils::normalizeFileName(name + QLatin1Char('.') + WPathUtils::getFileExtension(*file)))
        : QString();
    const QString shared = !named.isEmpty() && QFile::link(*file, named) ? named : *file;
    co_await WShareUtils::instance().shareFile(shared, wTr(Msg::widgetsActionPopupBrainrotTitle));
}
