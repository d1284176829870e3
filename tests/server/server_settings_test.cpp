// The stand-in's settings record: one per user, and its data must be a map.
#include "server_test_client.h"
#include "stand_in_server.h"

#include <gtest/gtest.h>

using namespace testserver;
using servertest::call;
using servertest::jsonBody;

TEST(ServerSettingsTest, CreatingAgainUpdatesTheOneRecordAndDataMustBeAMap)
{
    StandInServer server;
    ASSERT_TRUE(server.start());
    const auto rest = [&](const QString& path) { return QUrl(server.apiBaseUrl() + path); };
    const Json first = call("POST", rest("/zub_settings"), jsonBody({ { "data", { { "tags", { "#A" } } } } })).data();
    ASSERT_TRUE(first["id"].is_number_integer());
    // This body leaves out "tags", so the read below can tell replacing the stored map from
    // merging into it.
    const Json second
        = call("POST", rest("/zub_settings"), jsonBody({ { "data", { { "tag_enabled", true } } } })).data();
    EXPECT_EQ(second["id"], first["id"]);
    ASSERT_EQ(server.records("zub_settings").size(), 1u);
    // The read passes 0 as the id in both path and query and still gets the user's record. Its
    // data equals the second map alone, so "tags" from the first POST is gone.
    EXPECT_EQ(call("GET", rest("/zub_settings/0?id=0")).data()["data"], Json({ { "tag_enabled", true } }));

    const QString path = QStringLiteral("/zub_settings/%1").arg(first["id"].get<qint64>());
    // A string in place of the map is refused through the JSON "status" of 1; the HTTP status is
    // not checked here.
    const auto refused = call("PUT", rest(path), jsonBody({ { "id", first["id"] }, { "data", "tags" } }));
    EXPECT_EQ(refused.json["status"], 1);
    const Json updated = call("PUT", rest(path),
        jsonBody({ { "id", first["id"] }, { "data", { { "tag_enabled", false }, { "tags", { "#B" } } } } }))
                             .data();
    EXPECT_EQ(updated["data"]["tags"], Json({ "#B" }));
}
