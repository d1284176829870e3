#pragma once

#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// Where a source's files live on this device, how its remote files are addressed, which file a
// player opens, and what is removed when the source goes away.
namespace SourceTraits {

// documents/"audios"/file name; an absolute "file_name" as it is. A name from outside is reduced
// to one clean file name that stays inside the folder.
QString getLocalAudioPath(const SourceModel& source);
// True for an absolute "file_name" outside the app's documents and temporary folders: such a file
// is the user's own; it is never deleted and never uploaded.
bool isLocalAudioOutsideAppFolders(const SourceModel& source);
QString getLocalAudioCompressedPath(const SourceModel& source);
QString getLocalBackupPcmPath(const SourceModel& source);
// Creates documents/"audios_bak" when missing.
QString getLocalBackupM4aPath(const SourceModel& source);

std::optional<QString> getRemoteUrl(const SourceModel& source, bool isSigned = true);
// A legacy public address (of the old read-write bucket) is rewritten to the upload bucket.
std::optional<QString> getPublicUrl(const SourceModel& source, bool isSigned = true);

// Whole seconds; 0 when nothing can be measured.
QCoro::Task<qint64> getRemoteAudioDuration(SourceModel source);
// Whole seconds of the local audio, else of the backup M4A; the stored "duration" on failure.
QCoro::Task<qint64> getLocalAudioDuration(SourceModel source);
// Converts a source's PCM backup to M4A once, however many callers ask at the same time. A
// failure is logged and leaves the PCM file for a later try.
QCoro::Task<void> convertBackupPcmToM4a(SourceModel source);
// A local path or URL a player can open, or none.
QCoro::Task<std::optional<QString>> getPlayableAudioPath(SourceModel source);
// Downloads a WebM audio and converts it to documents/"audios"/<base>.m4a; one run per URL at a
// time, later callers of a running one share its result.
QCoro::Task<QString> downloadAndConvertWebm(QString url);
// The text of a PDF kept as a file: from the cache, else downloaded and read. None without a
// remote address.
QCoro::Task<std::optional<QString>> getPdfFileContent(SourceModel source, WCancelTokenPtr cancelToken = {});
// Removes the source's local files (audio copies, backups, images, the cached PDF text).
QCoro::Task<void> deleteLocalFile(SourceModel source);
// Cancels the server transcription still running for an uploaded audio source.
QCoro::Task<void> clearPendingRequest(SourceModel source);

} // namespace SourceTraits

namespace SourceImageExtension {

// The local file in the user's "source_images" folder, else fallbackUrl.
QString displayUrl(const SourceImage& image);
// The signed read URL of the image's "url"; empty without one.
QString fallbackUrl(const SourceImage& image);

} // namespace SourceImageExtension
