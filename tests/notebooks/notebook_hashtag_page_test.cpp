// The per-notebook hashtag editor, its new-hashtag sheet, and the notebook action that opens it
// and stores what it saves.
#include "hashtags_fixture.h"

#include "data/extensions/notebook_model_extension.h"
#include "kit/ui/w_ui_clock.h"
#include "notebooks/hashtags/new_hashtag_sheet.h"
#include "notebooks/hashtags/notebook_hashtag_page.h"
#include "notebooks/notebook_services_impl.h"
#include "notebooks/store/notebook_provider.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QLineEdit>

using namespace notebookstest;

namespace {

// Runs the editor against a real notebook store and the real notebook services, so that opening
// and saving pass through the same action as in the app.
class NotebookHashtagPageTest : public HashtagsFixture {
protected:
    void SetUp() override
    {
        HashtagsFixture::SetUp();
        provider = std::make_unique<NotebookProvider>();
        WKeys::instance().mount(provider.get());
        Services::set<NotebookServices>(std::make_shared<NotebookServicesImpl>());
    }
    void TearDown() override
    {
        // The store goes before the base fixture is taken down, while everything it was built on
        // still stands.
        provider.reset();
        HashtagsFixture::TearDown();
    }

    // A synced notebook with these tags, stored locally and on the server.
    NotebookModel seedNotebook(const QStringList& tags)
    {
        NotebookModel model = notebook(std::nullopt, QStringLiteral("Weekly review"));
        NotebookModelExtension::setTagList(model, tags);
        // The record is sent without an id. The server assigns one, and the local copy has to
        // carry that same id for later PUT requests to reach the record.
        const Json stored = server.addRecord(QStringLiteral("zub_notebook"), NotebookModelExtension::toRequest(model));
        model.id = stored["id"].get<qint64>();
        await(provider->addToLocal(model));
        // Forgets the request made by the seeding, so a test can expect an empty log or count its
        // own requests from zero.
        server.clearLog();
        return model;
    }

    // Returns null when the page on top is not the editor, which is why callers check the pointer
    // before they use it.
    NotebookHashtagPage* openEditor(const NotebookModel& model, bool isAdd = false)
    {
        // As the source views open it, through the notebook services.
        await(Services::get<NotebookServices>().handleTapNotebookHashtag(host, model, isAdd));
        kittest::drainEvents();
        return top<NotebookHashtagPage>();
    }

    // Builds the path from the id member, so a test must set id to the seeded notebook's before it
    // calls this.
    QList<LoggedRequest> notebookPuts() const
    {
        return server.requests(QStringLiteral("/rest/zub_notebook/%1").arg(id), "PUT");
    }

    // Drags the chip of `tag` to `to` (the chips' coordinates) as the mouse does, each point
    // taken against where the chip is at that moment.
    void dragChip(NotebookHashtagPage* page, const QString& tag, QPoint to)
    {
        TReorderableWrap* chips = page->chips();
        QWidget* chip = chipOf(chips, tag);
        // A failed check here leaves this helper but not the test that called it.
        ASSERT_NE(chip, nullptr) << tag.toStdString();
        const QPoint start = chip->geometry().center();
        QTest::mousePress(chip, Qt::LeftButton, {}, chip->mapFrom(chips, start));
        // Multiplying before dividing makes the fourth step land exactly on the target: from x 20
        // to x 100 the points are 40, 60, 80 and 100.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(chip, chip->mapFrom(chips, start + (to - start) * step / 4));
        QTest::mouseRelease(chip, Qt::LeftButton, {}, chip->mapFrom(chips, to));
        kittest::drainEvents();
    }

    std::unique_ptr<NotebookProvider> provider;
    qint64 id = 0;
};

} // namespace

TEST_F(NotebookHashtagPageTest, AnAddedTagGoesLastAndARepeatedOneMovesThere)
{
    NotebookHashtagPage* page = push(new NotebookHashtagPage({ .tags = { "#Task", "#Study" } }));
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "Task", "Study", "+" })) << "chips show no \"#\"";
    // Adding a tag that is already there moves it to the end instead of doubling it: Task, Study
    // becomes Study, Task.
    page->addTag(QStringLiteral("#Task"));
    EXPECT_EQ(page->tags(), QStringList({ "#Study", "#Task" }));
    EXPECT_EQ(page->changeCount(), 1);
    page->addTag(QStringLiteral("#Idea"));
    EXPECT_EQ(page->tags(), QStringList({ "#Study", "#Task", "#Idea" }));
    // The count is still 1 after a second addition, so it does not go up with each call of addTag.
    EXPECT_EQ(page->changeCount(), 1);
    // The tags can be read straight after the call, but the chips are compared once pending events
    // have run.
    kittest::drainEvents();
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "Study", "Task", "Idea", "+" }));
}

