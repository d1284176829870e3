#include "data/catalog/app_message_keys.h"
#include "notebook_actions_fixture.h"
#include "support/services/bare_services.h"

#include "shell/services/chat_services.h"

#include "kit/ui/w_navigator_utils.h"
#include "shell/w_event_emitter_extension.h"
#include "support/web_host_in_force.h"
#include "ui_kit/sheets/rename_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

using namespace nbactionstest;

namespace {

// The id is appended for a single notebook, so notebook 5 is updated at "/rest/zub_notebook/5".
const QString kActionNotebooks = QStringLiteral("/rest/zub_notebook");

class NotebookActionsTest : public NotebookActionsFixture {
protected:
    // Counts the updates of one notebook only, so other notebooks in the same test do not disturb
    // the number.
    int puts(qint64 id) const { return server.count(kActionNotebooks + QStringLiteral("/%1").arg(id), QStringLiteral("PUT")); }
    // Meaningful only after at least one PUT for this id, so the tests wait for puts(id) first.
    Json lastPut(qint64 id) const
    {
        return server.last(kActionNotebooks + QStringLiteral("/%1").arg(id), QStringLiteral("PUT")).json;
    }
    // Pushes a page named `name` over the navigator's first route.
    void pushNamed(const QString& name)
    {
        // The push is watched rather than awaited, because the test carries on while the page is
        // open. The route's name is what the open action decides by.
        testsupport::watch(WNavigatorUtils::push(host, new QLabel(name), { .name = name }));
        kittest::drainEvents();
    }
};

} // namespace

// Opens the same notebook with different pages on top and counts the routes left. Each case starts
// from two routes, the first one and the pushed one.
TEST_F(NotebookActionsTest, OpenPopsToTheFirstRouteUnlessHomeIsOnTopThenAnnounces)
{
    QList<MacOpenNotebookEvent> opened;
    const QMetaObject::Connection listening
        = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::openMacNotebookRequested,
            [&](const MacOpenNotebookEvent& event) { opened.append(event); });
    const NotebookModel model = notebook(4, QStringLiteral("Four"));

    // A page named "chat" is popped, leaving 1 route. "home" and "/" count as home and stay,
    // leaving 2, unless `replace` is set, which takes "home" down to 1 as well.
    const struct {
        const char* top;
        bool replace;
        qsizetype routesLeft;
    } cases[] = {
        { "chat", false, 1 },
        { "home", false, 2 },
        { "/", false, 2 },
        { "home", true, 1 },
    };
    for (const auto& c : cases) {
        pushNamed(QString::fromLatin1(c.top));
        ASSERT_EQ(nav->routes().size(), 2) << c.top;
        // A plain open: not newly created and without a note.
        await(NotebookUtils::handleTapNotebook(host, model, false, std::nullopt, c.replace));
        kittest::drainEvents();
        EXPECT_EQ(nav->routes().size(), c.routesLeft) << c.top << " replace " << c.replace;
        // Goes back to the first route, so the next case again starts from one route and its push
        // makes two.
        while (nav->routes().size() > 1) {
            WNavigatorUtils::safePop(nav->currentRoute()->view());
            kittest::drainEvents();
        }
    }
    // One event for each of the four cases, so the announcement does not depend on whether
    // anything was popped.
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened.first().notebook.id, 4);
    EXPECT_EQ(opened.first().isCreate, false);

    NoteModel note;
    note.id = 40;
    // The created flag and the note are passed on unchanged in the event.
    await(NotebookUtils::handleTapNotebook(host, model, true, note));
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened.last().note->id, 40);
    EXPECT_EQ(opened.last().isCreate, true);
    // The lambda refers to the local list `opened`, so the connection has to end before the test
    // returns.
    QObject::disconnect(listening);
}

