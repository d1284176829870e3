/*
 * Exercises the REST side of the test server over real HTTP and compares the client's view with
 * the server's own state. Each test sets the server up through direct calls such as script,
 * addRecord or putObject, sends requests with call or post, then checks the reply, the request log
 * or the stored records. Ordinary replies share an envelope of status, msg and data: status 0
 * means success, and a refusal such as an unknown user carries a non-zero status under an HTTP
 * success. Jobs such as transcriptions, posts and podcasts advance by being polled, so the number
 * and order of GET calls decide what a test sees.
 */
#include "server_test_client.h"
#include "stand_in_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QHttpMultiPart>
#include <QImage>

#include <memory>

using namespace testserver;
using servertest::call;
using servertest::HttpResult;
using servertest::jsonBody;

namespace {

// googletest builds a new fixture object for every test, so records, scripts and the request log
// never carry over from one test to the next. The helpers exist so that tests name paths relative
// to the API base.
class ServerRestTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // The path is appended as it stands, so it must begin with a slash and may carry its own
    // query. The log sees the same request under "/rest", which is why log lookups and scripts
    // spell that prefix out while calls do not.
    QUrl rest(const QString& path) const { return QUrl(server.apiBaseUrl() + path); }
    HttpResult post(const QString& path, const Json& body) { return call("POST", rest(path), jsonBody(body)); }
    // The token carries just the sub claim given here. The migration test pairs sub "g123" with
    // the login id "zub.g123", and a token whose sub does not fit the new login id is refused.
    static QString googleToken(const char* sub) { return testserver::StandInOAuth::idToken({ { "sub", sub } }); }

    StandInServer server;
};

// Two requests go out, one with a query and a header and one with a JSON body, and each is then
// read back from the log.
TEST_F(ServerRestTest, AnswersTheEnvelopeAndLogsQueryHeadersAndBody)
{
    server.setConfig({ { "ws_timeout", 60000 } });
    // The key ids is given twice on purpose: queryValues must return both values in order, not
    // just the first or the last.
    const auto got
        = call("GET", rest("/config?app=zub&login_id=abc&platform=mac&ids=1&ids=2"), {}, { { "X-Trace", "t1" } });
    ASSERT_EQ(got.error, QNetworkReply::NoError) << got.errorString.toStdString();
    EXPECT_EQ(got.json, Json({ { "status", 0 }, { "msg", "" }, { "data", { { "ws_timeout", 60000 } } } }));

    const auto posted = post("/track", { { "event", "open" }, { "n", 1.0 } });
    // An endpoint with nothing to return still sends the data key, set to null, so the whole
    // envelope can be compared.
    EXPECT_EQ(posted.json, Json({ { "status", 0 }, { "msg", "" }, { "data", nullptr } }));

    // Exactly two: a repeated or stray request would show up here before the lookups below pick
    // the latest match.
    ASSERT_EQ(server.requests().size(), 2);
    // Log lookups use the path without its query; the query is read separately through queryValue.
    const LoggedRequest get = server.last("/rest/config", "GET");
    EXPECT_EQ(get.queryValue("login_id"), "abc");
    EXPECT_EQ(get.queryValues("ids"), QStringList({ "1", "2" }));
    // Null, not merely empty, so that an absent key can be told from one sent with no value.
    EXPECT_TRUE(get.queryValue("absent").isNull());
    // The header went out as "X-Trace" and is looked up in lower case, so the lookup must not
    // depend on case.
    EXPECT_EQ(get.header("x-trace"), "t1");
    const LoggedRequest track = server.last("/rest/track");
    EXPECT_EQ(track.method, "POST");
    EXPECT_EQ(track.json, Json({ { "event", "open" }, { "n", 1.0 } }));
    // The JSON library treats 1 and 1.0 as equal, so the comparison above would also pass for an
    // integer. The type needs its own check.
    EXPECT_TRUE(track.json["n"].is_number_float()); // 1.0 stays a real number in the log
}

// Walks through three states: no feed, a feed that has been set, and no feed again after a reset.
TEST_F(ServerRestTest, TheUpdateCheckAnswersTheFeedItWasGivenElseNull)
{
    const auto none = call("GET", rest("/zub_mac_update?build=120&platform=macos"));
    EXPECT_EQ(none.json, Json({ { "status", 0 }, { "msg", "" }, { "data", nullptr } }));
    const Json feed { { "has_update", true }, { "latest_build", 121 },
        { "download_url", "https://example.org/a.dmg" } };
    server.setUpdateFeed(feed);
    EXPECT_EQ(call("GET", rest("/zub_mac_update?build=120")).json.value("data", Json()), feed);
    server.reset();
    // The fallback is 1 so that a reply without a data key fails the check. With a null fallback,
    // a missing key would look the same as the expected null.
    EXPECT_EQ(call("GET", rest("/zub_mac_update")).json.value("data", Json(1)), nullptr);
}

