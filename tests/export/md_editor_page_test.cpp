// The Markdown editor page, its toolbar and popups against a fake editor.
#include "md_editor_fixture.h"

#include "export/editor/md_plain_editor.h"
#include "export/editor/w_md_editor_popup.h"
#include "export/editor/w_md_editor_toolbar.h"
#include "kit/w_event_emitter.h"
#include "kit/w_exception.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "support/navigator_taps.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

using namespace mdeditortest;

namespace {

class MdEditorPageTest : public MdEditorFixture {
protected:
    // The assertion returns from this helper only; the test goes on after a null view.
    void tap(QWidget* view)
    {
        ASSERT_NE(view, nullptr);
        testsupport::tapCentre(view);
    }
    static void tapToolbar(MarkdownEditorPage* page, WMdEditorType type)
    {
        testsupport::tapCentre(page->editor()->toolbar()->button(type));
    }
    static void tapItem(MarkdownEditorPage* page, const QString& id)
    {
        // Looked up on each call, since a popup exists only while it is open. Open one with
        // tapToolbar() first.
        WMdEditorPopup* popup = page->editor()->popup();
        ASSERT_NE(popup, nullptr);
        testsupport::tapCentre(popup->item(id));
    }
    // Stays true while a sheet covers the page, because it follows the page's own push and not
    // what is on top.
    bool pageOpen() const { return !closed->done; }
};

} // namespace

