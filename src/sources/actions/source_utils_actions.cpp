/*
 * Changes a source's images and speaker labels and publishes its live transcript. The image and
 * speaker actions share one path: they edit a copy of the source, wrap its payload as the change
 * and hand both to the mounted store, uploading new files before that save and removing old ones
 * after it. Publishing instead reads the store's latest copy, builds a JSON document and uploads
 * it under a fixed name. One process-wide state records the running publish and its token, and the
 * token tells which upload may clear that state.
 */
#include "sources/wizard/source_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_file_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "shell/utils/utils_extensions.h"
#include "sources/actions/source_events.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"
#include "sources/store/source_uploads.h"
#include "sources/wizard/notebook_image_utils.h"
#include "ui_kit/sheets/common_share_sheet.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QMap>

#include <stdexcept>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

using Json = nlohmann::ordered_json;

// Throws when no store is mounted, so callers get a usable reference or leave at once. A reference
// kept across an await may be out of date; look the store up again after a long wait.
SourceProvider& sourceActionsStore()
{
    SourceProvider* store = SourceProvider::find();
    if (!store)
        throw std::logic_error("no SourceProvider mounted");
    return *store;
}

bool sourceActionsBlank(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

// {"payload": the payload of the source's server form}: what every image and speaker save sends.
Json sourceActionsPayloadChange(const SourceModel& source)
{
    // A source whose server form has no payload sends an empty object, so the "payload" member is
    // present in each change.
    const Json request = toRequest(source);
    Json change = Json::object();
    change["payload"] = request.contains("payload") ? request["payload"] : Json::object();
    return change;
}

// The photo picker's own cap; the source's limit is checked after it.
constexpr int kSourceActionsPickCap = 10;
constexpr int kSourceActionsLimitToastMs = 5000;

// Without a duration the toast helper applies its own.
void sourceActionsLimitToast(qint64 max, std::optional<int> durationMs)
{
    WLoadingUtils::showToast(wTr(Msg::handlersNoteSourceReachImageLimit,
                                 QMap<QString, QString> { { QStringLiteral("max"), QString::number(max) } }),
        durationMs);
}

// The one live-transcript publish of the process. `idle` completes whenever the owning upload
// ends, so a final publish that had to wait can take its turn.
struct SourceActionsLivePublish {
    // Set and cleared together with the token by the upload that owns the state.
    bool updating = false;
    WCancelTokenPtr token;
    Completer<void> idle;
};

SourceActionsLivePublish& sourceActionsLive()
{
    static SourceActionsLivePublish state;
    return state;
}

// A missing text becomes JSON null, while an empty one stays an empty string, so a reader can tell
// them apart.
Json sourceActionsOptional(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

// Runs as check, ask, pick, check again, upload, save, announce. Each early return hands back the
// source as it came, with nothing uploaded or saved.
QCoro::Task<SourceModel> SourceUtils::handleAddSourceImage(QWidget* context, SourceModel source)
{
    const QList<SourceImage> existing = lazySourceImages(source);
    // Called for its exception alone: a missing store ends the action before a sheet opens or an
    // upload starts.
    sourceActionsStore();
    const qint64 max = ConfigProviderExtension::inForce().sourceMaxImage();
    // A source already at the limit stops here: with a limit of 10, the tenth image is the last.
    if (existing.size() >= max) {
        sourceActionsLimitToast(max, std::nullopt);
        co_return source;
    }

    QWidget* sheetContext = WKeys::instance().navigatorKey.currentWidget();
    const QList<CommonShareItem> items {
        { QStringLiteral("photos"), wTr(Msg::sheetFeatureUploadImage), QStringLiteral("🌁") },
    };
    QCoro::Task<std::optional<CommonShareItem>> asking
        = CommonShareSheet::show(sheetContext ? sheetContext : context, items, wTr(Msg::pageSourceDetailsAddImage));
    // The sheet holds a single item, so a choice means photos and no choice means the sheet was
    // closed.
    const std::optional<CommonShareItem> chosen = co_await asking;
    if (!chosen)
        co_return source;

    QCoro::Task<QStringList> picking = WGalleryUtils::pickMultiple(kSourceActionsPickCap);
    const QStringList picked = co_await picking;
    if (picked.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonNoImageSelected));
        co_return source;
    }
    // The selection is taken whole or not at all. With 8 images and a limit of 10, picking 2
    // passes, while picking 3 makes 11 and adds none of them.
    if (picked.size() + existing.size() > max) {
        sourceActionsLimitToast(max, kSourceActionsLimitToastMs);
        co_return source;
    }

    // The upload comes before the source is touched, so an upload that throws leaves the stored
    // images as they were.
    QCoro::Task<QList<SourceImage>> uploading = uploadImages(picked);
    const QList<SourceImage> uploaded = co_await uploading;
    // The store may have been rebuilt while the user picked: save through the one mounted now.
    SourceProvider& store = sourceActionsStore();
    // New images go after the existing ones, which keep their positions. The payload for the save
    // is built from this changed copy, so this line must come first.
    setLazySourceImages(source, existing + uploaded);
    QCoro::Task<SourceModel> saving = store.partialUpdate(source, sourceActionsPayloadChange(source));
    const SourceModel saved = co_await saving;
    // Reached only after the save has ended without an exception. Listeners get the changed copy;
    // the caller gets what the store returned.
    SourceEvents::instance().announceImagesUpdated(source);
    co_return saved;
}

