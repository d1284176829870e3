// The shared source views: hashtags with the add control, quick options, the view-all button.
#include "sources/views/source_views.h"
#include "support/services/bare_services.h"

#include "shell/services/notebook_services.h"
#include "shell/services/services.h"

#include "source_views_fixture.h"

using namespace sourceviewstest;

namespace {

// Records the hashtag taps that reach the notebook subsystem.
class SourceViewsNotebooks : public testsupport::BareNotebookServices {
public:
    // Finishes at once without opening a page, so a tap leaves nothing behind but its record. A
    // notebook without an id is recorded as 0.
    QCoro::Task<void> handleTapNotebookHashtag(QWidget*, NotebookModel notebook, bool isAdd) override
    {
        taps.append({ notebook.id.value_or(0), isAdd });
        co_return;
    }
    // Notebook id and whether the add control was tapped, in the order of the taps.
    QList<std::pair<qint64, bool>> taps;
};

// An unset count leaves the tag list unset, while 0 gives a list that is present but empty.
// Otherwise the tags run from "#tag1" up to the count.
NotebookModel notebookWithTags(std::optional<int> count)
{
    NotebookModel notebook;
    notebook.id = 5;
    if (count) {
        QStringList tags;
        for (int i = 1; i <= *count; ++i)
            tags << QStringLiteral("#tag%1").arg(i);
        notebook.tag_list = tags;
    }
    return notebook;
}

} // namespace

// The views' world is itself a test fixture, held here as a member instead of a base, so its SetUp
// and TearDown have to be called by hand.
class SourceViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui.SetUp();
        notebooks = std::make_shared<SourceViewsNotebooks>();
        // The recorder is registered as the notebook service and also kept in the fixture, so
        // tests can read the taps that the views send through the service.
        Services::set<NotebookServices>(notebooks);
    }
    void TearDown() override
    {
        // The service is withdrawn before the UI goes down, so the recorder does not stay
        // registered for later tests.
        Services::set<NotebookServices>(nullptr);
        ui.TearDown();
    }

    SourceViewsUi ui;
    std::shared_ptr<SourceViewsNotebooks> notebooks;
};

TEST_F(SourceViewsTest, HashTagsAddControlTable)
{
    using Add = HashTagsLook::Add;
    struct Case {
        std::optional<int> tags;
        bool showAdd;
        Add add;
        int items;
    };
    // Without tags, whether unset or empty, the control is a text; beside tags it is a plus; at
    // ten tags it is gone even when asked for. The item count includes the control, so 9 tags give
    // 10 items and 10 tags also give 10.
    const Case cases[] = {
        { std::nullopt, false, Add::none, 0 },
        { std::nullopt, true, Add::text, 1 },
        { 0, true, Add::text, 1 },
        { 3, false, Add::none, 3 },
        { 9, true, Add::plus, 10 },
        { 10, true, Add::none, 10 },
    };
    for (const Case& c : cases) {
        HashTags tags(c.showAdd, notebookWithTags(c.tags));
        // In the failure message -1 stands for an unset tag list, which keeps it apart from an
        // empty one.
        EXPECT_EQ(tags.look().add, c.add) << c.tags.value_or(-1) << c.showAdd;
        EXPECT_EQ(tags.items().size(), c.items) << c.tags.value_or(-1) << c.showAdd;
    }
    HashTags none(true, notebookWithTags(std::nullopt));
    EXPECT_EQ(qobject_cast<QLabel*>(none.items().first())->text(), QStringLiteral("Add hashtag"));
    EXPECT_EQ(none.look().style.fontSize, 14.0);
    EXPECT_EQ(none.look().style.color, myColorTheme().text.withOpacity(0.4));
}