// What counts is whether the text differs from the first one, not whether anything was typed.
TEST_F(MdEditorPageTest, LeavingUnchangedOrRestoredClosesAtOnce)
{
    MarkdownEditorPage* page = openPage(QStringLiteral("# Plan\n\nShip it."));
    EXPECT_EQ(hub->made.size(), 1);
    EXPECT_EQ(hub->made.at(0).md, QStringLiteral("# Plan\n\nShip it."));
    EXPECT_EQ(hub->made.at(0).theme, QStringLiteral("light"));
    tap(page->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    // Leaving with changes starts with "hideKeyboard", so an empty list shows that the page never
    // took that path.
    EXPECT_TRUE(hub->sent.isEmpty());

    // Typed, then typed back to the first text exactly.
    page = openPage(QStringLiteral("Ship it."));
    fakeOf(page)->type(QStringLiteral("Ship it now."));
    fakeOf(page)->type(QStringLiteral("Ship it."));
    tap(page->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    EXPECT_EQ(top<WActionSheetView>(), nullptr);
    EXPECT_TRUE(hub->sent.isEmpty());
}

// The steps run in a fixed order: send "hideKeyboard", wait for its reply, show the sheet, then
// act on the choice. Each exit below goes through all of them again.
TEST_F(MdEditorPageTest, LeavingWithChangesHidesTheKeyboardThenAsks)
{
    QStringList saved;
    const auto onSave = [&saved](QString text) -> QCoro::Task<void> {
        saved.append(text);
        co_return;
    };
    MarkdownEditorPage* page = openPage(QStringLiteral("Ship it."), onSave);
    fakeOf(page)->type(QStringLiteral("Ship it now.\n\n"));
    // Without the hold the reply would come at once, and the moment between the command and the
    // question could not be checked.
    hub->hold(QStringLiteral("hideKeyboard"));
    tap(page->backButton());
    EXPECT_EQ(hub->methods(), QStringList { "hideKeyboard" });
    EXPECT_EQ(top<WActionSheetView>(), nullptr) << "the question waits for the keyboard";
    hub->release(QStringLiteral("hideKeyboard"));
    // The page resumes from the reply through the event loop at a time the test does not control,
    // so the sheet is waited for and not expected at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
    auto* sheet = top<WActionSheetView>();
    ASSERT_EQ(sheet->optionButtons().size(), 2);
    EXPECT_EQ(sheet->optionButtons().at(0)->text(), wTr(Msg::commonSaveAndExit));
    EXPECT_EQ(sheet->optionButtons().at(1)->text(), wTr(Msg::commonExitWithoutSaving));

    // A tap beside the sheet does not dismiss it; no choice keeps the page.
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(5, 5));
    kittest::drainEvents();
    EXPECT_EQ(top<WActionSheetView>(), sheet);
    sheet->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<MarkdownEditorPage>() == page; }));
    // The page has its answer before the next try.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !WLeaveGuard::isAsking(page); }));
    EXPECT_TRUE(pageOpen());
    EXPECT_TRUE(saved.isEmpty());

    // "Exit without saving" leaves without saving.
    tap(page->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
    top<WActionSheetView>()->optionButtons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    EXPECT_TRUE(saved.isEmpty());

    // "Save and exit" saves the trimmed text; the callback is the one to close the page.
    page = openPage(QStringLiteral("Ship it."), [&saved, this](QString text) -> QCoro::Task<void> {
        saved.append(text);
        // top() finds the page only if the sheet has already left the navigator. With the sheet
        // still on top the cast would give null, so the choice has to close the sheet before the
        // callback runs.
        top<MarkdownEditorPage>()->close();
        co_return;
    });
    fakeOf(page)->type(QStringLiteral("  Ship it today.  "));
    tap(page->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
    top<WActionSheetView>()->optionButtons().at(0)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    // The two spaces on each side are gone, and the list holds one entry, so the earlier cancel
    // and exit added nothing.
    EXPECT_EQ(saved, QStringList { "Ship it today." });
}

TEST_F(MdEditorPageTest, SaveRunsOnceAtATimeRefusesBlankTextAndShowsAFailure)
{
    // Keeps the first save unfinished, so the second tap arrives while the page is still saving.
    Completer<void> gate;
    int calls = 0;
    bool fail = false;
    MarkdownEditorPage* page = openPage(QStringLiteral("Draft"), [&](QString) -> QCoro::Task<void> {
        ++calls;
        // Thrown before the gate is reached, so the failing call ends at once. The count is raised
        // first and includes it.
        if (fail)
            throw WException(QStringLiteral("error"), QStringLiteral("The server is away"));
        QCoro::Task<void> waiting = gate.future();
        co_await std::move(waiting);
    });
    fakeOf(page)->type(QStringLiteral("Draft two"));
    tap(page->saveButton());
    tap(page->saveButton());
    // Two taps, one call: the second was dropped and not queued, as the count is still 1 after the
    // gate opens.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(page->isSaving());
    gate.complete();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->isSaving(); }));

    // Blank: a toast, no call, the page stays.
    fakeOf(page)->type(QStringLiteral(" \n\t "));
    // The text is only spaces, a line break and a tab, so trimming leaves it empty and the
    // callback is not reached.
    tap(page->saveButton());
    EXPECT_EQ(toast(), wTr(Msg::commonTextIsRequired));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(page->isSaving());

    // A failing callback: its message, the page and the text stay.
    WLoadingUtils::dismiss();
    fail = true;
    fakeOf(page)->type(QStringLiteral("Draft three"));
    tap(page->saveButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return toast().has_value(); }));
    EXPECT_EQ(toast(), QStringLiteral("The server is away"));
    // One save that waited at the gate and one that failed; the blank try is not counted.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(pageOpen());
    EXPECT_EQ(page->markdown(), QStringLiteral("Draft three"));
}

