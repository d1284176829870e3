/*
 * Turns a share into one ShareMediaData and announces it. A SharedMedia is built from the
 * extension's JSON or from plain file paths, passes the throttle in handle() and is classified in
 * handleNow(). There the missing files are dropped first, then the kind is chosen, then paths with
 * blanks are replaced by copies, and only then is the event sent, so listeners receive the final
 * paths. The handler keeps no data between shares; only the throttle, held elsewhere under a key,
 * carries over.
 */
#include "shell/links/my_share_handler.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_path_utils.h"
#include "platform/w_file_copy.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <chrono>

namespace {

using Json = nlohmann::ordered_json;

// Only the plain space character counts as a blank; tabs and other white space do not.
bool shareHasBlank(const QString& path) { return path.contains(QLatin1Char(' ')); }

// A copy of `path` under a new temporary name, or none when it could not be made.
std::optional<QString> shareCopy(const QString& path)
{
    // The copy keeps the last suffix of the name, so "my talk.mp3" gets a temporary name made for
    // "mp3" and can still be recognised by its suffix.
    const QString target = WPathUtils::instance().getTmpFilePath(QFileInfo(path).suffix());
    if (!WFileCopy::toNewFile(path, target, WFileCopy::kPrivate))
        return std::nullopt;
    return target;
}

} // namespace

// Throws only when the whole description is not a map. A missing or wrongly typed "attachments"
// gives an empty list, and a "content" that is not text stays unset.
SharedMedia SharedMedia::fromJson(const Json& map)
{
    SharedMedia media;
    if (!map.is_object())
        throw WJsonDecodeError(QString(), QStringLiteral("shared media is not a map"));
    if (const auto it = map.find("attachments"); it != map.end() && it->is_array()) {
        for (const Json& entry : *it) {
            if (!entry.is_object())
                continue;
            // One attachment the extension described badly must not cost the user the others.
            const auto path = entry.find("path");
            const auto type = entry.find("type");
            if (path == entry.end() || !path->is_string() || type == entry.end() || !type->is_number_integer())
                continue;
            // Read as 64 bits so that the range check sees the real number. Narrowed to 32 bits
            // first, 4294967297 would become 1 and pass as a video.
            const qint64 kind = type->get<qint64>();
            // Only 0 to 3 pass, the first and last values of SharedAttachmentType; a new kind
            // added after `file` needs this bound moved.
            if (kind < int(SharedAttachmentType::image) || kind > int(SharedAttachmentType::file))
                continue;
            media.attachments.append({ QString::fromStdString(path->get<std::string>()), int(kind) });
        }
    }
    if (const auto it = map.find("content"); it != map.end() && it->is_string())
        media.content = QString::fromStdString(it->get<std::string>());
    return media;
}

// Whatever is not image, video or audio becomes `file`: a PDF is "application/pdf", so it gets
// kind 3 and is recognised later, in handleNow(). Paths are kept as given, and whether they exist
// is also checked there.
SharedMedia SharedMedia::fromFiles(const QStringList& paths)
{
    const QMimeDatabase types;
    SharedMedia media;
    for (const QString& path : paths) {
        const QString type = types.mimeTypeForFile(path).name();
        SharedAttachmentType kind = SharedAttachmentType::file;
        if (type.startsWith(QLatin1String("image/")))
            kind = SharedAttachmentType::image;
        else if (type.startsWith(QLatin1String("video/")))
            kind = SharedAttachmentType::video;
        else if (type.startsWith(QLatin1String("audio/")))
            kind = SharedAttachmentType::audio;
        media.attachments.append({ path, int(kind) });
    }
    return media;
}

MyShareHandler& MyShareHandler::instance()
{
    static MyShareHandler handler;
    return handler;
}

// Clears the throttle under the key that handle() uses; the two strings must stay equal.
void MyShareHandler::resetForTests()
{
    WDebounceAndThresholdUtils::instance().removeThrottle(QStringLiteral("shareHandler"));
}

QString MyShareHandler::tmpDir()
{
    return QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("share_media"));
}

void MyShareHandler::handle(SharedMedia media)
{
    // The lambda owns the media, moved into it, so the caller's object need not outlive this call.
    WDebounceAndThresholdUtils::instance().throttle(QStringLiteral("shareHandler"),
        std::chrono::milliseconds(kThrottleMs), [media = std::move(media)] { instance().handleNow(media); });
}

