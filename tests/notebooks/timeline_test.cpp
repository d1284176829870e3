// The timeline page over the notebook store: which notebooks show under which local day, the
// card taps and the chat bar's assistant sheet.
#include "timeline_fixture.h"

#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_route.h"
#include "notes/actions/action_group.h"
#include "shell/layout/page_layout.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/speech/stt_utils.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_container.h"

#include <QScrollArea>
#include <QTest>

using namespace timelinetest;

namespace {

using TimelineTest = TimelineFixture;


// Tests the grouping directly through TimelinePage::buildGroups, then the opened page over the
// store, by reading its texts and geometry and by clicking. This helper reduces a group to its
// notebook ids in display order, with 0 standing for a notebook without an id. The page tests add
// notebooks through the fixture's provider before calling open(), and after a click they drain
// events or wait before looking at routes, events or the recorded assistant requests.
QList<qint64> groupIds(const TimelinePage::Group& group)
{
    QList<qint64> ids;
    for (const NotebookModel& notebook : group.notebooks)
        ids.append(notebook.id.value_or(0));
    return ids;
}

} // namespace

TEST_F(TimelineTest, GroupsKeepDatedNotebooksWithSnippetsUnderTheirLocalDayNewestFirst)
{
    // Tokyo is 9 hours ahead: 4 and 5 share a Tokyo day but not a UTC one, 4 and 6 the reverse.
    const QList<NotebookModel> notebooks {
        timelineNotebook(4, WDateTime::utc(2026, 3, 9, 15, 1), QStringLiteral("a minute past midnight")),
        timelineNotebook(1, WDateTime::utc(2026, 3, 9, 12), std::nullopt),
        timelineNotebook(6, WDateTime::utc(2026, 3, 9, 14, 59), QStringLiteral("a minute before midnight")),
        timelineNotebook(2, WDateTime::utc(2026, 3, 9, 12), QStringLiteral(" \n\t")),
        timelineNotebook(5, WDateTime::utc(2026, 3, 10, 1), QStringLiteral("mid-morning")),
        timelineNotebook(3, std::nullopt, QStringLiteral("no time")),
    };
    // The input is not in time order, so the order checked below comes from buildGroups. Notebook
    // 4 at 15:01 UTC is 00:01 on March 10 in Tokyo, 6 at 14:59 is 23:59 on March 9, and 5 at 01:00
    // is 10:00 on March 10. Notebook 1 has no snippet, 2 only whitespace and 3 no time, so they
    // drop out.
    const QList<TimelinePage::Group> groups = TimelinePage::buildGroups(notebooks);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].label, QStringLiteral("Mar 10, 2026"));
    EXPECT_EQ(groupIds(groups[0]), (QList<qint64> { 5, 4 }));
    EXPECT_EQ(groups[1].label, QStringLiteral("Mar 9, 2026"));
    EXPECT_EQ(groupIds(groups[1]), (QList<qint64> { 6 }));
    // These indices are notebooks 1, 2 and 3: when none qualifies the result has no groups, rather
    // than groups without notebooks.
    EXPECT_TRUE(TimelinePage::buildGroups({ notebooks[1], notebooks[3], notebooks[5] }).isEmpty());
}

TEST_F(TimelineTest, ThePageShowsTheStoreAsItStoodWhenOpened)
{
    await(provider->addToLocal(timelineNotebook(
        7, WDateTime::utc(2026, 3, 10, 2), QStringLiteral("Budget review and hiring plan"), QStringLiteral("Planning"))));
    await(provider->addToLocal(timelineNotebook(8, WDateTime::utc(2026, 3, 8, 2), QStringLiteral("Chapter 3"))));
    await(provider->addToLocal(timelineNotebook(9, std::nullopt, QStringLiteral("Undated"))));
    TimelinePage* page = open();

    EXPECT_EQ(page->pageLayout()->titleText()->text(), QStringLiteral("Timeline"));
    EXPECT_EQ(page->findChild<Empty*>(), nullptr);
    // March 9 has no notebook and gets no label; the undated notebook 9 appears under no day.
    EXPECT_EQ(texts(page, QStringLiteral("dayLabel")), (QStringList { "Mar 10, 2026", "Mar 8, 2026" }));
    ASSERT_EQ(page->grids().size(), 2);
    // The second title is the default timelineNotebook gives when none is passed.
    EXPECT_EQ(texts(page, QStringLiteral("title")), (QStringList { "Planning", "Notebook 8" }));
    EXPECT_EQ(texts(page, QStringLiteral("snippet")), (QStringList { "Budget review and hiring plan", "Chapter 3" }));
    // The chat bar lies over the list's bottom; the list leaves room to scroll clear of it.
    EXPECT_EQ(page->footer()->geometry().bottom(), page->list()->geometry().bottom());
    EXPECT_EQ(page->chatBar()->hintText()->text(), QStringLiteral("Ask anything about your notebooks"));

    // A notebook added while the page is open shows only on the next opening.
    await(provider->addToLocal(timelineNotebook(10, WDateTime::utc(2026, 3, 10, 3), QStringLiteral("New"))));
    kittest::drainEvents();
    // The open page keeps the groups it built at opening, so March 10 still holds only notebook 7.
    EXPECT_EQ(page->groups().first().notebooks.size(), 1);
    // This opens a second page over the first; its groups are built from the store as it is now,
    // with 7 and 10 both on March 10.
    EXPECT_EQ(open()->groups().first().notebooks.size(), 2);
}

