// Publishing ("/zub_publish": one profile per user, named by a slug no one else has) and the
// history of posts ("/zub_posts" pages, newest first). Reads by id 0, updates and deletes by id
// are the plain resource's.
#include "stand_in_rest.h"

#include <QRegularExpression>

namespace testserver {

std::optional<Reply> StandInRest::publishRoute(Call& call)
{
    const bool noId = call.id.isNull();
    if (call.resource == QLatin1String("zub_posts") && call.method == QLatin1String("GET") && noId)
        return genericList(call, true);
    if (call.resource != QLatin1String("zub_publish") || call.method != QLatin1String("POST") || !noId)
        return std::nullopt;
    const QString slug = textOf(call.params.value("slug", Json()));
    if (slug.isEmpty())
        return Reply::apiError(1, QStringLiteral("slug is required"));
    // Letters A-Z, digits and hyphens, 3 to 50 of them, as typed.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9-]{3,50}$"));
    if (!form.match(slug).hasMatch())
        return Reply::apiError(1, QStringLiteral("Invalid space name"));
    for (const Json& record : m_store.list(call.resource)) {
        if (textOf(record.value("slug", Json())).compare(slug, Qt::CaseInsensitive) == 0)
            return Reply::apiError(1, QStringLiteral("This name is already taken"));
        if (visible(call, record) && currentUser(call))
            return Reply::apiError(1, QStringLiteral("You already have a space"));
    }
    return Reply::ok(createRecord(call, call.resource, forStorage(call)));
}

} // namespace testserver
