/*
 * Checks how NoteSharing turns a note record into page and video links, media addresses, a
 * sharable flag and a background option. Before each test the fixture lists one notebook with id 9
 * and uid 4. A note is then parsed from short JSON, passed to a static NoteSharing call, and the
 * result is compared with text built from the same WCryptoUtils encodings. Configuration and
 * output services are added only inside the tests that need them, so the other tests see the
 * built-in templates.
 */
#include "kit/crypto/w_crypto_utils.h"
#include "notes/model/note_share_links.h"
#include "notes_fixture.h"

using namespace notestest;

class NoteShareLinksTest : public NotesTest {
protected:
    void SetUp() override
    {
        NotesTest::SetUp();
        m_notebooks = installFake<NotebookServices, FakeNotebookServices>();
        NotebookModel notebook;
        notebook.id = 9;
        notebook.uid = 4;
        m_notebooks->notebooks = { notebook };
    }

    // The uid goes first and the notebook id second. Both must match the notebook from SetUp and
    // the uid and nid in the notes, or the expected links no longer fit.
    static QString shareId() { return WCryptoUtils::instance().wEncode(4, 9); }
    static QString noteId() { return WCryptoUtils::instance().wEncode2(5); }

    std::shared_ptr<FakeNotebookServices> m_notebooks;
};

TEST_F(NoteShareLinksTest, EachTypeHasItsPath)
{
    // The value 16392 is 16384 + 8, so that row has two bits set at once and still has to give the
    // summary path.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"stat":8192})", "/audio_overview?note_id=" }, { R"({"stat":32768})", "/brainrot?note_id=" },
        { R"({"stat":128})", "/todo?note_id=" }, { R"({"stat":2})", "/quiz?note_id=" },
        { R"({"stat":4})", "/flash?note_id=" }, { R"({"stat":8})", "/summary?note_id=" },
        { R"({"stat":16392})", "/summary?note_id=" },
        { R"({"stat":16384})", "/summary?note_id=" }, // mind map: no entry of its own
        { R"({"stat":65536})", "/summary?note_id=" }, // chart
        { R"({})", "/summary?note_id=" }, // "note"
    };
    for (const auto& [stat, path] : cases) {
        NoteModel n = note(stat);
        n.id = 5;
        n.nid = 9;
        n.uid = 4;
        // For stat 2 this is "/notes/", the share id, "/quiz?note_id=" and the encoded 5.
        // Comparing only the end leaves whatever stands before "/notes/" unchecked.
        const QString expected = QStringLiteral("/notes/") + shareId() + QLatin1String(path) + noteId();
        EXPECT_TRUE(NoteSharing::getShareLink(n).endsWith(expected))
            << stat << " " << NoteSharing::getShareLink(n).toStdString();
    }
}

TEST_F(NoteShareLinksTest, AConfiguredMapReplacesTheBuiltInOneWhole)
{
    mountConfig(json(R"({"notebook_note_share_templates":{"quiz":"q/{share_id}/{uid}/{nid}/{note_id}/{share_id}"},)"
                     R"("notebook_brainrot_share_template":"v/{share_id}/{uid}/{nid}/{note_id}"})"));
    NoteModel quiz = note(R"({"id":5,"nid":9,"uid":4,"stat":2})");
    EXPECT_EQ(NoteSharing::getShareLink(quiz), QStringLiteral("q/%1/4/9/%2/%1").arg(shareId(), noteId()));
    NoteModel todo = note(R"({"id":5,"nid":9,"uid":4,"stat":128})");
    EXPECT_TRUE(NoteSharing::getShareLink(todo).endsWith(
        QStringLiteral("/notes/%1/summary?note_id=%2").arg(shareId(), noteId())));

    // The short video's own link carries the plain decimal id; a missing one is -1.
    NoteModel video = note(R"({"id":5,"nid":9,"uid":4,"stat":32768})");
    EXPECT_EQ(NoteSharing::getBrainrotVideoShareLink(video), QStringLiteral("v/%1/4/9/5").arg(shareId()));
    EXPECT_EQ(NoteSharing::getVideoShareLink(video), NoteSharing::getBrainrotVideoShareLink(video));
    // With no id, nid or uid in the note the share id is empty, which leaves two slashes in a row,
    // and the three numbers are -1 each.
    EXPECT_EQ(NoteSharing::getBrainrotVideoShareLink(note(R"({"stat":32768})")), QStringLiteral("v//-1/-1/-1"));
    EXPECT_EQ(NoteSharing::getVideoShareLink(quiz), std::nullopt);
}