// The list comes from the caller and replaces the source's images as a whole, less the one
// removed. The updated source is returned once the save and the file removal have ended.
QCoro::Task<SourceModel> SourceUtils::handleDeleteSourceImage(
    SourceModel source, SourceImage image, qsizetype index, QList<SourceImage> images)
{
    SourceProvider& store = sourceActionsStore();
    QList<SourceImage> remaining = images;
    if (index >= 0 && index < remaining.size())
        remaining.removeAt(index);
    // Tested after the removal and before the save: a list of one image with index 0 becomes
    // empty, so the action ends with a toast and neither the source nor the file changes.
    if (remaining.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::handlersNoteSourceShouldPreserveAtLeastOneImage));
        co_return source;
    }
    setLazySourceImages(source, remaining);
    QCoro::Task<SourceModel> saving = store.partialUpdate(source, sourceActionsPayloadChange(source));
    const SourceModel saved = co_await saving;
    // The local file goes after the save. If the save throws, this is not reached and the source
    // still has its picture on disk.
    if (!sourceActionsBlank(image.local)) {
        // Only a plain name inside the folder: a stored path must not reach files elsewhere.
        const QString name = QFileInfo(*image.local).fileName();
        // A stored path that ends in a slash gives an empty name, which would point at the folder
        // itself, so it is skipped.
        if (!name.isEmpty())
            co_await WFileExtension::safeDelete(PathUtilsExtension::getSourceImageDirectory().filePath(name));
    }
    SourceEvents::instance().announceImagesUpdated(source);
    co_return saved;
}

