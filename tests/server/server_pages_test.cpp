// What the stand-in's web pages show of what the app sent (shared notes rendered, published posts
// with their pictures or slides), the titles it gives notebooks, and what its grants give accounts.
#include "server_test_client.h"
#include "stand_in_apps.h"
#include "stand_in_server.h"

#include "kit/crypto/w_crypto_utils.h"

#include <gtest/gtest.h>

using namespace testserver;
using servertest::call;
using servertest::HttpResult;
using servertest::jsonBody;

namespace {

// gtest builds a new fixture for each test, so records, grants and files set in one do not reach
// the next. Tests that use post() add the user zub.me first, as post() sends that login.
class ServerPagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    QUrl rest(const QString& path) const { return QUrl(server.apiBaseUrl() + path); }
    HttpResult post(const QString& path, Json body)
    {
        body["login_id"] = "zub.me";
        return call("POST", rest(path), jsonBody(body));
    }
    // Fetches a page by its full address. The checks are EXPECT because gtest's ASSERT macros do
    // not compile in a function that returns a value, so a failed fetch still hands its body to
    // the caller.
    QString page(const QString& link)
    {
        const HttpResult answer = call("GET", QUrl(link));
        EXPECT_EQ(answer.status, 200) << link.toStdString();
        EXPECT_TRUE(answer.header("Content-Type").startsWith("text/html"));
        return QString::fromUtf8(answer.body);
    }
    // The first token joins user id 9 with the notebook id and the second holds the note id alone,
    // so a notebook used with this link must belong to user 9.
    QString noteLink(qint64 nid, qint64 noteId) const
    {
        const WCryptoUtils& crypto = WCryptoUtils::instance();
        return server.baseUrl() + QStringLiteral("/notes/") + crypto.wEncode(9, nid)
            + QStringLiteral("/summary?note_id=") + crypto.wEncode2(noteId);
    }

    StandInServer server;
};

TEST_F(ServerPagesTest, ASharedNotePageShowsTheNoteNotItsStoredJson)
{
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 7 }, { "uid", 9 } });
    // The mind map row stores the relative path notes/map.png, and the page is expected to show it
    // as a full address under the upload base.
    const QString picture = server.uploadUrlBase() + QStringLiteral("notes/map.png");
    // A row is a note kind, its content, the fragments the page must show and those it must not.
    // List kinds hold elements that are themselves JSON text, so they are encoded twice once
    // dumped. In the quiz row the 1 counts from zero: of the options 2024 and 2025, the tick goes
    // to 2025. In the to-do row true becomes a checked box and false an unchecked one.
    const struct {
        const char* kind;
        Json content;
        QStringList shown;
        QStringList absent;
    } cases[] = {
        { "text note", Json({ { "answer", "## Summary\n\n- **One** point\n- `two`\n\n<script>alert(1)</script>" } }),
            { "<h2>Summary</h2>", "<strong>One</strong> point", "<code>two</code>" },
            { "{&quot;answer", "\"answer\"", "<script>" } },
        { "table", Json({ { "answer", "| a | b |\n|---|---|\n| 1 | 2 |" } }), { "<table>", "<td>2</td>" }, {} },
        { "to-do list", Json::array({ "[\"Book the room\",true]", "[\"Send the notes\",false]" }),
            { "checked> Book the room", "disabled> Send the notes" }, { "[&quot;" } },
        { "quiz", Json::array({ "[\"Which year?\",1,[\"2024\",\"2025\"]]" }),
            { "Which year?", "<li>2024</li>", "<strong>2025 ✓</strong>" }, {} },
        { "flash cards", Json::array({ "[\"Capital of France?\",\"Paris\"]" }),
            { "<strong>Capital of France?</strong><br>Paris" }, {} },
        { "mind map", Json({ { "url", "notes/map.png" }, { "data", "{}" } }),
            { "<img src=\"" + picture + "\"" }, { "{&quot;url" } },
        { "podcast", Json({ { "audio_url", "https://media.example/pod.mp3" }, { "transcript_list", { "Host: Hello" } } }),
            { "<audio controls src=\"https://media.example/pod.mp3\">", "<p>Host: Hello</p>" }, {} },
        { "plain text", Json("Line one\n<b>bold</b>"), { "Line one\n&lt;b&gt;bold&lt;/b&gt;" }, { "<b>" } },
    };
    // Raised before use, so the eight rows get notes 4101 to 4108 and each link finds its own
    // row's note.
    qint64 id = 4100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Plain text is stored as it is; dump() would wrap it in quotes and turn its line break
        // into a backslash and an n, and the page would no longer match.
        const std::string stored = c.content.is_string() ? c.content.get<std::string>() : c.content.dump();
        // share_stat has to be 1 here: a note with 0 answers 404 instead of a page.
        server.addRecord(QStringLiteral("zub_notes"),
            { { "id", ++id }, { "nid", 7 }, { "uid", 9 }, { "share_stat", 1 }, { "title", c.kind }, { "content", stored } });
        const QString html = page(noteLink(7, id));
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>") + QLatin1String(c.kind) + QStringLiteral("</h1>")));
        for (const QString& shown : c.shown)
            EXPECT_TRUE(html.contains(shown)) << shown.toStdString() << "\n" << html.toStdString();
        for (const QString& absent : c.absent)
            EXPECT_FALSE(html.contains(absent)) << absent.toStdString() << "\n" << html.toStdString();
    }
}