// Closing a popup starts a 200 ms lock in which the toolbar opens nothing. The manual clock moves
// only when told to, so both sides of that limit can be checked exactly.
TEST_F(MdEditorPageTest, APopupOpenTakesTheNextTapToCloseThenLocksFor200Ms)
{
    MarkdownEditorPage* page = openPage(QStringLiteral("Text"));
    WMdEditorNative* editor = page->editor();
    tapToolbar(page, WMdEditorType::title);
    ASSERT_EQ(editor->openType(), WMdEditorType::title);
    ASSERT_NE(editor->popup(), nullptr);
    EXPECT_EQ(editor->popup()->ids(), (QStringList { "h2", "h4", "paragraph" }));
    EXPECT_TRUE(editor->toolbar()->isTitleActive());

    // The tap on another button only closes the open popup.
    tapToolbar(page, WMdEditorType::list);
    EXPECT_EQ(editor->openType(), WMdEditorType::none);
    EXPECT_TRUE(editor->isClosingLocked());
    tapToolbar(page, WMdEditorType::list);
    EXPECT_EQ(editor->openType(), WMdEditorType::none) << "still locked";
    // At 199 ms the lock still holds; one more millisecond makes 200 and ends it.
    clock.advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(editor->isClosingLocked());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(editor->isClosingLocked());
    tapToolbar(page, WMdEditorType::list);
    ASSERT_EQ(editor->openType(), WMdEditorType::list);
    EXPECT_EQ(editor->popup()->ids(), (QStringList { "bulleted", "numbered", "quote" }));

    // A tap on the open popup's own button closes it; a tap on the editor too.
    tapToolbar(page, WMdEditorType::list);
    EXPECT_EQ(editor->openType(), WMdEditorType::none);
    // Every close starts the lock anew, so the time has to pass before the next button can open a
    // popup.
    clock.advance(std::chrono::milliseconds(200));
    tapToolbar(page, WMdEditorType::bold);
    ASSERT_EQ(editor->openType(), WMdEditorType::bold);
    tap(editor->channel());
    EXPECT_EQ(editor->openType(), WMdEditorType::none);
    clock.advance(std::chrono::milliseconds(200));

    // The hide-keyboard button closes the popup and sends "hideKeyboard".
    tapToolbar(page, WMdEditorType::bold);
    ASSERT_EQ(editor->openType(), WMdEditorType::bold);
    clock.advance(std::chrono::milliseconds(200));
    // Drops the earlier commands, so the last check sees only what the hide-keyboard button sends.
    hub->sent.clear();
    // Calls the handler directly, so that it runs whatever the open popup does with a tap.
    editor->handleTapToolbar(WMdEditorType::unfocus);
    kittest::drainEvents();
    EXPECT_EQ(editor->openType(), WMdEditorType::none);
    EXPECT_EQ(hub->methods(), QStringList { "hideKeyboard" });
}

TEST_F(MdEditorPageTest, APopupSitsAboveItsButtonAndMovesWithTheWindow)
{
    MarkdownEditorPage* page = openPage(QStringLiteral("Text"));
    WMdEditorNative* editor = page->editor();
    tapToolbar(page, WMdEditorType::bold);
    QWidget* button = editor->toolbar()->button(WMdEditorType::bold);
    QWidget* window = editor->window();
    const QPoint corner = button->mapTo(window, QPoint(0, 0));
    // The popup's bottom is measured upwards from the editor's lower edge, so that edge is needed
    // in window coordinates. If it lies at 700 and the button's top at 660, popupBottom() is 700 -
    // 660 + 15 = 55.
    const int markerY = editor->mapTo(window, QPoint(0, editor->height())).y();
    EXPECT_EQ(editor->popupLeft(), corner.x());
    EXPECT_DOUBLE_EQ(editor->popupBottom(), markerY - corner.y() + 15);
    const QRect popup(editor->popup()->mapTo(window, QPoint(0, 0)), editor->popup()->size());
    EXPECT_EQ(popup.left(), corner.x());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. With top 100 and
    // height 40 it gives 139, so 1 is added to get the edge, 140, before the gap of 15 is
    // compared.
    EXPECT_EQ(popup.bottom() + 1, corner.y() - 15);

    // The window shrinks from 900 by 700 while the popup is open. The button moves with the
    // toolbar, and the popup has to be placed again to keep its gap of 15.
    navigator->resize(700, 500);
    kittest::drainEvents();
    const QPoint moved = button->mapTo(window, QPoint(0, 0));
    // Maps the point just below the last row, so no 1 is added here.
    EXPECT_EQ(editor->popup()->mapTo(window, QPoint(0, editor->popup()->height())).y(), moved.y() - 15);
}

