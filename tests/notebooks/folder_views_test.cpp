/*
 * Drives the folder picker sheet and the folder page with simulated clicks and key presses, and
 * checks their row titles, selection, toasts, stored rows and requests. The fixture registers one
 * FolderProvider and one settable notebook list. A test creates folders through the provider,
 * opens a view with openPicker or showPage, acts on it and reads the rows back as strings. Dialogs
 * and pushes finish asynchronously, so tests drain events or wait on a condition before they
 * check. The last test also measures where the rows and their shadows lie.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "notebooks_fixture.h"
#include "support/services/bare_services.h"

#include "../ui_kit/sheets_fixture.h"

#include "data/extensions/folder_model_extension.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/user/w_user.h"
#include "notebooks/folders/folder_page.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/folders/folder_row_list.h"
#include "notebooks/folders/folder_sheet.h"
#include "notebooks/notebook_services_impl.h"
#include "shell/services/notebook_services.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/tiles/t_fold_list_tile.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace notebookstest;

namespace {

// Matched as a prefix, so requests for a single record below this path count too.
const QString kFolderViewsPath = QStringLiteral("/rest/zub_folder");

// The notebooks the folder rows count.
class CountedNotebooks : public testsupport::BareNotebookServices {
public:
    // Empty until a test fills it. The object stays registered as the service, so an assignment
    // here changes what the next list() call returns.
    QList<NotebookModel> notebooks;
    QList<NotebookModel> list() const override { return notebooks; }
};

// The folder store on a temp database and the stand-in server, under a navigator.
class FolderViewsTest : public NotebooksFixture {
protected:
    // The widgets come up before the database and server, and TearDown takes them down in the
    // opposite order. The provider is mounted and both services are registered before init() runs.
    void SetUp() override
    {
        ui.SetUp();
        NotebooksFixture::SetUp();
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        // The client signs in with the id the server stored for this login, so both sides speak of
        // the same user. A record without an id would give 0.
        const qint64 uid = server.user(QStringLiteral("user-login-12345678"))->value("id", qint64(0));
        m_users->setUser(WUser::fromJson(Json { { "login_id", "user-login-12345678" }, { "id", uid } }));
        // Each reading of the clock is one step further: the first adds 1 ms to testNowMs(), the
        // second 2 ms. Folders created back to back therefore do not share a time even when
        // testNowMs() stands still. The counter sits behind a shared pointer, so copies of the
        // function go on with the same count.
        WDayUtils::setClockForTesting([tick = std::make_shared<qint64>(0)] { return testNowMs() + ++*tick; });
        notebooks = std::make_shared<CountedNotebooks>();
        Services::set<NotebookServices>(notebooks);
        folders = std::make_shared<FolderProvider>();
        WKeys::instance().mount(folders.get());
        Services::set<FolderServices>(std::make_shared<FolderServicesImpl>());
        // Awaited, so a test starts with a provider that has finished loading.
        await(folders->init());
        WUiClock::instance().advance(16);
        kittest::drainEvents();
    }

    // The wait below is an EXPECT and not an ASSERT: after a timeout the rest of the teardown must
    // still run, or its state would leak into the next test.
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        // The pushes still running write to the test's database: let them end first.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !folders->isPushing(); }));
        kittest::drainEvents();
        // The fixture lets go of the provider and the notebooks before the base class takes down
        // what they work on.
        folders.reset();
        notebooks.reset();
        NotebooksFixture::TearDown();
        ui.TearDown();
        // The other suites read untranslated keys.
        WI18n::instance().resetForTesting();
    }

    // Puts the rows into one comparable list, with "*" after a selected title: Home and a selected
    // Work give "Home", "Work*". One comparison then checks order, text and selection together.
    static QStringList titles(FolderRowList* rows)
    {
        QStringList out;
        for (TFoldListTile* tile : rows->tiles())
            out.append(tile->params().title + (tile->params().selected ? "*" : ""));
        return out;
    }
    // Keeps the order of the server's log. A test takes the size before and after an action to
    // show that nothing was sent.
    QList<LoggedRequest> folderRequests() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& logged : server.requests())
            if (logged.path.startsWith(kFolderViewsPath))
                out.append(logged);
        return out;
    }
    // Empty when no overlay is up or when the overlay is of another kind, so a loading indicator
    // cannot pass for a toast.
    static std::optional<QString> toast()
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        if (!shown || shown->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return shown->text;
    }
    // The naming sheet on top, after its text was typed and Return pressed.
    RenameSheet* nameAs(const QString& text)
    {
        // A sheet opened just before may still be waiting in the event queue. After an accepted
        // name the returned sheet may already be closed, so callers compare the pointer and do not
        // use what it points to.
        kittest::drainEvents();
        auto* sheet = ui.top<RenameSheet>();
        if (!sheet)
            return nullptr;
        // Typed keys add to the text already there. Without this, a second call on the same open
        // sheet would type after the first name: "Work" and then fifty "x" would make 54
        // characters.
        sheet->field()->clear();
        QTest::keyClicks(sheet->field(), text);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        kittest::drainEvents();
        return sheet;
    }
    // A click on the row's tappable box.
    static void tapTile(TFoldListTile* tile)
    {
        // Relies on the clickable box being the first item of the tile's layout; a layout without
        // items would give a null pointer here.
        QWidget* box = tile->tile()->layout()->itemAt(0)->widget();
        // The point lies in the left half at mid-height: a box of 300 by 60 is clicked at (100,
        // 30).
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, box->height() / 2));
        kittest::drainEvents();
    }
    // The page inside the navigator's page, shown, as a settings sub-page would be.
    std::unique_ptr<FolderPage> showPage(FolderPage::Params params = {})
    {
        // The page has a Qt parent but is owned by the returned pointer. It has to go before its
        // parent does, which holds while a test keeps it in a local variable; Qt then removes it
        // from the parent's children.
        auto page = std::make_unique<FolderPage>(std::move(params), ui.page);
        page->resize(800, 600);
        page->show();
        kittest::drainEvents();
        return page;
    }
    // Opens the picker on `current`, where an empty value stands for no folder. Returns null when
    // no picker came up on top, so callers check it before use.
    FolderSheet* openPicker(std::optional<qint64> current,
        std::shared_ptr<testsupport::TaskOutcome<std::optional<FolderChoice>>>* outcome = nullptr)
    {
        QApplication::setActiveWindow(ui.navigator->window());
        // Watched and not awaited, because the task ends when the user chooses or dismisses, and
        // the test has yet to do that. The outcome, if asked for, reports the end later.
        auto watched = testsupport::watch(Services::get<FolderServices>().pickFolder(ui.page, current));
        if (outcome)
            *outcome = watched;
        kittest::drainEvents();
        return ui.top<FolderSheet>();
    }

    // Holds the navigator and the host page that the views sit on, so it is set up first and torn
    // down last.
    SheetsHelper ui;
    // The same object as the registered service, kept under its own type so that tests can set the
    // list.
    std::shared_ptr<CountedNotebooks> notebooks;
    // Mounted by raw pointer in WKeys, so this reference must last as long as a view can look the
    // provider up.
    std::shared_ptr<FolderProvider> folders;
};

// An empty fid puts the notebook in no folder. The fid is not checked, so it may also name a
// folder that does not exist.
NotebookModel inFolder(qint64 id, std::optional<qint64> fid)
{
    NotebookModel notebook = notebookstest::notebook(id);
    notebook.fid = fid;
    return notebook;
}

} // namespace

TEST_F(FolderViewsTest, WithoutFoldersOnlyTheAllRowCountsEveryNotebook)
{
    // One notebook is in no folder and the other names folder 77, which was never created. The
    // single row has to count both.
    notebooks->notebooks = { inFolder(1, std::nullopt), inFolder(2, 77) };
    FolderSheet* sheet = openPicker(std::nullopt);
    ASSERT_NE(sheet, nullptr);
    std::unique_ptr<FolderPage> page = showPage();
    // The picker and the page have row lists of the same type, so both must pass the same checks.
    for (FolderRowList* rows : { sheet->rowList(), page->rowList() }) {
        ASSERT_EQ(rows->tiles().size(), 1);
        EXPECT_EQ(rows->tiles()[0]->params().title, wTr(Msg::sheetFolderAllNotebooks));
        // The expected text comes from the helper itself, so this checks which folder and
        // notebooks the row passes, not the wording.
        EXPECT_EQ(rows->tiles()[0]->params().subtitle,
            FolderModelExtension::displayDescription(FolderModelExtension::allNotebookFolder(), notebooks->notebooks));
        EXPECT_EQ(rows->tiles()[0]->params().avatar, QStringLiteral("📓"));
    }
    // Not in a folder: the All-notebooks row is the selection; the page never selects.
    EXPECT_TRUE(sheet->rowList()->tiles()[0]->params().selected);
    EXPECT_FALSE(page->rowList()->tiles()[0]->params().selected);
}

TEST_F(FolderViewsTest, PickerSelectsByTapAndMoveHandsTheSelectionThenCloses)
{
    // Created before Home but expected after it, so the rows do not follow the order of creation.
    // The titles expected throughout these tests are in alphabetical order.
    const FolderModel work = await(folders->create("Work"));
    const FolderModel home = await(folders->create("Home"));
    notebooks->notebooks = { inFolder(1, work.fid) };
    std::shared_ptr<testsupport::TaskOutcome<std::optional<FolderChoice>>> outcome;
    FolderSheet* sheet = openPicker(work.fid, &outcome);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(titles(sheet->rowList()), QStringList({ wTr(Msg::sheetFolderAllNotebooks), "Home", "Work*" }));
    EXPECT_EQ(sheet->rowList()->tiles()[2]->params().avatar, QStringLiteral("📂"));
    // The picker offers no row actions.
    for (TFoldListTile* tile : sheet->rowList()->tiles())
        EXPECT_EQ(tile->moreButton(), nullptr);

    // A tap moves the mark and the sheet's selection while the sheet stays open. The choice is
    // handed over when the button is pressed.
    tapTile(sheet->rowList()->tiles()[1]);
    EXPECT_EQ(sheet->selection(), home.fid);
    EXPECT_EQ(titles(sheet->rowList()), QStringList({ wTr(Msg::sheetFolderAllNotebooks), "Home*", "Work" }));
    ui.tap(sheet->sheet()->button());
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    // Two layers are checked: the task ended with a value, and that value holds a choice. The fid
    // inside the choice is optional as well.
    ASSERT_TRUE(outcome->value && *outcome->value);
    EXPECT_EQ((*outcome->value)->fid, home.fid);
    // The host page alone is left, so the sheet's route was really popped.
    EXPECT_EQ(ui.routeCount(), 1);

    // The All-notebooks row hands none; a dismissal hands nothing.
    sheet = openPicker(home.fid, &outcome);
    // openPicker has replaced `outcome`, so the wait below is for this second pick and not for the
    // first, which is already done.
    tapTile(sheet->rowList()->tiles()[0]);
    ui.tap(sheet->sheet()->button());
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value && *outcome->value);
    // A choice was made, but it names no folder. This must stay distinct from a dismissal, which
    // gives no choice at all.
    EXPECT_FALSE((*outcome->value)->fid);
    openPicker(std::nullopt, &outcome);
    ui.tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->value && *outcome->value);
}

TEST_F(FolderViewsTest, PlusSelectsTheNewFolderAndACancelSelectsAll)
{
    const FolderModel work = await(folders->create("Work"));
    FolderSheet* sheet = openPicker(work.fid);
    ASSERT_NE(sheet, nullptr);
    // The trailing area of the sheet's header is the plus: it opens the naming sheet over the
    // picker.
    ui.tap(sheet->sheet()->trailingArea());
    // The spaces around the name must be trimmed: the row expected below reads "Trips".
    RenameSheet* naming = nameAs("  Trips ");
    ASSERT_NE(naming, nullptr);
    // Waits for the naming sheet to close and for the very same picker to be on top again, not a
    // new one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui.top<FolderSheet>() == sheet; }));
    kittest::drainEvents();
    EXPECT_EQ(titles(sheet->rowList()), QStringList({ wTr(Msg::sheetFolderAllNotebooks), "Trips*", "Work" }));

    ui.tap(sheet->sheet()->trailingArea());
    kittest::drainEvents();
    ASSERT_NE(ui.top<RenameSheet>(), nullptr);
    ui.tapBarrier();
    // Trips was selected before this cancel. The selection does not stay there but becomes empty,
    // which marks the All-notebooks row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->selection(); }));
    EXPECT_EQ(titles(sheet->rowList()), QStringList({ wTr(Msg::sheetFolderAllNotebooks) + "*", "Trips", "Work" }));
}

TEST_F(FolderViewsTest, NamingSheetRefusesTakenNamesAndADismissalSendsNothing)
{
    const FolderModel work = await(folders->create("Work"));
    // The push of the new folder has to end before the requests are counted. Otherwise its request
    // could arrive after the count and look as if a refused name had been sent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !folders->isPushing(); }));
    kittest::drainEvents();
    const qsizetype sent = folderRequests().size();

    std::unique_ptr<FolderPage> page = showPage();
    // Not awaited, since the naming sheet stays open until the test answers or dismisses it.
    testsupport::watch(folders->add(page.get()));
    RenameSheet* naming = nameAs("Work");
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(toast(), wTr(Msg::sheetFolderNameToken));
    // Still open; 50 characters are one too many.
    EXPECT_EQ(ui.top<RenameSheet>(), naming);
    // Goes into the sheet left open by the refusal above, so one sheet can refuse several names in
    // turn.
    nameAs(QString(50, 'x'));
    EXPECT_EQ(toast(), wTr(Msg::sheetFolderNameIsTooLong));
    ui.tapBarrier();
    kittest::drainEvents();

    // Renaming to its own name is refused too.
    testsupport::watch(folders->rename(page.get(), work));
    naming = nameAs("Work");
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(ui.top<RenameSheet>(), naming);
    // The last toast before this one was the "too long" text, so a match here proves a new refusal
    // and not a leftover from the first.
    EXPECT_EQ(toast(), wTr(Msg::sheetFolderNameToken));
    ui.tapBarrier();
    kittest::drainEvents();

    // Two taken names, one overlong name and two dismissals have added no request since the count.
    EXPECT_EQ(folderRequests().size(), sent);
    EXPECT_EQ(titles(page->rowList()), QStringList({ wTr(Msg::sheetFolderAllNotebooks), "Work" }));
}

TEST_F(FolderViewsTest, PageOffersActionsOnFoldersOnlyAndDeleteDropsTheRowAtOnce)
{
    const FolderModel work = await(folders->create("Work"));
    // Sorts after Work, so tiles[1] below is Work and tiles[2] is Zoo.
    await(folders->create("Zoo"));
    notebooks->notebooks = { inFolder(1, work.fid), inFolder(2, std::nullopt) };
    QList<FolderModel> tapped;
    // The callback writes to `tapped` by reference. The list is declared before the page and so
    // outlives it.
    std::unique_ptr<FolderPage> page = showPage({ .onTapRow = [&](const FolderModel& folder) { tapped.append(folder); } });
    // These pointers serve until the deletion. After that the rows are read from the page again,
    // because the list may have rebuilt its tiles.
    QList<TFoldListTile*> tiles = page->rowList()->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->moreButton(), nullptr);
    EXPECT_EQ(tiles[0]->contextMenu(), nullptr);
    ASSERT_NE(tiles[1]->moreButton(), nullptr);
    ASSERT_NE(tiles[1]->contextMenu(), nullptr);
    tapTile(tiles[1]);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0].fid, work.fid);

    // Both creations must have reached the server first, so that the deletion below concerns a
    // folder the server has.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !folders->isPushing(); }));
    // "delete" from the row's context menu asks first, then the row goes at once.
    QMenu* menu = tiles[1]->contextMenu()->buildMenu();
    // The count is fixed before index 1 is used: delete is the second of two actions.
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* remove = menu->actions().at(1);
    EXPECT_EQ(remove->text(), wTr(Msg::commonDelete));
    remove->trigger();
    kittest::drainEvents();
    auto* alert = ui.top<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    // Button 1 confirms. The row must still be there until this click.
    alert->buttons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->rowList()->tiles().size() == 2; }));
    EXPECT_EQ(titles(page->rowList()), QStringList({ wTr(Msg::sheetFolderAllNotebooks), "Zoo" }));
    // The server knew the folder: the deletion goes there and the row then leaves the table.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !await(db.getById(*work.id, dbFolderTable())); }));
}

TEST_F(FolderViewsTest, SnapshotsOfThePickerAndThePage)
{
    // Two notebooks are in Work, one is in no folder and the other two folders are empty, so the
    // pictures show different counts.
    const FolderModel work = await(folders->create("Work"));
    await(folders->create("Family trips"));
    await(folders->create("Reading list"));
    notebooks->notebooks = { inFolder(1, work.fid), inFolder(2, work.fid), inFolder(3, std::nullopt) };
    for (const bool dark : { false, true }) {
        // Null in the light pass. In the dark pass it is held to the end of the round, so both
        // views are built and drawn in dark mode.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
        const QString suffix = dark ? "_dark" : "_light";
        // A new navigator is built after the theme is set, and the global key must then point to
        // it in place of the old one.
        ui.openNavigator(QSize(900, 700));
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        openPicker(work.fid);
        // The host page and the sheet; without the sheet the picture would show the bare host.
        ASSERT_EQ(ui.routeCount(), 2);
        EXPECT_FALSE(testsupport::writeSnapshot(ui.navigator.get(), "folder_sheet" + suffix).isNull());
        // Closes the picker before the page is built, so no sheet is left open into the next
        // round.
        WNavigatorUtils::safePop(ui.page);
        kittest::drainEvents();

        // This page has no parent. The snapshot gives it its size of 900 by 700, so the geometry
        // below must be read after that call.
        auto page = std::make_unique<FolderPage>();
        testsupport::fillThemeBackground(*page);
        EXPECT_FALSE(testsupport::writeSnapshot(page.get(), "folder_page" + suffix, QSize(900, 700)).isNull());
        // Every row's card lies whole inside the list with its shadow, as far in from both sides:
        // none is cut at an edge (the settings window's panel ends where the list does).
        auto* rows = page->findChild<FolderRowList*>();
        ASSERT_NE(rows, nullptr);
        auto* list = rows->findChild<QAbstractScrollArea*>(QStringLiteral("folderRows"));
        ASSERT_NE(list, nullptr);
        const QWidget* viewport = list->viewport();
        // The All-notebooks row and the three folders. The exact count also keeps the loop below
        // from passing on an empty list.
        ASSERT_EQ(rows->tiles().size(), 4);
        for (TFoldListTile* tile : rows->tiles()) {
            // Taken in the viewport's coordinates, since the viewport is what cuts off a card or
            // its shadow.
            const QRect box(tile->mapTo(viewport, QPoint()), tile->size());
            EXPECT_GE(box.left(), qRound(WScreenUtil::instance().w(16)));
            // QRect::right() is the last pixel inside the box, hence the 1. In a viewport 600
            // wide, a box at 16 with width 568 ends at 583, and 600 - 1 - 583 leaves 16 on the
            // right as well.
            EXPECT_EQ(viewport->width() - 1 - box.right(), box.left());
            // The shadow reaches beyond the card, so a card that fits could still have its shadow
            // cut. The grown rectangle must fit too.
            const QRectF shadowed = WBoxShadowPainter::boundsWithShadows(QRectF(box), myShadow().card());
            EXPECT_TRUE(QRectF(viewport->rect()).contains(shadowed))
                << "shadow from " << shadowed.left() << " to " << shadowed.right() << " in " << viewport->width();
        }
    }
}