TEST_F(NoteShareLinksTest, ShortVideoLinksEncodedAndDecimalIds)
{
    // No configuration is mounted here, so both links come from built-in templates: the page link
    // ends in the encoded id, the video link in a plain 5.
    NoteModel video = note(R"({"id":5,"nid":9,"uid":4,"stat":32768})");
    EXPECT_TRUE(NoteSharing::getShareLink(video).endsWith(QStringLiteral("brainrot?note_id=") + noteId()));
    EXPECT_TRUE(
        NoteSharing::getBrainrotVideoShareLink(video).endsWith(QStringLiteral("/note/brainrot/%1/5").arg(shareId())));
}

TEST_F(NoteShareLinksTest, UnknownNotebookMediaAndFlags)
{
    // Notebook 77 is not listed and the note has no uid, so the share id is empty, yet a link is
    // still made.
    NoteModel stranger = note(R"({"id":5,"nid":77,"stat":128})");
    EXPECT_TRUE(NoteSharing::getShareLink(stranger).endsWith(QStringLiteral("/notes//todo?note_id=") + noteId()));
    EXPECT_EQ(NoteSharing::getShareId(note("{}")), WCryptoUtils::instance().wEncode2(-1));

    NoteModel podcast = note(R"({"stat":8192,"podcast":{"status":"done"}})");
    // Qt treats a null and an empty string as equal, so this check accepts either.
    EXPECT_EQ(NoteSharing::podcastAudioUrl(podcast), QString());
    NoteModel emptyAudio = note(R"({"stat":8192,"podcast":{"audio_url":""}})");
    EXPECT_EQ(NoteSharing::podcastAudioUrl(emptyAudio), QString());
    NoteModel mindmap = note(R"({"stat":16384,"content":"{}"})");
    EXPECT_EQ(NoteSharing::mindmapUrl(mindmap), QString());

    EXPECT_FALSE(NoteSharing::webSharable(note("{}")));
    EXPECT_TRUE(NoteSharing::webSharable(note(R"({"share_stat":3})")));
    EXPECT_FALSE(NoteSharing::webSharable(note(R"({"share_stat":2})")));
}

TEST_F(NoteShareLinksTest, ShortVideoBackgroundFallsBackToTheFirst)
{
    NoteModel video = note(R"({"stat":32768,"brainrot":{"video_id":"subway"}})");
    // Only the default output services are in place at this point, so there is no first option to
    // fall back to.
    EXPECT_EQ(NoteSharing::brainrotTemplate(video), std::nullopt);

    auto outputs = installFake<OutputServices, FakeOutputServices>();
    WOptionItem first;
    first.id = QStringLiteral("minecraft");
    WOptionItem second;
    second.id = QStringLiteral("subway");
    outputs->options = { first, second };
    // The match is the second entry, which shows that the id decides and not the position. "lava"
    // matches nothing and gets the first entry, as does a note without a brainrot part.
    EXPECT_EQ(NoteSharing::brainrotTemplate(video)->id, QStringLiteral("subway"));
    NoteModel unknown = note(R"({"stat":32768,"brainrot":{"video_id":"lava"}})");
    EXPECT_EQ(NoteSharing::brainrotTemplate(unknown)->id, QStringLiteral("minecraft"));
    NoteModel bare = note(R"({"stat":32768})");
    EXPECT_EQ(NoteSharing::brainrotTemplate(bare)->id, QStringLiteral("minecraft"));
}