// A row first sends "focus" and waits for its reply, then sends its own command. A text in that
// second reply becomes the new text of both the editor and the page, and then the popup closes.
TEST_F(MdEditorPageTest, ARowSendsFocusThenItsCommandAndTakesATextReply)
{
    MarkdownEditorPage* page = openPage(QStringLiteral("Text"));
    WMdEditorNative* editor = page->editor();
    tapToolbar(page, WMdEditorType::bold);
    hub->hold(QStringLiteral("focus"));
    hub->replies.insert(QStringLiteral("insertItalic"), QStringLiteral("*Text*"));
    tapItem(page, QStringLiteral("italic"));
    EXPECT_EQ(hub->methods(), QStringList { "focus" }) << "the command waits for the focus";
    hub->release(QStringLiteral("focus"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor->openType() == WMdEditorType::none; }));
    EXPECT_EQ(hub->methods(), (QStringList { "focus", "insertItalic" }));
    EXPECT_EQ(editor->md(), QStringLiteral("*Text*"));
    EXPECT_EQ(page->markdown(), QStringLiteral("*Text*"));

    // A reply that is not a text leaves the text; the popup closes all the same.
    const QList<std::pair<WMdEditorType, QString>> rows = { { WMdEditorType::title, "h2" },
        { WMdEditorType::title, "h4" }, { WMdEditorType::bold, "bold" }, { WMdEditorType::bold, "underline" },
        { WMdEditorType::list, "bulleted" }, { WMdEditorType::list, "numbered" }, { WMdEditorType::list, "quote" } };
    // Matched to `rows` by position: row 0, "h2", must send "insertH2", and so on. A new row needs
    // its command at the same place.
    const QStringList commands
        = { "insertH2", "insertH4", "insertBold", "insertUnderline", "insertBullet", "insertNumber", "insertQuote" };
    for (int i = 0; i < rows.size(); ++i) {
        hub->sent.clear();
        // Even rows get an empty reply and odd rows the number 42. A QVariant holding 42 can be
        // converted to the text "42", so the odd rows show that the reply's type is checked and
        // not just converted.
        hub->replies.insert(commands.at(i), i % 2 ? QVariant(42) : QVariant());
        // The row before closed its popup and so locked the toolbar; without this step the next
        // tap would open nothing.
        clock.advance(std::chrono::milliseconds(200));
        tapToolbar(page, rows.at(i).first);
        tapItem(page, rows.at(i).second);
        ASSERT_TRUE(testsupport::waitUntil([&] { return editor->openType() == WMdEditorType::none; }));
        // "focus" is no longer held here, since release() removed the hold, so both commands go
        // out without help.
        EXPECT_EQ(hub->methods(), (QStringList { "focus", commands.at(i) })) << rows.at(i).second.toStdString();
        EXPECT_EQ(page->markdown(), QStringLiteral("*Text*"));
    }
}

// Unlike the other rows, "paragraph" sends two commands after the focus. The reply of "insertText"
// is taken as the new text, while "applyStyles" is sent and left to itself.
TEST_F(MdEditorPageTest, BodyInsertsALineBreakThenAppliesStylesWithoutWaiting)
{
    MarkdownEditorPage* page = openPage(QStringLiteral("Text"));
    WMdEditorNative* editor = page->editor();
    hub->replies.insert(QStringLiteral("insertText"), QStringLiteral("Text\n"));
    // Held until the checks are done: the popup closing meanwhile proves that nothing waits for
    // this reply.
    hub->hold(QStringLiteral("applyStyles"));
    tapToolbar(page, WMdEditorType::title);
    tapItem(page, QStringLiteral("paragraph"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor->openType() == WMdEditorType::none; }));
    EXPECT_EQ(hub->methods(), (QStringList { "focus", "insertText", "applyStyles" }));
    EXPECT_EQ(hub->sent.at(1).payload, (QVariantMap { { "content", "\n" } }));
    EXPECT_EQ(page->markdown(), QStringLiteral("Text\n"));
    // Lets the command still waiting finish while the page exists, and not during the teardown.
    hub->release(QStringLiteral("applyStyles"));
    kittest::drainEvents();
}

