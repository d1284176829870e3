// Editing a note in the Markdown editor through the note page, against the stand-in server.
#include "note_generation_fixture.h"

#include "export/editor/markdown_editor_page.h"
#include "export/editor/md_plain_editor.h"
#include "export/editor/w_md_editor_native.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "support/navigator_taps.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace notegentest;

namespace {

class MdEditorFlowTest : public NoteGenerationFixture {
protected:
    void SetUp() override
    {
        NoteGenerationFixture::SetUp();
        // Has to be set before a test starts an edit, as `edit()` waits for the Markdown editor
        // page.
        mountConfig(Json { { "use_markdown_editor", true } });
        // Lets the navigator count as shown, with layout and input working, while no window
        // appears on the screen.
        navigatorView->setAttribute(Qt::WA_DontShowOnScreen, true);
        navigatorView->show();
        // The overlay is shared, and a toast left over from earlier would be taken for the one a
        // test waits for.
        WLoadingUtils::dismiss();
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        NoteGenerationFixture::TearDown();
    }

    // A finished note of notebook 100 with `text`, stored locally and on the server.
    NoteModel seedNote(qint64 id, const QString& text)
    {
        NoteModel note = newMeetingNote();
        note.id = id;
        // The local key is derived from the id, so that `storedText` can work it out again: note
        // 41 gets 1700000000041.
        note.key = 1'700'000'000'000 + id;
        Output output;
        output.answer = text;
        NME::setLazyData(note, output);
        server.addRecord(QStringLiteral("zub_notes"), NME::toRequest(note));
        return await(provider->addToLocal(note));
    }
    // The note's page over the host, shown.
    SummaryPage* openNotePage(const NoteModel& note)
    {
        auto* page = new SummaryPage(note);
        // The push is watched rather than awaited, so the method can return while the page is
        // still open.
        testsupport::watch(WNavigatorUtils::push(host, page));
        kittest::drainEvents();
        return page;
    }
    // Starts the page's edit action and waits for the editor page.
    MarkdownEditorPage* edit(SummaryPage* page)
    {
        // Each call replaces the outcome of the one before, so `editing->done` speaks of the
        // latest edit.
        editing = testsupport::watch(page->handleAction(QStringLiteral("edit"), page->displayedNote()));
        if (!waitUntil([&] { return top<MarkdownEditorPage>() != nullptr; }))
            return nullptr;
        return top<MarkdownEditorPage>();
    }
    // Gives null if the page works with some other kind of editor.
    static QPlainTextEdit* textOf(MarkdownEditorPage* page)
    {
        auto* editor = qobject_cast<MdPlainEditor*>(page->editor()->channel());
        return editor ? editor->editor() : nullptr;
    }
    // Moves the cursor first, because the keys go in wherever it stands.
    static void typeAtEnd(MarkdownEditorPage* page, const QString& keys)
    {
        QPlainTextEdit* text = textOf(page);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, keys);
    }
    // Null means that there is no route or that the top page is of another type, so this also
    // tells which page is in front.
    template <typename T> T* top() const
    {
        WRoute* route = navigatorView->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    static std::optional<QString> toast()
    {
        // The same overlay serves other kinds of request, which must not pass for a message.
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }
    QString storedText(qint64 id)
    {
        // The store is asked by key and the server by id. A note that is missing gives an empty
        // text.
        std::optional<NoteModel> note = provider->getItemByKey(QString::number(1'700'000'000'000 + id));
        return note ? NME::lazyContent(*note) : QString();
    }
    QString serverText(qint64 id)
    {
        const std::optional<Json> record = server.record(QStringLiteral("zub_notes"), id);
        if (!record || !record->contains("content"))
            return QString();
        // Reads the record back through the model, so the text is compared and not the form in
        // which it was sent.
        NoteModel note = NME::fromRequest(*record);
        return NME::lazyContent(note);
    }

    std::shared_ptr<testsupport::TaskOutcome<void>> editing;
};

} // namespace

