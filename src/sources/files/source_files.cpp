/*
 * Maps a source to its files on disk and its addresses on the server, and from these finds
 * something to play, measures durations, reads PDF text and removes what was stored. Names that
 * come from outside are reduced to a single segment before they are joined to a folder, while
 * absolute audio names are used as they are. Playback tries local files first, then backups, then
 * the server. Two static maps hold the conversions in progress, so that callers asking for the
 * same one wait for a single run. They have no lock, so this code must stay on one thread.
 */
#include "sources/files/source_files.h"

#include "data/config/config_provider_extension.h"
#include "data/db/w_db_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/download/download_utils.h"
#include "data/net/rest/source_apis.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/w_file_utils.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "recording/media/audio_utils.h"
#include "sources/files/w_pdf_utils.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <functional>

namespace {

const WLogger& sourceFilesLogger()
{
    static const WLogger logger(QStringLiteral("NoteSourceModelExtension"));
    return logger;
}

QString sourceFilesJoin(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

QString sourceFilesDocuments(const QString& folder)
{
    return sourceFilesJoin(WPathUtils::instance().applicationDirectoryPath(), folder);
}

// An absolute name stands for a file used where it lies: getLocalAudioPath returns it unchanged
// and deleteLocalFile leaves it alone. An empty name is not absolute.
bool sourceFilesIsAbsolute(const QString& name)
{
    return name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name);
}

// A name from outside reduced to one file name: its last segment, so "a/../../x" names "x". A
// name left empty, "." or ".." names nothing.
QString sourceFilesCleanName(const QString& name)
{
    // A name that ends in a slash, such as "a/b/", has an empty last segment and so also names
    // nothing.
    QString clean = name.section(QLatin1Char('/'), -1);
    // A NUL would end the path early once it reaches the system calls, so the file opened would
    // differ from the one checked here.
    clean.replace(QChar(0), QLatin1Char('_'));
    if (clean == QLatin1String(".") || clean == QLatin1String(".."))
        return {};
    return clean;
}

// `name` from outside as one file inside `folder`; the folder itself when nothing usable is left,
// which is never a playable file and never deleted as one.
QString sourceFilesInside(const QString& folder, const QString& name)
{
    const QString clean = sourceFilesCleanName(name);
    if (clean.isEmpty())
        return folder;
    const QString path = QDir::cleanPath(sourceFilesJoin(folder, clean));
    // The slash after the folder matters: without it "/d/audios2/x" would pass as being inside
    // "/d/audios". For the folder "/d/audios", the name "a/../../x.m4a" gives "/d/audios/x.m4a".
    return path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')) ? path : folder;
}

// Used as the base name of backup files, so sources without an id share the name "null".
QString sourceFilesIdText(const SourceModel& source)
{
    return source.id ? QString::number(*source.id) : QStringLiteral("null");
}

// The backup conversions running now, by source id (-1 without one).
QHash<qint64, Completer<void>>& sourceFilesConverting()
{
    static QHash<qint64, Completer<void>> running;
    return running;
}

// The WebM conversions running now, by URL.
QHash<QString, Completer<QString>>& sourceFilesWebmRuns()
{
    static QHash<QString, Completer<QString>> running;
    return running;
}

// Failures are logged and not passed on, so convertBackupPcmToM4a always gets to clear its entry
// and release the callers that wait.
QCoro::Task<void> sourceFilesConvertBackup(SourceModel source)
{
    using namespace NoteSourceModelExtension;
    using namespace SourceTraits;
    try {
        const QString pcm = getLocalBackupPcmPath(source);
        if (!QFileInfo::exists(pcm))
            co_return;
        const QString m4a = getLocalBackupM4aPath(source);
        // The old M4A goes before the conversion and the PCM only after it. If the conversion
        // throws, the recording is still there and a later call can try again.
        co_await WFileExtension::safeDelete(m4a);
        co_await AudioUtils::instance().convertPcmFileToM4a(pcm, m4a);
        co_await WFileExtension::safeDelete(pcm);
    } catch (...) {
        sourceFilesLogger().warning(
            QStringLiteral("failed to convert backup pcm to wav: ") + describeError(std::current_exception()));
    }
}

// Runs `work`, then removes the temporary file it used, whatever the outcome.
QCoro::Task<QString> sourceFilesUsingTemporary(QString temporary, std::function<QCoro::Task<QString>()> work)
{
    std::exception_ptr failure;
    QString result;
    try {
        QCoro::Task<QString> running = work();
        result = co_await running;
    } catch (...) {
        // The exception is kept and rethrown later because co_await is not allowed inside a catch
        // handler, and the temporary file has to be deleted first.
        failure = std::current_exception();
    }
    co_await WFileExtension::safeDelete(temporary);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<QString> sourceFilesRunWebm(QString url)
{
    QString base = WPathUtils::getFileNameWithoutExtension(url);
    // Decoding comes before cleaning, or an encoded slash would survive as part of the name. A
    // base of "audio%2Frec" becomes "audio/rec" and then "rec", which gives rec.webm in the
    // temporary folder and rec.m4a in "audios".
    base.replace(QLatin1String("%2F"), QLatin1String("/"));
    // One clean name: the decoded slashes must not lead out of the folders.
    base = sourceFilesCleanName(base);
    if (base.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("no file name in ") + url);
    const QString webm = sourceFilesInside(WPathUtils::instance().temporaryDirectoryPath(), base + ".webm");
    const QString m4a = sourceFilesInside(sourceFilesDocuments(QStringLiteral("audios")), base + ".m4a");
    co_await WFileExtension::safeDelete(m4a);
    // Named, not a temporary inside co_await: GCC 12 may destroy such a temporary twice.
    std::function<QCoro::Task<QString>()> work = [url, webm, m4a]() -> QCoro::Task<QString> {
        co_await DownloadUtils::instance().download(url, webm);
        co_await AudioUtils::instance().compressAndConvertToM4a(webm, m4a);
        co_return m4a;
    };
    co_return co_await sourceFilesUsingTemporary(webm, std::move(work));
}

QString sourceFilesImageFolder()
{
    return sourceFilesJoin(WPathUtils::instance().applicationDirectoryWithUserNamespace(), QStringLiteral("source_images"));
}

} // namespace

using namespace NoteSourceModelExtension;

namespace SourceTraits {

// Uses the stored file name or, for a remote WebM without one, the name of its converted copy:
// "rec.webm" gives "rec.m4a" in "audios". With no name at all the result is the folder itself, so
// callers must test for a regular file and not just for existence.
QString getLocalAudioPath(const SourceModel& source)
{
    QString name = source.payload ? source.payload->file_name.value_or(QString()) : QString();
    if (name.isEmpty() && source.payload && source.payload->remote_url
        && WPathUtils::getFileExtension(*source.payload->remote_url) == QLatin1String("webm"))
        name = WPathUtils::getFileNameWithoutExtension(*source.payload->remote_url) + QStringLiteral(".m4a");
    if (sourceFilesIsAbsolute(name))
        return name;
    return sourceFilesInside(sourceFilesDocuments(QStringLiteral("audios")), name);
}

bool isLocalAudioOutsideAppFolders(const SourceModel& source)
{
    const QString name = source.payload ? source.payload->file_name.value_or(QString()) : QString();
    if (!sourceFilesIsAbsolute(name))
        return false;
    // Cleaning resolves ".." in the text first, so a path that starts in an app folder but climbs
    // out of it counts as outside.
    const QString path = QDir::cleanPath(name);
    for (const QString& folder :
        { WPathUtils::instance().applicationDirectoryPath(), WPathUtils::instance().temporaryDirectoryPath() }) {
        const QString root = QDir::cleanPath(folder);
        // The added slash keeps a sibling such as "/data/app2" from matching "/data/app".
        if (root != QLatin1String("/") && path.startsWith(root + QLatin1Char('/')))
            return false;
    }
    return true;
}

// Only the base name of the local audio is kept: "rec.wav" maps to "w_audios/rec.m4a" in the
// temporary folder. The path is computed without creating the folder.
QString getLocalAudioCompressedPath(const SourceModel& source)
{
    const QString folder = sourceFilesJoin(WPathUtils::instance().temporaryDirectoryPath(), QStringLiteral("w_audios"));
    return sourceFilesInside(
        folder, WPathUtils::getFileNameWithoutExtension(getLocalAudioPath(source)) + QStringLiteral(".m4a"));
}

QString getLocalBackupPcmPath(const SourceModel& source)
{
    return sourceFilesJoin(sourceFilesDocuments(QStringLiteral("audios_bak")), sourceFilesIdText(source) + ".pcm");
}

// Creates the backup folder as a side effect, even when the caller only wants to look for the
// file, so a conversion can write to the returned path at once.
QString getLocalBackupM4aPath(const SourceModel& source)
{
    const QString folder = sourceFilesDocuments(QStringLiteral("audios_bak"));
    QDir().mkpath(folder);
    return sourceFilesJoin(folder, sourceFilesIdText(source) + ".m4a");
}

std::optional<QString> getRemoteUrl(const SourceModel& source, bool isSigned)
{
    if (!source.payload || !source.payload->remote_url)
        return std::nullopt;
    const QString url = *source.payload->remote_url;
    return isSigned ? UploadApis::instance().getSignedUrl(url) : url;
}

std::optional<QString> getPublicUrl(const SourceModel& source, bool isSigned)
{
    if (!source.payload || !source.payload->public_url)
        return std::nullopt;
    QString url = *source.payload->public_url;
    const QString legacyBucket = ConfigProviderExtension::inForce().awsS3ReadAndWriteBucket();
    // The test for an empty bucket is needed because every string contains the empty string;
    // without it any URL with "aws" in it would be rewritten.
    if (!legacyBucket.isEmpty() && url.contains(QLatin1String("aws")) && url.contains(legacyBucket)) {
        const QStringList pieces = url.split(QLatin1Char('/'));
        QString user;
        for (const QString& piece : pieces) {
            if (piece.contains(QLatin1String("u_")))
                user = piece;
        }
        if (user.startsWith(QLatin1String("u_")))
            user.remove(0, 2);
        // Moves an old address to the current public base, keeping only the user and the file
        // name. Pieces "u_42" and "rec.m4a" give the base followed by
        // "42/source/uploaded_audio2/rec.m4a". Nothing is put between base and user, so the base
        // has to bring its own trailing slash.
        url = UploadApis::instance().settings().publicBaseUrl() + user + QStringLiteral("/source/uploaded_audio2/")
            + pieces.last();
    }
    return isSigned ? UploadApis::instance().getSignedUrl(url) : url;
}

// Returns 0 without a remote URL, but lets a failed measurement throw, unlike the local variant.
// The integer division drops the remainder: 61999 gives 61.
QCoro::Task<qint64> getRemoteAudioDuration(SourceModel source)
{
    const std::optional<QString> url = getRemoteUrl(source);
    if (!url)
        co_return 0;
    const auto duration = co_await AudioUtils::instance().getDuration(*url);
    co_return duration.count() / 1000;
}

// Measures the local file if it is playable, otherwise the backup M4A, and returns 0 when neither
// is there. A backup that is still PCM is not converted for this.
QCoro::Task<qint64> getLocalAudioDuration(SourceModel source)
{
    try {
        AudioUtils& audio = AudioUtils::instance();
        const QString path = getLocalAudioPath(source);
        const bool playable = co_await audio.isAudioFileOk(path);
        QString measured = path;
        if (!playable) {
            measured = getLocalBackupM4aPath(source);
            if (!QFileInfo::exists(measured))
                co_return 0;
        }
        const auto duration = co_await audio.getDuration(measured);
        co_return duration.count() / 1000;
    } catch (...) {
        // When measuring throws, the duration stored in the payload stands in, or 0 without one.
        co_return source.payload ? source.payload->duration.value_or(0) : 0;
    }
}

QCoro::Task<void> convertBackupPcmToM4a(SourceModel source)
{
    // `backup` is optional, so an unset value stops here just as false does.
    if (!source.payload || source.payload->backup != true)
        co_return;
    // Sources without an id share the key -1, which fits their shared backup file name "null.pcm".
    const qint64 id = source.id.value_or(-1);
    if (sourceFilesConverting().contains(id)) {
        // The completer is copied out before waiting because the running call removes its entry
        // from the map, which would leave a reference dangling.
        const Completer<void> running = sourceFilesConverting().value(id);
        co_await running.future();
        co_return;
    }
    Completer<void> done;
    sourceFilesConverting().insert(id, done);
    co_await sourceFilesConvertBackup(source);
    // The entry is removed before completing, so a caller that resumes and asks again starts a new
    // run and does not find the finished one.
    sourceFilesConverting().remove(id);
    done.complete();
}

// Tries the sources of audio from cheapest to dearest: the local file, a finished backup M4A, a
// backup PCM to convert, a remote WebM to download and convert, and last the public URL for
// streaming. The result may therefore be a path or a URL, or nullopt when there is no public URL
// either.
QCoro::Task<std::optional<QString>> getPlayableAudioPath(SourceModel source)
{
    AudioUtils& audio = AudioUtils::instance();
    const QString local = getLocalAudioPath(source);
    bool playable = false;
    // getLocalAudioPath may return the folder itself, which exists but is no file, so the test is
    // isFile() before the audio is examined.
    if (QFileInfo(local).isFile())
        playable = co_await audio.isAudioFileOk(local);
    if (playable)
        co_return local;
    const QString backupM4a = getLocalBackupM4aPath(source);
    if (QFileInfo::exists(backupM4a))
        co_return backupM4a;
    if (QFileInfo::exists(getLocalBackupPcmPath(source))) {
        co_await convertBackupPcmToM4a(source);
        co_return backupM4a;
    }
    if (source.payload && source.payload->remote_url
        && WPathUtils::getFileExtension(*source.payload->remote_url) == QLatin1String("webm"))
        co_return co_await downloadAndConvertWebm(getPublicUrl(source).value_or(QString()));
    co_return getPublicUrl(source);
}

// Calls for a URL that is already being converted wait for that run and get its path or its
// exception. Entries last only as long as the run: two overlapping calls download once, while a
// third made after they finish downloads again.
QCoro::Task<QString> downloadAndConvertWebm(QString url)
{
    if (sourceFilesWebmRuns().contains(url)) {
        const Completer<QString> running = sourceFilesWebmRuns().value(url);
        const QString shared = co_await running.future();
        co_return shared;
    }
    Completer<QString> done;
    sourceFilesWebmRuns().insert(url, done);
    try {
        const QString m4a = co_await sourceFilesRunWebm(url);
        sourceFilesWebmRuns().remove(url);
        done.complete(m4a);
        co_return m4a;
    } catch (...) {
        // As on success, the entry goes before the waiters are released, so a failed run does not
        // block a retry. The rethrow reports the error to the caller that started it.
        sourceFilesWebmRuns().remove(url);
        done.completeError(std::current_exception());
        throw;
    }
}

// Answers from the cache when the database is open and has an entry, and otherwise downloads the
// PDF to a temporary file and reads its text. The text is not stored in the cache here. Without a
// remote URL the result is nullopt, while a failed download or read throws.
QCoro::Task<std::optional<QString>> getPdfFileContent(SourceModel source, WCancelTokenPtr cancelToken)
{
    try {
        WDb& db = WDb::instance();
        std::optional<WCacheModel> cached;
        if (db.isOpen())
            cached = co_await WDbExtension::getCache(db, cacheKey(source));
        if (cached)
            co_return cached->value;
    } catch (...) {
        // A cache failure costs only the shortcut: it is logged and the text is fetched from the
        // server.
        sourceFilesLogger().warning(
            QStringLiteral("failed to get pdf cache: ") + describeError(std::current_exception()));
    }
    const std::optional<QString> url = getRemoteUrl(source);
    if (!url)
        co_return std::nullopt;
    const QString file = WPathUtils::instance().getTmpFilePath(QStringLiteral("pdf"));
    const QString address = *url;
    // The lambda captures copies, including the token, because it runs as a coroutine of its own.
    // The token is handed to the download only, not to the reading of the text.
    std::function<QCoro::Task<QString>()> work = [address, file, cancelToken]() -> QCoro::Task<QString> {
        co_await DownloadUtils::instance().download(address, file, cancelToken);
        co_return co_await WPdfUtils::instance().readPdfText(file);
    };
    co_return co_await sourceFilesUsingTemporary(file, std::move(work));
}

// What is removed depends on the kind: audio loses its compressed copy, backups and app-owned
// file, images their local copies, and a PDF its cached text. Nothing is deleted on the server.
QCoro::Task<void> deleteLocalFile(SourceModel source)
{
    if (isAudio(source)) {
        QStringList files { getLocalAudioCompressedPath(source), getLocalBackupPcmPath(source),
            getLocalBackupM4aPath(source) };
        // The user's own file, picked from outside the app, stays where it is.
        const QString name = source.payload ? source.payload->file_name.value_or(QString()) : QString();
        if (!sourceFilesIsAbsolute(name))
            files.append(getLocalAudioPath(source));
        for (const QString& file : files) {
            // The isFile() test skips missing files and also the bare folder that an empty or
            // unusable name resolves to, so a folder is never passed on for deletion.
            if (QFileInfo(file).isFile())
                co_await WFileExtension::safeDelete(file);
        }
    } else if (isImage(source)) {
        const QString folder = sourceFilesImageFolder();
        for (const SourceImage& image : lazySourceImages(source)) {
            if (!image.local || image.local->isEmpty())
                continue;
            const QString file = sourceFilesInside(folder, *image.local);
            if (QFileInfo(file).isFile())
                co_await WFileExtension::safeDelete(file);
        }
    } else if (isPdfFile(source)) {
        WDb& db = WDb::instance();
        if (db.isOpen())
            co_await WDbExtension::removeCache(db, cacheKey(source));
    }
}

// Cancels a transcription on the server only for uploaded audio that is not local, is still
// loading and has a job name; in other cases it returns without a request. A failed request is
// logged and does not throw.
QCoro::Task<void> clearPendingRequest(SourceModel source)
{
    if (!isUploadedAudio(source) || source.is_local == true)
        co_return;
    if (uploadedAudioTranscribeStat(source) != WStat::loading)
        co_return;
    const std::optional<QString> job = source.payload && source.payload->transcribe
        ? source.payload->transcribe->job_name
        : std::nullopt;
    if (!job || job->isEmpty())
        co_return;
    try {
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        map["id"] = job->toStdString();
        co_await SourceApis::deleteTranscribe(std::move(map));
        // The job is gone on the server: its auto-refresh timer has nothing left to poll.
        SourceJob::instance().cancelTimer(QString::number(source.id.value_or(0)));
    } catch (...) {
        sourceFilesLogger().warning(
            QStringLiteral("failed to delete transcription: ") + describeError(std::current_exception()));
    }
}

} // namespace SourceTraits

namespace SourceImageExtension {

// A local name wins without a check that its file exists, and the result is then a file path and
// not a URL. fallbackUrl gives the signed remote address, or an empty string when the image has
// none.
QString displayUrl(const SourceImage& image)
{
    if (image.local && !image.local->isEmpty())
        return sourceFilesInside(sourceFilesImageFolder(), *image.local);
    return fallbackUrl(image);
}

QString fallbackUrl(const SourceImage& image)
{
    if (!image.url || image.url->isEmpty())
        return QString();
    return UploadApis::instance().getSignedUrl(*image.url);
}

} // namespace SourceImageExtension
