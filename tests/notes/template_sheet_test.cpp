/*
 * Checks the template picker sheet: its sections and categories, picking, pinning, editing,
 * deleting and the number of columns. The sheet answers in two ways. Built-in and new templates
 * are reported to the caller through `picks` with a kind, and the sheet closes; changes to the
 * user's own templates go straight to the template store and the server, and the sheet stays or
 * comes back. The tests therefore compare the picks, the route count, the server's requests and
 * the order of the cards. Pins of own templates live in local storage, while a pinned built-in is
 * a stored copy with a marked type.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "templates_fixture.h"

#include "kit/store/w_storage_utils.h"
#include "notes/catalog/template_list.h"
#include "notes/note_services_impl.h"
#include "notes/templates/template_sheet_entries.h"
#include "shell/services/note_services.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/scroll/w_masonry_layout.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>

using namespace templatestest;

namespace {

// The entry ids of each grid shown, top down.
QList<QStringList> templateSheetGrids(const TemplateSheet& sheet)
{
    // Grids are found by object name and cards by type, so the result follows the sheet's child
    // order and a test can compare ids without touching the layout.
    QList<QStringList> grids;
    for (QWidget* grid : sheet.content()->widget()->findChildren<QWidget*>(QStringLiteral("templateGrid"))) {
        QStringList ids;
        for (const TemplateCard* card : grid->findChildren<TemplateCard*>())
            ids.append(card->entry().id);
        grids.append(ids);
    }
    return grids;
}

// Builds on the shared templates fixture, which opens the sheet, collects its picks and plays the
// server.
class TemplateSheetTest : public TemplatesFixture {
protected:
    // The user's own template, as the server stores it.
    Json ownTemplate(qint64 id, const char* title, const char* type = "meeting")
    {
        // The prompt is derived from the title, so a test can tell whose text it got back: "Retro"
        // holds "Prompt of Retro".
        return Json { { "id", id }, { "uid", 7 }, { "type", type }, { "title", title }, { "lang", "en-US" },
            { "content", std::string("Prompt of ") + title } };
    }
    // Saves the open editor page with its fields as they are.
    TemplatePage* editor() const { return top<TemplatePage>(); }
};

} // namespace

TEST_F(TemplateSheetTest, TheAllViewShowsSixSectionsInCatalogueOrder)
{
    TemplateSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sectionTitles(),
        (QStringList { wTr(Msg::dataTemplateCategoriesMeeting), wTr(Msg::dataTemplateCategoriesStudy),
            wTr(Msg::dataTemplateCategoriesInterview), wTr(Msg::dataTemplateCategoriesResearch),
            wTr(Msg::dataTemplateCategoriesCreation), wTr(Msg::sheetTemplateCustomize) }));
    const QList<QStringList> grids = templateSheetGrids(*sheet);
    ASSERT_EQ(grids.size(), 6);
    EXPECT_EQ(grids[0].size(), 12);
    const QStringList study = grids[1];
    EXPECT_EQ(study.size(), 17);
    // This study entry must not be offered, and the count of 17 is without it.
    EXPECT_FALSE(study.contains("adhd_exercise"));
    // With 17 entries, those from index 14 on are the last three.
    EXPECT_EQ(study.mid(14), (QStringList { "quiz", "flash", "todo" }));
    EXPECT_EQ(grids[2].size(), 6);
    EXPECT_EQ(grids[3].size(), 7);
    EXPECT_EQ(grids[4].size(), 8);
    // The customized section has its two fixed cards even when the user has no template.
    EXPECT_EQ(grids[5], (QStringList { "_empty", "auto_pilot" }));
    // The new-template card has no star and no more button; the others have both.
    EXPECT_EQ(sheet->card("_empty")->starButton(), nullptr);
    EXPECT_EQ(sheet->card("_empty")->subtitle()->text(), wTr(Msg::sheetTemplateNewTemplateDesc));
    EXPECT_NE(sheet->card("meeting")->starButton(), nullptr);
    EXPECT_NE(sheet->card("meeting")->moreButton(), nullptr);
    // The sheet opens on the view of all categories.
    EXPECT_EQ(sheet->chip("_all")->property("selected"), true);
}

TEST_F(TemplateSheetTest, AChipShowsOneCategoryWithoutHeadings)
{
    // One of the two is typed as study, to show that an own template's type does not move it into
    // that category.
    seedTemplates({ ownTemplate(3, "Retro"), ownTemplate(8, "Lecture", "study") });
    TemplateSheet* sheet = openSheet();
    tap(sheet->chip("study"));
    EXPECT_EQ(sheet->category(), "study");
    EXPECT_TRUE(sheet->sectionTitles().isEmpty());
    const QList<QStringList> grids = templateSheetGrids(*sheet);
    ASSERT_EQ(grids.size(), 1);
    // Still 17, the same as without own templates: "Lecture" is listed under the customized chip
    // only.
    EXPECT_EQ(grids[0].size(), 17);
    EXPECT_EQ(grids[0].first(), "study");
    EXPECT_EQ(sheet->chip("study")->property("selected"), true);
    // The rebuilt row keeps its height.
    EXPECT_GE(sheet->chip("study")->parentWidget()->parentWidget()->height(), sheet->chip("study")->height());

    tap(sheet->chip("_customized"));
    // Own templates follow the two fixed cards with the higher id first, although 3 was seeded
    // before 8.
    EXPECT_EQ(templateSheetGrids(*sheet), (QList<QStringList> { { "_empty", "auto_pilot", "8", "3" } }));
}

TEST_F(TemplateSheetTest, TappingACardHandsItsTemplateOnAndClosesUpToTheNotebookPage)
{
    // The notebook page's route stays; everything above it goes.
    testsupport::watch(
        navigator->push(new WRoute(new QWidget, { .kind = WRouteKind::page, .name = QStringLiteral("details") })));
    drain();
    seedTemplates({ ownTemplate(3, "Retro") });
    TemplateSheet* sheet = openSheet();
    // The host page, the notebook page and the sheet.
    ASSERT_EQ(routeCount(), 3);
    tap(sheet->card("swot")->surface());
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].kind, "template");
    // A built-in is handed on without an id, as it is not a stored record. Its type tells which
    // one it is.
    EXPECT_FALSE(picks[0].template_.id);
    EXPECT_EQ(picks[0].template_.type, "swot");
    EXPECT_EQ(picks[0].template_.title, TemplateList::instance().getActionItem("swot")->title);
    EXPECT_EQ(picks[0].template_.content, TemplateList::instance().getActionItem("swot")->prompt);
    // Only the sheet's route is gone, because closing stops at the route named "details".
    EXPECT_EQ(routeCount(), 2);
    EXPECT_EQ(navigator->currentRoute()->name(), "details");
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheetClosed->done; }));

    sheet = openSheet();
    tap(sheet->card("3")->surface());
    ASSERT_EQ(picks.size(), 2);
    // An own template is handed on as the store holds it, with its id.
    EXPECT_EQ(picks[1].template_, templates->getById(3));
}

TEST_F(TemplateSheetTest, PinningABuiltInClosesAndReopensWithAFilledStarFirst)
{
    TemplateSheet* sheet = openSheet();
    tap(sheet->card("email")->starButton());
    ASSERT_EQ(picks.size(), 1);
    // Pinning a built-in is left to the caller: the sheet reports it and closes, and stores
    // nothing itself.
    EXPECT_EQ(picks[0].kind, "pin");
    EXPECT_EQ(picks[0].template_.type, "email");
    EXPECT_FALSE(picks[0].template_.id);
    EXPECT_EQ(routeCount(), 1);

    // The caller stores the pinned copy.
    TemplateModel copy = picks[0].template_;
    // The suffix marks a stored record as the pinned copy of a built-in: "email" becomes
    // "email_copied". Without it the record would not pin the built-in card.
    copy.type = *copy.type + TemplateSheetEntries::kCopied;
    const TemplateModel stored = await(templates->add(copy));

    sheet = openSheet();
    const QList<QStringList> grids = templateSheetGrids(*sheet);
    // The pinned card moves to the front of its section.
    EXPECT_EQ(grids[0].first(), "email");
    TemplateCard* card = sheet->card("email");
    EXPECT_TRUE(card->entry().isPinned);
    EXPECT_EQ(card->look(), TemplateCardLook::resolve(true));
    EXPECT_EQ(card->look().starSymbol, "star.fill");
    EXPECT_EQ(card->look().starColor, myColorTheme().primary);
    // A tap on a pinned built-in hands on the copy, typed as the built-in.
    EXPECT_EQ(card->entry().template_->id, stored.id);
    // The entry uses the copy's id but the built-in's type, so whoever receives it does not see
    // the suffix.
    EXPECT_EQ(card->entry().template_->type, "email");

    // Unpinning deletes the copy and keeps the sheet open.
    tap(card->starButton());
    const QString path = QStringLiteral("/rest/zub_templates/") + QString::number(*stored.id);
    ASSERT_TRUE(waitUntil([&] { return server.count(path, "DELETE") == 1; }));
    // The request names the stored type with its suffix and not the type shown on the card.
    EXPECT_EQ(server.last(path, "DELETE").json["type"], "email_copied");
    drain();
    EXPECT_EQ(top<TemplateSheet>(), sheet);
    EXPECT_TRUE(templates->list().isEmpty());
    EXPECT_FALSE(sheet->card("email")->entry().isPinned);
    // Without the pin, the section returns to catalogue order.
    EXPECT_EQ(templateSheetGrids(*sheet)[0].first(), "meeting");
    // Unpinning is not reported, so the pick from the beginning remains the only one.
    EXPECT_EQ(picks.size(), 1);
}

TEST_F(TemplateSheetTest, AnOwnTemplatesPinStaysOpenAndSurvivesReopening)
{
    seedTemplates({ ownTemplate(3, "Retro"), ownTemplate(8, "Lecture") });
    TemplateSheet* sheet = openSheet();
    // Before a pin, the higher id comes first.
    EXPECT_EQ(templateSheetGrids(*sheet).last(), (QStringList { "_empty", "auto_pilot", "8", "3" }));
    tap(sheet->card("3")->starButton());
    EXPECT_EQ(top<TemplateSheet>(), sheet);
    EXPECT_TRUE(picks.isEmpty());
    // The pinned template moves ahead of 8 but stays behind the two fixed cards.
    EXPECT_EQ(templateSheetGrids(*sheet).last(), (QStringList { "_empty", "auto_pilot", "3", "8" }));
    // The pins are a map from the id, written as text, to true.
    EXPECT_EQ(WStorageUtils::getMap("sp_tcp"), (Json { { "3", true } }));
    navigator->pop();
    drain();

    // A new sheet reads the pins from storage, so this shows that they outlast the old one.
    sheet = openSheet();
    EXPECT_TRUE(sheet->card("3")->entry().isPinned);
    EXPECT_EQ(templateSheetGrids(*sheet).last(), (QStringList { "_empty", "auto_pilot", "3", "8" }));
    tap(sheet->card("3")->starButton());
    // Unpinning removes the entry instead of setting it to false, so the map does not keep ids
    // that are no longer pinned.
    EXPECT_EQ(WStorageUtils::getMap("sp_tcp"), Json::object());
    EXPECT_FALSE(sheet->card("3")->entry().isPinned);
}

TEST_F(TemplateSheetTest, UnreadablePinsCountAsNone)
{
    // Valid JSON of the wrong shape: a list where a map is expected.
    await(WStorageUtils::putString("sp_tcp", "[\"3\"]"));
    EXPECT_TRUE(TemplateSheetEntries::readPinned().isEmpty());
    // Text that does not parse at all must also give no pins and not an exception.
    await(WStorageUtils::putString("sp_tcp", "not json"));
    EXPECT_TRUE(TemplateSheetEntries::readPinned().isEmpty());
    seedTemplates({ ownTemplate(3, "Retro") });
    EXPECT_FALSE(openSheet()->card("3")->entry().isPinned);
}

TEST_F(TemplateSheetTest, EditingABuiltInCreatesANewTemplateOfItsType)
{
    // A pinned copy edited makes a new template too, and leaves the copy as it was.
    seedTemplates({ ownTemplate(4, "Mine", "swot_copied") });
    TemplateSheet* sheet = openSheet();
    for (const char* id : { "faq", "swot" }) {
        SCOPED_TRACE(id);
        // The first pass uses the sheet opened above. Saving closes it, so the second pass finds
        // none and opens another.
        sheet = top<TemplateSheet>() ? top<TemplateSheet>() : openSheet();
        tap(sheet->card(id)->moreButton());
        TemplatePage* page = editor();
        ASSERT_NE(page, nullptr);
        page->titleField()->setText("  Edited  ");
        tap(page->saveButton());
        ASSERT_FALSE(picks.isEmpty());
        EXPECT_EQ(picks.last().kind, "create");
        EXPECT_FALSE(picks.last().template_.id);
        // For the pinned "swot" this is the plain type: the suffix of the stored "swot_copied" is
        // not carried into the new template.
        EXPECT_EQ(picks.last().template_.type, id);
        EXPECT_EQ(picks.last().template_.title, "Edited");
        EXPECT_EQ(routeCount(), 1);
    }
    // The second pick comes from the pinned card, whose editor was filled from the copy and not
    // from the catalogue.
    EXPECT_EQ(picks[1].template_.content, "Prompt of Mine");
    // The copy is still the only stored template, since the caller here only records the "create"
    // and does not add anything.
    EXPECT_EQ(templates->list().size(), 1);
    EXPECT_EQ(server.count("/rest/zub_templates/4", "PUT"), 0);
}

TEST_F(TemplateSheetTest, EditingAnOwnTemplateUpdatesItOnlyWhenChanged)
{
    seedTemplates({ ownTemplate(3, "Retro") });
    TemplateSheet* sheet = openSheet();
    tap(sheet->card("3")->moreButton());
    ASSERT_NE(editor(), nullptr);
    // Saved with nothing changed: the editor closes, the sheet is on top again and no pick is
    // made.
    tap(editor()->saveButton());
    drain();
    EXPECT_EQ(top<TemplateSheet>(), sheet);
    EXPECT_TRUE(picks.isEmpty());

    tap(sheet->card("3")->moreButton());
    editor()->titleField()->setText("Retrospective");
    tap(editor()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_templates/3", "PUT") == 1; }));
    // The PUT can arrive before the sheet is back on top, so both are waited for. The count is
    // then checked again to catch a second update.
    ASSERT_TRUE(waitUntil([&] { return top<TemplateSheet>() != nullptr; }));
    EXPECT_EQ(server.count("/rest/zub_templates/3", "PUT"), 1);
    const Json put = server.last("/rest/zub_templates/3", "PUT").json;
    EXPECT_EQ(put["id"], 3);
    EXPECT_EQ(put["title"], "Retrospective");
    EXPECT_EQ(put["lang"], "en-US");
    EXPECT_EQ(put["content"], "Prompt of Retro");
    // The update leaves the type out, so editing cannot move a template to another type.
    EXPECT_FALSE(put.contains("type"));
    EXPECT_EQ(templates->getById(3)->title, "Retrospective");
    // The owner is still there after the update, so the local record was changed and not replaced
    // by the fields that were sent.
    EXPECT_EQ(templates->getById(3)->uid, 7);
    // The sheet shows the new title without being closed and opened by hand.
    EXPECT_EQ(top<TemplateSheet>()->card("3")->entry().title, "Retrospective");
    EXPECT_TRUE(picks.isEmpty());
}

TEST_F(TemplateSheetTest, TheNewTemplateCardOpensAnEmptyEditorAndReportsCreate)
{
    TemplateSheet* sheet = openSheet();
    tap(sheet->card("_empty")->surface());
    TemplatePage* page = editor();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->titleField()->text().isEmpty());
    page->titleField()->setText("Standup");
    page->promptField()->setPlainText("List blockers");
    tap(page->saveButton());
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].kind, "create");
    // Compares the whole record, so the fields a new template does not have yet are checked to be
    // null: id, owner and both times.
    EXPECT_EQ(picks[0].template_.toJson(),
        (Json { { "id", nullptr }, { "uid", nullptr }, { "title", "Standup" }, { "lang", "en-US" }, { "type", "" },
            { "content", "List blockers" }, { "created_time", nullptr }, { "updated_time", nullptr } }));
    EXPECT_EQ(routeCount(), 1);
}

TEST_F(TemplateSheetTest, DeleteFromTheContextMenuRemovesTheTemplateAtOnce)
{
    seedTemplates({ ownTemplate(3, "Retro"), ownTemplate(8, "Lecture") });
    TemplateSheet* sheet = openSheet();
    // A built-in cannot be deleted, so its card has no context menu.
    EXPECT_EQ(sheet->card("meeting")->contextMenu(), nullptr);
    WContextMenu* menu = sheet->card("8")->contextMenu();
    ASSERT_NE(menu, nullptr);
    // Builds the menu without opening it. Triggering the action below then stands for the user's
    // click.
    QMenu* built = menu->buildMenu();
    ASSERT_EQ(built->actions().size(), 1);
    EXPECT_EQ(built->actions().first()->text(), wTr(Msg::commonDelete));
    built->actions().first()->trigger();
    drain();
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_templates/8", "DELETE") == 1; }));
    drain();
    EXPECT_EQ(recordIds(templates->list()), (QList<std::optional<qint64>> { 3 }));
    // The card disappears while the sheet stays open; no new sheet is opened here.
    EXPECT_EQ(sheet->card("8"), nullptr);
    EXPECT_EQ(top<TemplateSheet>(), sheet);
}

TEST_F(TemplateSheetTest, ColumnsFollowTheWindowWidth)
{
    struct Case {
        double designWidth;
        int columns;
    };
    // A column takes 250 units and there is at least one: 499 gives 1, 500 gives 2, 749.9 still
    // gives 2, 750 gives 3, and 1422 gives 5 because the remainder is dropped.
    for (const Case& c :
        { Case { 0, 1 }, Case { 499, 1 }, Case { 500, 2 }, Case { 749.9, 2 }, Case { 750, 3 }, Case { 1422, 5 } }) {
        SCOPED_TRACE(c.designWidth);
        EXPECT_EQ(TemplateSheetEntries::columnCount(c.designWidth), c.columns);
    }
    setWindowWidth(440); // 489 units
    TemplateSheet* sheet = openSheet();
    EXPECT_EQ(sheet->columnCount(), 1);
    // Resized with the sheet open, so the columns have to follow the window and not only its width
    // at opening.
    setWindowWidth(675); // 750 units
    drain();
    EXPECT_EQ(sheet->columnCount(), 3);
    auto* grid = sheet->content()->widget()->findChild<QWidget*>(QStringLiteral("templateGrid"));
    // Asks the grid's layout as well, since the sheet could know the new count without having
    // applied it.
    EXPECT_EQ(static_cast<WMasonryLayout*>(grid->layout())->crossAxisCount(), 3);
}

TEST_F(TemplateSheetTest, TheNoteServicesOpenThePicker)
{
    NoteServicesImpl services;
    QList<QString> kinds;
    // Opened through the service, so the picks go to this callback and not to the fixture's list.
    // The call is watched because it ends only when the sheet is closed.
    auto shown = testsupport::watch(
        services.showTemplateSheet(host, [&kinds](const TemplateModel&, const QString& kind) { kinds.append(kind); }));
    drain();
    ASSERT_NE(top<TemplateSheet>(), nullptr);
    tap(top<TemplateSheet>()->card("faq")->surface());
    EXPECT_EQ(kinds, QList<QString> { "template" });
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
}

TEST_F(TemplateSheetTest, ClosingEverythingWhileAnEditIsSavedIsSafe)
{
    seedTemplates({ ownTemplate(3, "Retro") });
    // The server refuses the update, so the save ends in a failure after its pages are gone.
    server.script("PUT", "/rest/zub_templates/3", Scripted::http(500));
    TemplateSheet* sheet = openSheet();
    tap(sheet->card("3")->moreButton());
    editor()->promptField()->setPlainText("Shorter");
    tap(editor()->saveButton());
    // Called right after the tap, without draining first, so the editor and the sheet are closed
    // while the save may still be running.
    closeTemplateRoutesUpToDetails(host);
    drain();
    EXPECT_EQ(routeCount(), 1);
    // The local change stays; the failed server update is only reported.
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_templates/3", "PUT") == 1; }));
    EXPECT_EQ(templates->getById(3)->content, "Shorter");
    // The sheet's task has to finish as well, even though the sheet was closed from outside and
    // not by a pick.
    ASSERT_TRUE(waitUntil([&] { return sheetClosed->done; }));
}
