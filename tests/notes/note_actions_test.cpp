/*
 * Runs a note mixin's card, menu and page actions against a logging server and a live note store,
 * and checks each effect where it lands: in the returned note, the store, the logged request, the
 * clipboard or the navigator's current route. A save can end after the action's own task does, so
 * the tests read the store at once but wait for requests. Actions that stop for an alert or a page
 * are watched instead of awaited, because the test itself has to answer them.
 */
#include "kit/kit_message_keys.h"
#include "note_actions_fixture.h"
#include "support/services/bare_services.h"

#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/export_install.h"
#include "kit/w_i18n.h"
#include "shell/services/source_services.h"
#include "sources/details/image_preview_page.h"
#include "support/code_fence_cases.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_popup_menu.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>

using namespace noteactionstest;
namespace NME = NoteModelExtension;

namespace {

// The key is the fixed base plus the id, so id 7 is stored under 1700000000007, the literal the
// tests look up. Notebook id 5 matches the one the fixture opened. With a count of 0 the result is
// an empty shell for decoding the content of a logged request.
NoteModel todoNote(qint64 id, int count)
{
    NoteModel note;
    note.id = id;
    note.key = 1'700'000'000'000 + id;
    note.nid = 5;
    NME::setStatByType(note, QStringLiteral("todo"));
    QList<TodoModel> items;
    for (int i = 0; i < count; ++i) {
        TodoModel item;
        item.title = QStringLiteral("Item %1").arg(i);
        items.append(item);
    }
    NME::setLazyTodoList(note, items);
    return note;
}

QList<bool> marks(NoteModel note)
{
    QList<bool> done;
    for (const TodoModel& item : NME::lazyTodoList(note))
        done.append(item.isDone());
    return done;
}

// The text sheet: answers what the test sets and counts its openings.
class ScriptedTextSheet : public testsupport::BareSourceServices {
public:
    // Records the opening, then completes at once with whatever answer holds at that moment, which
    // is nullopt until a test sets it.
    QCoro::Task<std::optional<QString>> showTextSheet(QWidget*, QString title, QString text, int maxLength) override
    {
        opened.append({ title, text, maxLength });
        co_return answer;
    }
    struct Opening {
        QString title;
        QString text;
        int maxLength;
    };
    QList<Opening> opened;
    std::optional<QString> answer;
};

using NoteActionsTest = NoteActionsFixture;

} // namespace

TEST_F(NoteActionsTest, ATickStoresTheWholeListWithTheItemFlippedUnderItsToken)
{
    NoteModel note = todoNote(7, 5);
    server.addRecord(QStringLiteral("zub_notes"), NME::toRequest(note));
    await(provider->addToLocal(note));

    NoteModel stored = await(mixin->handleToggleTodo(NME::lazyTodoList(note).at(3), 3, note));
    EXPECT_EQ(marks(stored), (QList<bool> { false, false, false, true, false }));
    EXPECT_EQ(NoteMixin::todoTokenKey(note, 3), QStringLiteral("1700000000007_3"));
    // The token still exists after the await, which shows that the toggle returns before its save
    // has ended.
    EXPECT_NE(mixin->todoTokens().get(QStringLiteral("1700000000007_3")), nullptr);

    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/7", "PUT") == 1; }));
    const LoggedRequest put = server.last("/rest/zub_notes/7", "PUT");
    // An empty to-do note takes over the sent content string, so the logged list is decoded by the
    // same reader as the returned note.
    NoteModel sent = todoNote(7, 0);
    sent.content = QString::fromStdString(put.json.at("content").get<std::string>());
    EXPECT_EQ(marks(sent), (QList<bool> { false, false, false, true, false }));
    // The save ended: its token is gone.
    ASSERT_TRUE(waitUntil([&] { return !mixin->todoTokens().get(QStringLiteral("1700000000007_3")); }));
    EXPECT_EQ(marks(*provider->getItemByKey(QStringLiteral("1700000000007"))), marks(stored));
}

TEST_F(NoteActionsTest, AQuickDoubleTickEndsWithTheFinalStateOnTheServer)
{
    NoteModel note = todoNote(8, 2);
    server.addRecord(QStringLiteral("zub_notes"), NME::toRequest(note));
    await(provider->addToLocal(note));
    // The first save hangs until the second has been sent.
    server.script("PUT", "/rest/zub_notes/8", Scripted::delay(300));

    NoteModel first = await(mixin->handleToggleTodo(NME::lazyTodoList(note).at(1), 1, note));
    // The second tick starts from the result of the first, so item 1 goes from open to done and
    // back to open. Passing the original note again would ask for done a second time.
    NoteModel second = await(mixin->handleToggleTodo(NME::lazyTodoList(first).at(1), 1, first));
    EXPECT_EQ(marks(second), (QList<bool> { false, false }));
    EXPECT_EQ(marks(*provider->getItemByKey(QStringLiteral("1700000000008"))), (QList<bool> { false, false }));

    // Both ticks concern item 1 of the same note and so share this token; its absence marks the
    // point where the log can be read for the final request.
    ASSERT_TRUE(waitUntil([&] { return !mixin->todoTokens().get(QStringLiteral("1700000000008_1")); }));
    const LoggedRequest last = server.last("/rest/zub_notes/8", "PUT");
    ASSERT_FALSE(last.method.isEmpty());
    NoteModel sent = todoNote(8, 0);
    sent.content = QString::fromStdString(last.json.at("content").get<std::string>());
    EXPECT_EQ(marks(sent), (QList<bool> { false, false }));
    // Compares the stored record with the last logged PUT, because a delayed first save that
    // landed later would leave the done state on the server.
    const std::optional<Json> onServer = server.record(QStringLiteral("zub_notes"), 8);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->at("content"), last.json.at("content"));
}

