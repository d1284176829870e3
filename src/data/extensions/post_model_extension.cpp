/*
 * Derives what views of a post display from its optional fields: whether it shows as a picture,
 * its aspect ratio, its label, its export name and its links. Absent fields fall back to defaults,
 * so callers need not test for a payload first. The label lookup prefers the payload's type to the
 * post's own, exportName falls back on that label, and shareLink passes the configured template to
 * link, which calls shareId for one of the placeholders.
 */
#include "data/extensions/post_model_extension.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_i18n.h"

namespace PostModelExtension {

bool isImage(const PostModel& post)
{
    if (post.type == PostType::image)
        return true;
    // The payload is tested before it is read, as a slide post may have none.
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
    // The operands are reals because integer division would give 1; this also covers an absent or
    // unknown orientation.
    return 16.0 / 9.0;
}

QStringList images(const PostModel& post)
{
    return post.payload ? post.payload->images : QStringList();
}

QLatin1StringView displayTextKey(const PostModel& post)
{
    // The payload's type wins when present, so a slide post carrying an image payload gets the
    // infographic label rather than the slide one.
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

QString exportName(const PostModel& post)
{
    const QString title = post.title.value_or(QString()).trimmed();
    // The title is trimmed before the test, so one made only of spaces also gets the translated
    // label.
    return title.isEmpty() ? wTr(displayTextKey(post)) : title;
}

QString shareId(const PostModel& post)
{
    return WCryptoUtils::instance().wEncode(post.uid.value_or(0), post.id.value_or(0));
}

QString link(const PostModel& post, QString linkTemplate, const QString& slug)
{
    linkTemplate.replace(QStringLiteral("{type}"), QString::number(post.type.value_or(0)));
    linkTemplate.replace(QStringLiteral("{uid}"), QString::number(post.uid.value_or(0)));
    linkTemplate.replace(QStringLiteral("{id}"), QString::number(post.id.value_or(0)));
    linkTemplate.replace(QStringLiteral("{slug}"), slug);
    linkTemplate.replace(QStringLiteral("{share_id}"), shareId(post));
    return linkTemplate;
}

QString shareLink(const PostModel& post, const QString& slug)
{
    return link(post, ConfigProviderExtension::inForce().publishPostShareLinkTemplate(), slug);
}

} // namespace PostModelExtension
