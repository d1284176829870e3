#include "kit/net/common_apis.h"
#include "kit/user/w_user_provider.h"

#include "request_fixture.h"

using kittest::exceptionOf;
using kittest::Json;
using testserver::Reply;
using testserver::Scripted;

namespace {

class KitServerCalls : public kittest::ServerFixture { };

} // namespace

TEST_F(KitServerCalls, ConfigQueryWithoutDeviceOrUser)
{
    server.setConfig({ { "a", 1 } });
    EXPECT_EQ(testsupport::await(CommonApis::getConfig()), (Json { { "a", 1 } }));
    const auto logged = server.last(QStringLiteral("/rest/config"));
    EXPECT_EQ(queryKeys(logged), (QStringList { "platform", "os", "app", "_v", "_l" }));
    EXPECT_EQ(logged.queryValue("platform"), "mac");
    // No device record: the OS release is unknown.
    EXPECT_EQ(logged.queryValue("os"), "9999.0");
}

TEST_F(KitServerCalls, ConfigQueryWithDeviceAndUserRole)
{
    initDevice();
    testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("u1")));
    testsupport::await(
        WStorageUtils::putMap(QStringLiteral("user"), Json { { "login_id", "u1" }, { "role", "teacher" } }));
    WUserProvider users;
    mountNavigator();
    WKeys::instance().mount(&users);

    testsupport::await(CommonApis::getConfig());
    const auto logged = server.last(QStringLiteral("/rest/config"));
    EXPECT_EQ(queryKeys(logged),
        (QStringList { "device_code", "region", "platform", "os", "role", "app", "_v", "_l", "login_id" }));
    EXPECT_EQ(logged.queryValue("device_code"), "MAC-GUID-7");
    EXPECT_EQ(logged.queryValue("region"), "US");
    EXPECT_EQ(logged.queryValue("os"), "15.1");
    EXPECT_EQ(logged.queryValue("role"), "teacher");
}

TEST_F(KitServerCalls, ConfigDataOfTheWrongShapeFails)
{
    server.setData(QStringLiteral("GET"), QStringLiteral("/rest/config"), Json::array({ 1 }));
    EXPECT_EQ(exceptionOf(CommonApis::getConfig()).type, "error");
    server.setData(QStringLiteral("GET"), QStringLiteral("/rest/config"), nullptr);
    EXPECT_EQ(testsupport::await(CommonApis::getConfig()), Json::object());
}