TEST_F(NoteActionsTest, ThePageMenuFollowsTheKind)
{
    const auto ids = [](const NoteModel& note) {
        QStringList out;
        for (const WPopupMenuItem& item : NoteMixin::noteMenuItems(note))
            out << item.id;
        return out;
    };
    NoteModel text = noteOf(R"({"id":1,"nid":5,"content":"Hello"})");
    EXPECT_EQ(ids(text), (QStringList { "toggle", "edit", "copy", "export", "delete" }));
    NoteModel mindmap = text;
    NME::setStatByType(mindmap, QStringLiteral("mindmap"));
    EXPECT_EQ(ids(mindmap), (QStringList { "toggle", "edit", "delete" }));
    NoteModel local = text;
    local.is_local = true;
    EXPECT_EQ(ids(local), (QStringList { "toggle", "copy", "export", "delete" }));
    EXPECT_EQ(ids(todoNote(2, 1)), (QStringList { "toggle", "copy", "export", "delete" }));

    // A pinned note offers unpinning; export is titled as sharing.
    NoteModel pinned = text;
    pinned.stat = NME::getToggleStat(text);
    const QList<WPopupMenuItem> items = NoteMixin::noteMenuItems(pinned);
    EXPECT_EQ(items.at(0).title, wTr(Msg::commonRemoveFavorite));
    EXPECT_EQ(items.at(3).title, wTr(Msg::commonShare));
    EXPECT_TRUE(items.at(4).isDestructive);

    // The action bar never offers edit on a local-only note.
    std::unique_ptr<QWidget> bar(mixin->buildActions(true, local, false, {}));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("edit")), nullptr);
    // A false first argument yields null, so there is no widget to own here, unlike the bar above
    // that the unique_ptr deletes.
    EXPECT_EQ(mixin->buildActions(false, local, false, {}), nullptr);
}

TEST_F(NoteActionsTest, PinAndEditSaveThroughTheStore)
{
    NoteModel note = noteOf(R"({"id":9,"key":1700000000009,"nid":5,"title":"Plan"})");
    NME::setLazyContent(note, QStringLiteral("Old text"));
    server.addRecord(QStringLiteral("zub_notes"), NME::toRequest(note));
    await(provider->addToLocal(note));
    await(mixin->handleNoteToggle(note));
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/9", "PUT") == 1; }));
    EXPECT_TRUE(NME::isPinned(*provider->getItemByKey(QStringLiteral("1700000000009"))));

    auto sheet = std::make_shared<ScriptedTextSheet>();
    // The edit asks for its text through the installed source services, so the scripted sheet must
    // be set before the first edit.
    Services::set<SourceServices>(sheet);
    // The sheet returns the text it was opened with, so nothing has changed. The pin made the
    // first PUT, and the count of 2 further down leaves room for just one more, from the new text.
    sheet->answer = QStringLiteral("Old text");
    NoteModel same = await(mixin->handleNoteEdit(note));
    EXPECT_EQ(NME::lazyContent(same), QStringLiteral("Old text"));
    ASSERT_EQ(sheet->opened.size(), 1);
    EXPECT_EQ(sheet->opened[0].title, QStringLiteral("Plan"));
    EXPECT_EQ(sheet->opened[0].text, QStringLiteral("Old text"));
    EXPECT_EQ(sheet->opened[0].maxLength, 10000);

    sheet->answer = QStringLiteral("New text");
    NoteModel edited = await(mixin->handleNoteEdit(note));
    EXPECT_EQ(NME::lazyContent(edited), QStringLiteral("New text"));
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/9", "PUT") == 2; }));
    EXPECT_EQ(server.last("/rest/zub_notes/9", "PUT").json.at("content"), NME::toRequest(edited).at("content"));
}