TEST_F(SourceViewsTest, TagsAndTheAddControlReachTheHashtagPage)
{
    // The frame is 500 wide, so a left edge stays below 1000 and the position check at the end can
    // weigh the top by 1000. An item at left 0, top 30 scores 30000 and so comes after one at left
    // 400, top 0, which scores 400.
    QWidget* frame = sourceViewsFrame(new HashTags(true, notebookWithTags(9)), QSize(500, 200));
    auto* tags = frame->findChild<HashTags*>();
    SourceViewsUi::tap(tags->items().at(2), QPoint(1, 1)); // empty space of the item counts
    // With nine tags the last item is the plus, so this tap must be recorded with the add flag
    // set, unlike the tap on the third tag.
    SourceViewsUi::tap(tags->items().last());
    QApplication::processEvents();
    EXPECT_EQ(notebooks->taps, (QList<std::pair<qint64, bool>> { { 5, false }, { 5, true } }));
    // The plus follows the ninth tag on its line or the next.
    EXPECT_GT(tags->items().last()->geometry().left() + tags->items().last()->geometry().top() * 1000,
        tags->items().at(8)->geometry().left() + tags->items().at(8)->geometry().top() * 1000);
    // The frame has no parent, so the test deletes it; the view inside goes with it as its child.
    delete frame;
}

TEST_F(SourceViewsTest, QuickOptionsAndViewAll)
{
    QStringList tapped;
    TQuickOptionList empty({}, {});
    EXPECT_TRUE(empty.tiles().isEmpty());

    const QString longText = QStringLiteral("A suggestion long enough to need far more than two lines in a tile "
                                            "that is at most two hundred and six units wide, so it is cut");
    // Allocated on the heap because the frame's layout takes it over as a child, and deleting the
    // frame deletes it.
    auto* list = new TQuickOptionList({ QStringLiteral("Short"), longText },
        [&](const QString& o) { tapped << o; });
    QWidget* frame = sourceViewsFrame(list, QSize(700, 160));
    ASSERT_EQ(list->tiles().size(), 2);
    const QStringList lines = list->tiles()[1]->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // The limits are given in design units and scaled by the screen helper, then rounded because
    // widget sizes are whole numbers.
    EXPECT_LE(list->tiles()[1]->width(), qRound(WScreenUtil::instance().w(206)));
    EXPECT_GE(list->tiles()[0]->height(), qRound(WScreenUtil::instance().h(64)));
    SourceViewsUi::tap(list->tiles()[1]);
    // The tile shows two lines ending in an ellipsis, but the callback must receive the whole
    // option, not the shortened text.
    EXPECT_EQ(tapped, QStringList { longText });
    delete frame;

    int taps = 0;
    ViewAllButton button(std::nullopt, [&] { ++taps; });
    // The label falls back to "View more" only when none is given.
    EXPECT_EQ(button.label(), QStringLiteral("View more"));
    EXPECT_EQ(ViewAllButton(QStringLiteral("All"), {}).label(), QStringLiteral("All"));
}

TEST_F(SourceViewsTest, Snapshots)
{
    for (bool dark : { false, true }) {
        // The switcher has to exist before the widgets are built and stay until the picture is
        // taken. It is null in the light pass, and the frame is deleted before it in each pass.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? SourceViewsUi::darkMode() : nullptr;
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setSpacing(20);
        NotebookModel notebook = notebookWithTags(4);
        notebook.snippet = QStringLiteral("A short account of what the notebook holds.");
        layout->addWidget(SourceSnippet(true, *notebook.snippet));
        // One row with tags and one without, so the picture shows both forms of the hashtag view.
        layout->addWidget(new HashTags(true, notebook));
        layout->addWidget(new HashTags(true, notebookWithTags(std::nullopt)));
        layout->addWidget(new TQuickOptionList({ QStringLiteral("Summarise the key points"),
            QStringLiteral("What are the open questions raised in this recording, and who should answer them?"),
            QStringLiteral("List the action items") }, {}));
        layout->addWidget(new ViewAllButton(std::nullopt, {}), 0, Qt::AlignLeft);
        QWidget* frame = sourceViewsFrame(column, QSize(760, 420));
        testsupport::writeSnapshot(frame, dark ? QStringLiteral("source_views_dark") : QStringLiteral("source_views_light"));
        delete frame;
    }
}