// Runs one table of failures through the same GET, covering HTTP errors, a body that cannot be
// parsed, an error inside a good envelope and dropped connections.
TEST_F(ServerRestTest, ScriptedFailuresReachTheClient)
{
    struct Case {
        const char* name;
        Scripted scripted;
        QNetworkReply::NetworkError error;
        int httpStatus;
        Json envelope; // expected JSON body; null when the body is not JSON
    };
    // The two dropped connections differ in status: closing before the headers leaves the client
    // with 0, while closing mid body comes after the status line, so 200 is already known although
    // the request fails.
    const Case cases[] = {
        { "http 500", Scripted::http(500), QNetworkReply::InternalServerError, 500, nullptr },
        { "http 503", Scripted::http(503), QNetworkReply::ServiceUnavailableError, 503, nullptr },
        { "not json", Scripted::notJson("<html>oops</html>"), QNetworkReply::NoError, 200, nullptr },
        { "api error", Scripted::apiError(-5, "quota reached"), QNetworkReply::NoError, 200,
            { { "status", -5 }, { "msg", "quota reached" }, { "data", nullptr } } },
        { "close before headers", Scripted::closeBeforeHeaders(), QNetworkReply::RemoteHostClosedError, 0, nullptr },
        { "close mid body", Scripted::closeMidBody(), QNetworkReply::RemoteHostClosedError, 200, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's script and log, so the count at the end of the loop belongs
        // to this case alone.
        server.reset();
        server.script("/rest/config", c.scripted);
        const auto got = call("GET", rest("/config"));
        EXPECT_EQ(got.error, c.error) << got.errorString.toStdString();
        EXPECT_EQ(got.status, c.httpStatus);
        EXPECT_EQ(got.json, c.envelope);
        // At least one rather than exactly one, because a client may send a request again when its
        // connection drops.
        EXPECT_GE(server.count("/rest/config"), 1);
    }
}

// Two scripts cover the same path, one for POST with a limit of two uses and one for any method
// without a limit.
TEST_F(ServerRestTest, ScriptsCountDownAndMatchMethodAndSubPaths)
{
    server.script("POST", "/rest/zub_notes", Scripted::http(500).times(2));
    server.script("/rest/zub_notes", Scripted::apiError(3, "later"));

    // This GET must not use up one of the two POST failures, or the second POST below would
    // already answer 3.
    EXPECT_EQ(call("GET", rest("/zub_notes/7")).json["status"], 3); // any-method script, sub-path
    EXPECT_EQ(post("/zub_notes", { { "title", "a" } }).status, 500);
    EXPECT_EQ(post("/zub_notes", { { "title", "a" } }).status, 500);
    EXPECT_EQ(post("/zub_notes", { { "title", "a" } }).json["status"], 3); // the POST script is used up
    // A neighbouring resource is not touched by the scripts and answers normally.
    EXPECT_EQ(call("GET", rest("/zub_notebook")).json["status"], 0);
    // The any-method script has no limit, so without this call the last POST would still answer 3.
    server.clearScripts();
    EXPECT_EQ(post("/zub_notes", { { "title", "a" } }).json["status"], 0);
}

// Shows that a delayed answer blocks neither the server nor other requests, and that a delay can
// be combined with a failure.
TEST_F(ServerRestTest, DelayHoldsTheAnswerBack)
{
    // Held far longer than any test runs: a request made after it is answered while it waits.
    server.script("/rest/config", Scripted::delay(600000).times(1));
    // Declared before the reply so that it is destroyed after it. The request is sent without
    // waiting, which leaves it open while a second one is made.
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> held(nam.get(QNetworkRequest(rest("/config"))));
    // Waits until the server has logged the held request, so that it has taken the single use of
    // the delay. Otherwise the next GET might be the one held for 600 seconds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count("/rest/config") == 1; }));
    EXPECT_EQ(call("GET", rest("/config")).json["status"], 0);
    EXPECT_FALSE(held->isFinished());
    // Ends the held request at once instead of leaving it open for the rest of its ten minutes.
    held->abort();

    // A delayed failure still arrives, as the failure.
    server.script("/rest/config", Scripted::http(502).delayed(50));
    EXPECT_EQ(call("GET", rest("/config")).status, 502);
}

// Fixed data and a computed reply both replace the built-in answer. The handler reads nid from the
// logged request's JSON, so 4 comes back as "for 4".
TEST_F(ServerRestTest, OverridesAnswerExactPaths)
{
    server.setData("GET", "/rest/zub_faq", { { "list", Json::array() } });
    server.setHandler("", "/rest/zub_title", [](const LoggedRequest& r) {
        return Reply::ok({ { "title", "for " + r.json.value("nid", Json()).dump() } });
    });
    EXPECT_EQ(call("GET", rest("/zub_faq")).data(), Json({ { "list", Json::array() } }));
    EXPECT_EQ(post("/zub_title", { { "nid", 4 } }).data(), Json({ { "title", "for 4" } }));
    EXPECT_EQ(call("GET", rest("/zub_faq/2")).data(), nullptr); // only the exact path is overridden
}

// Follows one notebook record through its life, then clears the collection. Nothing about
// notebooks is set up beforehand; the first POST is enough to create the collection.
TEST_F(ServerRestTest, GenericResourceCreatesListsPagesUpdatesAndRemoves)
{
    // The user must exist first: the record's uid of 7 is found through the login_id sent with the
    // POST.
    server.addUser({ { "login_id", "zub.me" }, { "id", 7 } });
    const Json made
        = post("/zub_notebook", { { "title", "A" }, { "app", "zub" }, { "_v", "1.0" }, { "login_id", "zub.me" } })
              .data();
    ASSERT_TRUE(made["id"].is_number_integer());
    EXPECT_EQ(made["title"], "A");
    EXPECT_EQ(made["uid"], 7);
    EXPECT_FALSE(made.contains("app")); // common fields are not stored
    EXPECT_FALSE(made.contains("login_id"));
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(made["created_time"]), Qt::ISODateWithMs).isValid());
    const qint64 id = made["id"];
    for (const char* title : { "B", "C" })
        post("/zub_notebook", { { "title", title } });

    EXPECT_EQ(call("GET", rest("/zub_notebook")).data()["list"].size(), 3u);
    // Pages count from 1. With A, B and C stored and a limit of 2, page 1 holds A and B and has
    // more, while page 2 starts at C and has none left.
    const Json page = call("GET", rest("/zub_notebook?page=1&limit=2")).data();
    EXPECT_EQ(page["list"].size(), 2u);
    EXPECT_EQ(page["has_more"], true);
    const Json page2 = call("GET", rest("/zub_notebook?page=2&limit=2")).data();
    EXPECT_EQ(page2["list"][0]["title"], "C");
    EXPECT_EQ(page2["has_more"], false);

    // QString::arg replaces every occurrence of %1, so one argument fills both the path and the
    // query.
    EXPECT_EQ(call("GET", rest(QString("/zub_notebook/%1?id=%1").arg(id))).data()["title"], "A");
    // An unknown id is answered with null data, not with an HTTP error.
    EXPECT_EQ(call("GET", rest("/zub_notebook/99999")).data(), nullptr);
    EXPECT_EQ(call("PUT", rest(QString("/zub_notebook/%1").arg(id)), jsonBody({ { "id", id }, { "title", "A2" } }))
                  .json["status"],
        0);
    // Reads the store directly, so the check does not depend on the GET route agreeing with the
    // PUT route.
    EXPECT_EQ(server.record("zub_notebook", id).value()["title"], "A2");

    EXPECT_EQ(call("DELETE", rest(QString("/zub_notebook/%1").arg(id)), jsonBody({ { "id", id } })).json["status"], 0);
    EXPECT_FALSE(server.record("zub_notebook", id));
    // The literal id "null" must be refused. Taking it as no id at all would turn it into the
    // delete of the whole collection that follows.
    EXPECT_EQ(call("DELETE", rest("/zub_notebook/null"), jsonBody(Json::object())).json["status"], 1);
    // Without an id in the path or ids in the body, DELETE empties the collection, here B and C.
    call("DELETE", rest("/zub_notebook"), jsonBody(Json::object()));
    EXPECT_TRUE(server.records("zub_notebook").empty());
}

