/*
 * Publishes an icon and a web page for each of three made-up apps on the given server and returns
 * the JSON list that describes them. The server must already be listening, because the links
 * contain its address and port.
 */
#include "stand_in_apps.h"

#include "stand_in_html.h"
#include "stand_in_post_images.h"
#include "stand_in_server.h"

namespace testserver {

Json putStandInRecommendedApps(StandInServer& server)
{
    struct App {
        const char* id;
        const char* title;
        const char* description;
    };
    static const App apps[] = {
        { "scribe", "Stand-in Scribe", "Turns photos of handwritten pages into text." },
        { "lingo", "Stand-in Lingo", "Practise a language with short daily talks." },
        { "focus", "Stand-in Focus", "A timer that keeps your study sessions on track." },
    };
    Json list = Json::array();
    // Gives each icon its own slide number, 0 to 2 in table order.
    int index = 0;
    for (const App& app : apps) {
        const QString id = QLatin1String(app.id);
        const QString title = QLatin1String(app.title);
        const QString description = QLatin1String(app.description);
        server.putObject(QStringLiteral("setup/apps/%1.png").arg(id), standInSlidePng(96, 96, index++), "image/png");
        // The description is escaped because it is put into markup as text.
        const QByteArray page = standInHtmlPage(200, title, QStringLiteral("<p>") + description.toHtmlEscaped()
                + QStringLiteral("</p><p>An app the stand-in server recommends; there is nothing to install.</p>"))
                                    .body;
        server.putObject(QStringLiteral("setup/apps/%1.html").arg(id), page, "text/html; charset=utf-8");
        // The links must match the names stored above: "setup/apps/scribe.png" is linked as the
        // base address plus "/setup/apps/scribe.png".
        list.push_back({ { "title", app.title }, { "description", app.description },
            { "url", (server.baseUrl() + QStringLiteral("/setup/apps/%1.html").arg(id)).toStdString() },
            { "icon", (server.baseUrl() + QStringLiteral("/setup/apps/%1.png").arg(id)).toStdString() } });
    }
    return list;
}

} // namespace testserver