// Plays the rename sheet three times on the same model: with the old title in extra blanks,
// dismissed, and with a new title.
TEST_F(NotebookActionsTest, RenameSendsOnlyAChangedTitle)
{
    const NotebookModel model = serverNotebook(5, QStringLiteral("Biology"));
    // Runs one rename from opening the sheet to the answer. A text is typed and submitted; nullopt
    // closes the sheet without submitting. The returned model is empty if the action gave none,
    // which makes the title checks fail rather than crash.
    const auto renameTo = [&](std::optional<QString> text) {
        auto outcome = testsupport::watch(NotebookUtils::handleRename(host, model));
        EXPECT_TRUE(testsupport::waitUntil([&] { return top<RenameSheet>() != nullptr; }));
        RenameSheet* sheet = top<RenameSheet>();
        // The field starts with the current title each time, as `model` itself is never changed
        // here.
        EXPECT_EQ(sheet->field()->text(), QStringLiteral("Biology"));
        EXPECT_EQ(sheet->title(), QStringLiteral("Name your notebook"));
        if (text) {
            sheet->field()->setText(*text);
            sheet->submit();
        } else {
            WNavigatorUtils::safePop(sheet);
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
        return outcome->value.value_or(NotebookModel {});
    };

    // The blanks are trimmed before comparing, so "  Biology " equals "Biology" and counts as no
    // change.
    EXPECT_EQ(renameTo(QStringLiteral("  Biology ")).title, QStringLiteral("Biology"));
    EXPECT_EQ(renameTo(std::nullopt).title, QStringLiteral("Biology"));
    kittest::drainEvents();
    // Checked after both harmless rounds, so neither of them may have sent an update.
    EXPECT_EQ(puts(5), 0);

    const NotebookModel renamed = renameTo(QStringLiteral("Cells"));
    EXPECT_EQ(renamed.title, QStringLiteral("Cells"));
    // A real rename stamps the update time, taken from the test clock and therefore exactly
    // comparable.
    EXPECT_EQ(renamed.updated_time, WDateTime::fromMillisecondsSinceEpoch(testNowMs()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts(5) == 1; }));
    EXPECT_EQ(lastPut(5).at("title"), "Cells");
    // The store shows the new title too, not just the returned model.
    EXPECT_EQ(provider->list().first().title, QStringLiteral("Cells"));
}

// Walks through refusal, silent refusal, cancel and confirm in one go, with two notebooks in the
// store and a recording under way throughout.
TEST_F(NotebookActionsTest, DeleteIsRefusedForTheRecordedNotebookAndAsksOtherwise)
{
    const NotebookModel recorded = serverNotebook(5);
    const NotebookModel other = serverNotebook(6);
    auto recording = std::make_shared<RecordingAt>();
    // The part before the underscore is matched with the notebook: "5_50" blocks notebook 5 and
    // lets notebook 6 through.
    recording->m_id = QStringLiteral("5_50");
    Services::set<RecordingServices>(recording);

    EXPECT_FALSE(await(NotebookUtils::handleDelete(host, recorded)));
    EXPECT_EQ(overlayText(), QStringLiteral("Please stop the recording first."));
    // The refusal comes before any question, so no alert may be open.
    EXPECT_EQ(top<WMacAlertView>(), nullptr);

    // Recording without a session id of two parts: refused without a word.
    WLoadingUtils::dismiss();
    recording->m_id.reset();
    // Refused even though notebook 6 is not the one being recorded: without an id the action
    // cannot tell which notebook is in use.
    EXPECT_FALSE(await(NotebookUtils::handleDelete(host, other)));
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest(), std::nullopt);

    // Another notebook during the recording reaches the confirmation; cancelling keeps it.
    recording->m_id = QStringLiteral("5_50");
    // Watched, since the action now waits for the alert that answerAlert() clicks.
    auto cancelled = testsupport::watch(NotebookUtils::handleDelete(host, other));
    const std::optional<QStringList> asked = answerAlert(false);
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked,
        (QStringList { "Delete this notebook?", "This action cannot be undone.", "Cancel", "Confirm" }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->value, false);
    // Both notebooks are still there after the cancel.
    EXPECT_EQ(provider->list().size(), 2);

    auto confirmed = testsupport::watch(NotebookUtils::handleDelete(host, other));
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmed->done; }));
    EXPECT_EQ(confirmed->value, true);
    // Only notebook 5 is left in the store; the server's DELETE may follow later, hence the wait
    // below.
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 5 }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kActionNotebooks + "/6", "DELETE") == 1; }));
    // No toast, error or loading indicator is left behind by a deletion that worked.
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

