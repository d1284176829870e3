// The outside-services facade (accounts deciphered from the configuration, object reads,
// video details with their fallback) and outgoing calls, against the stand-in server.
#include "data/config/config_provider_extension.h"
#include "data/net/external/external_apis.h"
#include "data/net/external/phone_call_apis.h"
#include "kit/crypto/w_object_store_settings.h"

#include "object_store_accounts.h"
#include "rest_fixture.h"

using namespace resttest;

namespace {

// The default names have different lengths, "zub-read" being the longer, which matters for the
// choice of account by bucket name.
Json accounts(const char* rwBucket = "zub-rw", const char* rBucket = "zub-read")
{
    return objectStoreAccounts(rwBucket, rBucket);
}

// Tests here replace process-wide settings, so TearDown resets the facade instance and both
// redirected addresses before the base fixture takes down its own part.
class ExternalApisTest : public RestFixture {
protected:
    void TearDown() override
    {
        ExternalApis::setInstanceForTests(nullptr);
        ExternalApis::setVideoSiteBase(std::nullopt);
        WObjectStoreSettings::setRequestBase(std::nullopt);
        RestFixture::TearDown();
    }
};

TEST_F(ExternalApisTest, AccountsAreDecipheredWithTheirKeyTextsReversed)
{
    const Json config = accounts();
    // Built directly from a configuration, without the shared instance, so this test needs nothing
    // mounted.
    const ExternalApis apis { ConfigProviderExtension(config) };
    EXPECT_EQ(apis.readWriteAccount().accessKeyId(), "AKID-aw_rw_");
    EXPECT_EQ(apis.readWriteAccount().secretAccessKey(), "secret-aw_rw_");
    EXPECT_EQ(apis.readWriteAccount().bucket(), "zub-rw");
    EXPECT_EQ(apis.readAccount().accessKeyId(), "AKID-aw_r_");
    EXPECT_EQ(apis.transcribeAccount().secretAccessKey(), "secret-aw_tra_");
    EXPECT_EQ(apis.transcribeAccount().region(), "us-west-2");

    // A broken or missing credential disables its own account only.
    Json broken = config;
    broken["aw_r_sk"] = "not base64 !";
    broken["aw_rw_pk"] = "";
    // Construction must succeed even with bad credentials; the exception comes only when the
    // affected account is asked for. One value fails to decode and the other is empty, and both
    // end the same way.
    const ExternalApis partial { ConfigProviderExtension(broken) };
    EXPECT_THROW(partial.readAccount(), WException);
    EXPECT_THROW(partial.readWriteAccount(), WException);
    EXPECT_EQ(partial.transcribeAccount().accessKeyId(), "AKID-aw_tra_");
}

TEST_F(ExternalApisTest, TheLongerBucketNameIsTestedFirst)
{
    struct Case {
        const char* rw;
        const char* r;
        const char* url;
        bool readWrite;
    };
    const Case cases[] = {
        { "ab", "abc", "s3://abc/u1/a.json", false },
        { "ab", "abc", "s3://ab/u1/a.json", true },
        { "ab", "abc", "https://elsewhere/a.json", true }, // the shorter name's account
        { "abc", "ab", "https://elsewhere/a.json", false },
        { "abc", "ab", "s3://abc/a.json", true },
        { "ab", "cd", "https://elsewhere/a.json", true }, // equal lengths: read-and-write
        { "ab", "cd", "s3://cd/a.json", false },
    };
    for (const Case& c : cases) {
        const Json config = accounts(c.rw, c.r);
        const ExternalApis apis { ConfigProviderExtension(config) };
        // Compares addresses, not contents, so accountOf() has to return a reference to the very
        // object that the accessor returns.
        EXPECT_EQ(&apis.accountOf(c.url) == &apis.readWriteAccount(), c.readWrite)
            << c.rw << " " << c.r << " " << c.url;
    }
}

TEST_F(ExternalApisTest, GetFileReadsTheObjectWithItsAccount)
{
    // Mounted before instance() is called, so that the shared facade finds these accounts.
    mountConfig(accounts());
    ExternalApis& apis = ExternalApis::instance();
    // The server now accepts just the read account's signature, so a successful read proves which
    // account signed the request.
    server.setAwsCredentials(QStringLiteral("AKID-aw_r_"), QStringLiteral("secret-aw_r_"));
    WObjectStoreSettings::setRequestBase(server.baseUrl());
    server.putObject(QStringLiteral("jobs/out.json"), QByteArray("{\"ok\":true}"));
    EXPECT_EQ(testsupport::await(apis.getFile(QStringLiteral("s3://zub-read/jobs/out.json"))), "{\"ok\":true}");
    // The read-and-write account's credentials do not open the read bucket's objects here.
    EXPECT_TRUE(fails(apis.getFile(QStringLiteral("s3://zub-rw/jobs/out.json"))));
    // Right account but no such object: this failure has to reach the caller too, not come back as
    // empty content.
    EXPECT_TRUE(fails(apis.getFile(QStringLiteral("s3://zub-read/jobs/none.json"))));
}

TEST_F(ExternalApisTest, VideoDetailsFromTheSiteOrAfterATimeOutFromTheServer)
{
    // Stands in for the video site, so both the "/oembed" request and the watch link inside it
    // start with the local address.
    ExternalApis::setVideoSiteBase(server.baseUrl());
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/oembed"), [](const LoggedRequest&) {
        return Reply::raw(R"({"title":"Site title","author_name":"Site","width":200})", "application/json");
    });
    const YoutubeDetailModel site = testsupport::await(ExternalApis::getYoutubeDetails(QStringLiteral("abc_1")));
    EXPECT_EQ(site.title, "Site title");
    const LoggedRequest asked = server.last(QStringLiteral("/oembed"));
    EXPECT_EQ(asked.queryValue("url"), server.baseUrl() + "/watch?v=abc_1");
    EXPECT_EQ(asked.queryValue("format"), "json");
    EXPECT_EQ(asked.header("sec-fetch-mode"), "navigate");

    // A site that does not answer in time: the server's details, when the flag allows it.
    server.script(QStringLiteral("/oembed"), Scripted::delay(600000));
    EXPECT_TRUE(fails(ExternalApis::getYoutubeDetails(QStringLiteral("abc_1"), {}, 100)))
        << "no configuration holder: no fallback";
    // An empty configuration leaves the flag unset, and that counts as allowed. The call above had
    // to come first, while no configuration was mounted.
    mountConfig(Json::object());
    const YoutubeDetailModel remote
        = testsupport::await(ExternalApis::getYoutubeDetails(QStringLiteral("abc_1"), {}, 100));
    // Only the presence of a title is checked; the request logged below shows that it came from
    // the fallback path.
    EXPECT_TRUE(remote.title);
    const LoggedRequest fallback = server.last(QStringLiteral("/rest/youtube"));
    EXPECT_EQ(fallback.queryValue("type"), "detail");
    EXPECT_EQ(fallback.queryValue("video_id"), "abc_1");

    // Other failures are not timed out, so they reach the caller.
    server.clearScripts();
    server.script(QStringLiteral("/oembed"), Scripted::http(404));
    // The fallback above has already used this path, so the test compares with a count taken now
    // instead of with zero.
    const int before = server.count(QStringLiteral("/rest/youtube"));
    EXPECT_TRUE(fails(ExternalApis::getYoutubeDetails(QStringLiteral("abc_1"), {}, 100)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/youtube")), before);
}

TEST_F(ExternalApisTest, TheTimeOutErrorReachesTheCallerWhenTheFallbackIsOff)
{
    ExternalApis::setVideoSiteBase(server.baseUrl());
    // An explicit false turns the fallback off, unlike the missing flag in the previous test.
    mountConfig(Json { { "enable_fetch_youtube_from_remote", false } });
    server.script(QStringLiteral("/oembed"), Scripted::delay(600000));
    EXPECT_TRUE(fails(ExternalApis::getYoutubeDetails(QStringLiteral("abc_1"), {}, 100)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/youtube")), 0);
}

TEST_F(ExternalApisTest, CallsMoveTheServerIdIntoTheRemoteId)
{
    const QString path = QStringLiteral("/rest/zub_outgoing_call");
    // The reply carries its identifier as "id", while the model keeps "id" for itself: "c-9" must
    // end up in remote_id and leave id empty.
    server.setData(QStringLiteral("POST"), path, Json { { "id", "c-9" }, { "status", 1 }, { "v_num", "+1555" } });
    const CallModel made
        = testsupport::await(PhoneCallApis::instance().makeACall(Json { { "from", "+1444" }, { "to", "+1555" } }));
    EXPECT_FALSE(made.id);
    EXPECT_EQ(made.remote_id, "c-9");
    EXPECT_EQ(made.status, 1);
    // Looks at the body that was sent, as the reply alone would not show that the caller's numbers
    // were passed on.
    EXPECT_EQ(server.last(path).json["to"], "+1555");

    server.setData(QStringLiteral("GET"), path + "/c-9", Json { { "id", "c-9" }, { "status", 3 } });
    const std::optional<CallModel> call = testsupport::await(PhoneCallApis::instance().getCall(QStringLiteral("c-9")));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->remote_id, "c-9");
    EXPECT_EQ(call->status, 3);
    EXPECT_EQ(server.last(path + "/c-9").queryValue("type"), "call");

    // Null data means that there is no such call: the result is an empty optional and not an
    // exception.
    server.setData(QStringLiteral("GET"), path + "/c-9", nullptr);
    EXPECT_FALSE(testsupport::await(PhoneCallApis::instance().getCall(QStringLiteral("c-9"))));
}

} // namespace