std::optional<ShareMediaData> MyShareHandler::handleNow(const SharedMedia& media)
{
    // Files that exist, under their path or, for a "file://" address, under its local path.
    QList<SharedMedia::Attachment> present;
    for (SharedMedia::Attachment attachment : media.attachments) {
        if (QFileInfo::exists(attachment.path)) {
            present.append(attachment);
            continue;
        }
        if (attachment.path.startsWith(QLatin1String("file://"))) {
            const QString local = QUrl(attachment.path).toLocalFile();
            if (!local.isEmpty() && QFileInfo::exists(local)) {
                attachment.path = local;
                present.append(attachment);
            }
        }
    }
    // The first attachment as described sets the kind for the whole share, even when its own file
    // is missing. With a missing image followed by an existing audio file, the image branch runs,
    // finds no image and keeps nothing.
    const std::optional<int> kind
        = media.attachments.isEmpty() ? std::nullopt : std::optional<int>(media.attachments.first().type);
    const SourceServices& sources = Services::get<SourceServices>();
    ShareMediaData data;
    data.content = media.content;
    QList<SharedMedia::Attachment> kept;
    // Picks from `present` in the order the files were shared, so "the first" below means the
    // first one shared.
    auto ofType = [&present](std::initializer_list<SharedAttachmentType> types) {
        QList<SharedMedia::Attachment> found;
        for (const SharedMedia::Attachment& attachment : present)
            for (SharedAttachmentType type : types)
                if (attachment.type == int(type))
                    found.append(attachment);
        return found;
    };
    if (!kind) {
        data.type = QStringLiteral("media_text2");
    } else if (*kind == int(SharedAttachmentType::image)) {
        // Other kinds in the same share are ignored here. Of 12 images the first 10 are kept and
        // the last two dropped.
        kept = ofType({ SharedAttachmentType::image }).mid(0, kMaxImages);
        for (const SharedMedia::Attachment& image : kept)
            data.files.append(image.path);
        data.type = QStringLiteral("media_image");
    } else if (*kind == int(SharedAttachmentType::audio) || *kind == int(SharedAttachmentType::video)) {
        // Audio and video may be mixed and lead to the same source type; the first of them becomes
        // the source's file.
        kept = ofType({ SharedAttachmentType::audio, SharedAttachmentType::video });
        data.file = kept.isEmpty() ? QString() : kept.first().path;
        data.type = QStringLiteral("media_uploaded_audio2");
    } else {
        // A file that is neither audio nor PDF is dropped, so the first usable one is taken even
        // if others were shared before it.
        for (const SharedMedia::Attachment& file : ofType({ SharedAttachmentType::file }))
            if (sources.isAudioFile(file.path) || sources.isPdfFile(file.path))
                kept.append(file);
        data.file = kept.isEmpty() ? QString() : kept.first().path;
        // `data.file` was set just above, to an empty string at the least, so reading it here is
        // valid.
        if (sources.isAudioFile(*data.file))
            data.type = QStringLiteral("media_uploaded_audio2");
        else if (sources.isPdfFile(*data.file))
            data.type = QStringLiteral("media_pdf2");
        else
            data.type = QStringLiteral("media_text2");
    }
    // A share of text alone passes with nothing kept. Unset and empty text count the same, so the
    // toast appears only when there is neither a usable file nor any text.
    if (kept.isEmpty() && media.content.value_or(QString()).isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::handlersShareNoMediaFoundOrMediaNotSupported));
        return std::nullopt;
    }

    // A blank in any kept path starts the copying. Shares without one keep their original paths
    // and cost no copy.
    bool blank = data.file && shareHasBlank(*data.file);
    for (const SharedMedia::Attachment& attachment : kept)
        blank = blank || shareHasBlank(attachment.path);
    if (blank) {
        const QString folder = tmpDir();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (data.file && !data.file->isEmpty()) {
            const std::optional<QString> copy = shareCopy(*data.file);
            // One failed copy gives up the whole share: no event and no report go out. The same
            // holds for the images below.
            if (!copy)
                return std::nullopt;
            data.file = *copy;
        }
        // Images are copied one by one, only where the path has a blank, and replaced in place, so
        // their order and number stay the same.
        for (QString& image : data.files) {
            if (!shareHasBlank(image))
                continue;
            const std::optional<QString> copy = shareCopy(image);
            if (!copy)
                return std::nullopt;
            image = *copy;
        }
    }
    WEventEmitterExtension::emitShareMedia(data);
    Json report = Json::object();
    report["type"] = data.type.toStdString();
    report["page"] = "share_media";
    // Started on its own because this method is not a coroutine; the result is returned without
    // waiting for the report.
    spawn(CommonApis::track(std::move(report)), QStringLiteral("MyShareHandler.track"));
    return data;
}
