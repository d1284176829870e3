/*
 * Serves the public pages of a publishing profile and its posts, and a manage page for a single
 * post, straight from the store. The path decides which: "/p/" and a slug lists the profile's
 * posts, a share id after the slug opens one of them, and the manage path takes a share id alone.
 * Share ids are resolved to an owner and a post, and both must fit the stored post. Whatever
 * cannot be found gets the same 404 page, while other paths and methods get no reply from here.
 */
#include "stand_in_post_page.h"

#include "stand_in_html.h"
#include "stand_in_share_ids.h"

#include <QRegularExpression>

namespace testserver {

namespace {

QString postPageState(const Json& post)
{
    // A post without an integer stat counts as 1 and so shows as published, as does a number not
    // listed here.
    switch (integerOf(post.value("stat", Json())).value_or(1)) {
    case 0:
        return QStringLiteral("Draft");
    case 3:
        return QStringLiteral("Being made");
    case -1:
        return QStringLiteral("Failed");
    default:
        return QStringLiteral("Published");
    }
}

Reply postPageHtml(int status, const QString& title, const QString& text)
{
    // Escaping keeps markup in the text from being read as HTML, and pre-wrap keeps the line
    // breaks of a profile's list visible.
    return standInHtmlPage(
        status, title, QStringLiteral("<div style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</div>"));
}

// What a made post shows: its pictures, or a slide deck's slides, one per line of its outline
// ("1. Introduction" shows as "Introduction"); else its state.
Reply postPagePostHtml(const Json& post, const QString& title)
{
    const Json payload = post.value("payload", Json::object());
    const Json images = payload.is_object() ? payload.value("images", Json()) : Json();
    QString body;
    if (images.is_array())
        for (const Json& image : images)
            body += QStringLiteral("<p><img src=\"") + textOf(image).toHtmlEscaped() + QStringLiteral("\" alt=\"\"></p>\n");
    const Json data = post.value("data", Json::object());
    const QString outline = data.is_object() ? textOf(data.value("outline", Json())) : QString();
    // Pictures take precedence, so the outline is used only when none were added and the post has
    // stat 1. Blank lines, and lines with nothing after their number, make no slide.
    if (body.isEmpty() && integerOf(post.value("stat", Json())) == 1 && !outline.isEmpty()) {
        static const QRegularExpression numbered(QStringLiteral("^\\s*\\d+[.)]\\s*"));
        for (QString line : outline.split(QLatin1Char('\n'))) {
            line.remove(numbered);
            if (!line.trimmed().isEmpty())
                body += QStringLiteral("<section class=\"slide\"><h2>") + line.trimmed().toHtmlEscaped()
                    + QStringLiteral("</h2></section>\n");
        }
    }
    if (body.isEmpty())
        return postPageHtml(200, title, postPageState(post));
    return standInHtmlPage(200, title, body);
}

// Upper and lower case are the same in a slug. An empty one finds nothing; otherwise "/p/" would
// open the first profile that has no slug.
const Json* postPageProfile(StandInStore& store, const QString& slug)
{
    for (const Json& profile : store.list(QStringLiteral("zub_publish")))
        if (!slug.isEmpty() && textOf(profile.value("slug", Json())).compare(slug, Qt::CaseInsensitive) == 0)
            return &profile;
    return nullptr;
}

// The post the share id names, when its owner is `owner` (any owner when none).
const Json* postPagePost(StandInStore& store, const QString& shareId, std::optional<qint64> owner)
{
    const auto ids = standInShareIds(shareId);
    if (!ids)
        return nullptr;
    const Json* post = store.find(QStringLiteral("zub_posts"), ids->second);
    const std::optional<qint64> uid = post ? integerOf(post->value("uid", Json())) : std::nullopt;
    // The right post id with another owner's number finds nothing. A post without a uid is taken
    // as owner 0 for the share id, but it never passes when a certain owner is asked for.
    if (!post || uid.value_or(0) != ids->first || (owner && uid != owner))
        return nullptr;
    return post;
}

QString postPageTitle(const Json& post)
{
    const QString title = textOf(post.value("title", Json()));
    return title.isEmpty() ? QStringLiteral("Untitled post") : title;
}

} // namespace

std::optional<Reply> standInPostPage(StandInStore& store, const LoggedRequest& request)
{
    const bool read = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
    const QString& path = request.path;
    const bool space = path.startsWith(QLatin1String("/p/"));
    const bool manage = path.startsWith(QLatin1String("/publish-private/manage/"));
    if (!read || (!space && !manage))
        return std::nullopt;
    const Reply missing
        = postPageHtml(404, QStringLiteral("Not found"), QStringLiteral("This page does not exist or was deleted."));
    if (manage) {
        const QString shareId = path.mid(int(qstrlen("/publish-private/manage/")));
        // The share id has to be the last part of the path, so a further slash leads to the 404.
        // No owner is given, as this path names no profile to compare with.
        const Json* post = shareId.contains(QLatin1Char('/')) ? nullptr : postPagePost(store, shareId, std::nullopt);
        if (!post)
            return missing;
        return postPageHtml(200, postPageTitle(*post), QStringLiteral("Manage: ") + postPageState(*post));
    }
    // "/p/anna/xyz" gives "anna" and "xyz", the slug and the share id; "/p/anna" gives the slug
    // alone, and a third part is refused below.
    const QStringList segments = path.mid(3).split(QLatin1Char('/'));
    const Json* profile = postPageProfile(store, segments.value(0));
    if (!profile || segments.size() > 2)
        return missing;
    const std::optional<qint64> owner = integerOf(profile->value("uid", Json()));
    if (segments.size() == 2) {
        // A profile without an owner passes 0 rather than an empty optional, which would let posts
        // of any owner through.
        const Json* post = postPagePost(store, segments[1], owner.value_or(0));
        if (!post)
            return missing;
        return postPagePostHtml(*post, postPageTitle(*post));
    }
    QString title = textOf(profile->value("title", Json()));
    if (title.isEmpty())
        title = textOf(profile->value("slug", Json()));
    QStringList lines { textOf(profile->value("description", Json())) };
    // The list holds only this owner's posts with stat 1, while the page of a single post opens in
    // any state.
    for (const Json& post : store.list(QStringLiteral("zub_posts")))
        if (integerOf(post.value("uid", Json())) == owner && integerOf(post.value("stat", Json())) == 1)
            lines.append(QStringLiteral("- ") + postPageTitle(post));
    return postPageHtml(200, title, lines.join(QLatin1Char('\n')));
}

} // namespace testserver