// Id 0 is an alias: nothing is stored under 0 itself. The first PUT creates a record with a real
// id, and later calls to 0 find that same record.
TEST_F(ServerRestTest, IdZeroStandsForTheCallersOwnRecord)
{
    EXPECT_EQ(call("GET", rest("/zub_publish/0?id=0")).data(), nullptr);
    const Json made = call("PUT", rest("/zub_publish/0"), jsonBody({ { "id", 0 }, { "slug", "me" } })).data();
    EXPECT_GT(made["id"].get<qint64>(), 0);
    // The second PUT sends a title but no slug. It must merge into the existing record, which is
    // why the slug "me" is still there below and the collection holds one record.
    call("PUT", rest("/zub_publish/0"), jsonBody({ { "id", 0 }, { "title", "T" } }));
    ASSERT_EQ(server.records("zub_publish").size(), 1u);
    const Json got = call("GET", rest("/zub_publish/0?id=0")).data();
    EXPECT_EQ(got["id"], made["id"]);
    EXPECT_EQ(got["slug"], "me");
    EXPECT_EQ(got["title"], "T");
}

// Covers the plain field filter, the repeated notebooks filter and deletion by a list of ids.
TEST_F(ServerRestTest, ListsFilterByQueryFieldsAndNotebookIds)
{
    server.addRecord("zub_source", { { "id", 1 }, { "nid", 10 } });
    server.addRecord("zub_source", { { "id", 2 }, { "nid", 11 } });
    server.addRecord("zub_source", { { "id", 3 }, { "nid", 12 } });
    // Keeps the order of the list, so the comparisons below check the order of the records as well
    // as their selection.
    auto ids = [](const Json& list) {
        std::vector<qint64> out;
        for (const Json& r : list)
            out.push_back(r["id"]);
        return out;
    };
    // The records have no app field, yet record 2 is found: app is a common parameter and must not
    // act as a filter.
    EXPECT_EQ(ids(call("GET", rest("/zub_source?nid=11&app=zub")).data()["list"]), std::vector<qint64>({ 2 }));
    // Repeated notebooks values are matched against nid, and either may match: 10 selects record 1
    // and 12 selects record 3.
    EXPECT_EQ(
        ids(call("GET", rest("/zub_source?notebooks=10&notebooks=12")).data()["list"]), std::vector<qint64>({ 1, 3 }));

    // Ids in the body limit the delete to those records, so record 2 stays.
    call("DELETE", rest("/zub_source"), jsonBody({ { "ids", { 1, 3 } } }));
    EXPECT_EQ(server.records("zub_source").size(), 1u);
}

