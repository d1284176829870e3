#include "note_actions_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "notes/media/note_utils.h"

using namespace noteactionstest;
namespace NME = NoteModelExtension;

namespace {

Json noteMediaPodcastNote(const char* status)
{
    return Json { { "id", 41 }, { "key", 1700000000041 }, { "nid", 5 }, { "title", "Pod" },
        { "content", Json { { "status", status }, { "storage_key", "u/source/podcast/data_x.json" } }.dump() } };
}

using NoteMediaTest = NoteActionsFixture;

} // namespace

TEST_F(NoteMediaTest, ConcurrentPodcastRefreshesSendOneRequestAndALoadingAnswerChangesNothing)
{
    NoteModel note = NoteModel::fromJson(noteMediaPodcastNote("loading"));
    NME::setStatByType(note, QStringLiteral("podcast"));
    note = await(provider->addToLocal(note));

    Json loading = noteMediaPodcastNote("loading");
    loading["title"] = "Changed while loading";
    server.setData("GET", "/rest/zub_podcast_async_v2", loading);
    auto first = testsupport::watch(NoteUtils::handleRefreshPodcast(host, note));
    auto second = testsupport::watch(NoteUtils::handleRefreshPodcast(host, note));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(server.count("/rest/zub_podcast_async_v2", "GET"), 1);
    EXPECT_EQ(server.last("/rest/zub_podcast_async_v2", "GET").queryValue("storage_key"),
        QStringLiteral("u/source/podcast/data_x.json"));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("1700000000041"))->title, QStringLiteral("Pod"));

    Json done = noteMediaPodcastNote("done");
    done["title"] = "Finished";
    server.setData("GET", "/rest/zub_podcast_async_v2", done);
    await(NoteUtils::handleRefreshPodcast(host, note));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("1700000000041"))->title, QStringLiteral("Finished"));

    // A failure is silent without the loading overlay and ends the refresh all the same.
    server.script("GET", "/rest/zub_podcast_async_v2", Scripted::http(500));
    await(NoteUtils::handleRefreshPodcast(host, note));
    await(NoteUtils::handleRefreshPodcast(host, note));
    EXPECT_EQ(server.count("/rest/zub_podcast_async_v2", "GET"), 4);
}
