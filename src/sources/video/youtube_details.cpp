/*
 * Supplies a video's title, author and thumbnail, from the source when it already holds them, else
 * by video id. request keeps one completer per id in a process-wide table: the first caller starts
 * the fetch, and later callers wait on the same completer or get its finished result. The fetch
 * tries the key-value store before the service and stores what the service returns, where
 * fromMemory can then find it.
 */
#include "sources/video/youtube_details.h"

#include "data/models/source_model.h"
#include "data/net/external/external_apis.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/store/w_key_value_store.h"
#include "sources/video/youtube_video_url.h"

#include <QHash>

namespace {

using YoutubeDetailsResult = std::optional<YoutubeDetailModel>;

QHash<QString, Completer<YoutubeDetailsResult>>& youtubeDetailsRequests()
{
    // The table has no lock, so its users must all run on one thread.
    static QHash<QString, Completer<YoutubeDetailsResult>> requests;
    return requests;
}

QString youtubeDetailsKey(const QString& videoId)
{
    return QStringLiteral("ytb_") + videoId;
}

YoutubeDetailsResult youtubeDetailsDecode(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    try {
        return YoutubeDetailModel::fromRawJson(*text);
    } catch (...) {
        return std::nullopt; // a damaged value is passed over and asked for again
    }
}

QCoro::Task<YoutubeDetailsResult> youtubeDetailsFetch(QString videoId)
{
    try {
        // Each task is named before its co_await: GCC 12 may destroy argument temporaries twice.
        const QString key = youtubeDetailsKey(videoId);
        QCoro::Task<std::optional<QString>> reading = WKeyValueStore::instance().getItem(key);
        // Usable stored details end the fetch here, without a call to the service.
        if (YoutubeDetailsResult stored = youtubeDetailsDecode(co_await std::move(reading)))
            co_return stored;
        QCoro::Task<YoutubeDetailModel> asking = ExternalApis::getYoutubeDetails(videoId);
        const YoutubeDetailModel details = co_await std::move(asking);
        QCoro::Task<void> writing = WKeyValueStore::instance().setItem(key, details.toRawJson());
        co_await std::move(writing);
        co_return details;
    } catch (...) {
        // No exception may leave this function: request calls complete() only after it returns, so
        // a throw would skip the completion that the waiters depend on.
        co_return std::nullopt;
    }
}

} // namespace

std::optional<YoutubeDetailModel> YoutubeDetails::fromSource(const SourceModel& source)
{
    // Title and thumbnail are both required, with an empty title counting as missing; the author
    // may be absent.
    if (!source.payload || !source.payload->thumbnail_url || source.title.value_or(QString()).isEmpty())
        return std::nullopt;
    YoutubeDetailModel details;
    details.title = source.title;
    details.author_name = source.payload->author_name;
    details.thumbnail_url = source.payload->thumbnail_url;
    return details;
}

std::optional<QString> YoutubeDetails::videoIdOf(const SourceModel& source)
{
    const QString url = source.payload ? source.payload->url.value_or(QString()) : QString();
    // Without a payload or url the text is empty, which fails the parser's scheme test and gives
    // none.
    return YoutubeVideoUrl::parseLinkVideoId(url);
}

std::optional<YoutubeDetailModel> YoutubeDetails::fromMemory(const QString& videoId)
{
    return youtubeDetailsDecode(WKeyValueStore::instance()[youtubeDetailsKey(videoId)]);
}

QCoro::Task<std::optional<YoutubeDetailModel>> YoutubeDetails::request(QString videoId)
{
    auto& requests = youtubeDetailsRequests();
    auto found = requests.find(videoId);
    if (found == requests.end()) {
        Completer<YoutubeDetailsResult> completer;
        // Entered before the fetch starts, so a second call made meanwhile finds this entry and
        // sends no request of its own.
        found = requests.insert(videoId, completer);
        spawn(
            [completer, videoId]() mutable -> QCoro::Task<void> {
                QCoro::Task<YoutubeDetailsResult> fetching = youtubeDetailsFetch(videoId);
                completer.complete(co_await std::move(fetching));
            },
            QStringLiteral("YoutubeDetails"));
    }
    // Copied out before waiting, because another request may insert into the table meanwhile, or a
    // reset may clear it, and either can invalidate the iterator.
    const Completer<YoutubeDetailsResult> shared = found.value();
    co_return co_await shared.future();
}

void YoutubeDetails::resetForTests()
{
    youtubeDetailsRequests().clear();
}