// The steps build on each other: the guest made first is updated, then moved to a new login id and
// finally deleted.
TEST_F(ServerRestTest, UsersAreCreatedRefreshedUpdatedAndMigrated)
{
    const Json guest
        = post("/user", { { "login_id", "zub.dev1" }, { "device_code", "DEV1" }, { "platform", "mac" } }).data();
    EXPECT_EQ(guest["is_new"], true);
    EXPECT_EQ(guest["channel"], "skip");
    EXPECT_EQ(post("/user", { { "login_id", "zub.dev1" }, { "device_code", "DEV1" } }).data()["is_new"], false);

    EXPECT_EQ(call("PUT", rest("/user/zub.dev1"), jsonBody({ { "status", 2 }, { "version", "2" } })).json["status"], 0);
    EXPECT_EQ(server.user("zub.dev1").value()["status"], 2);
    EXPECT_EQ(call("PUT", rest("/user/nobody"), jsonBody({ { "status", 2 } })).json["status"], 1);

    // A second account on the same device. It also occupies the login id "zub.old", which the
    // refused move further down needs.
    post("/user", { { "login_id", "zub.old" }, { "device_code", "DEV1" } });
    EXPECT_EQ(call("GET", rest("/migration?app=zub&login_id=zub.dev1&device_code=DEV1")).data(),
        Json({ { "existed", true } }));

    // A successful move renames the account rather than copying it: the numeric id stays the
    // guest's and the old login id is gone.
    const Json bound = post("/migration",
        { { "login_id", "zub.dev1" }, { "new_login_id", "zub.g123" }, { "provider", "google" },
            { "id_token", googleToken("g123").toStdString() } })
                           .data();
    EXPECT_EQ(bound["is_success"], true);
    EXPECT_EQ(bound["user"]["login_id"], "zub.g123");
    EXPECT_EQ(bound["user"]["id"], guest["id"]);
    EXPECT_FALSE(server.user("zub.dev1"));
    // The token fits "zub.old", so the refusal comes from the login id being in use. It is
    // reported as is_success false inside data, unlike the token failures below, which set a
    // non-zero status.
    const Json taken = post("/migration",
        { { "login_id", "zub.g123" }, { "new_login_id", "zub.old" }, { "id_token", googleToken("old").toStdString() } })
                           .data();
    EXPECT_EQ(taken["is_success"], false);
    // A token of another account, or none, proves nothing.
    EXPECT_EQ(post("/migration",
                  { { "login_id", "zub.g123" }, { "new_login_id", "zub.new" },
                      { "id_token", googleToken("other").toStdString() } })
                  .json["status"],
        1);
    EXPECT_EQ(post("/migration", { { "login_id", "zub.g123" }, { "new_login_id", "zub.new" } }).json["status"], 1);
    // The refused moves must leave the account under its current login id.
    EXPECT_TRUE(server.user("zub.g123"));

    EXPECT_EQ(call("DELETE", rest("/user/zub.g123"), jsonBody(Json::object())).json["status"], 0);
    EXPECT_FALSE(server.user("zub.g123"));
}