// A local notebook is removed from the store without a request, and with other wording in the
// alert. The second half lets the deletion fail on the way.
TEST_F(NotebookActionsTest, DeleteOfALocalNotebookAsksToRemoveAndAFailureStillAnswersTrue)
{
    NotebookModel local = notebook(-30, QStringLiteral("Local"));
    // This flag picks the "Remove" wording over the "Delete" one.
    local.is_local = true;
    local = await(provider->addToLocal(local));
    auto removed = testsupport::watch(NotebookUtils::handleDelete(host, local));
    const std::optional<QStringList> asked = answerAlert(true);
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, (QStringList { "Remove this?", "You won't see it again.", "Cancel", "Remove" }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return removed->done; }));
    EXPECT_EQ(removed->value, true);
    EXPECT_TRUE(provider->list().isEmpty());
    // Counted without naming a method, on the notebook path itself.
    EXPECT_EQ(server.count(kActionNotebooks), 0);

    // A deletion the store fails (its notebook's chats cannot go): the error toast, and the answer
    // is still true.
    class FailingChats : public testsupport::BareChatServices {
    public:
        QCoro::Task<void> deleteByNotebook(NotebookModel) override
        {
            throw WException(QStringLiteral("error"), QStringLiteral("disk full"));
            // Never reached, but it makes the function a coroutine. The exception then travels in
            // the returned task and surfaces where the task is awaited, as a real failure would.
            co_return;
        }
    };
    Services::set<ChatServices>(std::make_shared<FailingChats>());
    // Notebook 8 is neither in the store nor on the server, and the action still asks and goes on
    // to the chats, where it fails.
    auto failed = testsupport::watch(NotebookUtils::handleDelete(host, notebook(8)));
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed->done; }));
    // True therefore means that the user confirmed, not that the deletion worked; the error toast
    // is what reports the failure.
    EXPECT_EQ(failed->value, true);
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::error), QStringLiteral("disk full"));
}

// Pins and unpins in turn, with stat going to 1 and back to 0.
TEST_F(NotebookActionsTest, PinTogglesThroughTheStore)
{
    const NotebookModel model = serverNotebook(7);
    const NotebookModel pinned = await(NotebookUtils::handleTogglePin(host, model));
    EXPECT_EQ(pinned.stat, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts(7) == 1; }));
    EXPECT_EQ(lastPut(7).at("stat"), 1);
    // Starts from the returned model, whose stat is 1; `model` still holds the earlier value.
    EXPECT_EQ(await(NotebookUtils::handleTogglePin(host, pinned)).stat, 0);
}