TEST_F(MdEditorPageTest, WithoutAnEditorASendFailsAndNothingChanges)
{
    // Set before the page opens, because the factory is asked for an editor at that point.
    hub->refuse = true;
    MarkdownEditorPage* page = openPage(QStringLiteral("Text"));
    WMdEditorNative* editor = page->editor();
    EXPECT_EQ(editor->channel(), nullptr);
    // awaitFailure() hands back what the task threw, so a pointer that is not null means the send
    // failed and did not end quietly.
    const std::exception_ptr failure = kittest::awaitFailure(editor->sendMessage(QStringLiteral("focus")));
    EXPECT_TRUE(failure);
    tapToolbar(page, WMdEditorType::bold);
    // The action fails as well, since it has no editor to send to, and it leaves the text alone.
    const std::exception_ptr tapped = kittest::awaitFailure(editor->handleTapToolbarAction(QStringLiteral("bold")));
    EXPECT_TRUE(tapped);
    EXPECT_EQ(editor->md(), QStringLiteral("Text"));
    EXPECT_EQ(page->markdown(), QStringLiteral("Text"));

    // Leaving with a change still asks, without a keyboard to hide.
    editor->handleTapToolbar(WMdEditorType::unfocus);
    kittest::drainEvents();
    EXPECT_TRUE(hub->sent.isEmpty());
}

// Times add up as follows: "a" at 0 ms, "ab" at 150, no refresh at 300 because only 150 ms were
// quiet, one refresh at 350. Another 1000 ms bring no second one, so a refresh does not repeat by
// itself.
TEST_F(MdEditorPageTest, EveryChangeReachesThePageAtOnceTheViewRefreshesAfter200MsOfQuiet)
{
    MarkdownEditorPage* page = openPage(QStringLiteral(""));
    WMdEditorNative* editor = page->editor();
    fakeOf(page)->type(QStringLiteral("a"));
    EXPECT_EQ(page->markdown(), QStringLiteral("a"));
    clock.advance(std::chrono::milliseconds(150));
    fakeOf(page)->type(QStringLiteral("ab"));
    EXPECT_EQ(page->markdown(), QStringLiteral("ab"));
    clock.advance(std::chrono::milliseconds(150));
    EXPECT_EQ(editor->refreshCount(), 0);
    clock.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(editor->refreshCount(), 1);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(editor->refreshCount(), 1);
}

TEST_F(MdEditorPageTest, ADarkAppearanceMakesTheEditorAgainWithTheCurrentText)
{
    MarkdownEditorPage* page = openPage(QStringLiteral("Text"));
    const int key = page->editorKey();
    fakeOf(page)->type(QStringLiteral("Text, edited"));
    // The dark mode is in place before the change is announced, so whatever reacts at once already
    // finds it.
    useDark();
    WEventEmitter::emitBrightnessChanged(WBrightness::dark);
    kittest::drainEvents();
    ASSERT_EQ(hub->made.size(), 2);
    EXPECT_EQ(hub->made.at(1).theme, QStringLiteral("dark"));
    // The new editor starts from the edited text and not the one the page was opened with;
    // otherwise a theme change would lose the edits.
    EXPECT_EQ(hub->made.at(1).md, QStringLiteral("Text, edited"));
    // The key goes up by exactly one for the one editor made again.
    EXPECT_EQ(page->editorKey(), key + 1);
    EXPECT_EQ(page->markdown(), QStringLiteral("Text, edited"));
    // fakeOf() finds the second fake here. Its typing reaching the page shows that the new channel
    // is connected too.
    fakeOf(page)->type(QStringLiteral("Text, edited again"));
    EXPECT_EQ(page->markdown(), QStringLiteral("Text, edited again"));
}

