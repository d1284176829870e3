#pragma once

#include "data/extensions/post_model_extension.h"
#include "data/models/post_model.h"

#include <QString>

// The web links of a post, which take the slug of the held publishing profile, and its
// translated kind label; the rest of what a post's views derive is in the data layer
// (PostModelExtension).
namespace PostPublishing {

// `linkTemplate` with "{type}", "{uid}", "{id}", "{slug}" (the held profile's) and "{share_id}"
// filled in, in that order, at every occurrence.
QString link(const PostModel& post, QString linkTemplate);
// The public link ("publish_post_share_link_template").
QString shareLink(const PostModel& post);
// The private manage link ("publish_post_draft_link_template").
QString draftLink(const PostModel& post);
// The translated kind label: of the payload's type, else the post's, else a slide.
QString displayText(const PostModel& post);

} // namespace PostPublishing