TEST_F(TimelineTest, WithoutQualifyingNotebooksThePageIsEmpty)
{
    // The store is not empty here: the notebook has a date but no snippet, so it does not qualify.
    await(provider->addToLocal(timelineNotebook(7, WDateTime::utc(2026, 3, 10, 2), std::nullopt)));
    TimelinePage* page = open();
    Empty* empty = page->findChild<Empty*>();
    ASSERT_NE(empty, nullptr);
    // A null name makes findChildren match WText children of any name, and value(0) gives an empty
    // string instead of failing when there are none.
    EXPECT_EQ(texts(empty, QString()).value(0), QStringLiteral("Nothing here yet"));
    EXPECT_TRUE(page->grids().isEmpty());
    // The chat bar is there even without notebooks.
    EXPECT_NE(page->chatBar(), nullptr);
    // The message is not hidden under the chat bar.
    EXPECT_LE(empty->geometry().bottom(), page->footer()->geometry().top());
}

TEST_F(TimelineTest, EveryCardTapIsReportedAndOpensTheNotebook)
{
    QList<MacOpenNotebookEvent> opened;
    const QMetaObject::Connection listening
        = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::openMacNotebookRequested,
            [&](const MacOpenNotebookEvent& event) { opened.append(event); });
    await(provider->addToLocal(timelineNotebook(7, WDateTime::utc(2026, 3, 10, 2), QStringLiteral("Snippet"))));

    // A tap pops the page, so each pass opens a new one. The second pass shows that tapping the
    // same notebook again is reported again.
    for (int tap = 1; tap <= 2; ++tap) {
        TimelinePage* page = open();
        auto* card = page->findChild<WContainer*>(QStringLiteral("timelineCard"));
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton);
        // The open event and the tracking request need not arrive together, so both counts are
        // awaited. They must equal the tap number, so a tap reported twice does not pass.
        ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == tap && tracks().size() == tap; }));
        // Opening pops back to the first route, where the home page shows the notebook.
        EXPECT_EQ(nav->routes().size(), 1);
    }
    for (const LoggedRequest& track : tracks()) {
        EXPECT_EQ(track.json.value("type", ""), "timeline_detail");
        // The payload is the id as a string, not a number. A missing key yields the default given
        // here, which fails the comparison.
        EXPECT_EQ(track.json.value("payload", Json()), "7");
    }
    EXPECT_EQ(opened.last().notebook.id, 7);
    EXPECT_EQ(opened.last().isCreate, false);
    // The lambda refers to the local list opened, so the connection must not outlast this test.
    QObject::disconnect(listening);
}

TEST_F(TimelineTest, TheChatBarOpensTheAssistantAsASheet)
{
    // A machine that reported no recogniser keeps the microphone away.
    testsupport::await(WStorageUtils::putBool(QStringLiteral("stt_ok"), false));
    // Order matters: the flag is stored, SttUtils is reset, then the page is opened, so that the
    // new chat bar reflects the stored answer.
    SttUtils::instance().resetForTest();
    TimelinePage* page = open();
    EXPECT_EQ(page->chatBar()->micButton(), nullptr) << "no microphone without dictation";
    QTest::mouseClick(page->chatBar(), Qt::LeftButton);
    kittest::drainEvents();
    // TimelineChat appends the parameters of each request, so the size counts the openings and the
    // index picks one.
    ASSERT_EQ(chat->asked.size(), 1);
    EXPECT_FALSE(chat->asked[0].startWithDictation);
    EXPECT_FALSE(chat->asked[0].embedded);
    ASSERT_NE(nav->currentRoute(), nullptr);
    EXPECT_EQ(nav->currentRoute()->kind(), WRouteKind::sheet);
    // The name is the one TimelineChat gives its label, which shows that the sheet holds the very
    // widget buildRagPage returned.
    EXPECT_EQ(nav->currentRoute()->view()->objectName(), QStringLiteral("ragPage"));
    // This pops the sheet, not the timeline page beneath it; the next open() pushes another page.
    WNavigatorUtils::safePop(nav->currentRoute()->view());
    kittest::drainEvents();

    // With dictation the microphone opens the same sheet dictating; the bar still opens it plainly.
    testsupport::await(WStorageUtils::putBool(QStringLiteral("stt_ok"), true));
    SttUtils::instance().resetForTest();
    page = open();
    ASSERT_NE(page->chatBar()->micButton(), nullptr);
    QTest::mouseClick(page->chatBar()->micButton(), Qt::LeftButton);
    kittest::drainEvents();
    // Exactly one more request: a click on the microphone does not also count as a click on the
    // bar around it.
    ASSERT_EQ(chat->asked.size(), 2);
    EXPECT_TRUE(chat->asked[1].startWithDictation);
    EXPECT_FALSE(chat->asked[1].embedded);
    EXPECT_EQ(nav->currentRoute()->kind(), WRouteKind::sheet);
}
