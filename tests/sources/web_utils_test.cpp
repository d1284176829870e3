// Reading a web page: the title, the script and style blocks, the page check and the failures.
#include "data/catalog/app_message_keys.h"
#include "sources/web/web_utils.h"

#include "kit/w_i18n.h"

#include "data/rest_fixture.h"

using resttest::exceptionOf;
using testserver::LoggedRequest;
using testserver::Reply;
using testserver::Scripted;

// Checks title extraction and tag removal as plain string functions, then the whole fetch against
// a test server. The two tables call the static helpers directly and need no server. The fixture
// tests register a page, await getHtmlContent on its address and look at the title, url and
// content it returns, or at the WException it ends with. They share the WebUtils singleton, whose
// timeout one test shortens and TearDown puts back.
TEST(WebUtilsTitle, TitleTable)
{
    struct Case {
        const char* page;
        // nullopt expects no title at all, which is a different result from an empty string; a
        // title of blanks alone also counts as none.
        std::optional<const char*> title;
    };
    // Entities are decoded through several layers: &amp;amp;lt; becomes &amp;lt;, then &lt;, then
    // a plain angle bracket. Real tags inside the title are dropped, yet the decoded <b> in the
    // fifth case stays, so stripping must not see the decoded text. Matching is case-sensitive,
    // takes no attributes and stays on one line, which is why the unclosed first title is passed
    // over and "Second" wins.
    const Case cases[] = {
        { "<html><head><title>Plain</title></head></html>", "Plain" },
        { "<title>Fish &amp;amp; chips</title>", "Fish & chips" },
        { "<title>Tom&#039;s page</title>", "Tom's page" },
        { "<title>Tom&amp;#039;s &amp;#39;page&amp;#39;</title>", "Tom's 'page'" },
        { "<title>a &amp;amp;lt;b&amp;amp;gt;</title>", "a <b>" },
        { "<title>&amp;pound;5 &amp;yen;3 &amp;nbsp;x</title>", "£5 ¥3  x" },
        { "<title><b>Bold</b> title</title>", "Bold title" },
        { "<TITLE>Capitals</TITLE>", std::nullopt },
        { "<title lang=\"en\">Attributes</title>", std::nullopt },
        { "<title>Split\nover lines</title>", std::nullopt },
        { "<title>   </title>", std::nullopt },
        { "<title>Open\n<title>Second</title> and <title>Third</title>", "Second" },
        { "no title at all", std::nullopt },
    };
    for (const Case& c : cases) {
        const std::optional<QString> title = WebUtils::getTitle(QString::fromUtf8(c.page));
        if (c.title)
            EXPECT_EQ(title, std::optional<QString>(QString::fromUtf8(*c.title))) << c.page;
        else
            EXPECT_EQ(title, std::nullopt) << c.page;
    }
}