// Takes one notebook through the same folder, a dismissal, no folder and a new folder, and counts
// the updates along the way.
TEST_F(NotebookActionsTest, MoveSendsOnlyAnotherFolderAndKeepsTheUpdateTime)
{
    auto folders = std::make_shared<PickedFolders>();
    Services::set<FolderServices>(folders);
    NotebookModel model = notebook(9, QStringLiteral("Nine"));
    model.fid = 77;
    model.updated_time = localTime(2026, 1, 2);
    // Added by hand instead of through serverNotebook(), because the folder and the update time
    // must be set before the server and the store take the model.
    server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
    model = await(provider->addToLocal(model));

    // The same folder, and a dismissal: nothing is sent.
    folders->answers = { 77 };
    // The queue holds a single answer. This call picks folder 77, where the notebook already is,
    // and the next one finds the queue empty and counts as a dismissal.
    EXPECT_EQ(await(NotebookUtils::handleMoveToFolder(host, model)).fid, 77);
    EXPECT_EQ(await(NotebookUtils::handleMoveToFolder(host, model)).fid, 77);
    // The picker is told the notebook's present folder each time.
    EXPECT_EQ(folders->asked, (QList<std::optional<qint64>> { 77, 77 }));
    kittest::drainEvents();
    EXPECT_EQ(puts(9), 0);

    // The All-notebooks row: "fid" null with the old update time.
    folders->answers = { std::nullopt };
    // The picker returned a choice without a folder, which moves the notebook out of 77 and is not
    // the same as a dismissal.
    const NotebookModel moved = await(NotebookUtils::handleMoveToFolder(host, model));
    EXPECT_EQ(moved.fid, std::nullopt);
    EXPECT_EQ(moved.updated_time, model.updated_time);
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts(9) == 1; }));
    const Json sent = lastPut(9);
    // The key must be present with null as its value. Checking presence first tells this apart
    // from an update that leaves the folder out.
    ASSERT_TRUE(sent.contains("fid"));
    EXPECT_TRUE(sent.at("fid").is_null());
    // Sent along unchanged, so a move does not make the notebook look freshly edited.
    EXPECT_EQ(sent.at("updated_time"), model.updated_time->toIso8601String().toStdString());

    folders->answers = { 12 };
    // Uses the moved model, so the step goes from no folder to 12 and makes the second PUT.
    EXPECT_EQ(await(NotebookUtils::handleMoveToFolder(host, moved)).fid, 12);
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts(9) == 2; }));
    EXPECT_EQ(lastPut(9).at("fid"), 12);
}

// Toggles the sharing value of four notebooks and checks the answer, the update time and the
// request for each.
TEST_F(NotebookActionsTest, WebLinkSwitchFlipsBitOneWithoutTouchingTheUpdateTime)
{
    // Only the lowest bit changes and the next one is kept: 3 becomes 2, 2 becomes 3 and 1 becomes
    // 0. A missing value counts as 0 and becomes 1.
    const struct {
        std::optional<qint64> before;
        qint64 after;
    } cases[] = { { std::nullopt, 1 }, { 3, 2 }, { 1, 0 }, { 2, 3 } };
    // Each case gets its own id, so puts(id) == 1 counts that case's update alone.
    qint64 id = 20;
    for (const auto& c : cases) {
        NotebookModel model = notebook(id, QStringLiteral("Web"));
        model.share_stat = c.before;
        model.updated_time = localTime(2026, 2, 1);
        server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
        model = await(provider->addToLocal(model));
        const NotebookModel updated = await(NotebookUtils::handleToggleNotebookWebSharable(host, model));
        EXPECT_EQ(updated.share_stat, c.after) << id;
        EXPECT_EQ(updated.updated_time, model.updated_time) << id;
        ASSERT_TRUE(testsupport::waitUntil([&] { return puts(id) == 1; })) << id;
        EXPECT_EQ(lastPut(id).at("share_stat"), c.after) << id;
        ++id;
    }
}