// Uploads the same file twice, keeping its name and then letting the server choose one, and
// follows the kept file until it is deleted.
TEST_F(ServerRestTest, UploadStoresTheFileAndServesItsUrl)
{
    // Leaving out the random field gives a generated name; sending "false" keeps the client's. The
    // return value is the data part of the reply.
    auto upload = [&](bool random) {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        // A part given a file name is sent as a file; the others are plain form fields.
        auto field = [&](const QByteArray& name, const QByteArray& value, const QByteArray& file = {}) {
            QHttpPart part;
            QByteArray disposition = "form-data; name=\"" + name + "\"";
            if (!file.isEmpty())
                disposition += "; filename=\"" + file + "\"";
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            part.setBody(value);
            form->append(part);
        };
        // The content holds a line break followed by two hyphens, which resembles a multipart
        // boundary. A parser that split there would cut the file short, and the byte comparison at
        // the end would fail.
        field("file", QByteArray("hello\r\n--not-a-boundary\r\n"), "content.txt");
        field("prefix", "abc123/source/text");
        field("app", "zub");
        if (!random)
            field("random", "false");
        static QNetworkAccessManager nam;
        QNetworkRequest request(rest("/zub_gcp_upload"));
        std::unique_ptr<QNetworkReply> reply(nam.post(request, form));
        // The form must outlive the sending of the request. As a child of the reply it does, and
        // it is deleted along with it.
        form->setParent(reply.get());
        // The reply finishes through the event loop, so finished cannot be missed between
        // connecting it and calling exec.
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return Json::parse(reply->readAll().toStdString())["data"];
    };

    const Json kept = upload(false);
    // The key is the prefix, a slash and the file name, and the URL is that key under "/files/".
    EXPECT_EQ(kept["key"], "abc123/source/text/content.txt");
    EXPECT_EQ(kept["url"], (server.baseUrl() + "/files/abc123/source/text/content.txt").toStdString());
    const LoggedRequest logged = server.last("/rest/zub_gcp_upload");
    ASSERT_NE(logged.part("file"), nullptr);
    EXPECT_EQ(logged.part("file")->fileName, "content.txt");
    EXPECT_EQ(logged.part("app")->data, "zub");

    const Json renamed = upload(true);
    EXPECT_NE(renamed["key"], kept["key"]);
    // A generated name still keeps the extension of the uploaded file.
    EXPECT_TRUE(QString::fromStdString(renamed["key"]).endsWith(".txt"));

    const auto file = call("GET", QUrl(QString::fromStdString(kept["url"])));
    EXPECT_EQ(file.body.toStdString(), "hello\r\n--not-a-boundary\r\n");
    call("DELETE", rest("/gcp_file"), jsonBody({ { "url", kept["url"] } }));
    EXPECT_EQ(call("GET", QUrl(QString::fromStdString(kept["url"]))).status, 404);
}

// The object is addressed by an id in the query rather than by a path, and its file name travels
// in the Content-Disposition header.
TEST_F(ServerRestTest, DriveStyleDownloadsOfferTheFileName)
{
    server.putObject("1AbC-d_9", "PDFDATA", "application/pdf", QString::fromUtf8("Résumé 2.pdf"));
    const QUrl url(server.baseUrl() + "/uc?export=download&id=1AbC-d_9");
    const auto head = call("HEAD", url);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // HEAD sends no body but still announces the length GET would send: "PDFDATA" is 7 bytes.
    EXPECT_EQ(head.header("content-length"), "7");
    const QByteArray disposition = head.header("content-disposition");
    EXPECT_TRUE(disposition.startsWith("attachment; filename=\"" + QString::fromUtf8("Résumé 2.pdf").toUtf8() + "\""))
        << disposition.toStdString();
    // The name appears a second time in percent-encoded UTF-8, where é becomes %C3%A9 and the
    // space %20.
    EXPECT_TRUE(disposition.contains("filename*=UTF-8''R%C3%A9sum%C3%A9%202.pdf"));
    EXPECT_EQ(call("GET", url).body.toStdString(), "PDFDATA");
    EXPECT_EQ(call("GET", QUrl(server.baseUrl() + "/uc?export=download&id=missing")).status, 404);
}

// Starting the job marks the source as loading; the first GET completes it and updates the source
// too.
TEST_F(ServerRestTest, TranscriptionJobFinishesAtTheFirstPoll)
{
    server.addRecord(
        "zub_source", { { "id", 5 }, { "nid", 2 }, { "type", "audio" }, { "payload", { { "lang", "en-US" } } } });
    const Json source = post("/zub_transcribe",
        { { "sid", 5 }, { "nid", 2 }, { "url", "u" }, { "v", 3 },
            { "extra_state", { { "v", 3 }, { "audio_status", 4 } } } })
                            .data();
    EXPECT_EQ(source["id"], 5);
    EXPECT_EQ(source["payload"]["transcribe"]["stat"], "loading");
    // The fields of extra_state are merged into the payload, so audio_status appears beside the
    // lang that was stored earlier.
    EXPECT_EQ(source["payload"]["audio_status"], 4);
    EXPECT_EQ(source["payload"]["lang"], "en-US");

    const Json job = call("GET", rest("/zub_transcribe/5?id=5&nid=2&sid=5")).data();
    EXPECT_EQ(job["stat"], "success");
    EXPECT_EQ(job["source"]["payload"]["transcribe"]["stat"], "success");
    EXPECT_EQ(job["transcripts"]["status"], "COMPLETED");
    EXPECT_FALSE(job["transcripts"]["results"]["audio_segments"].empty());
    // The job can also be addressed by its name.
    EXPECT_EQ(call("GET", rest(QString::fromStdString("/zub_transcribe/" + job["job_name"].get<std::string>())))
                  .data()["stat"],
        "success");

    call("DELETE", rest("/zub_transcribe/5"), jsonBody(Json::object()));
    EXPECT_EQ(call("GET", rest("/zub_transcribe/5")).data(), nullptr);
}