TEST_F(ServerPagesTest, APublishedPostPageShowsItsPicturesOrItsSlides)
{
    server.addUser({ { "login_id", "zub.me" }, { "id", 9 } });
    // Post links are made of this slug and a token of user 9 and the post id, so the slug and uid
    // here must match those in the link lambda below.
    server.addRecord(QStringLiteral("zub_publish"), { { "id", 1 }, { "uid", 9 }, { "slug", "my-space" } });
    const auto made = [&](Json body) {
        const qint64 id = post(QStringLiteral("/zub_posts"), std::move(body)).data().at("id").get<qint64>();
        return id;
    };
    // Asks for the post through the ids parameter, with 0 in the path. This request is what
    // finishes a post: before it the page has no picture, after it the payload holds one.
    const auto polled = [&](qint64 id) {
        call("GET", rest(QStringLiteral("/zub_posts/0?ids=%1&login_id=zub.me").arg(id)));
    };
    const auto link = [&](qint64 id) {
        return server.baseUrl() + QStringLiteral("/p/my-space/") + WCryptoUtils::instance().wEncode(9, id);
    };

    const qint64 infographic = made({ { "title", "Launch in one picture" }, { "type", 4 }, { "data", { { "type", 4 } } } });
    EXPECT_FALSE(page(link(infographic)).contains(QStringLiteral("<img"))) << "nothing to show while it is made";
    polled(infographic);
    const QString pictured = page(link(infographic));
    const QString image = QString::fromStdString(
        server.record(QStringLiteral("zub_posts"), infographic)->at("payload").at("images").at(0).get<std::string>());
    EXPECT_TRUE(pictured.contains(QStringLiteral("<img src=\"") + image + QLatin1Char('"'))) << pictured.toStdString();
    EXPECT_TRUE(pictured.contains(QStringLiteral("<h1>Launch in one picture</h1>")));
    EXPECT_EQ(call("GET", QUrl(image)).status, 200);

    // The outline has three lines with text and one blank line. Each line with text becomes a
    // slide headed by it and the blank one gives none, hence the count of 3.
    const qint64 deck = made({ { "title", "Launch deck" }, { "type", 1 },
        { "data", { { "type", 1 }, { "outline", "Introduction\nKey points\n\nSummary <b>" } } } });
    polled(deck);
    const QString slides = page(link(deck));
    EXPECT_EQ(slides.count(QStringLiteral("<section class=\"slide\">")), 3) << slides.toStdString();
    EXPECT_TRUE(slides.contains(QStringLiteral("<h2>Key points</h2>")));
    EXPECT_TRUE(slides.contains(QStringLiteral("<h2>Summary &lt;b&gt;</h2>")));
}

