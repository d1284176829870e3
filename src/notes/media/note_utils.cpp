/*
 * Keeps short videos as local files and hands them to the gallery or the share panel. Saving and
 * sharing both fix the export name first and then await `_brainrotDownload`, which gives the
 * cached file or fetches it; on nullopt they simply end. One process-wide flag decides whether a
 * download first clears the folder.
 */
#include "notes/media/note_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/brainrot_model_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/download/download_utils.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "notes/actions/note_export_targets.h"
#include "notes/model/note_share_links.h"
#include "platform/w_gallery_saver.h"
#include "shell/services/source_services.h"
#include "sources/files/source_files.h"
#include "sources/model/source_export_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

WLogger& noteMediaLogger()
{
    static WLogger logger(QStringLiteral("NoteUtils"));
    return logger;
}

// Handed out by reference, so the download can lower the flag and the test reset can raise it
// again on the same value.
bool& noteMediaBrainrotCleanUp()
{
    static bool pending = true;
    return pending;
}

} // namespace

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
        // Tested before the clean-up: a file already in place is returned as it is, and the flag
        // stays raised until something really has to be downloaded.
        if (QFileInfo::exists(file))
            co_return file;
        // Videos of earlier runs are not kept: the folder is cleared at the first download.
        if (noteMediaBrainrotCleanUp()) {
            // Lowered with no suspension before the delete, so a second download that starts while
            // the first waits for the network does not wipe the folder under it.
            noteMediaBrainrotCleanUp() = false;
            QDir(folder).removeRecursively();
        }
        // The clean-up removes the folder itself, so it must exist again before the download
        // writes into it.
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

void NoteUtils::showVideoSaved(const QString& file, const std::optional<QString>& saved)
{
    const QString folder
        = saved && !saved->isEmpty() ? QFileInfo(*saved).absolutePath() : WFolderGallerySaver::targetFolderFor(file);
    WLoadingUtils::showSuccess(
        wTr(Msg::mixinNoteVideoSavedToPhotos, { { QStringLiteral("folder"), QDir::toNativeSeparators(folder) } }));
}

QCoro::Task<void> NoteUtils::handleBrainrotDownload(BrainrotModel brainrot, NoteModel note)
{
    // Taken before the download, because the name depends on the notebook open now and the user
    // may open another while the video loads.
    const QString name = brainrotExportName(note);
    const std::optional<QString> file = co_await _brainrotDownload(std::move(brainrot));
    if (!file)
        co_return;
    try {
        const std::optional<QString> saved = co_await WGalleryUtils::saveToGallery(*file, name);
        showVideoSaved(*file, saved);
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

QCoro::Task<void> NoteUtils::handleBrainrotShare(BrainrotModel brainrot, NoteModel note)
{
    // A short-video note gets a link here whatever the configuration, so it ends in this branch,
    // by sharing or by the toast. The file below is for notes of other kinds.
    if (const std::optional<QString> link = NoteSharing::getVideoShareLink(note)) {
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
    // An invalid folder leaves the name empty, which makes the next step fall back to the cached
    // file.
    const QString named = folder.isValid()
        ? WPathUtils::fileInFolder(
            folder.path(), WPathUtils::normalizeFileName(name + QLatin1Char('.') + WPathUtils::getFileExtension(*file)))
        : QString();
    const QString shared = !named.isEmpty() && QFile::link(*file, named) ? named : *file;
    // `folder` deletes itself and the link when this coroutine ends, so the share has to be
    // awaited while it is in scope.
    co_await WShareUtils::instance().shareFile(shared, wTr(Msg::widgetsActionPopupBrainrotTitle));
}