// A new post has stat 3 while loading and 1 when done. The unknown id 999 is left out of the list
// rather than failing the poll.
TEST_F(ServerRestTest, PostsLoadUntilPolledByIds)
{
    const Json made = post("/zub_posts", { { "title", "t" }, { "type", 1 }, { "v", 3 } }).data();
    EXPECT_EQ(made["stat"], 3);
    const Json polled
        = call("GET", rest(QString("/zub_posts/0?ids=%1&ids=999&v=3").arg(made["id"].get<qint64>()))).data();
    ASSERT_EQ(polled["list"].size(), 1u);
    EXPECT_EQ(polled["list"][0]["stat"], 1);
}

// Each post counts its own polls. With two loading polls set, the first two answer stat 3 and the
// third gives the outcome, 1 for success or -1 for failure.
TEST_F(ServerRestTest, PostsStayLoadingForTheScriptedPollsOrFail)
{
    // Fields are read with fallbacks, so a reply that lacks one fails an expectation and prints
    // the answer instead of throwing.
    const auto poll = [&](const Json& made) {
        const Json answer = call("GET", rest(QString("/zub_posts/0?ids=%1&v=3").arg(made.value("id", qint64(0))))).json;
        const Json list = answer.value("data", Json::object()).value("list", Json::array());
        EXPECT_EQ(list.size(), 1u) << answer.dump();
        return list.empty() ? Json::object() : list[0];
    };
    server.store().postLoadingPolls = 2;
    const Json slow = post("/zub_posts", { { "title", "slow" }, { "type", 4 }, { "v", 3 } }).data();
    EXPECT_EQ(poll(slow)["stat"], 3);
    EXPECT_EQ(poll(slow)["stat"], 3);
    EXPECT_EQ(poll(slow)["stat"], 1);

    // The poll count of 2 still applies, so the failure also shows up at the third poll.
    server.store().postFailure = QStringLiteral("Too long");
    const Json failing
        = post("/zub_posts", { { "title", "bad" }, { "type", 4 }, { "data", { { "type", 4 } } }, { "v", 3 } }).data();
    EXPECT_EQ(poll(failing)["stat"], 3);
    EXPECT_EQ(poll(failing)["stat"], 3);
    const Json failed = poll(failing);
    EXPECT_EQ(failed["stat"], -1);
    const Json payload = failed.value("payload", Json::object());
    EXPECT_EQ(payload.value("message", Json()), "Too long");
    EXPECT_EQ(payload.value("type", Json()), 4) << "the rest of the payload stays";
}

// Whether pictures are made depends on the type inside data: the deck has 4 there although its
// outer type is 1, and the blog has 3 and gets none.
TEST_F(ServerRestTest, AMadeImagePostHasRealPictures)
{
    // One poll is enough, because no loading polls have been set in this test.
    const auto publish = [&](const Json& body) {
        const Json made = post("/zub_posts", body).data();
        const Json answer = call("GET", rest(QString("/zub_posts/0?ids=%1&v=3").arg(made.value("id", qint64(0))))).json;
        const Json list = answer.value("data", Json::object()).value("list", Json::array());
        return list.empty() ? Json::object() : list[0];
    };
    const Json deck = publish({ { "title", "Deck" }, { "type", 1 },
        { "data", { { "type", 4 }, { "count", 3 }, { "orientation", "vertical" } } }, { "v", 3 } });
    ASSERT_EQ(deck.value("stat", Json()), 1);
    const Json images = deck.value("payload", Json::object()).value("images", Json::array());
    // Must be fatal, since the slides are later read by index.
    ASSERT_EQ(images.size(), 3u);
    QList<QImage> pictures;
    for (const Json& address : images) {
        const HttpResult read = call("GET", QUrl(QString::fromStdString(address.get<std::string>())));
        EXPECT_EQ(read.status, 200);
        // Bytes that are not a PNG give a null image, which the check after the loop catches for
        // the first slide.
        pictures.append(QImage::fromData(read.body, "PNG"));
    }
    ASSERT_FALSE(pictures.first().isNull());
    EXPECT_EQ(pictures.first().size(), QSize(720, 1280));
    // QImage compares pixels, so this fails if one picture is served under several addresses.
    EXPECT_NE(pictures.at(0), pictures.at(1)) << "slides differ";

    // With no count in data, a single picture is made.
    const Json infographic = publish({ { "title", "One" }, { "type", 4 }, { "data", { { "type", 4 } } }, { "v", 3 } });
    EXPECT_EQ(infographic.value("payload", Json::object()).value("images", Json::array()).size(), 1u);
    const Json blog = publish({ { "title", "Blog" }, { "type", 3 }, { "data", { { "type", 3 } } }, { "v", 3 } });
    EXPECT_TRUE(blog.value("payload", Json::object()).value("images", Json::array()).empty());
}