TEST_F(NotebookHashtagPageTest, DraggingAChipMovesItsTagAndPastTheLastPutsItLast)
{
    NotebookHashtagPage* page = push(new NotebookHashtagPage({ .tags = { "#A", "#B", "#C", "#D" } }));
    // The dragged tag takes the index of the chip it is dropped on. A moves right to C's index 2
    // and ends up behind C; below, D moves left to B's index 0 and ends up before B.
    dragChip(page, "A", chipOf(page->chips(), "C")->geometry().center());
    EXPECT_EQ(page->tags(), QStringList({ "#B", "#C", "#A", "#D" }));
    dragChip(page, "D", chipOf(page->chips(), "B")->geometry().center());
    EXPECT_EQ(page->tags(), QStringList({ "#D", "#B", "#C", "#A" }));
    // Beyond the "+" chip and below every row.
    const QRect plus = addChipOf(page->chips())->geometry();
    dragChip(page, "D", QPoint(plus.right() + 40, plus.center().y()));
    EXPECT_EQ(page->tags(), QStringList({ "#B", "#C", "#A", "#D" }));
    // The point lies under the first chips horizontally, yet being below every row counts as past
    // the end.
    dragChip(page, "B", QPoint(10, page->chips()->height() + 60));
    EXPECT_EQ(page->tags(), QStringList({ "#C", "#A", "#D", "#B" }));
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "C", "A", "D", "B", "+" }));
}

TEST_F(NotebookHashtagPageTest, SavingUnchangedClosesAndSendsNothingAndRemovingEveryTagSendsEmptyTags)
{
    NotebookModel model = seedNotebook({ "#Task", "#Study" });
    id = *model.id;
    NotebookHashtagPage* page = openEditor(model);
    ASSERT_NE(page, nullptr);
    // The host page and the editor above it.
    EXPECT_EQ(routeCount(), 2);
    tap(page->saveButton());
    EXPECT_EQ(routeCount(), 1);
    kittest::drainEvents();
    // Seeding cleared the log, so this covers every request since the editor was opened, not just
    // updates.
    EXPECT_TRUE(server.requests().isEmpty());

    page = openEditor(model);
    // Each tap on a chip asks for confirmation, and the alert has to be answered before the next
    // chip can be tapped.
    for (const char* tag : { "Task", "Study" }) {
        tap(chipOf(page->chips(), tag));
        ASSERT_TRUE(answerAlert(true));
    }
    EXPECT_TRUE(page->tags().isEmpty());
    tap(page->saveButton());
    EXPECT_EQ(routeCount(), 1);
    // The page closes at once while the request is still on its way. Asserting on the count also
    // keeps first() below from reading an empty list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return notebookPuts().size() == 1; }));
    const Json body = notebookPuts().first().json;
    EXPECT_EQ(body["id"], id);
    EXPECT_EQ(body["tags"], "");
    const NotebookModel stored = *provider->getNotebookById(id);
    EXPECT_EQ(stored.tag_list, QStringList());
    // The stored text may be null or empty here; both mean no tags.
    EXPECT_TRUE(stored.tags.value_or(QString()).isEmpty());
    EXPECT_EQ(stored.title, "Weekly review");
}

TEST_F(NotebookHashtagPageTest, ASavedChangeKeepsWhatTheStoreLearntMeanwhile)
{
    NotebookModel model = seedNotebook({ "#Task" });
    id = *model.id;
    NotebookHashtagPage* page = openEditor(model);
    // The automatic title lands while the editor is open.
    NotebookModel titled = model;
    titled.title = QStringLiteral("Quarterly planning");
    // The editor still holds the copy from before this change. Writing that whole copy back on
    // save would restore the title Weekly review.
    await(provider->updateLocale(model, titled));
    page->addTag(QStringLiteral("#Idea"));
    tap(page->saveButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return notebookPuts().size() == 1; }));
    EXPECT_EQ(notebookPuts().first().json["tags"], "#Task,#Idea");
    const NotebookModel stored = *provider->getNotebookById(id);
    EXPECT_EQ(stored.title, "Quarterly planning");
    EXPECT_EQ(stored.tag_list, QStringList({ "#Task", "#Idea" }));
}

