#include "notebooks_fixture.h"

#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

using namespace notebookstest;

namespace {

NotebookModel dated(qint64 id, std::optional<WDateTime> updated, std::optional<qint64> stat = std::nullopt)
{
    NotebookModel model = notebook(id);
    model.updated_time = updated;
    model.stat = stat;
    return model;
}

class NotebookOrderTest : public NotebooksFixture { };

} // namespace

TEST_F(NotebookOrderTest, TranscribingThenPinnedThenNewest)
{
    const WDateTime now = WDateTime::fromMillisecondsSinceEpoch(testNowMs());
    const QList<NotebookModel> list {
        dated(1, localTime(2026, 3, 1)),
        dated(2, std::nullopt),
        dated(3, std::nullopt, 1), // pinned, no time
        dated(4, now), // unpinned, updated now
        dated(5, localTime(2026, 1, 1)), // its audio is being transcribed
        dated(6, localTime(2026, 2, 1), -7),
    };
    EXPECT_EQ(idsOf(NotebookProvider::sortList(list, testNowMs(), nullptr)),
        (QList<std::optional<qint64>> { 6, 3, 4, 1, 5, 2 }));

    SourceProvider sources;
    SourceModel audio;
    audio.id = 50;
    audio.nid = 5;
    audio.type = QStringLiteral("uploaded_audio2");
    ASSERT_TRUE(NoteSourceModelExtension::isAudio(audio) && NoteSourceModelExtension::isTranscribing(audio));
    await(sources.addToLocal(audio));
    EXPECT_EQ(idsOf(NotebookProvider::sortList(list, testNowMs(), &sources)),
        (QList<std::optional<qint64>> { 5, 6, 3, 4, 1, 2 }));
}

TEST_F(NotebookOrderTest, SyncMergesTheServerListIntoTheLocalOne)
{
    NotebookModel localOnly = dated(-100, localTime(2026, 4, 2));
    localOnly.is_local = true;
    NotebookModel february = dated(10, localTime(2026, 2, 1));
    NotebookModel april = dated(11, localTime(2026, 4, 1));
    NotebookModel sharedLocal = dated(12, localTime(2026, 1, 5), 0);
    sharedLocal.title = QStringLiteral("local copy");
    NotebookModel timelessLocal = dated(13, std::nullopt); // counts as now: dropped

    struct Case {
        const char* name;
        QList<NotebookModel> batch;
        QList<std::optional<qint64>> expected;
        const char* titleOf12 = "";
    };
    NotebookModel march = dated(20, localTime(2026, 3, 1));
    NotebookModel lateMarch = dated(21, localTime(2026, 3, 20));
    NotebookModel sharedServer = dated(12, localTime(2026, 3, 15));
    sharedServer.title = QStringLiteral("server copy");
    NotebookModel serverAprilCopy = dated(11, localTime(2026, 3, 25));
    const QList<Case> cases {
        { "empty batch keeps only local-only", {}, { -100 } },
        { "older local stays, newer local goes", { march, lateMarch }, { 21, 20, 10, 12 }, "local copy" },
        { "server wins on a shared id", { march, sharedServer, serverAprilCopy }, { 11, 12, 20, 10 }, "server copy" },
    };
    for (const Case& c : cases) {
        NotebookProvider provider;
        for (const NotebookModel& model : { localOnly, february, april, sharedLocal, timelessLocal })
            await(provider.addToLocal(model));
        await(provider.sync(c.batch));
        EXPECT_EQ(idsOf(provider.list()), c.expected) << c.name;
        EXPECT_EQ(idsOf(stored()).size(), c.expected.size()) << c.name;
        for (const NotebookModel& model : provider.list()) {
            if (model.id == 12) {
                EXPECT_EQ(model.title, QString::fromLatin1(c.titleOf12)) << c.name;
            }
        }
    }
}

TEST_F(NotebookOrderTest, SyncStampsServerNotebooksWithoutTime)
{
    NotebookProvider provider;
    await(provider.addToLocal(dated(1, localTime(2026, 3, 9))));
    await(provider.sync({ dated(2, std::nullopt), dated(3, localTime(2026, 3, 8)) }));
    // Stamped now, so the oldest server time is Mar 8 and the local notebook from Mar 9 goes.
    ASSERT_EQ(idsOf(provider.list()), (QList<std::optional<qint64>> { 2, 3 }));
    EXPECT_EQ(provider.list().first().updated_time, WDateTime::fromMillisecondsSinceEpoch(testNowMs()));
    EXPECT_EQ(provider.getNotebookById(2)->id, 2);
}