// The bad values break one rule at a time, for example "ab" by its length and "a_b" by its
// underscore.
TEST_F(ServerRestTest, ASlugMustBeThreeToFiftyLettersDigitsOrHyphens)
{
    for (const char* bad : { "ab", "a_b", "a b", "caf\u00e9", "dot.ted", "" }) {
        const Json body = Json::parse(std::string(R"({"slug":")") + bad + "\"}");
        const HttpResult refused = post("/zub_publish", body);
        EXPECT_EQ(refused.json["status"], 1) << bad;
    }
    // One character over the limit of 50.
    EXPECT_EQ(post("/zub_publish", { { "slug", std::string(51, 'a') } }).json["status"], 1);
    EXPECT_TRUE(server.records("zub_publish").empty());
    const Json made = post("/zub_publish", { { "slug", "AB-12" } }).data();
    // Capitals are accepted and kept as typed, not turned into lower case.
    EXPECT_EQ(made["slug"], "AB-12");
}

TEST_F(ServerRestTest, QuizAnswersTheListOfTheRequestedKind)
{
    const Json quiz = post("/zub_quiz", { { "type", "quiz" } }).data()["list"];
    ASSERT_FALSE(quiz.empty());
    EXPECT_TRUE(quiz[0]["answer"].is_number_integer());
    EXPECT_TRUE(quiz[0]["options"].is_array());
    const Json flash = post("/zub_quiz", { { "type", "flash" } }).data()["list"];
    EXPECT_TRUE(flash[0]["answer"].is_string());
    const Json todo = post("/zub_quiz", { { "type", "todo" } }).data()["list"];
    EXPECT_TRUE(todo[0].is_string());
    // The count asked for, as text or as a number.
    EXPECT_EQ(post("/zub_quiz", { { "type", "quiz" }, { "config", { { "count", "8" } } } }).data()["list"].size(), 8u);
    const Json cards = post("/zub_quiz", { { "type", "flash" }, { "config", { { "count", 6 } } } }).data()["list"];
    // Must be fatal, because reading index 5 of a shorter constant array is undefined.
    ASSERT_EQ(cards.size(), 6u);
    EXPECT_TRUE(cards[5]["answer"].is_string());
}

// The video job is started for the note that the podcast job created, so the podcast part has to
// run first.
TEST_F(ServerRestTest, PodcastAndShortVideoJobsFinishAtTheFirstPoll)
{
    const Json note = post("/zub_podcast_async_v2",
        { { "note", { { "nid", 3 }, { "title", "P" }, { "stat", 0x2000 } } },
            { "config", { { "storage_key", "k1" } } } })
                          .data();
    EXPECT_EQ(note["podcast"]["status"], "loading");
    // The key sent in config is copied to the podcast, and the poll passes it again together with
    // the note id.
    EXPECT_EQ(note["podcast"]["storage_key"], "k1");
    const qint64 id = note["id"];
    const Json ready
        = call("GET", rest(QString("/zub_podcast_async_v2?storage_key=k1&note_id=%1&nid=3").arg(id))).data();
    EXPECT_EQ(ready["podcast"]["status"], "success");
    EXPECT_FALSE(ready["podcast"]["transcript_list"].empty());

    const Json video = post("/zub_brainrot_async", { { "note_id", id }, { "voice_id", "v" } }).data();
    EXPECT_EQ(video["status"], "loading");
    // The start reply has status at its top level, while the poll wraps it in a brainrot object.
    const Json done = call("GET", rest(QString("/zub_brainrot_async?note_id=%1&nid=3").arg(id))).data();
    EXPECT_EQ(done["brainrot"]["status"], "success");
    EXPECT_TRUE(done["brainrot"]["url"].is_string());
}