// What a user met: the toolbar's heading, list and bold seemed to change nothing. The app's own
// editor opens focused with the caret at the end of the note, so the first heading, list or bold
// acts on the last line, where the user sees it, not on a title that is a heading already.
TEST_F(MdEditorPageTest, TheToolbarFormatsWhereTheCaretWaitsAtTheEndOfTheNote)
{
    // A heading or list marker goes to the start of the caret's line. Bold with nothing selected
    // adds an empty pair of markers at the caret, so "Friday." is followed by four asterisks.
    const struct {
        WMdEditorType button;
        const char* item;
        const char* after;
    } cases[] = {
        { WMdEditorType::title, "h2", "## Summary\n\n## Ship it on Friday." },
        { WMdEditorType::list, "bulleted", "## Summary\n\n- Ship it on Friday." },
        { WMdEditorType::bold, "bold", "## Summary\n\nShip it on Friday.****" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.item);
        // No factory is given, so the page makes the app's own editor and not a fake; openPage()
        // cannot be used here.
        auto* page = new MarkdownEditorPage(QStringLiteral("Summary"), QStringLiteral("## Summary\n\nShip it on Friday."), {});
        closed = testsupport::watch(WNavigatorUtils::push(host, page));
        kittest::drainEvents();
        auto* own = qobject_cast<MdPlainEditor*>(page->editor()->channel());
        ASSERT_NE(own, nullptr);
        // Asks the window for its focus widget and not the application, because a window kept off
        // the screen need not be active.
        ASSERT_TRUE(testsupport::waitUntil([&] { return own->window()->focusWidget() == own->editor(); }));
        // Caret positions count the gaps between characters from 0, so the text's size is the
        // place after the last one.
        EXPECT_EQ(own->editor()->textCursor().position(), own->text().size());
        tapToolbar(page, row.button);
        tapItem(page, QString::fromLatin1(row.item));
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->markdown() != page->initialMarkdown(); }));
        EXPECT_EQ(page->markdown(), QString::fromLatin1(row.after));
        // Closes without asking although the text has changed. The next row opens a page of its
        // own, with no closing lock left over, so the clock is not moved.
        page->close();
        ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    }
}

// Every way out of the editor shown as a sub page asks before dropping changes: Escape and the
// mouse's Back button as well as its own back arrow.
TEST_F(MdEditorPageTest, EscapeAndTheMouseBackButtonAskBeforeDroppingChanges)
{
    auto* home = new QLabel(QStringLiteral("home"));
    auto* subPages = new MacDesktopSubPageHost(home);
    navigator->setChild(subPages);
    // The controller is shared by the process. The guard resets it even when a failed assertion
    // leaves the test early.
    const auto cleanup = qScopeGuard([] { MacDesktopSubPageController::instance().resetForTesting(); });
    // Events sent to the window handle are passed on by Qt like real input, so the test need not
    // know which widget reacts to them.
    QWindow* handle = navigator->windowHandle();
    ASSERT_NE(handle, nullptr);
    for (const bool mouse : { false, true }) {
        SCOPED_TRACE(mouse ? "mouse Back button" : "Escape");
        auto* page = new MarkdownEditorPage(QStringLiteral("Weekly plan"), QStringLiteral("Ship it."), {}, fakeFactory(hub));
        // Pushed from `home`, which lies inside the sub page host, so the page opens there; the
        // assertion on hasSubPage() confirms it.
        closed = testsupport::watch(WNavigatorUtils::push(home, page));
        kittest::drainEvents();
        ASSERT_TRUE(MacDesktopSubPageController::instance().hasSubPage());
        fakeOf(page)->type(QStringLiteral("Ship it now."));
        const auto leave = [&] {
            if (mouse)
                QTest::mouseClick(handle, Qt::BackButton, {}, page->mapTo(navigator.get(), page->rect().center()));
            else
                QTest::keyClick(handle, Qt::Key_Escape);
            kittest::drainEvents();
        };
        // Each way out is tried twice on the same page: first the question is cancelled, then
        // answered with "Exit without saving".
        leave();
        // The page sits in the sub page host, but the sheet is a route of the navigator, which is
        // where top() looks.
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
        EXPECT_TRUE(pageOpen());
        top<WActionSheetView>()->cancelButton()->click();
        // The next try has to wait until the guard has its answer, not just until the sheet is
        // gone.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !WLeaveGuard::isAsking(page); }));
        EXPECT_TRUE(pageOpen()) << "no choice keeps the page";
        leave();
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
        top<WActionSheetView>()->optionButtons().at(1)->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
        // With no sub page left, the second round starts from the same state as the first.
        EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
    }
}
