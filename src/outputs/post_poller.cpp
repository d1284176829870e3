/*
 * Keeps asking the server for a post until it leaves the loading state, and shares or copies the
 * post's link. start() sets a timer whose ticks spawn poll(); an answer goes to m_onPost, and the
 * next tick reads the state back through m_current. The loop therefore ends early only if the
 * owner makes the new post visible through m_current. A shared m_alive flag tells timer callbacks
 * and suspended requests whether the poller still exists.
 */
#include "outputs/post_poller.h"

#include "data/extensions/post_model_extension.h"
#include "data/net/rest/publish_post_apis.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "shell/services/export_services.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace {

// The coroutine keeps only the pointer to the type's name, so callers must pass a string that
// lives on, as the literals below do. A post without an id is sent with "post_id" null.
QCoro::Task<void> postLinksTrack(const char* type, std::optional<qint64> postId)
{
    nlohmann::ordered_json event;
    event["type"] = type;
    event["payload"] = { { "post_id", postId ? nlohmann::ordered_json(*postId) : nlohmann::ordered_json() } };
    co_await ZubTrackApis::instance().create(event, true);
}

} // namespace

void runPostAction(QCoro::Task<void> task, const QString& tag)
{
    // The task goes in as a parameter, so the inner coroutine's frame owns it. A capture would sit
    // in the temporary closure, which is gone once this statement ends.
    spawn(
        [](QCoro::Task<void> inner) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                // Already shown by the action; nothing is left to report.
            }
        }(std::move(task)),
        tag);
}

PostPoller::PostPoller(
    QWidget* owner, QString loggerTag, std::function<PostModel()> current, std::function<void(PostModel)> onPost)
    : m_owner(owner)
    , m_logger(std::move(loggerTag))
    , m_current(std::move(current))
    , m_onPost(std::move(onPost))
{ }

// The flag falls before the cancel, so a request that resumes because of it already sees that the
// members are off limits.
PostPoller::~PostPoller()
{
    *m_alive = false;
    stop();
}

void PostPoller::start()
{
    stop();
    // The callback holds its own copy of the flag: reading m_alive through this would touch the
    // object whose end it is meant to detect.
    m_timer.setInterval(std::chrono::milliseconds(kPollMs), [this, alive = m_alive](WPeriodicTimer& timer) {
        if (!*alive || !m_owner) {
            timer.cancel();
            return;
        }
        // A page left open under another route stops asking.
        if (const WRoute* route = WRoute::of(m_owner); route && !route->isActive()) {
            stop();
            return;
        }
        // poll() reads m_token, so the new token must be in place before it is spawned.
        m_token = WCancelToken::create();
        // With ticks counted from 1, ticks 1 to 34 send a request, the last after 34 x 5000 ms =
        // 170 s; tick 35 ends the polling.
        if (m_current().stat == qint64(PostStat::loading) && timer.tick() < kMaxTicks) {
            spawn(poll(), QStringLiteral("PostPoller.poll"));
            return;
        }
        // Only the timer ends here; unlike stop(), this leaves a request in flight free to deliver
        // its answer.
        m_timer.clear();
    });
}

void PostPoller::stop()
{
    m_timer.clear();
    // There is no token before the first tick.
    if (m_token)
        m_token->cancel();
}

QCoro::Task<void> PostPoller::poll()
{
    // The poller may be destroyed during the wait; this copy lives in the coroutine's frame and is
    // checked before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    const QList<qint64> ids { m_current().id.value_or(-1) };
    try {
        QCoro::Task<QList<PostModel>> asking = PublishPostApis::getListByIds(ids, m_token);
        const QList<PostModel> answer = co_await std::move(asking);
        if (*alive && m_owner && !answer.isEmpty())
            m_onPost(answer.first());
    } catch (...) {
        // A failure does not stop the timer, so the next tick asks again.
        if (*alive)
            m_logger.error(WException::from(std::current_exception()).message);
    }
}

QCoro::Task<void> PostPoller::refresh()
{
    const std::shared_ptr<bool> alive = m_alive;
    // This token is separate from m_token: stop() does not cancel a refresh, and cancelling the
    // overlay leaves the polling alone.
    const WCancelTokenPtr token = WCancelToken::create();
    const QList<qint64> ids { m_current().id.value_or(-1) };
    try {
        QCoro::Task<QList<PostModel>> asking = WLoadingUtils::showAsyncLoadingWithDelay(
            [ids, token](WAsyncLoadingContextPtr) { return PublishPostApis::getListByIds(ids, token); },
            [token] { token->cancel(); });
        const QList<PostModel> answer = co_await std::move(asking);
        if (*alive && m_owner && !answer.isEmpty())
            m_onPost(answer.first());
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

namespace PostLinks {

QString link(const PostModel& post)
{
    const std::optional<PublishProfileModel> profile = Services::get<ExportServices>().currentPublishProfile();
    return PostModelExtension::shareLink(post, profile ? profile->slug.value_or(QString()) : QString());
}

QCoro::Task<void> shareLink(PostModel post)
{
    // The result is not looked at, so the event follows a share that reports false as well; an
    // exception skips it.
    QCoro::Task<bool> sharing = WShareUtils::instance().shareUri(QUrl(link(post)));
    co_await std::move(sharing);
    co_await postLinksTrack("pt_share_link", post.id);
}

QCoro::Task<void> copyLink(PostModel post)
{
    co_await WCoreUtils::copy(link(post));
    co_await postLinksTrack("pt_copy_link", post.id);
}

} // namespace PostLinks