TEST_F(NotebookHashtagPageTest, TheAddFlagOpensTheSheet200msAfterTheFirstFrameWithTheVocabulary)
{
    // The vocabulary is in place before the editor opens. It includes #Task, which the notebook
    // already has, and the sheet offers it all the same.
    seedSettings({ "#Project", "#Task" }, true);
    NotebookModel model = seedNotebook({ "#Task" });
    NotebookHashtagPage* page = openEditor(model, true);
    ASSERT_NE(page, nullptr);
    // 199 and then 1 pins the delay to exactly 200: nothing may open one tick early.
    WUiClock::instance().advance(199);
    EXPECT_EQ(top<NewHashtagSheet>(), nullptr);
    WUiClock::instance().advance(1);
    ASSERT_NE(top<NewHashtagSheet>(), nullptr);
    QStringList options;
    for (QWidget* chip : top<NewHashtagSheet>()->optionChips()->items())
        options.append(chip->findChild<WText*>()->text());
    EXPECT_EQ(options, QStringList({ "Project", "Task" }));

    // A chip fills the field without its "#"; the saved tag moves to the end of the copy.
    tap(top<NewHashtagSheet>()->optionChips()->items().at(1));
    EXPECT_EQ(top<NewHashtagSheet>()->field()->text(), "Task");
    top<NewHashtagSheet>()->submit();
    kittest::drainEvents();
    EXPECT_EQ(top<NotebookHashtagPage>(), page);
    // Moving the only tag to the end leaves the list as it was, yet it is counted as a change.
    EXPECT_EQ(page->tags(), QStringList({ "#Task" }));
    EXPECT_EQ(page->changeCount(), 1);

    // Hashtags off: the sheet offers nothing.
    seedSettings({ "#Project" }, false);
    // The first editor is closed before another is opened, so the page found on top is the new
    // one.
    page->closePage();
    page = openEditor(model, true);
    WUiClock::instance().advance(200);
    ASSERT_NE(top<NewHashtagSheet>(), nullptr);
    EXPECT_TRUE(top<NewHashtagSheet>()->optionChips()->items().isEmpty());
}

TEST_F(NotebookHashtagPageTest, TheAddFlagOpensNothingOnceThePageHasClosed)
{
    NotebookModel model = seedNotebook({});
    NotebookHashtagPage* page = openEditor(model, true);
    ASSERT_NE(page, nullptr);
    page->closePage();
    kittest::drainEvents();
    EXPECT_EQ(routeCount(), 1);
    // Goes well past the delay of 200, so a timer that outlived the page would have opened the
    // sheet by now.
    WUiClock::instance().advance(500);
    kittest::drainEvents();
    EXPECT_EQ(routeCount(), 1);
    EXPECT_EQ(top<NewHashtagSheet>(), nullptr);
}

TEST_F(NotebookHashtagPageTest, TheSheetTrimsAddsOneHashRefusesBlanksAndStopsAt50)
{
    struct Case {
        QString typed;
        // No value means the text is refused. Spaces inside a tag stay, and a typed hash is not
        // doubled.
        std::optional<QString> tag;
    };
    const QList<Case> cases {
        { "  Travel  ", "#Travel" },
        { "#Travel", "#Travel" },
        { " #Two words ", "#Two words" },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewHashtagSheet::hashtagOf(c.typed), c.tag) << c.typed.toStdString();

    QStringList received;
    // The sheet's result is watched rather than awaited, because the test has to go on working
    // with the sheet while it is open.
    testsupport::watch(WNavigatorUtils::showModalBottomSheet(
        host, new NewHashtagSheet({ .onSubmit = [&](const QString& tag) { received.append(tag); } })));
    kittest::drainEvents();
    NewHashtagSheet* sheet = top<NewHashtagSheet>();
    ASSERT_NE(sheet, nullptr);
    // Empty: the confirm button does nothing; blanks confirmed show the required toast.
    tap(sheet->confirmButton());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), std::nullopt);
    QTest::keyClicks(sheet->field(), QStringLiteral("   "));
    tap(sheet->confirmButton());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), "A hashtag is required.");
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(top<NewHashtagSheet>(), sheet) << "the sheet stays";

    sheet->field()->clear();
    // Typed key by key, so the limit is tested as a user meets it: of 60 characters the field
    // keeps 50.
    QTest::keyClicks(sheet->field(), QString(60, QLatin1Char('x')));
    EXPECT_EQ(sheet->field()->text().size(), 50);
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // The limit applies to the field without the hash, so the submitted tag is 51 characters long.
    EXPECT_EQ(received, QStringList({ QLatin1Char('#') + QString(50, QLatin1Char('x')) }));
}
