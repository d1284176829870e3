/*
 * Derives what the app shows and links to for a published post: its share id, its links and its
 * kind. Both links come from templates of the configuration in force, filled by one shared routine
 * from the post and the current publish profile. Missing post numbers count as 0 throughout, so an
 * incomplete post still gives a result.
 */
#include "export/publish/post_model_extension.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_i18n.h"

namespace PostModelExtension {

QString shareId(const PostModel& post)
{
    return WCryptoUtils::instance().wEncode(post.uid.value_or(0), post.id.value_or(0));
}

QString link(const PostModel& post, QString linkTemplate)
{
    // Works on its own copy of the template: p/{uid}/{id} with uid 7 and id 42 gives p/7/42.
    // Placeholders it does not know stay as they are.
    linkTemplate.replace(QStringLiteral("{type}"), QString::number(post.type.value_or(0)));
    linkTemplate.replace(QStringLiteral("{uid}"), QString::number(post.uid.value_or(0)));
    linkTemplate.replace(QStringLiteral("{id}"), QString::number(post.id.value_or(0)));
    QString slug;
    // The profile is looked up only when the template asks for a slug; without a provider, profile
    // or slug the placeholder becomes empty.
    if (linkTemplate.contains(QStringLiteral("{slug}"))) {
        const PublishProfileProvider* provider = PublishProfileProvider::find();
        if (provider && provider->profile())
            slug = provider->profile()->slug.value_or(QString());
    }
    linkTemplate.replace(QStringLiteral("{slug}"), slug);
    linkTemplate.replace(QStringLiteral("{share_id}"), shareId(post));
    return linkTemplate;
}

QString shareLink(const PostModel& post)
{
    return link(post, ConfigProviderExtension::inForce().publishPostShareLinkTemplate());
}

QString draftLink(const PostModel& post)
{
    return link(post, ConfigProviderExtension::inForce().publishPostDraftLinkTemplate());
}

QString displayText(const PostModel& post)
{
    // The payload's type wins over the post's own: a slide post with an image payload is labelled
    // as an infographic.
    const std::optional<qint64> payloadType = post.payload ? post.payload->type : std::nullopt;
    switch (PostType::fromValue(payloadType.value_or(post.type.value_or(0)))) {
    case PostType::slide:
        return wTr(Msg::sheetPublishSlide);
    case PostType::podcast:
        return wTr(Msg::sheetPublishPodcast);
    case PostType::blog:
        return wTr(Msg::sheetPublishBlog);
    case PostType::image:
        return wTr(Msg::sheetSlideConfigThemeInfographic);
    case PostType::brainrot:
        return wTr(Msg::detailsNoteTitlesBrainrot);
    }
    // Types without a label of their own are shown as slides.
    return wTr(Msg::sheetPublishSlide);
}

bool isImage(const PostModel& post)
{
    const qint64 type = post.type.value_or(0);
    if (type == PostType::image)
        return true;
    // An image can also be published as a slide post with an image payload. Under any other post
    // type such a payload does not count.
    return type == PostType::slide && post.payload && post.payload->type == qint64(PostType::image);
}

} // namespace PostModelExtension
