#include "data/extensions/post_model_extension.h"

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
        return QStringLiteral("sheet.publish.slide");
    case PostType::podcast:
        return QStringLiteral("sheet.publish.podcast");
    case PostType::blog:
        return QStringLiteral("sheet.publish.blog");
    case PostType::image:
        return QStringLiteral("sheet.slide_config.theme.infographic");
    case PostType::brainrot:
        return QStringLiteral("details.note.titles.brainrot");
    }
    return QStringLiteral("sheet.publish.slide");
}

} // namespace PostModelExtension