TEST_F(KitServerCalls, TrackSendsEachDistinctEventOncePerProcess)
{
    const Json event { { "event", "open" }, { "props", { { "a", 1 }, { "b", 2 } } } };
    testsupport::await(CommonApis::track(event));
    // Same entries in another order: the same event.
    testsupport::await(CommonApis::track(Json { { "props", { { "b", 2 }, { "a", 1 } } }, { "event", "open" } }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/track"), QStringLiteral("POST")), 1);
    EXPECT_EQ(server.last(QStringLiteral("/rest/track")).json["event"], "open");

    testsupport::await(CommonApis::track(Json { { "event", "close" } }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/track")), 2);

    // A failed send is not repeated either, and the caller never sees the failure.
    server.script(QStringLiteral("/rest/track"), Scripted::http(500));
    testsupport::await(CommonApis::track(Json { { "event", "fail" } }));
    testsupport::await(CommonApis::track(Json { { "event", "fail" } }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/track")), 3);
}

TEST_F(KitServerCalls, BackToBackEventsSendOnce)
{
    const Json event { { "event", "tap" } };
    auto first = CommonApis::track(event);
    auto second = CommonApis::track(event);
    testsupport::await(std::move(first));
    testsupport::await(std::move(second));
    EXPECT_EQ(server.count(QStringLiteral("/rest/track")), 1);
}

TEST_F(KitServerCalls, ErrorReportsStartWithTheDeviceAndGoOutOnce)
{
    testsupport::await(CommonApis::reportError(Json { { "error", "boom" } }));
    auto logged = server.last(QStringLiteral("/rest/client_error"));
    EXPECT_EQ(bodyKeys(logged).mid(0, 2), (QStringList { "device", "error" }));
    EXPECT_TRUE(logged.json["device"].is_null());

    testsupport::await(CommonApis::reportError(Json { { "error", "boom" } }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/client_error")), 1);

    initDevice();
    testsupport::await(CommonApis::reportError(Json { { "error", "other" } }));
    logged = server.last(QStringLiteral("/rest/client_error"));
    EXPECT_EQ(logged.json["device"], WDeviceUtils::deviceData()->toJson());

    // A "device" entry of the report replaces the device record.
    testsupport::await(CommonApis::reportError(Json { { "error", "mine" }, { "device", "custom" } }));
    logged = server.last(QStringLiteral("/rest/client_error"));
    EXPECT_EQ(logged.json["device"], "custom");
    EXPECT_EQ(bodyKeys(logged).mid(0, 2), (QStringList { "device", "error" }));

    // Tracking and error reports keep separate records.
    testsupport::await(CommonApis::track(Json { { "error", "boom" } }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/track")), 1);
}

TEST_F(KitServerCalls, FileRemovalIsRepeatedOnlyAfterAFailure)
{
    const QString url = QStringLiteral("https://files.example.com/a.m4a");
    server.script(QStringLiteral("/rest/gcp_file"), Scripted::http(500).times(1));
    testsupport::await(CommonApis::deleteGcpFile(url));
    testsupport::await(CommonApis::deleteGcpFile(url));
    testsupport::await(CommonApis::deleteGcpFile(url));
    EXPECT_EQ(server.count(QStringLiteral("/rest/gcp_file"), QStringLiteral("DELETE")), 2);
    EXPECT_EQ(server.last(QStringLiteral("/rest/gcp_file")).json["url"], url.toStdString());
}

TEST_F(KitServerCalls, ReportingCallsNeverFail)
{
    setServerBase(refusedBase());
    testsupport::await(CommonApis::track(Json { { "e", 1 } }));
    testsupport::await(CommonApis::trackFb(Json { { "a", 1 } }));
    testsupport::await(CommonApis::log(Json { { "l", 1 } }));
    testsupport::await(CommonApis::reportDevice());
    testsupport::await(CommonApis::reportError(Json { { "r", 1 } }));
    testsupport::await(CommonApis::deleteGcpFile(QStringLiteral("u")));
    SUCCEED();
}

TEST_F(KitServerCalls, DeviceReportGoesThroughTheLog)
{
    testsupport::await(CommonApis::reportDevice());
    auto logged = server.last(QStringLiteral("/rest/app_log"), QStringLiteral("POST"));
    EXPECT_EQ(logged.json["device"], Json::object());
    EXPECT_EQ(logged.json["version"], "1.2.3");

    initDevice();
    testsupport::await(CommonApis::reportDevice());
    logged = server.last(QStringLiteral("/rest/app_log"), QStringLiteral("POST"));
    EXPECT_EQ(logged.json["device"], WDeviceUtils::deviceData()->toJson());
}

TEST_F(KitServerCalls, VideoDetailsAndRawReads)
{
    const Json details = testsupport::await(CommonApis::getYoutube(Json { { "video_id", "abc" } }));
    EXPECT_EQ(details["title"], "Stand-in video abc");
    EXPECT_EQ(server.last(QStringLiteral("/rest/youtube")).queryValue("video_id"), "abc");

    server.putObject(QStringLiteral("docs/a.txt"), "plain bytes", "text/plain");
    server.script(QStringLiteral("/files"), Scripted::http(503).times(2));
    EXPECT_EQ(
        testsupport::await(CommonApis::get(server.baseUrl() + QStringLiteral("/files/docs/a.txt"))), "plain bytes");
    EXPECT_EQ(delays, (std::vector<int> { 500, 500 }));
    EXPECT_TRUE(server.last(QStringLiteral("/files/docs/a.txt")).query.isEmpty());
}

TEST_F(KitServerCalls, NetworkProbe)
{
    CommonApis::setNetworkProbeUrl(server.baseUrl() + QStringLiteral("/rest/config"));
    EXPECT_TRUE(testsupport::await(CommonApis::isNetworkAvailable()));
    EXPECT_TRUE(server.last(QStringLiteral("/rest/config")).query.isEmpty());

    server.script(QStringLiteral("/rest/config"), Scripted::http(500).times(1));
    EXPECT_FALSE(testsupport::await(CommonApis::isNetworkAvailable()));

    CommonApis::setNetworkProbeUrl(refusedBase());
    EXPECT_FALSE(testsupport::await(CommonApis::isNetworkAvailable()));
}
