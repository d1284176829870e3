#include "stand_in_oembed.h"

#include <QUrl>
#include <QUrlQuery>

namespace testserver {

std::optional<Reply> standInOembed(const LoggedRequest& request)
{
    // An empty optional marks a request for something else; the 404 below is an answer of this
    // endpoint.
    if (request.method != QLatin1String("GET") || request.path != QLatin1String("/oembed"))
        return std::nullopt;
    const QUrl watch(request.queryValue(QStringLiteral("url")));
    const QString id = QUrlQuery(watch).queryItemValue(QStringLiteral("v"));
    if (id.isEmpty())
        return Reply::raw("Not Found", "text/plain", 404);
    const std::string vid = id.toStdString();
    const Json details { { "title", "Stand-in video " + vid }, { "author_name", "Stand-in channel" },
        { "author_url", "https://www.youtube.com/@stand-in" }, { "type", "video" }, { "height", 113 }, { "width", 200 },
        { "version", "1.0" }, { "provider_name", "YouTube" }, { "provider_url", "https://www.youtube.com/" },
        { "thumbnail_height", 360 }, { "thumbnail_width", 480 },
        { "thumbnail_url", "https://i.ytimg.com/vi/" + vid + "/hqdefault.jpg" } };
    return Reply::raw(QByteArray::fromStdString(details.dump()), "application/json");
}

} // namespace testserver
