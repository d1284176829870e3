#include "notes/media/note_utils.h"

#include "data/extensions/note_model_extension.h"
#include "data/net/rest/generation_apis.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "notes/model/note_share_links.h"
#include "kit/w_exception.h"
#include "notes/store/note_provider.h"

#include <QPointer>
#include <QSet>

#include <nlohmann/json.hpp>

namespace {

using NoteMediaJson = nlohmann::ordered_json;

// Note ids whose refresh is running, one set per job kind.
QSet<qint64>& noteMediaPodcastRefreshes()
{
    static QSet<qint64> ids;
    return ids;
}

QSet<qint64>& noteMediaBrainrotRefreshes()
{
    static QSet<qint64> ids;
    return ids;
}

NoteMediaJson noteMediaOptional(const std::optional<qint64>& value)
{
    return value ? NoteMediaJson(*value) : NoteMediaJson(nullptr);
}

// The common road of both refreshes: `fetch` gets the job's note, `stillLoading` tells whether
// the answer is still being made.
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

} // namespace

QCoro::Task<void> NoteUtils::handleRefreshPodcast(QWidget* context, NoteModel note, bool showLoading)
{
    NoteMediaJson query = {
        { "storage_key", nullptr },
        { "note_id", noteMediaOptional(note.id) },
        { "nid", noteMediaOptional(note.nid) },
    };
    if (const std::optional<PodcastModel> podcast = NoteModelExtension::lazyPodcast(note); podcast && podcast->storage_key)
        query["storage_key"] = podcast->storage_key->toStdString();
    auto fetch = [query, showLoading]() -> QCoro::Task<NoteModel> {
        if (!showLoading)
            co_return co_await PodcastApis::getAsync(query);
        WLoadingUtils::showLoading(true);
        try {
            NoteModel answer = co_await PodcastApis::getAsync(query);
            WLoadingUtils::dismiss();
            co_return answer;
        } catch (...) {
            WLoadingUtils::dismiss();
            throw;
        }
    };
    co_await noteMediaRefresh(noteMediaPodcastRefreshes(), context, std::move(note), showLoading, fetch,
        [](NoteModel& answer) { return NoteModelExtension::isPodcastLoading(answer); });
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

QCoro::Task<void> NoteUtils::handleBrainrotDownload(BrainrotModel brainrot)
{
    Q_UNUSED(brainrot);
    // The short-video files and the photo library arrive with the media outputs.
    WLoadingUtils::showToast(QStringLiteral("Saving short videos is not available yet."));
    co_return;
}

QCoro::Task<void> NoteUtils::handleBrainrotShare(BrainrotModel brainrot, NoteModel note)
{
    Q_UNUSED(brainrot);
    if (const std::optional<QString> link = NoteModelExtension::getVideoShareLink(note)) {
        co_await WShareUtils::instance().shareUrl(*link);
        co_return;
    }
    WLoadingUtils::showToast(QStringLiteral("Sharing short videos is not available yet."));
}
