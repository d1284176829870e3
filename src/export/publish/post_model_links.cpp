/*
 * Supplies what PostModelExtension::link needs from outside the post: the template from the
 * configuration in force and the slug from the held profile. The share and draft links differ only
 * in the template they pass.
 */
#include "export/publish/post_model_links.h"

#include "data/config/config_provider_extension.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/w_i18n.h"

namespace PostPublishing {

QString link(const PostModel& post, QString linkTemplate)
{
    QString slug;
    // The provider is looked up only for a template that uses the slug. Without a provider, a
    // profile or a slug, an empty string is passed on.
    if (linkTemplate.contains(QStringLiteral("{slug}"))) {
        const PublishProfileProvider* provider = PublishProfileProvider::find();
        if (provider && provider->profile())
            slug = provider->profile()->slug.value_or(QString());
    }
    return PostModelExtension::link(post, std::move(linkTemplate), slug);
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
    return wTr(PostModelExtension::displayTextKey(post));
}

} // namespace PostPublishing