TEST_F(MdEditorFlowTest, SavingAnEditedNoteSendsItsContentAndThePageShowsIt)
{
    const NoteModel note = seedNote(41, QStringLiteral("## Plan\n\nShip on Monday."));
    SummaryPage* page = openNotePage(note);
    MarkdownEditorPage* editor = edit(page);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->markdown(), QStringLiteral("## Plan\n\nShip on Monday."));
    // From here on the log covers just the saving, which makes the exact count of one PUT
    // meaningful.
    server.clearLog();
    typeAtEnd(editor, QStringLiteral(" Or Tuesday."));
    EXPECT_EQ(editor->markdown(), QStringLiteral("## Plan\n\nShip on Monday. Or Tuesday."));
    testsupport::tapCentre(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return editing->done; }));
    EXPECT_FALSE(editing->failure);
    EXPECT_EQ(top<SummaryPage>(), page);
    ASSERT_EQ(server.count("/rest/zub_notes/41", "PUT"), 1);
    EXPECT_EQ(serverText(41), QStringLiteral("## Plan\n\nShip on Monday. Or Tuesday."));
    EXPECT_EQ(storedText(41), QStringLiteral("## Plan\n\nShip on Monday. Or Tuesday."));
    // The page may take up the new text after the edit has ended, so this waits instead of
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return markdownOf(page)->text().contains(QStringLiteral("Or Tuesday.")); }));

    // Saving the same text only closes the page.
    editor = edit(page);
    ASSERT_NE(editor, nullptr);
    testsupport::tapCentre(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return editing->done; }));
    // The log was not cleared in between, so a second PUT would have raised the count to 2.
    EXPECT_EQ(server.count("/rest/zub_notes/41", "PUT"), 1);
}

TEST_F(MdEditorFlowTest, ASaveWhosePageClosesMidwayStillLandsLocallyAndOnTheServer)
{
    const NoteModel note = seedNote(42, QStringLiteral("Draft"));
    SummaryPage* page = openNotePage(note);
    MarkdownEditorPage* editor = edit(page);
    ASSERT_NE(editor, nullptr);
    // Set up before the save, so that the request arrives and then stays unanswered.
    server.script("PUT", "/rest/zub_notes/42", Scripted::hold());
    typeAtEnd(editor, QStringLiteral(" two"));
    testsupport::tapCentre(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/42", "PUT") == 1; }));
    EXPECT_EQ(storedText(42), QStringLiteral("Draft two")) << "stored before the server answers";
    editor->close();
    // The edit ends with the page, although the server still has not answered.
    ASSERT_TRUE(waitUntil([&] { return editing->done; }));
    EXPECT_EQ(top<SummaryPage>(), page);
    // The answer now comes when the editor page is closed, and the save must still be completed.
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return serverText(42) == QStringLiteral("Draft two"); }));
    EXPECT_EQ(storedText(42), QStringLiteral("Draft two"));
}

TEST_F(MdEditorFlowTest, AFailingSaveShowsItsMessageAndKeepsThePageAndTheText)
{
    const NoteModel note = seedNote(43, QStringLiteral("Draft"));
    SummaryPage* page = openNotePage(note);
    MarkdownEditorPage* editor = edit(page);
    ASSERT_NE(editor, nullptr);
    server.script("PUT", "/rest/zub_notes/43", Scripted::apiError(9, QStringLiteral("Notes are read-only now")));
    typeAtEnd(editor, QStringLiteral(" three"));
    testsupport::tapCentre(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return toast().has_value(); }));
    EXPECT_EQ(toast(), QStringLiteral("Notes are read-only now"));
    EXPECT_EQ(top<MarkdownEditorPage>(), editor);
    // The edit stays open after a failure, and with `isSaving()` false again the user can have
    // another try.
    EXPECT_FALSE(editing->done);
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(editor->markdown(), QStringLiteral("Draft three"));
    // Checks the text widget as well as the page's own value, since both have to keep what was
    // typed.
    EXPECT_EQ(textOf(editor)->toPlainText(), QStringLiteral("Draft three"));
}
