// The clients of the server's resources and services against the stand-in server: shared
// transcriptions, the post format marker, de-duplicated events, and how answers are read.
#include "data/net/rest/generation_apis.h"
#include "data/net/rest/note_apis.h"
#include "data/net/rest/notebook_apis.h"
#include "data/net/rest/publish_post_apis.h"
#include "data/net/rest/resource_apis.h"
#include "data/net/rest/service_apis.h"
#include "data/net/ws/ws_chat_apis.h"

#include "rest_fixture.h"

using namespace resttest;

namespace {

class RestApisTest : public RestFixture {
protected:
    static const QString kTranscribe;
};

const QString RestApisTest::kTranscribe = QStringLiteral("/rest/zub_transcribe");

// Builds payloads that differ in the url alone, so a test that changes the url knows that nothing
// else made two requests distinct.
Json transcription(const char* url)
{
    return Json { { "sid", 11 }, { "nid", 5 }, { "url", url }, { "language_code", "en-US" } };
}

TEST_F(RestApisTest, ConcurrentTranscriptionsOfOneUrlShareOnePost)
{
    // The delay keeps the first answer pending while the second call is made. Without it the
    // second call could be served from the kept success, and the test would no longer show that
    // running requests are shared.
    server.script(QStringLiteral("POST"), kTranscribe, Scripted::delay(50).times(1));
    SourceApis& apis = SourceApis::instance();
    auto first = apis.transcribe(transcription("https://a/x.m4a"));
    auto second = apis.transcribe(transcription("https://a/x.m4a"));
    // QCoro tasks start when they are called, so both are under way before this first await.
    const SourceModel a = testsupport::await(std::move(first));
    const SourceModel b = testsupport::await(std::move(second));
    EXPECT_EQ(server.count(kTranscribe, QStringLiteral("POST")), 1);
    EXPECT_EQ(a.toJson(), b.toJson());
    const LoggedRequest sent = server.last(kTranscribe, QStringLiteral("POST"));
    // The payload has no "v": the client adds it before sending.
    EXPECT_EQ(sent.json["v"], 3);
    EXPECT_EQ(sent.json["url"], "https://a/x.m4a");

    // A success is kept: a later call sends nothing, a forced one sends again.
    testsupport::await(apis.transcribe(transcription("https://a/x.m4a")));
    EXPECT_EQ(server.count(kTranscribe, QStringLiteral("POST")), 1);
    testsupport::await(apis.transcribe(transcription("https://a/x.m4a"), true));
    EXPECT_EQ(server.count(kTranscribe, QStringLiteral("POST")), 2);

    // Another url, and payloads without one, are their own requests.
    testsupport::await(apis.transcribe(transcription("https://a/y.m4a")));
    // Two identical payloads without a url are both sent, since there is no url to share them by.
    // With the 2 earlier requests and the one for y.m4a that makes 2 + 1 + 2 = 5.
    Json noUrl { { "sid", 12 }, { "nid", 5 } };
    testsupport::await(apis.transcribe(noUrl));
    testsupport::await(apis.transcribe(noUrl));
    EXPECT_EQ(server.count(kTranscribe, QStringLiteral("POST")), 5);
}

TEST_F(RestApisTest, AFailedTranscriptionIsNotKept)
{
    // The 500 is scripted for one request, so the same url sent again gets a normal answer. A
    // count of 2 shows that the second call was neither served from the failure nor blocked by it.
    server.script(QStringLiteral("POST"), kTranscribe, Scripted::http(500).times(1));
    EXPECT_TRUE(fails(SourceApis::instance().transcribe(transcription("https://a/z.m4a"))));
    testsupport::await(SourceApis::instance().transcribe(transcription("https://a/z.m4a")));
    EXPECT_EQ(server.count(kTranscribe, QStringLiteral("POST")), 2);
}

// Walks one post through its life and checks each request for the marker "v". Create, the paged
// list, the list by ids and remove carry it; update and the plain list do not. In a body it is the
// number 3, in a query the text "3".
TEST_F(RestApisTest, TheThirdPostFormatGoesWhereTheBaseTransformsAndNowhereElse)
{
    const QString posts = QStringLiteral("/rest/zub_posts");
    const PostModel created = testsupport::await(PublishPostApis::create(Json { { "title", "T" }, { "nid", 1 } }));
    // Asserted and not just expected, because the id is dereferenced in the steps that follow.
    ASSERT_TRUE(created.id);
    EXPECT_EQ(server.last(posts, QStringLiteral("POST")).json["v"], 3);

    testsupport::await(PublishPostApis::update(Json { { "id", *created.id }, { "title", "U" } }));
    EXPECT_FALSE(server.last(posts + "/" + QString::number(*created.id), QStringLiteral("PUT")).json.contains("v"));

    testsupport::await(PublishPostApis::getListPaginated(2));
    // Read before getList() below sends its own GET to the same path, since last() would then
    // return that request.
    const LoggedRequest page = server.last(posts, QStringLiteral("GET"));
    EXPECT_EQ(page.queryValue("v"), "3");
    EXPECT_EQ(page.queryValue("page"), "2");
    EXPECT_EQ(page.queryValue("limit"), "10");

    testsupport::await(PublishPostApis::getList());
    EXPECT_FALSE(server.last(posts, QStringLiteral("GET")).hasQuery("v"));

    // 999 is an id the server does not have. The call still succeeds and returns the one known
    // post, so a caller cannot expect one result for each id asked for. The path ends in "/0" and
    // the ids go into the query as repeated "ids" entries.
    const QList<PostModel> byIds = testsupport::await(PublishPostApis::getListByIds({ *created.id, 999 }));
    const LoggedRequest ids = server.last(posts + "/0", QStringLiteral("GET"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ids.queryValues("ids"), (QStringList { QString::number(*created.id), "999" }));
    EXPECT_EQ(ids.queryValue("v"), "3");
    ASSERT_EQ(byIds.size(), 1);
    EXPECT_EQ(byIds[0].id, created.id);

    testsupport::await(PublishPostApis::remove(Json { { "id", *created.id } }));
    // The DELETE has a JSON body, and the marker is sent there and not in the query.
    EXPECT_EQ(server.last(posts + "/" + QString::number(*created.id), QStringLiteral("DELETE")).json["v"], 3);
}

TEST_F(RestApisTest, TrackedEventsWithAvoidDuplicateGoOutOnce)
{
    initDevice();
    ZubTrackApis& track = ZubTrackApis::instance();
    const QString path = QStringLiteral("/rest/zub_track");
    testsupport::await(track.create(Json { { "type", "share" }, { "payload", { { "id", 1 } } } }, true));
    // The same event with its entries in the other order. The Json type here keeps insertion
    // order, so the two would differ as plain text; they count as one because the key is built
    // from sorted entries.
    testsupport::await(track.create(Json { { "payload", { { "id", 1 } } }, { "type", "share" } }, true));
    EXPECT_EQ(server.count(path), 1);
    // The platform and the device code are not in the payload: the client adds them to what the
    // caller gave.
    const Json body = server.last(path).json;
    EXPECT_EQ(body["platform"], "mac");
    EXPECT_EQ(body["device_code"], "MAC-GUID-7");
    EXPECT_EQ(body["type"], "share");

    // Without avoidDuplicate every call is sent; the caller's entries win.
    testsupport::await(track.create(Json { { "type", "share" }, { "platform", "web" } }));
    // Equal to the call before it and still sent: 1 + 2 = 3 requests so far. The "web" checked
    // below replaces the "mac" that the client would add.
    testsupport::await(track.create(Json { { "type", "share" }, { "platform", "web" } }));
    EXPECT_EQ(server.count(path), 3);
    EXPECT_EQ(server.last(path).json["platform"], "web");

    // A failed send raises nothing, and with avoidDuplicate is not tried again.
    server.script(path, Scripted::http(500));
    // The script has no times() limit, so a second attempt would fail as well. The count goes from
    // 3 to 4 and no further: the event is remembered although its send failed.
    testsupport::await(track.create(Json { { "type", "fail" } }, true));
    testsupport::await(track.create(Json { { "type", "fail" } }, true));
    EXPECT_EQ(server.count(path), 4);
}

TEST(ZubTrackApisKey, SortedEntriesWithTheirTextForms)
{
    // Entries are sorted by key, written as key, "|_" and value, and joined with commas. Texts
    // appear without quotes, 2.0 keeps its decimal and null is written out. A change to this form
    // changes which events count as duplicates.
    EXPECT_EQ(ZubTrackApis::eventKey(Json { { "b", 2.0 }, { "a", "x" }, { "c", nullptr } }), "a|_x,b|_2.0,c|_null");
}

TEST_F(RestApisTest, QuizAnswersAreReadThreeWays)
{
    const QString quiz = QStringLiteral("/rest/zub_quiz");
    server.setData(QStringLiteral("POST"), quiz, Json { { "list", { "Buy milk", "Call Bo" } } });
    const QList<TodoModel> todos = testsupport::await(QuizApis::createTodo(Json { { "nid", 1 } }));
    ASSERT_EQ(todos.size(), 2);
    EXPECT_EQ(todos[0].title, "Buy milk");
    EXPECT_EQ(todos[1].title, "Call Bo");
    EXPECT_FALSE(todos[0].is_complete);

    // Three answers without a usable list: null, a "list" that is a text, and an array where a map
    // is expected. Each gives an empty result and not a failure, unlike the recorder calls below.
    for (const Json& answer : { Json(nullptr), Json { { "list", "no" } }, Json::array() }) {
        server.setData(QStringLiteral("POST"), quiz, answer);
        EXPECT_TRUE(testsupport::await(QuizApis::createQuiz(Json::object())).isEmpty()) << answer.dump();
        EXPECT_TRUE(testsupport::await(QuizApis::createFlash(Json::object())).isEmpty()) << answer.dump();
    }
}

TEST_F(RestApisTest, RecorderPagesFallBackToTheAskedPageAndReadOnlyATrueHasMore)
{
    const QString path = QStringLiteral("/rest/zub_recorder");
    // The innermost braces make one map, {"id": 1}, and the next pair the list around it. The
    // answer has no "page", so the asked page 3 is reported, and its "has_more" is the text
    // "true", which does not count as true.
    server.setData(QStringLiteral("GET"), path, Json { { "list", { { { "id", 1 } } } }, { "has_more", "true" } });
    const auto page = testsupport::await(RecorderApis::getList(3));
    EXPECT_EQ(page.page, 3);
    EXPECT_FALSE(page.hasMore);
    ASSERT_EQ(page.list.size(), 1);
    EXPECT_EQ(server.last(path).queryValue("page"), "3");

    // Here the answer names page 4 while page 3 was asked for, and the answer wins. A boolean true
    // is what sets hasMore.
    server.setData(
        QStringLiteral("GET"), path, Json { { "list", Json::array() }, { "page", 4 }, { "has_more", true } });
    const auto next = testsupport::await(RecorderApis::getList(3));
    EXPECT_EQ(next.page, 4);
    EXPECT_TRUE(next.hasMore);

    // A required list that is missing fails the call.
    server.setData(QStringLiteral("GET"), path, Json { { "page", 1 } });
    EXPECT_TRUE(fails(RecorderApis::getList(1)));
    // For create, an answer with just an empty "notebooks" list is not enough and the call fails
    // too.
    server.setData(QStringLiteral("POST"), path, Json { { "notebooks", Json::array() } });
    EXPECT_TRUE(fails(RecorderApis::create(Json { { "ids", { "r1" } } })));
}

TEST_F(RestApisTest, WebsiteSummaryIsMadeLocallyWhenTheRemoteOneIsOff)
{
    // The setting is read through the mounted configuration, so this has to come before the call.
    mountConfig(Json { { "use_remote_website_summary", false } });
    // The page has one element for each rule checked below: the heading becomes "# Title", the
    // bold word "**bold**", and the script and the image leave nothing behind, neither the
    // script's text nor the image's address.
    const QString html = "<h1>Title</h1><script>alert('x')</script><p>Some <b>bold</b> text"
                         "<img src=\"https://a/i.png\" alt=\"pic\"></p>";
    const WebsiteSummaryCreateModel summary = testsupport::await(SourceApis::instance().createWebsiteSummary(
        Json { { "title", "Page" }, { "content", html.toStdString() }, { "url", "https://a" } }));
    // A count of 0 for both methods shows that the summary was made without the server.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_website")), 0);
    EXPECT_EQ(summary.title, "Page");
    ASSERT_TRUE(summary.content);
    EXPECT_TRUE(summary.content->contains("# Title")) << summary.content->toStdString();
    EXPECT_TRUE(summary.content->contains("**bold**")) << summary.content->toStdString();
    EXPECT_FALSE(summary.content->contains("alert")) << summary.content->toStdString();
    EXPECT_FALSE(summary.content->contains("i.png")) << summary.content->toStdString();
}

TEST_F(RestApisTest, WebsiteSummaryAsksTheServerByDefaultAndNeedsAConfigurationHolder)
{
    // This call has to come before mountConfig, as it checks the state without a configuration
    // holder. It sends nothing, which is why the count at the end is 1 and not 2.
    EXPECT_TRUE(fails(SourceApis::instance().createWebsiteSummary(Json::object())));
    // An empty configuration leaves the setting absent, and an absent setting means the server is
    // asked.
    mountConfig(Json::object());
    testsupport::await(SourceApis::instance().createWebsiteSummary(
        Json { { "title", "Page" }, { "content", "<p>x</p>" }, { "url", "https://a" } }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_website"), QStringLiteral("POST")), 1);
}

TEST_F(RestApisTest, TranscriptWithSourceReadsWhatTheAnswerHas)
{
    const QString path = QStringLiteral("/rest/zub_transcribe/7");
    // The answer has a source but no "transcripts", so the pair's first part is filled and its
    // second stays empty. The id goes into the path and the nid into the query.
    server.setData(QStringLiteral("GET"), path, Json { { "source", { { "id", 11 }, { "type", "audio" } } } });
    const auto withSource = testsupport::await(SourceApis::getTranscriptWithSource(Json { { "id", 7 }, { "nid", 5 } }));
    ASSERT_TRUE(withSource);
    EXPECT_EQ(withSource->first.id, 11);
    EXPECT_FALSE(withSource->second);
    EXPECT_EQ(server.last(path).queryValue("nid"), "5");

    // With "transcripts" present the second part is filled as well, and its job name is read from
    // "jobName".
    server.setData(QStringLiteral("GET"), path,
        Json {
            { "source", { { "id", 11 } } }, { "transcripts", { { "jobName", "j" }, { "results", { { "a", 1 } } } } } });
    const auto withOutput = testsupport::await(SourceApis::getTranscriptWithSource(Json { { "id", 7 } }));
    // Both levels are checked before the next line dereferences them: the pair itself may be
    // absent, and so may its second part.
    ASSERT_TRUE(withOutput && withOutput->second);
    EXPECT_EQ(withOutput->second->jobName, "j");

    // Null data is a valid answer meaning that there is nothing: the result is empty and the call
    // does not fail.
    server.setData(QStringLiteral("GET"), path, nullptr);
    EXPECT_FALSE(testsupport::await(SourceApis::getTranscriptWithSource(Json { { "id", 7 } })));
}

TEST_F(RestApisTest, ServiceAnswersBecomeRecords)
{
    // No answer is set for this call, so the title and the two sources come back from what was
    // sent: the notebook as the first part of the pair, the sources as the second.
    const NotebookApis::Merged merged = testsupport::await(NotebookApis::mergeNotebook(Json {
        { "notebook", { { "title", "M" } } }, { "sources", { { { "type", "text" } }, { { "type", "audio" } } } } }));
    EXPECT_EQ(merged.first.title, "M");
    ASSERT_EQ(merged.second.size(), 2);

    server.setData(QStringLiteral("GET"), QStringLiteral("/rest/zub_faq"),
        Json { { "list", { { { "title", "Q" }, { "list", { { { "q", "a" } }, 5 } } } } } });
    const Json faq = testsupport::await(FaqApis::getList());
    // The 5 in the inner list is not a map and comes back as an empty one, so the list keeps its
    // length and the entries their positions.
    EXPECT_EQ(faq, (Json::array({ { { "title", "Q" }, { "list", { { { "q", "a" } }, Json::object() } } } })));
    // getList() was given no language, so "en-US" is what the client sends by itself.
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_faq")).queryValue("language"), "en-US");

    // The chat resource lives on the websocket client's singleton.
    const ChatRecordModel chat = testsupport::await(WsChatApis::create(Json { { "nid", 1 }, { "input", "hi" } }));
    EXPECT_TRUE(chat.id);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")), 1);
}

} // namespace
