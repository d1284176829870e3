#pragma once

#include "data/models/post_model.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_logger.h"
#include "kit/w_timer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

// What the post viewers share while the server makes a post: asking for it every 5000 ms (at
// most 34 times) while its `stat` is 3, a refresh under the cancellable overlay, and its public
// link shared or copied with the tracking events.
class PostPoller {
public:
    static constexpr int kPollMs = 5000;
    static constexpr int kMaxTicks = 35;

    // `current` is the post shown now; `onPost` takes every fresher copy. Both run only while
    // `owner` lives; a poll failure goes to `logger`.
    PostPoller(QWidget* owner, QString loggerTag, std::function<PostModel()> current,
        std::function<void(PostModel)> onPost);
    ~PostPoller();
    PostPoller(const PostPoller&) = delete;
    PostPoller& operator=(const PostPoller&) = delete;

    // Clears what runs and starts the periodic timer; the first request comes after one period.
    void start();
    // The timer cleared and the latest request cancelled.
    void stop();
    bool isPolling() const { return m_timer.isActive(); }
    // The token of the latest poll request.
    const WCancelTokenPtr& token() const { return m_token; }

    // One request under the loading overlay that offers cancelling; a failure is a toast.
    QCoro::Task<void> refresh();

private:
    QCoro::Task<void> poll();

    QPointer<QWidget> m_owner;
    WLogger m_logger;
    std::function<PostModel()> m_current;
    std::function<void(PostModel)> m_onPost;
    WTimer m_timer;
    WCancelTokenPtr m_token;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Pushes a post viewer (a page with `stop()`); completes when it closes, its polling stopped.
template <class Page> QCoro::Task<void> openPostPage(QWidget* context, Page* made)
{
    // The page outlives its route until deleted later: it stops as soon as it is closed.
    QPointer<Page> page(made);
    co_await WNavigatorUtils::push(context, page);
    if (page)
        page->stop();
}

// Runs a post viewer's share action without waiting; its failure ends there, as the action's own
// overlays said what there was to say.
void runPostAction(QCoro::Task<void> task, const QString& tag);

// A post's public link under the user's publishing profile, shared or copied.
namespace PostLinks {

QString link(const PostModel& post);
// Through the system share, then the event "pt_share_link".
QCoro::Task<void> shareLink(PostModel post);
// To the clipboard, then the event "pt_copy_link".
QCoro::Task<void> copyLink(PostModel post);

} // namespace PostLinks
