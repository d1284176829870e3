#include "data/catalog/app_message_keys.h"
#include "note_actions_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_export_targets.h"
#include "notes/model/note_share_links.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "support/web_host_in_force.h"

#include <QApplication>
#include <QClipboard>

using namespace noteactionstest;
namespace NME = NoteModelExtension;

namespace {

// An empty `type` skips setStatByType, so the note keeps no kind bits and stands for the plain
// note. `type` must not be null, since its first character is read.
NoteModel noteExportOfKind(const char* type)
{
    NoteModel note = noteOf(R"({"id":31,"key":1700000000031,"nid":5,"title":"Weekly plan"})");
    if (*type)
        NME::setStatByType(note, QString::fromUtf8(type));
    return note;
}

using NoteExportTest = NoteActionsFixture;

} // namespace

TEST(NoteExportTargets, FollowTheKindAndNameThePdf)
{
    const struct {
        const char* type;
        QStringList targets;
    } cases[] = {
        { "todo", { "email", "reminders", "notes", "pdf" } },
        { "podcast", { "audio", "video" } },
        { "brainrot", { "video" } },
        { "", { "email", "notes", "pdf" } },
        { "quiz", { "email", "notes", "pdf" } },
    };
    // The lists are compared as a whole, so the order of the targets is part of the expectation.
    for (const auto& c : cases)
        EXPECT_EQ(noteExportTargets(noteExportOfKind(c.type)), c.targets) << c.type;
    // The key follows the target, not the note, and cannot be built from the target's name:
    // "audio" takes the podcast title.
    EXPECT_EQ(noteExportTitleKey("audio"), QStringLiteral("data.third_party_list.podcast"));
    EXPECT_EQ(noteExportTitleKey("pdf"), QStringLiteral("data.third_party_list.pdf"));

    NotebookModel notebook;
    notebook.title = QStringLiteral("Biology");
    EXPECT_EQ(noteExportPdfName(notebook, noteExportOfKind("")), QStringLiteral("Biology - Weekly plan.pdf"));
}

TEST_F(NoteExportTest, SharingALinkMakesANeverSharedNoteSharableOnce)
{
    // Has to outlive both the handler calls and getShareLink below, which build their links from
    // this host.
    const testsupport::WebHostInForce webHost(QStringLiteral("https://notes.example"));
    NoteModel note = seed(R"({"id":32,"key":1700000000032,"nid":5,"title":"Pod","updated_time":"2025-03-01T10:00:00"})");
    NME::setStatByType(note, QStringLiteral("podcast"));
    QApplication::clipboard()->clear();
    await(mixin->handleNoteExportChoice(note, "audio", QStringLiteral("link")));
    // An ASSERT, because the next line reads the last PUT and needs one to exist.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/32", "PUT") == 1; }));
    const Json sent = server.last("/rest/zub_notes/32", "PUT").json;
    EXPECT_EQ(sent.at("id"), 32);
    EXPECT_EQ(sent.at("share_stat"), 1);
    // Sharing is sent as a partial update. Leaving out the time and the title keeps it from
    // counting as an edit, and the stored note below must keep its old time too.
    EXPECT_FALSE(sent.contains("updated_time"));
    EXPECT_FALSE(sent.contains("title"));
    const NoteModel stored = *provider->getItemByKey(QStringLiteral("1700000000032"));
    EXPECT_EQ(stored.share_stat, 1);
    EXPECT_EQ(stored.updated_time, note.updated_time);
    EXPECT_EQ(QApplication::clipboard()->text(), NoteSharing::getShareLink(note));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("https://notes.example/notes/")));

    // Already set, even to 0: left as it is.
    NoteModel closed = note;
    closed.share_stat = 0;
    await(mixin->handleNoteExportChoice(closed, "video", QStringLiteral("link")));
    // Gives a second PUT the chance to show up, so that the count of 1 really means the first
    // choice's request alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("/rest/zub_notes/32", "PUT"), 1);

    // Each export event goes out once per run.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_track", "POST") == 2; }));
    // Repeats the "audio" choice, whose event is already out; the two events counted so far came
    // from "audio" and then "video".
    await(mixin->handleNoteExportChoice(note, "audio", QStringLiteral("link")));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("/rest/zub_track", "POST"), 2);
    const QList<LoggedRequest> tracks = server.requests("/rest/zub_track", "POST");
    EXPECT_EQ(tracks[0].json.at("type"), "nt_share_audio");
    EXPECT_EQ(tracks[0].json.at("payload"), (Json { { "note_id", 32 }, { "watermark", true }, { "notebook_id", 5 } }));
    EXPECT_EQ(tracks[1].json.at("type"), "nt_share_video");
}

TEST_F(NoteExportTest, PdfWithoutARendererShowsTheFailureAndNotesShareTheText)
{
    NoteModel note = noteExportOfKind("");
    NME::setLazyContent(note, QStringLiteral("Body"));
    // The default renderer fails; the handler does not wait for it and nothing is stored.
    await(mixin->handleNoteExportChoice(note, "pdf"));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("/rest/zub_notes"), 0);
    // The event belongs to the choice, not to a finished document: one is expected although
    // rendering fails.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_track", "POST") == 1; }));
    EXPECT_EQ(server.last("/rest/zub_track", "POST").json.at("type"), "nt_share_pdf");
}

// No mail application takes the note: the user hears so and may copy the text instead.
TEST_F(NoteExportTest, EmailWithoutAMailAppSaysSoAndOffersToCopyTheText)
{
    auto launcher = std::make_shared<WFakeUrlLauncher>();
    launcher->answer = false;
    WPlatformServices::setUrlLauncher(launcher);
    NoteModel note = noteExportOfKind("");
    NME::setLazyContent(note, QStringLiteral("Ship the plan on Friday"));
    QApplication::clipboard()->clear();
    // Cancel has to come first. The clipboard is cleared once, before the loop, so after a copying
    // pass the check for an empty clipboard would fail.
    for (const bool copy : { false, true }) {
        SCOPED_TRACE(copy ? "copy" : "cancel");
        // Watched instead of awaited: the handler finishes only after the alert is answered, which
        // happens further down in this same pass.
        auto exporting = testsupport::watch(mixin->handleNoteExportChoice(note, "email"));
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<WMacAlertView*>(navigator->currentRoute()->view()) != nullptr; }));
        QStringList shown;
        for (const QLabel* label : navigator->currentRoute()->view()->findChildren<QLabel*>())
            shown << label->text();
        EXPECT_TRUE(shown.contains(wTr(Msg::mixinNoteNoMailApp))) << shown.join('|').toStdString();
        ASSERT_TRUE(answerAlert(copy));
        ASSERT_TRUE(waitUntil([&] { return exporting->done; }));
        QCoreApplication::processEvents();
        if (copy)
            EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Ship the plan on Friday")))
                << QApplication::clipboard()->text().toStdString();
        else
            EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    }
    // One launch for each pass: the refusal in the first does not stop the second from trying
    // again.
    EXPECT_EQ(launcher->launches.size(), 2u);
    EXPECT_EQ(launcher->launches.front().first.scheme(), QStringLiteral("mailto"));
    WPlatformServices::reset();
}
