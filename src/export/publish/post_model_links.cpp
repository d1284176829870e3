#include "export/publish/post_model_links.h"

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
    linkTemplate.replace(QStringLiteral("{type}"), QString::number(post.type.value_or(0)));
    linkTemplate.replace(QStringLiteral("{uid}"), QString::number(post.uid.value_or(0)));
    linkTemplate.replace(QStringLiteral("{id}"), QString::number(post.id.value_or(0)));
    QString slug;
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
    return wTr(displayTextKey(post));
}

} // namespace PostModelExtension
