#include "server_test_client.h"
#include "stand_in_server.h"

#include <gtest/gtest.h>

using namespace testserver;
using servertest::call;

namespace {

class ServerNotesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    Json list(const QString& pathAndQuery) { return call("GET", QUrl(server.apiBaseUrl() + pathAndQuery)).json; }

    StandInServer server;
};

TEST_F(ServerNotesTest, NotesAreListedPerNotebookNewestFirst)
{
    // The older note goes in first, so a list in insertion order would give 1, 2 and fail the
    // check for 2, 1 below.
    server.addRecord(
        QStringLiteral("zub_notes"), { { "id", 1 }, { "nid", 5 }, { "updated_time", "2025-01-01T10:00:00" } });
    server.addRecord(
        QStringLiteral("zub_notes"), { { "id", 2 }, { "nid", 5 }, { "updated_time", "2025-02-01T10:00:00" } });
    server.addRecord(QStringLiteral("zub_notes"), { { "id", 3 }, { "nid", 6 } });

    const Json five = list(QStringLiteral("/zub_notes?nid=5"));
    // The size check below is an ASSERT because indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(five["status"], 0);
    ASSERT_EQ(five["data"]["list"].size(), 2u);
    EXPECT_EQ(five["data"]["list"][0]["id"], 2);
    EXPECT_EQ(five["data"]["list"][1]["id"], 1);

    const Json none = list(QStringLiteral("/zub_notes"));
    EXPECT_EQ(none["status"], 1);
    EXPECT_EQ(none["msg"], "nid is required");
    // One note by id is the plain resource.
    EXPECT_EQ(list(QStringLiteral("/zub_notes/3"))["data"]["nid"], 6);
}

TEST_F(ServerNotesTest, TemplatesAreListedNewestFirst)
{
    server.addRecord(QStringLiteral("zub_templates"), { { "id", 4 }, { "created_time", "2025-01-01T10:00:00" } });
    server.addRecord(QStringLiteral("zub_templates"), { { "id", 9 }, { "created_time", "2025-03-01T10:00:00" } });
    const Json answer = list(QStringLiteral("/zub_templates"));
    ASSERT_EQ(answer["data"]["list"].size(), 2u);
    EXPECT_EQ(answer["data"]["list"][0]["id"], 9);
}

} // namespace
