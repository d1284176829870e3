#include "server_test_client.h"
#include "stand_in_server.h"

#include <gtest/gtest.h>

using namespace testserver;
using servertest::call;
using servertest::jsonBody;

namespace {

class ServerRestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    QUrl rest(const QString& path) const { return QUrl(server.apiBaseUrl() + path); }

    StandInServer server;
};

TEST_F(ServerRestTest, ConfigAnswersEnvelopeAndLogsTheQuery)
{
    server.setConfig({{"ws_timeout", 60000}});
    const auto result = call("GET", rest("/config?app=zub&login_id=abc&platform=mac"));
    ASSERT_EQ(result.error, QNetworkReply::NoError) << result.errorString.toStdString();
    EXPECT_EQ(result.json, Json({{"status", 0}, {"msg", ""}, {"data", {{"ws_timeout", 60000}}}}));
    const LoggedRequest logged = server.last("/rest/config");
    EXPECT_EQ(logged.method, "GET");
    EXPECT_EQ(logged.queryValue("login_id"), "abc");
    EXPECT_EQ(logged.queryValue("platform"), "mac");
}

} // namespace
