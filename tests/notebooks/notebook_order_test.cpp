/*
 * Checks the order in which notebooks are listed and how a server list is merged into the local
 * one. The order comes from a static sort that takes the list, the current time and, optionally, a
 * source store that tells which notebooks are being transcribed. The merge tests fill a new
 * provider for each row, hand it a server batch through sync, and then look at both the provider's
 * list and the stored box, since the two have to agree.
 */
#include "notebooks_fixture.h"

#include "data/extensions/notebook_model_extension.h"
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
    // Without a source store nothing counts as transcribing, so 5 is placed by its date. The
    // pinned 6 and 3 lead, the dated one before the one without a time, and 2 comes last for want
    // of a time.
    EXPECT_EQ(idsOf(NotebookProvider::sortList(list, testNowMs(), nullptr)),
        (QList<std::optional<qint64>> { 6, 3, 4, 1, 5, 2 }));

    SourceProvider sources;
    SourceModel audio;
    audio.id = 50;
    audio.nid = 5;
    audio.type = QStringLiteral("uploaded_audio2");
    // The second order depends on this source counting as audio in transcription; otherwise the
    // test would stop here rather than fail on the order.
    ASSERT_TRUE(NoteSourceModelExtension::isAudio(audio) && SourceTraits::isTranscribing(audio));
    await(sources.addToLocal(audio));
    // Notebook 5 rises from fifth place to first, above the pinned ones, and the others keep their
    // order among themselves.
    EXPECT_EQ(idsOf(NotebookProvider::sortList(list, testNowMs(), &sources)),
        (QList<std::optional<qint64>> { 5, 6, 3, 4, 1, 2 }));
}

// A sync never loses what this device holds: every notebook of either side stays, and a notebook
// both hold keeps the newer copy's fields except where that copy is blank.
TEST_F(NotebookOrderTest, SyncMergesTheServerListIntoTheLocalOneAndLosesNothing)
{
    // The latest date of all, so it leads each expected list. It has no counterpart in any batch
    // and must still survive.
    NotebookModel localOnly = dated(-100, localTime(2026, 4, 2));
    localOnly.is_local = true;
    NotebookModel february = dated(10, localTime(2026, 2, 1));
    NotebookModel april = dated(11, localTime(2026, 4, 1));
    NotebookModel timeless = dated(13, std::nullopt);

    NotebookModel march = dated(20, localTime(2026, 3, 1));
    const struct {
        const char* name;
        QList<NotebookModel> batch;
        QList<std::optional<qint64>> expected;
    } cases[] = {
        { "an empty server list keeps everything", {}, { -100, 11, 10, 13 } },
        { "a notebook from another device joins the rest", { march }, { -100, 11, 20, 10, 13 } },
        { "one id twice: the first server copy counts", { march, dated(20, localTime(2026, 1, 1)) },
            { -100, 11, 20, 10, 13 } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NotebookProvider provider;
        for (const NotebookModel& model : { localOnly, february, april, timeless })
            await(provider.addToLocal(model));
        await(provider.sync(row.batch));
        EXPECT_EQ(idsOf(provider.list()), row.expected);
        EXPECT_EQ(idsOf(stored()).size(), row.expected.size());
        // Holds for the row that sends 20 twice. The position alone is not enough there, so the
        // time is checked to be March, the first copy's, and not January.
        if (row.batch.size() > 1) {
            EXPECT_EQ(provider.getNotebookById(20)->updated_time, localTime(2026, 3, 1));
        }
    }
}

TEST_F(NotebookOrderTest, SyncKeepsTheNewerOfEachFieldAndNeverABlankOrOlderOne)
{
    // The March 10 date is the pivot: a remote copy of March 20 is later, one of March 5 is
    // earlier.
    NotebookModel local = dated(12, localTime(2026, 3, 10));
    local.created_time = localTime(2026, 3, 1);
    local.title = QStringLiteral("Weekly planning");
    local.snippet = QStringLiteral("What the team agreed");
    NotebookModelExtension::setTagList(local, { QStringLiteral("#work") });

    // Remote copies start with no title, snippet or tags set and with a different creation day, so
    // a row shows what absent fields do as well as the ones it sets.
    const auto server = [](std::optional<WDateTime> updated) {
        NotebookModel remote = dated(12, updated);
        remote.created_time = localTime(2026, 3, 2);
        return remote;
    };
    NotebookModel renamedElsewhere = server(localTime(2026, 3, 20));
    renamedElsewhere.title = QStringLiteral("Renamed elsewhere");
    NotebookModel blankAndLater = server(localTime(2026, 3, 20));
    blankAndLater.title = QString();
    // Three spaces count as blank, so the local snippet is kept although this copy is later.
    blankAndLater.snippet = QStringLiteral("   ");
    NotebookModel olderRename = server(localTime(2026, 3, 5));
    olderRename.title = QStringLiteral("Old name");
    olderRename.snippet = QStringLiteral("Old snippet");
    NotebookModel pinnedLater = server(localTime(2026, 3, 20));
    pinnedLater.stat = 1;
    NotebookModel timeless = server(std::nullopt);
    timeless.title = QStringLiteral("No time");

    const struct {
        const char* name;
        NotebookModel remote;
        QString title;
        QString snippet;
        WDateTime updated;
        std::optional<qint64> stat;
    } cases[] = {
        { "a later title from another device wins", renamedElsewhere, QStringLiteral("Renamed elsewhere"),
            QStringLiteral("What the team agreed"), localTime(2026, 3, 20), std::nullopt },
        { "a later copy without title or snippet keeps them", blankAndLater, QStringLiteral("Weekly planning"),
            QStringLiteral("What the team agreed"), localTime(2026, 3, 20), std::nullopt },
        { "an older copy changes nothing and the time stays", olderRename, QStringLiteral("Weekly planning"),
            QStringLiteral("What the team agreed"), localTime(2026, 3, 10), std::nullopt },
        { "a later pin arrives with the rest kept", pinnedLater, QStringLiteral("Weekly planning"),
            QStringLiteral("What the team agreed"), localTime(2026, 3, 20), 1 },
        { "a copy without time is the older one", timeless, QStringLiteral("Weekly planning"),
            QStringLiteral("What the team agreed"), localTime(2026, 3, 10), std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NotebookProvider provider;
        await(provider.addToLocal(local));
        await(provider.sync({ row.remote }));
        // Both copies carry id 12, so they have to merge into one entry.
        ASSERT_EQ(provider.list().size(), 1);
        // The same expectations run on the list in memory and on the stored record, which catches
        // a merge that reached just one of them.
        for (const NotebookModel& merged : { provider.list().first(), stored().first() }) {
            EXPECT_EQ(merged.title, row.title);
            EXPECT_EQ(merged.snippet, row.snippet);
            EXPECT_EQ(merged.updated_time, row.updated);
            EXPECT_EQ(merged.created_time, localTime(2026, 3, 1)) << "the creation time never moves";
            // No remote copy sets tags, so the local ones must stay even when the remote copy is
            // later.
            EXPECT_EQ(merged.tag_list, QStringList({ QStringLiteral("#work") }));
            EXPECT_EQ(merged.stat, row.stat);
        }
    }
}
