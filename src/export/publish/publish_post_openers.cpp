/*
 * Decides how a post opens and then opens it, in a viewer or as a link. openingOf() picks the
 * kind; open() awaits the matching viewer, or launches an address when that viewer has not been
 * set.
 */
#include "export/publish/publish_post_openers.h"

#include "export/publish/post_model_links.h"
#include "kit/ui/w_launch_utils.h"

PublishPostOpeners::Opening PublishPostOpeners::openingOf(const PostModel& post)
{
    // Tested first, so an image post goes to the viewer even while it is a draft or loading.
    if (PostModelExtension::isImage(post))
        return Opening::imageViewer;
    if (post.type == qint64(PostType::brainrot))
        return Opening::shortVideoPage;
    if (post.stat == qint64(PostStat::draft) || post.stat == qint64(PostStat::loading))
        return Opening::draftLink;
    return Opening::shareLink;
}

QCoro::Task<void> PublishPostOpeners::open(QWidget* context, PostModel post)
{
    const Opening opening = openingOf(post);
    Opener viewer;
    if (opening == Opening::imageViewer)
        viewer = imageViewer;
    else if (opening == Opening::shortVideoPage)
        viewer = shortVideoPage;
    if (viewer) {
        co_await viewer(context, std::move(post));
        co_return;
    }
    const QString url
        = opening == Opening::draftLink ? PostPublishing::draftLink(post) : PostPublishing::shareLink(post);
    co_await WLaunchUtils::launchUrl(url, WLaunchMode::inAppWebView);
}