TEST(WebUtilsTags, ScriptAndStyleBlocks)
{
    struct Case {
        const char* page;
        const char* content;
    };
    // The opening tag may carry attributes and the block may span lines, but the name must match
    // whole and in lower case. A closing tag in capitals does not end a block: in the </SCRIPT>
    // case the match runs on to the next </script> and takes the "b" between them along. A block
    // that is never closed stays as it is.
    const Case cases[] = {
        { "a<script>x()</script>b", "ab" },
        { "a<script type=\"t\">\nx()\n</script>b<script>y</script>c", "abc" },
        { "a<Script>x()</Script>b", "a<Script>x()</Script>b" },
        { "a<style media=\"print\">p{}</style>b", "ab" },
        { "a<script>never closed", "a<script>never closed" },
        { "a<scripts>kept</scripts>b", "a<scripts>kept</scripts>b" },
        { "a<script>x</SCRIPT>b<script>y</script>c", "ac" },
        { "<p>kept <b>markup</b></p>", "<p>kept <b>markup</b></p>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebUtils::removeUnnecessaryTags(QString::fromUtf8(c.page)), QString::fromUtf8(c.content)) << c.page;
}

class WebUtilsTest : public resttest::RestFixture {
protected:
    void TearDown() override
    {
        // The timeout belongs to the singleton and would otherwise carry over into later tests of
        // the same process.
        WebUtils::instance().setTimeoutMs(WebUtils::kDefaultTimeoutMs);
        resttest::RestFixture::TearDown();
    }

    QString page(const QString& path, QByteArray body, QByteArray type = "text/html")
    {
        // The body and type are captured by value because the handler runs after page() has
        // returned.
        server.setHandler(QStringLiteral("GET"), path, [body, type](const LoggedRequest&) {
            return Reply::raw(body, type);
        });
        return server.baseUrl() + path;
    }
};

TEST_F(WebUtilsTest, ReadsThePage)
{
    const QString url = page(QStringLiteral("/article"),
        "<html><head><title>News &amp;amp; views</title><style>h1{}</style></head>"
        "<body><h1>Hi</h1><script>track()</script></body></html>");
    const WebsiteMeta meta = testsupport::await(WebUtils::instance().getHtmlContent(url));
    EXPECT_EQ(meta.title, QStringLiteral("News & views"));
    EXPECT_EQ(meta.url, url);
    // Only the style and script blocks are gone. The entities in the content keep their escaped
    // form, since decoding applies to meta.title alone.
    EXPECT_EQ(meta.content,
        QStringLiteral("<html><head><title>News &amp;amp; views</title></head><body><h1>Hi</h1></body></html>"));
    const LoggedRequest asked = server.last(QStringLiteral("/article"), QStringLiteral("GET"));
    // The platform's defaults only: nothing of our own is added.
    EXPECT_TRUE(asked.header("authorization").isEmpty());
    EXPECT_TRUE(asked.header("content-type").isEmpty());
}

TEST_F(WebUtilsTest, PageCheck)
{
    // Plain text naming a body passes; a page with a title in capitals is read without one.
    const WebsiteMeta text
        = testsupport::await(WebUtils::instance().getHtmlContent(page(QStringLiteral("/t"), "everybody", "text/plain")));
    EXPECT_EQ(text.content, QStringLiteral("everybody"));
    const WebsiteMeta caps = testsupport::await(
        WebUtils::instance().getHtmlContent(page(QStringLiteral("/c"), "<HTML><TITLE>X</TITLE></HTML>")));
    // A page without a readable title is no failure; the missing title arrives as an empty string.
    EXPECT_TRUE(caps.title.isEmpty());

    const WException json = exceptionOf(
        WebUtils::instance().getHtmlContent(page(QStringLiteral("/j"), R"({"a":1})", "application/json")));
    EXPECT_EQ(json.type, QStringLiteral("error"));
    EXPECT_EQ(json.message, wTr(Msg::utilsWebInvalidWebsite));
}

TEST_F(WebUtilsTest, FailuresReadAsUnparsable)
{
    const QString failed = wTr(Msg::utilsWebsiteFailedToParseWebsite);
    const QString url = page(QStringLiteral("/p"), "<html></html>");

    // The script answers one request in place of the page handler registered above, so the same
    // address can serve each failure in turn.
    server.script(QStringLiteral("/p"), Scripted::http(404).times(1));
    WException e = exceptionOf(WebUtils::instance().getHtmlContent(url));
    EXPECT_EQ(e.type, QStringLiteral("error"));
    EXPECT_EQ(e.message, failed);

    // Far below the scripted delay, so the timeout ends the request; it stays in force for the
    // rest of this test.
    WebUtils::instance().setTimeoutMs(200);
    server.script(QStringLiteral("/p"), Scripted::delay(30000).times(1));
    e = exceptionOf(WebUtils::instance().getHtmlContent(url));
    EXPECT_EQ(e.message, failed);

    const WCancelTokenPtr token = WCancelToken::create();
    // Cancelled before the call starts, and still reported as the ordinary "error" with the same
    // message, not as a cancellation of its own kind.
    token->cancel();
    e = exceptionOf(WebUtils::instance().getHtmlContent(url, token));
    EXPECT_EQ(e.type, QStringLiteral("error"));
    EXPECT_EQ(e.message, failed);

    // Every attempt: the network layer repeats a GET once when the connection drops.
    server.clearScripts();
    server.script(QStringLiteral("/p"), Scripted::closeBeforeHeaders());
    EXPECT_EQ(exceptionOf(WebUtils::instance().getHtmlContent(url)).message, failed);
}
