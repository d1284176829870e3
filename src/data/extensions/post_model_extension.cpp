#include "data/extensions/post_model_extension.h"

#include "data/catalog/app_message_keys.h"

namespace PostModelExtension {

bool isImage(const PostModel& post)
{
    if (post.type == PostType::image)
        return true;
    return post.type == PostType::slide && post.payload && post.payload->type == PostType::image;
}

double ratio(const PostModel& post)
{
    const QString orientation
        = (post.payload && post.payload->config) ? post.payload->config->orientation.value_or(QString()) : QString();
    if (orientation == QLatin1String("square"))
        return 1.0;
    if (orientation == QLatin1String("vertical"))
        return 0.5625;
    return 16.0 / 9.0;
}

QStringList images(const PostModel& post)
{
    return post.payload ? post.payload->images : QStringList();
}

QString displayTextKey(const PostModel& post)
{
    const qint64 number = (post.payload && post.payload->type) ? *post.payload->type : post.type.value_or(0);
    switch (PostType::fromValue(number)) {
    case PostType::slide:
        return Msg::sheetPublishSlide;
    case PostType::podcast:
        return Msg::sheetPublishPodcast;
    case PostType::blog:
        return Msg::sheetPublishBlog;
    case PostType::image:
        return Msg::sheetSlideConfigThemeInfographic;
    case PostType::brainrot:
        return Msg::detailsNoteTitlesBrainrot;
    }
    return Msg::sheetPublishSlide;
}

} // namespace PostModelExtension