// Writes the renamed segments as a new transcript file, saves a source that points at it, then
// lets the old file go. Until the save, the stored source still refers to the old file.
QCoro::Task<void> SourceUtils::handleUpdateSpeaker(
    SourceModel source, QString oldName, QString newName, bool full, std::optional<qsizetype> partialTranscriptIndex)
{
    try {
        SourceProvider& store = sourceActionsStore();
        WLoadingUtils::showLoading(true);
        // Read before the payload gets its new address; afterwards the old file could no longer be
        // told from the new one.
        const std::optional<QString> previousUrl = source.payload ? source.payload->url : std::nullopt;

        // The rename works on a copy: the caller's segments stay as they were until the new
        // transcript is stored.
        SourceModel renamed = source;
        QList<AudioTranscript> segments = lazyAudioTranscripts(source);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            // A partial rename with index 2 touches segment 2 alone. Without an index it skips
            // each segment.
            if (!full && (!partialTranscriptIndex || *partialTranscriptIndex != i))
                continue;
            // The name must match here too, so a partial rename leaves its segment alone when
            // another speaker is named there.
            if (segments[i].speaker == oldName)
                segments[i].speaker = newName;
        }
        setLazyAudioTranscripts(renamed, segments);

        // A source without a payload is written without speaker labels.
        const bool showSpeakerLabel = source.payload && source.payload->show_speaker_label == true;
        const QString content = ListAudioTranscriptExtension::toContent(segments, showSpeakerLabel);
        QCoro::Task<SourceUploads::GcpUpload> uploading = SourceUploads::uploadToGcp(renamed, {}, content);
        const SourceUploads::GcpUpload uploaded = co_await uploading;
        // A reported failure ends the action before the payload changes or the save starts.
        if (!uploaded.isSuccess) {
            WLoadingUtils::showToast(wTr(Msg::messageTmpError));
            co_return;
        }

        // Starts from the existing payload, so its other members survive the new address.
        SourceModel::Payload payload = renamed.payload.value_or(SourceModel::Payload {});
        payload.url = uploaded.url;
        renamed.payload = payload;
        // Built after the new address is in place; built earlier, the change would send the old
        // one.
        Json changes = sourceActionsPayloadChange(renamed);
        changes["action_type"] = "edit";
        SourceProvider::UpdateOptions options;
        // The old transcript file goes only once the server points at the new one.
        if (!sourceActionsBlank(previousUrl) && previousUrl != uploaded.url) {
            // The callback holds its own copy of the address, so it does not depend on this
            // coroutine's locals.
            const QString doomed = *previousUrl;
            options.onSucceeded = [doomed]() {
                // Started without being awaited, so the deletion does not hold up the save.
                spawn(CommonApis::deleteGcpFile(doomed), QStringLiteral("SourceUtils.deleteOldTranscript"));
            };
        }
        QCoro::Task<SourceModel> saving = store.partialUpdate(renamed, std::move(changes), std::move(options));
        co_await saving;
        WLoadingUtils::dismiss();
    } catch (...) {
        // The exception ends here, a missing store included. The caller's await finishes normally
        // and the toast is the sign of failure.
        SourceUtils::logger().warning(
            QStringLiteral("Error updating speaker: ") + describeError(std::current_exception()));
        WLoadingUtils::showToast(wTr(Msg::handlersNoteSourceUnableToUpdateSpeaker));
    }
}

// Works on the store's copy, because the caller's may be older and saving its payload would undo
// later changes. The given source serves when the store has none.
QCoro::Task<SourceModel> SourceUtils::handleToggleSourceHideSpeaker(SourceModel source)
{
    SourceProvider& store = sourceActionsStore();
    QCoro::Task<std::optional<SourceModel>> looking = store.getLatestItemByKey(SourceProvider::getKey(source));
    SourceModel latest = (co_await looking).value_or(source);
    SourceModel::Payload payload = latest.payload.value_or(SourceModel::Payload {});
    // True becomes absent; absent or false becomes true. False is never written.
    if (payload.hide_speaker == true)
        payload.hide_speaker.reset();
    else
        payload.hide_speaker = true;
    latest.payload = payload;
    // The store is looked up again because the await above may have outlasted the first one.
    QCoro::Task<SourceModel> saving = sourceActionsStore().partialUpdate(latest, sourceActionsPayloadChange(latest));
    co_return co_await saving;
}

Json SourceUtils::liveTranscriptDocument(
    const SourceModel& source, const QList<AudioTranscript>& segments, const LiveTranscriptPublish& options)
{
    // Walks the segments backwards: starts of 0, 5 and 12 seconds give rows 12, 5, 0. Newest first
    // therefore depends on the segments being in time order.
    Json rows = Json::array();
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        // A segment without a start counts as second 0, in the number and in the formatted time.
        const qint64 start = it->start.value_or(0);
        Json row = Json::object();
        row["timestamp"] = start;
        row["text"] = it->content.value_or(QString()).toStdString();
        row["translation"] = sourceActionsOptional(it->translation);
        row["formattedTime"] = WDayUtils::convertSecToTimeline(start).toStdString();
        rows.push_back(std::move(row));
    }
    Json document = Json::object();
    document["title"] = options.title.value_or(displayTitle(source)).toStdString();
    document["createdAt"]
        = source.created_time ? Json(source.created_time->toIso8601String().toStdString()) : Json(nullptr);
    document["updatedAt"]
        = source.updated_time ? Json(source.updated_time->toIso8601String().toStdString()) : Json(nullptr);
    document["isFinal"] = options.isFinal;
    document["transcript"] = std::move(rows);
    // One row is made for each segment, so this equals the length of the transcript array before
    // the extra data is applied.
    document["totalRecords"] = segments.size();
    // Comes last so that extra members win. A name already in the document keeps its place and
    // takes the new value; anything but a JSON object is ignored.
    if (options.extraData && options.extraData->is_object()) {
        for (const auto& [key, value] : options.extraData->items())
            document[key] = value;
    }
    return document;
}

