#pragma once

#include "data/models/post_model.h"

#include <QWidget>

#include <qcorotask.h>

#include <functional>

// How a post opens from the publishing pages. The image and short-video viewers are set by the
// work that builds them; until then those posts open their public link like the others do.
class PublishPostOpeners {
public:
    enum class Opening { imageViewer, shortVideoPage, draftLink, shareLink };
    using Opener = std::function<QCoro::Task<void>(QWidget* context, PostModel post)>;

    // Shows an image post (an infographic or an image slide set).
    static inline Opener imageViewer;
    // Shows a short-video post.
    static inline Opener shortVideoPage;

    // Image posts in the image viewer, short videos in their page, posts in the making or drafts
    // through their manage link, everything else through the public link.
    static Opening openingOf(const PostModel& post);
    // Opens the post as openingOf says; links open in the in-app browser view. Fails with
    // "message.cannot_launch_url" when nothing opened the link.
    static QCoro::Task<void> open(QWidget* context, PostModel post);
};