TEST_F(NoteActionsTest, DeleteAndReportCloseThePageOnlyWhenConfirmed)
{
    NoteModel note = seed(R"({"id":11,"key":1700000000011,"nid":5,"content":"x"})");
    // Awaiting here would block, since the action does not finish until the alert is answered;
    // watching it lets the test press the button.
    auto cancelled = testsupport::watch(mixin->handleNoteDetailsAction(QStringLiteral("delete"), note));
    ASSERT_TRUE(answerAlert(false));
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(provider->getItemByKey(QStringLiteral("1700000000011")));

    auto deleted = testsupport::watch(mixin->handleNoteDetailsAction(QStringLiteral("delete"), note));
    EXPECT_EQ(closed, 0);
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(waitUntil([&] { return deleted->done; }));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(provider->getItemByKey(QStringLiteral("1700000000011")));
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/11", "DELETE") == 1; }));

    // A report deletes the note and sends nothing else.
    NoteModel reported = seed(R"({"id":12,"key":1700000000012,"nid":5,"content":"y"})");
    // Drops the earlier requests, including the first DELETE, so that the final size of 1 counts
    // this report's traffic alone.
    server.clearLog();
    auto report = testsupport::watch(mixin->handleNoteDetailsAction(QStringLiteral("report"), reported));
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(waitUntil([&] { return report->done; }));
    EXPECT_EQ(closed, 2);
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/12", "DELETE") == 1; }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(NoteActionsTest, CopyPutsTheTextWithTheHeaderOnTheClipboard)
{
    // The clipboard is shared by the whole process, so text left by another test would spoil the
    // empty check.
    QApplication::clipboard()->clear();
    NoteModel empty = noteOf(R"({"id":13,"nid":5})");
    await(mixin->handleNoteCopy(empty));
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    NoteModel note = noteOf(R"({"id":14,"nid":5})");
    NME::setLazyContent(note, QStringLiteral("Some **bold** text"));
    await(mixin->handleNoteCopy(note));
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("Some **bold** text")))
        << QApplication::clipboard()->text().toStdString();

    // A card action outside the list does nothing.
    mixin->handleNoteCardAction(QStringLiteral("regenerate"), note);
    // Gives queued work one turn, so a request started by the action would have a chance to be
    // logged before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("/rest/zub_notes"), 0);
}

TEST_F(NoteActionsTest, CopyPutsFencedCodeOnTheClipboardAsCode)
{
    exporting::install();
    testsupport::expectCodeFencesKept("note copy", [&](const QString& markdown) {
        QApplication::clipboard()->clear();
        NoteModel note = noteOf(R"({"id":15,"nid":5})");
        NME::setLazyContent(note, markdown);
        await(mixin->handleNoteCopy(note));
        // The two clipboard forms differ: the plain text loses the fence marks, while the HTML
        // returned to the helper must show the code.
        EXPECT_FALSE(QApplication::clipboard()->text().contains(QStringLiteral("```")));
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data ? data->html() : QString();
    });
}

TEST_F(NoteActionsTest, AMindMapOrAChartNoteOpensTheImagePreviewWithItsPicture)
{
    // A single colour in a lossless PNG lets one pixel at the centre, 20 by 15 in a 40 by 30
    // image, prove that this picture was loaded.
    QImage drawn(40, 30, QImage::Format_RGB32);
    drawn.fill(QColor(0x33, 0x99, 0xFF));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "PNG");
    server.putObject(QStringLiteral("notes/mindmap.png"), png, "image/png");
    const QString address = server.uploadUrlBase() + QStringLiteral("notes/mindmap.png");

    for (const char* kind : { "mindmap", "chart" }) {
        SCOPED_TRACE(kind);
        NoteModel note = noteOf(R"({"id":9,"nid":5})");
        // The picture's address sits in a JSON object that is itself stored as the content string.
        note.content = QString::fromStdString(Json { { "url", address.toStdString() } }.dump());
        NME::setStatByType(note, QString::fromLatin1(kind));
        // The tap is watched, not awaited, because the preview has to be inspected and popped
        // before the test expects the task to end.
        auto opening = testsupport::watch(mixin->handleTapNoteCard(note, false, {}));
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ImagePreviewPage*>(navigator->currentRoute()->view()); }));
        auto* preview = qobject_cast<ImagePreviewPage*>(navigator->currentRoute()->view());
        EXPECT_EQ(navigator->currentRoute()->kind(), WRouteKind::dialog);
        ASSERT_EQ(preview->items().size(), 1);
        EXPECT_EQ(preview->items().first().url, address);
        EXPECT_EQ(preview->items().first().cacheKey, address);
        EXPECT_FALSE(preview->isDeletable());
        // The picture itself, not a page naming its address.
        ASSERT_TRUE(waitUntil([&] {
            WImage* image = preview->currentImage();
            return image && image->state() == WImage::State::loaded;
        }));
        EXPECT_EQ(preview->currentImage()->picture().pixelColor(20, 15), QColor(0x33, 0x99, 0xFF));
        navigator->pop();
        // Waiting for the first preview to end keeps the next kind from finding the old page on
        // the navigator.
        ASSERT_TRUE(waitUntil([&] { return opening->done; }));
    }
}
