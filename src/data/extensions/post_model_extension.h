#pragma once

#include "data/models/post_model.h"

#include <QString>
#include <QStringList>

// Values every view of a post derives from it.
namespace PostModelExtension {

// Viewed as images: an image post, or a slide post whose payload type is image.
bool isImage(const PostModel& post);
// Width over height from the payload's orientation: "square" 1, "vertical" 0.5625, else 16/9.
double ratio(const PostModel& post);
// The payload's images; empty without a payload.
QStringList images(const PostModel& post);
// Message key of the kind label, from the payload type, else the post type.
QLatin1StringView displayTextKey(const PostModel& post);
// What an exported file of the post is called (no extension): its title, else its kind's label.
QString exportName(const PostModel& post);

// The kit's share identifier of the pair (uid or 0, id or 0).
QString shareId(const PostModel& post);
// `linkTemplate` with "{type}", "{uid}", "{id}", "{slug}" and "{share_id}" filled in, in that
// order, at every occurrence.
QString link(const PostModel& post, QString linkTemplate, const QString& slug);
// The public link ("publish_post_share_link_template") under the profile's slug.
QString shareLink(const PostModel& post, const QString& slug);

} // namespace PostModelExtension