// Shares and copies a link, then repeats both to see that the usage events are not sent again.
TEST_F(NotebookActionsTest, ShareAndCopyOfTheLinkUseTheClipboardAndReportOncePerRun)
{
    NotebookModel model = notebook(31, QStringLiteral("Linked"));
    model.uid = 12345678;
    const QString link = NotebookModelExtension::getShareLink(model);
    // Start and end are checked separately because the share id in between is not fixed by the
    // test.
    ASSERT_TRUE(link.startsWith(QStringLiteral("https://share.example/nb/")));
    ASSERT_TRUE(link.endsWith(QStringLiteral("?u=12345678&n=31")));

    // Cleared before each action, so the link found afterwards must come from that action.
    QApplication::clipboard()->clear();
    await(NotebookUtils::handleShareWebShareLink(model));
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    // Sharing also ends on the clipboard here, but with its own toast text.
    EXPECT_EQ(overlayText(), QStringLiteral("Content copied to clipboard"));

    QApplication::clipboard()->clear();
    await(NotebookUtils::handleCopyWebShareLink(model));
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    EXPECT_EQ(overlayText(), QStringLiteral("Link copied to clipboard"));

    // Both events must have arrived before the repeats start; otherwise a late first event could
    // be taken for a repeated one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tracks().size() == 2; }));
    await(NotebookUtils::handleShareWebShareLink(model));
    await(NotebookUtils::handleCopyWebShareLink(model));
    kittest::drainEvents();
    // Four actions, still two events: the second round sent nothing.
    ASSERT_EQ(tracks().size(), 2);
    EXPECT_EQ(tracks()[0].json.at("type"), "nb_web_share");
    EXPECT_EQ(tracks()[0].json.at("payload"), (Json { { "notebook_id", 31 } }));
    EXPECT_EQ(tracks()[1].json.at("type"), "nb_web_copy");
}

// Takes the link template away and checks that both actions refuse, leaving the clipboard and the
// event log alone.
TEST_F(NotebookActionsTest, WithoutAWebHostNeitherShareNorCopyGivesABareLink)
{
    const testsupport::WebHostInForce noWebHost { QString() };
    // Replaces the configuration from SetUp, including its link template. The link then starts
    // with "/notes/", a path without a host.
    mountConfig(Json::object());
    NotebookModel model = notebook(32, QStringLiteral("Unlinked"));
    model.uid = 12345678;
    ASSERT_TRUE(NotebookModelExtension::getShareLink(model).startsWith(QStringLiteral("/notes/")));
    for (const bool copy : { false, true }) {
        // A known text goes in first, so an unwanted copy would show as a change.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        await(copy ? NotebookUtils::handleCopyWebShareLink(model) : NotebookUtils::handleShareWebShareLink(model));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept")) << copy;
        EXPECT_EQ(overlayText(), wTr(Msg::sheetShareWebLinksUnavailable)) << copy;
    }
    kittest::drainEvents();
    EXPECT_TRUE(tracks().isEmpty());
}

// Runs the two share actions without a source and again with one.
TEST_F(NotebookActionsTest, ShareSheetsOpenWithTheFirstSourceAndNothingWithout)
{
    const NotebookModel model = serverNotebook(41);
    await(NotebookUtils::handleTapNotebookShareTranscript(host, model));
    await(NotebookUtils::handleTapNotebookShareNotebook(host, model));
    kittest::drainEvents();
    // With no source in the store neither action opens a sheet.
    EXPECT_TRUE(exporter->sheets.isEmpty());

    // "nid" 41 links this source to the notebook, which is how the actions find it.
    addSource(R"({"id":410,"nid":41,"type":"text2","content":"x"})");
    await(NotebookUtils::handleTapNotebookShareTranscript(host, model));
    await(NotebookUtils::handleTapNotebookShareNotebook(host, model));
    kittest::drainEvents();
    // "full notebook" shows that the second action goes through showFullNotebookShareSheet rather
    // than showNotebookShareSheet.
    EXPECT_EQ(exporter->sheets, (QStringList { "transcript 41 410", "full notebook 41 410" }));
}

// The services and NotebookUtils work on the same static set, so clearing it through one empties
// it for the other.
TEST_F(NotebookActionsTest, TheNoteFetchSetEmptiesThroughTheServices)
{
    NotebookUtils::initNoteCache().insert(5);
    NotebookUtils::initNoteCache().insert(-1);
    Services::get<NotebookServices>().clearInitNoteCache();
    EXPECT_TRUE(NotebookUtils::initNoteCache().isEmpty());
}