TEST_F(ServerPagesTest, ANotebookIsTitledAfterItsSourceAndKeepsTheTitle)
{
    server.addUser({ { "login_id", "zub.me" }, { "id", 9 } });
    // The text and the recording are longer than eight words, and their expected titles stop after
    // the eighth with an ellipsis. For the recording, the times and speaker marks are dropped and
    // the two lines joined first.
    server.putObject(QStringLiteral("source/text/pasted_1a2b3c4d.txt"),
        "We shipped the new importer on Monday and the feedback from the first teams was very good.");
    server.putObject(QStringLiteral("source/audio/take.txt"), "00:00(A): Good morning everyone\n00:04(B): let us start with the budget");
    server.putObject(QStringLiteral("source/image/whiteboard_0a1b2c3d.png"), "png", "image/png");
    const QString files = server.uploadUrlBase();
    // The web row points at the same text file as the text row but has a title of its own, which
    // wins. The file row has no address, so its title can come from the source record alone. The
    // picture's name loses its extension and the underscore with the eight characters after it.
    const struct {
        const char* what;
        Json source;
        QString url;
        QString title;
    } cases[] = {
        { "a web page: its title", { { "type", "web" }, { "title", "Launch notes" } }, files + "source/text/pasted_1a2b3c4d.txt",
            QStringLiteral("Launch notes") },
        { "a file: its name", { { "type", "pdf2" }, { "title", "Quarterly report" } }, QString(),
            QStringLiteral("Quarterly report") },
        { "a text: its first words", { { "type", "text2" } }, files + "source/text/pasted_1a2b3c4d.txt",
            QStringLiteral("We shipped the new importer on Monday and…") },
        { "a recording: the first words said", { { "type", "audio2" } }, files + "source/audio/take.txt",
            QStringLiteral("Good morning everyone let us start with the…") },
        { "pictures: the first one's name", { { "type", "image" } }, files + "source/image/whiteboard_0a1b2c3d.png",
            QStringLiteral("whiteboard") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new notebook for each row, so the title read back at the end cannot be left over from
        // an earlier row.
        const qint64 nid = post(QStringLiteral("/zub_notebook"), { { "stat", 2 } }).data().at("id").get<qint64>();
        Json source = c.source;
        source["nid"] = nid;
        const qint64 sid = post(QStringLiteral("/zub_source"), source).data().at("id").get<qint64>();
        Json urls = Json::array();
        if (!c.url.isEmpty())
            urls.push_back(c.url.toStdString());
        const Json answer = post(QStringLiteral("/zub_title"), { { "nid", nid }, { "sid", sid }, { "urls", urls } }).data();
        EXPECT_EQ(QString::fromStdString(answer.value("title", std::string())), c.title);
        EXPECT_NE(answer.value("title", std::string()), "Stand-in title");
        // The server keeps what it answered: the assistant and other devices see it.
        EXPECT_EQ(QString::fromStdString(server.record(QStringLiteral("zub_notebook"), nid)->value("title", std::string())),
            c.title);
    }
}

// A web page the app hands over: its text comes back once, a block a line (not the head's title
// run into the heading), and a notebook made from it is titled after its <title> even when the
// app could not read one; a page without a title lends its first words, never its file's name.
TEST_F(ServerPagesTest, AWebPageIsReadOnceAndItsNotebookIsTitledAfterItsTitleTag)
{
    server.addUser({ { "login_id", "zub.me" }, { "id", 9 } });
    // A null appTitle is a title the app could not read. The expected title then comes from the
    // tag, with its entity decoded and the space around it trimmed, or from the first eight words
    // of the text.
    const struct {
        const char* what;
        Json appTitle;
        const char* head;
        const char* title;
    } cases[] = {
        { "a title the app read", "Launch notes", "<title>Launch notes</title>", "Launch notes" },
        { "a title tag with attributes", nullptr, "<title data-rh=\"true\">Launch &amp; notes</title>",
            "Launch & notes" },
        { "a title tag in capitals, over lines", nullptr, "<TITLE>\n  Launch notes\n</TITLE>", "Launch notes" },
        { "no title", nullptr, "", "Launch day We shipped the new importer on…" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = "https://example.com/launch/" + std::to_string(++n);
        // The style and script bodies must not turn up in the text, and the br tag must start a
        // new line, so one heading and one paragraph give three lines.
        const std::string html = std::string("<html><head><meta charset=\"utf-8\">") + c.head
            + "<style>h1{margin:0}</style></head>\n<body><h1>Launch day</h1>\n"
              "<p>We shipped the new importer on Monday.<br>Teams liked it.</p><script>track()</script></body></html>";
        const Json read = { { "title", c.appTitle }, { "content", html }, { "url", url } };
        const Json summary = post(QStringLiteral("/zub_website"), read).data();
        EXPECT_EQ(summary.value("content", std::string()),
            "Launch day\nWe shipped the new importer on Monday.\nTeams liked it.");

        // The source is stored as the app stores it: no title when it read none, its text in a file.
        const std::string file = "source/web/content_0a1b2c3" + std::to_string(n) + ".txt";
        server.putObject(
            QString::fromStdString(file), QByteArray::fromStdString(summary.value("content", std::string())));
        const qint64 nid = post(QStringLiteral("/zub_notebook"), { { "stat", 2 } }).data().at("id").get<qint64>();
        // remote_url repeats the address sent to zub_website. In the rows without an app title it
        // ties the source to the page read earlier, as the stored text no longer holds the title
        // tag.
        Json source = { { "nid", nid }, { "type", "web" }, { "payload", { { "remote_url", url } } } };
        if (c.appTitle.is_string())
            source["title"] = c.appTitle;
        const qint64 sid = post(QStringLiteral("/zub_source"), source).data().at("id").get<qint64>();
        const Json urls = Json::array({ (server.uploadUrlBase() + QString::fromStdString(file)).toStdString() });
        const Json answer
            = post(QStringLiteral("/zub_title"), { { "nid", nid }, { "sid", sid }, { "urls", urls } }).data();
        EXPECT_EQ(answer.value("title", std::string()), c.title);
    }
}

TEST_F(ServerPagesTest, GrantsGiveEverySignedInAccountTheRoleAndARecorderOnce)
{
    const auto signIn = [&](const char* login) {
        return call("POST", rest(QStringLiteral("/user")), jsonBody({ { "login_id", login } })).data();
    };
    // Signed in before the grants are set, this account shows the answer without them. It signs in
    // again at the end to show that grants also reach accounts made earlier.
    const Json plain = signIn("zub.plain");
    EXPECT_FALSE(plain.contains("role"));
    EXPECT_FALSE(plain.contains("link_uid"));

    server.store().grants = { .phoneCalls = true, .recorder = true };
    // Two sign-ins of one account play two starts of the app. The recordings must be added once:
    // adding them on each pass would give 24 on the second.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const Json granted = signIn("zub.granted");
        EXPECT_EQ(granted.value("role", std::string()), "student");
        EXPECT_TRUE(granted.value("link_uid", Json()).is_number_integer());
        const HttpResult recordings
            = call("GET", rest(QStringLiteral("/zub_recorder?login_id=zub.granted&page=1&limit=50")));
        EXPECT_EQ(recordings.data().value("total", 0), 12) << "twelve recordings, not twelve more at each start";
    }
    EXPECT_EQ(signIn("zub.plain").value("role", std::string()), "student");
}

TEST_F(ServerPagesTest, TheRecommendedAppsHaveTheirPicturesAndPagesHere)
{
    const Json apps = putStandInRecommendedApps(server);
    // Asserted before the loop, as an empty list would skip it and pass with nothing checked.
    ASSERT_EQ(apps.size(), 3u);
    for (const Json& app : apps) {
        EXPECT_FALSE(app.value("title", std::string()).empty());
        EXPECT_FALSE(app.value("description", std::string()).empty());
        const HttpResult icon = call("GET", QUrl(QString::fromStdString(app.at("icon").get<std::string>())));
        EXPECT_EQ(icon.status, 200);
        EXPECT_TRUE(icon.body.startsWith("\x89PNG"));
        EXPECT_TRUE(page(QString::fromStdString(app.at("url").get<std::string>()))
                        .contains(QString::fromStdString("<h1>" + app.at("title").get<std::string>() + "</h1>")));
    }
}

} // namespace