// Sets a config, a script and a record, then checks that one reset drops them along with the log.
TEST_F(ServerRestTest, ResetForgetsEverything)
{
    server.setConfig({ { "a", 1 } });
    server.script("/rest/config", Scripted::http(500));
    post("/zub_notebook", { { "title", "A" } });
    server.reset();
    // With no config set, data is an empty object, not null. Getting it at all also shows that the
    // scripted 500 is gone.
    EXPECT_EQ(call("GET", rest("/config")).data(), Json::object());
    EXPECT_TRUE(server.records("zub_notebook").empty());
    // The one request is the GET just made; the POST sent before the reset is no longer counted.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace

// Sources 12 and 13 are sent and 12 is cited. For text, start and end are character positions: the
// quote is 24 characters long, so it runs from 0 to 24.
TEST_F(ServerRestTest, ChatAnswersCiteTheFirstRequestedSource)
{
    const Json cited = post("/zub_chat", { { "nid", 4 }, { "input", "q" }, { "sources", { 12, 13 } } }).data();
    EXPECT_EQ(cited["output"]["citations"],
        Json::parse(R"([{"source_id":12,"start":0,"end":24,"quote":"A stand-in cited passage"}])"));
    const Json bare = post("/zub_chat", { { "nid", 4 }, { "input", "q" } }).data();
    EXPECT_EQ(bare["output"]["citations"], Json::array());

    // A recording of 37 s is cited by time, at its middle.
    const Json recording
        = post("/zub_source", { { "nid", 4 }, { "type", "audio2" }, { "payload", { { "duration", 37 } } } }).data();
    const Json timed = post("/zub_chat", { { "nid", 4 }, { "input", "q" }, { "sources", { recording["id"] } } }).data();
    // Times are in milliseconds: half of 37 s is 18500, and the cited stretch ends 4000 later.
    EXPECT_EQ(timed["output"]["citations"][0]["start"], 18500);
    EXPECT_EQ(timed["output"]["citations"][0]["end"], 22500);
}

// Two independent parts: byte ranges on a stored object of 10 bytes, then podcast jobs steered
// through the server's store.
TEST_F(ServerRestTest, ObjectsAnswerOneByteRangeAndPodcastJobsFollowTheirScript)
{
    server.putObject(QStringLiteral("source/podcast/p.mp3"), QByteArray("0123456789"), "audio/mpeg");
    const QUrl file(server.baseUrl() + QStringLiteral("/files/source/podcast/p.mp3"));
    // Both ends of a range count, so 2-5 is four bytes. An end past the object is cut to its last
    // byte, 9, while a start past it gives 416 with just the total size.
    const struct {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    } cases[] = { { "bytes=2-5", 206, "2345", "bytes 2-5/10" }, { "bytes=7-", 206, "789", "bytes 7-9/10" },
        { "bytes=8-40", 206, "89", "bytes 8-9/10" }, { "bytes=12-", 416, "", "bytes */10" }, { "", 200, "0123456789", "" } };
    for (const auto& c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers;
        // The last case sends no Range header and expects the whole object with status 200.
        if (*c.range)
            headers.append({ QByteArray("Range"), QByteArray(c.range) });
        const HttpResult result = call("GET", file, {}, headers);
        EXPECT_EQ(result.status, c.status) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(result.body, QByteArray(c.body)) << c.range;
            EXPECT_EQ(result.header("Accept-Ranges"), QByteArray("bytes")) << c.range;
        }
        EXPECT_EQ(result.header("Content-Range"), QByteArray(c.contentRange)) << c.range;
    }

    // One poll still loading, then done with two speakers' lines and a recording that exists.
    server.store().podcastLoadingPolls = 1;
    const HttpResult made = call("POST", rest("/zub_podcast_async_v2"),
        jsonBody({ { "note", { { "title", "Pod" } } }, { "config", { { "audio_storage_key", "u/none.mp3" } } } }));
    const testserver::Json id = made.data().at("id");
    const QUrl poll(rest(QStringLiteral("/zub_podcast_async_v2?note_id=") + QString::number(id.get<qint64>())));
    EXPECT_EQ(call("GET", poll).data().at("podcast").at("status"), "loading");
    const testserver::Json done = call("GET", poll).data().at("podcast");
    EXPECT_EQ(done.at("status"), "success");
    // The address is that of the server's own recording, not of the audio_storage_key the request
    // named.
    EXPECT_EQ(done.at("audio_url"),
        (server.uploadUrlBase() + QLatin1String(testserver::kStandInPodcastAudio)).toStdString());
    EXPECT_EQ(done.at("transcript_list").at(1), "speaker-2: Thanks for listening.");

    // With no loading polls, the very first poll already shows the failure. An empty note and an
    // empty config are enough to start the job.
    server.store().podcastLoadingPolls = 0;
    server.store().podcastFailure = QStringLiteral("voices are busy");
    const HttpResult second = call("POST", rest("/zub_podcast_async_v2"), jsonBody({ { "note", testserver::Json::object() },
                                                                               { "config", testserver::Json::object() } }));
    const QUrl failing(
        rest(QStringLiteral("/zub_podcast_async_v2?note_id=") + QString::number(second.data().at("id").get<qint64>())));
    const testserver::Json failed = call("GET", failing).data().at("podcast");
    EXPECT_EQ(failed.at("status"), "error");
    EXPECT_EQ(failed.at("message"), "voices are busy");
}