bool SourceUtils::isUpdatingLiveTranscript()
{
    return sourceActionsLive().updating;
}

// Settles first whether this call may run, then marks the state as its own, uploads, and releases
// the state if it still owns it. A call with the sharing test off does not wait for a running
// upload.
QCoro::Task<void> SourceUtils::handleUpdateLiveTranscript(
    SourceModel source, std::optional<QList<AudioTranscript>> segments, LiveTranscriptPublish options)
{
    // The state is static, so this reference stays valid across the awaits below.
    SourceActionsLivePublish& live = sourceActionsLive();
    if (live.updating && options.checkSharable) {
        // An ordinary update is dropped: the next one carries everything. The final one must
        // land, after the running upload, so it waits for its turn.
        if (!options.isFinal)
            co_return;
        // A loop and not a single test: when several final publishes wait, another may have
        // started by the time this one wakes. The future is taken anew each round because each
        // upload installs its own completer.
        while (live.updating) {
            QCoro::Task<void> waiting = live.idle.future();
            co_await waiting;
        }
    }

    SourceProvider& store = sourceActionsStore();
    QCoro::Task<std::optional<SourceModel>> looking = store.getLatestItemByKey(SourceProvider::getKey(source));
    const SourceModel latest = (co_await looking).value_or(source);
    // This test holds even when the sharing test is skipped: a source that is not a live
    // transcript publishes nothing.
    if (!isLiveTranscript(latest))
        co_return;
    if (options.checkSharable && !isLiveTranscriptSharable(latest))
        co_return;
    // Sharing being turned off raced with a running upload: that one gives way.
    if (live.updating && !options.checkSharable) {
        if (live.token)
            live.token->cancel();
        // Waiters hold the current completer, which is replaced just below. Completing it first
        // keeps them from waiting on one that nothing would complete.
        live.idle.complete();
    }

    live.updating = true;
    // A token is made when the caller gives none, since the ownership test after the upload
    // compares tokens.
    const WCancelTokenPtr token = options.cancelToken ? options.cancelToken : WCancelToken::create();
    live.token = token;
    live.idle = Completer<void>();

    // A given list wins even when it is empty; the source's own segments serve when no list was
    // given.
    const QList<AudioTranscript> rows = segments ? *segments : lazyAudioTranscripts(latest);
    const Json document = liveTranscriptDocument(latest, rows, options);
    UploadOptions upload;
    upload.bytes = QByteArray::fromStdString(document.dump());
    // Neither a user folder nor a random part enters the path, so each publish of a source lands
    // on the same file.
    upload.addUserNamespace = false;
    upload.randomName = false;
    upload.cancelToken = token;
    const QString fileName = getRealtimeTranscriptShareId(latest) + QStringLiteral(".json");
    // The failure is kept until the state is released. Left to escape at once, it would leave the
    // state marked as updating and later ordinary updates would be dropped.
    std::exception_ptr failure;
    try {
        QCoro::Task<WImageModel> uploading
            = UploadApis::instance().upload(fileName, QString::fromLatin1(kLiveTranscriptFolder), std::move(upload));
        co_await uploading;
    } catch (...) {
        failure = std::current_exception();
    }
    // An upload that was taken over leaves the state to the one that took over.
    if (live.token == token) {
        // The flag is cleared before the completer fires, so a woken waiter finds the state free.
        live.token.reset();
        live.updating = false;
        live.idle.complete();
    }
    if (failure)
        std::rethrow_exception(failure);
}
