/*
 * Writes pictures of the assistant page and its workspace sheet in light and dark, and checks key
 * positions, texts and states on the live widgets. Most tests seed records, then give snapBoth one
 * function that opens a page and another that inspects it; snapBoth runs the pair once per theme
 * and closes the page in between. Tests of the workspace sheet repeat the theme loop themselves,
 * because the sheet needs a navigator of its own. That navigator is mounted on the shared
 * navigatorKey for the time of the test and the fixture's is mounted again at the end. Animations
 * stand still until the UI clock is advanced, so each state is settled by hand before its picture.
 */
#include "rag_page_fixture.h"

#include "chat/views/chat_bubbles.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "ui_kit/theme_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace ragpagetest;

namespace {

// The seed functions write a thread's records oldest first, so the record seeded last is row 0 for
// rowOf.
class RagPageSnapshotTest : public RagPageFixture {
protected:
    // Writes `name`.light/.dark.png of what `open` shows, after `check` looked at it.
    void snapBoth(const QString& name, const std::function<QWidget*()>& open,
        const std::function<void(QWidget*)>& check = {})
    {
        // `open` runs once per theme and must build a new page each time. Whatever it changes
        // outside the page, such as a skill or a server script, is therefore done twice.
        for (const bool dark : { false, true }) {
            // Null in the light round, which leaves the fixture's theme as it is. In the dark
            // round the switcher lives until the end of the loop body, so it covers opening,
            // checking, drawing and closing the page.
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
            QWidget* view = open();
            ASSERT_NE(view, nullptr) << name.toStdString();
            testsupport::fillThemeBackground(*view);
            drain();
            // An ASSERT that fails in `check` leaves only that function: the picture is still
            // written, which helps to see what went wrong.
            if (check)
                check(view);
            const QImage image = testsupport::writeSnapshot(view, name + (dark ? ".dark" : ".light"));
            EXPECT_FALSE(image.isNull()) << name.toStdString();
            // Destroys the page that `view` points to, so nothing may use it after this. It
            // happens while the theme is still in force.
            pages.clear();
            drain();
        }
    }

    // The question bubbles hug the trailing edge and the answers stay within 500 units.
    static void checkRows(RagPage* page)
    {
        // Design units are scaled to the screen and rounded, here and for the margin of 16, so the
        // checks hold at other scales too.
        const int cap = int(std::lround(WScreenUtil::instance().w(500)));
        QWidget* viewport = page->list()->viewport();
        for (RagExchangeRow* row : page->rows()) {
            EXPECT_EQ(row->mapTo(viewport, QPoint()).x(), int(std::lround(WScreenUtil::instance().w(16))));
            // Rows whose input is a set of tool cards give a null cast and skip the bubble checks;
            // their answer column is still measured.
            if (auto* bubble = qobject_cast<ChatInput*>(row->input())) {
                const QRect box(bubble->bubble()->mapTo(row, QPoint()), bubble->bubble()->size());
                // QRect::right() is the last pixel inside the box. In a row 600 wide, a bubble
                // that touches the edge has 599 there.
                EXPECT_EQ(box.right(), row->width() - 1);
                EXPECT_LE(box.width(), cap);
            }
            QWidget* answer = row->output()->findChild<QWidget*>(QStringLiteral("answerColumn"));
            EXPECT_EQ(answer->mapTo(row, QPoint()).x(), 0);
            EXPECT_LE(answer->width(), cap);
        }
    }

    void seedConversation(qint64 workspace)
    {
        seedRecord(answered(workspace, QStringLiteral("What did we decide about the launch?"),
            QStringLiteral("The team agreed to **move the launch** to the second week of May.\n\n- QA needs two more "
                           "weeks\n- Marketing assets are ready")));
        RagChatRecordModel failed = answered(workspace, QStringLiteral("And the budget?"), QString());
        // A failed exchange has stat 1, an empty output and its explanation in `message`. It is
        // seeded second, so it is the newest row.
        failed.stat = 1;
        failed.message = QStringLiteral("The connection was lost. Please try again.");
        seedRecord(failed);
    }

    void seedTools(qint64 workspace)
    {
        // The ids c1 and c2 appear again in the result record below, which ties each result to its
        // call. Two cards in each record let a test open one and leave the other closed.
        RagChatRecordModel calls = answered(workspace, QStringLiteral("Will it rain in Berlin tomorrow?"),
            QStringLiteral(R"([{"id":"c1","name":"skill","args":{"skill_name":"weather"}},)"
                           R"({"id":"c2","name":"http","args":{"method":"GET","url":"https://api.example.com/w"}}])"));
        calls.type = 1;
        seedRecord(calls);
        RagChatRecordModel results = answered(workspace,
            QStringLiteral(R"([{"id":"c1","name":"skill","result":"Weather skill loaded."},)"
                           R"({"id":"c2","name":"http","result":"{\"rain\": 0.8}"}])"),
            QStringLiteral("Yes: an **80 %** chance of rain tomorrow afternoon."));
        results.type = 2;
        seedRecord(results);
    }
};

} // namespace

TEST_F(RagPageSnapshotTest, EmptyPageEmbeddedAndAsASheetWithNoneAndTwoSkills)
{
    // Builds a check for a given number of active skills, so both pictures share the same layout
    // tests.
    const auto checkEmpty = [](int skills) {
        return [skills](QWidget* view) {
            auto* page = static_cast<RagPage*>(view);
            EXPECT_TRUE(page->emptyState()->isVisible());
            EXPECT_EQ(page->emptyWidget()->badge()->text(), QStringLiteral("%1 skills active").arg(skills));
            // The suggestions sit centred across the page.
            QWidget* empty = page->emptyWidget();
            // Compares the free space on both sides. On a page 900 wide, a widget 500 wide at 200
            // leaves 900 - 700 = 200 on the right; two pixels of difference are allowed for
            // rounding.
            const int left = empty->mapTo(page, QPoint()).x();
            EXPECT_NEAR(left, page->width() - (left + empty->width()), 2);
        };
    };
    snapBoth(
        QStringLiteral("rag_page_embedded_empty"),
        [this] { return openPage({ .embedded = true, .onBack = [] {} }, QSize(900, 760)); }, checkEmpty(0));
    snapBoth(
        QStringLiteral("rag_page_sheet_empty_two_skills"),
        [this] {
            // The skills are switched on after openPage, which turns all of them off at the end of
            // its opening. The badge has to follow the change on a page that is already shown.
            RagPage* page = openPage({}, QSize(640, 760));
            skills->setEnabled(QStringLiteral("weather"), true);
            skills->setEnabled(QStringLiteral("web-research"), true);
            return page;
        },
        checkEmpty(2));
    // The switches belong to the fixture's skills and not to the page, so they are still on after
    // snapBoth has closed its pages.
    skills->setEnabled(QStringLiteral("weather"), false);
    skills->setEnabled(QStringLiteral("web-research"), false);
}

TEST_F(RagPageSnapshotTest, AnsweredAndFailed)
{
    const qint64 workspace = seedWorkspace(QStringLiteral("Launch"));
    seedConversation(workspace);
    snapBoth(
        QStringLiteral("rag_page_answered_failed"),
        [&] {
            RagPage* page = openOn(workspace, QSize(900, 720));
            // Must follow openOn for the same reason: opening a page leaves no skill enabled. One
            // skill also tests the singular wording of the line.
            skills->setEnabled(QStringLiteral("weather"), true);
            return page;
        },
        [](QWidget* view) {
            auto* page = static_cast<RagPage*>(view);
            ASSERT_EQ(page->rows().size(), 2);
            EXPECT_EQ(page->skillsLine()->text(), QStringLiteral("1 skill active"));
            EXPECT_TRUE(page->newWorkspaceButton()->isVisible());
            // As a sheet the skills line is the bar's title: in the back control's row, after it.
            const PageLayout* frame = page->findChild<PageLayout*>();
            ASSERT_NE(frame, nullptr);
            const QWidget* back = frame->backControl();
            ASSERT_NE(back, nullptr);
            // Both boxes are mapped to the page, since the back control and the skills line need
            // not share a parent.
            const QRect backBox(back->mapTo(page, QPoint()), back->size());
            const QRect line(page->skillsLine()->mapTo(page, QPoint()), page->skillsLine()->size());
            EXPECT_NEAR(line.center().y(), backBox.center().y(), 2) << line.top() << " vs " << backBox.top();
            EXPECT_GT(line.left(), backBox.right());
            checkRows(page);
        });
}

TEST_F(RagPageSnapshotTest, AnotherThemeBuildsThePageAgainAsIfOpenedInIt)
{
    const qint64 workspace = seedWorkspace(QStringLiteral("Launch"));
    seedConversation(workspace);
    // Settled (the send button fades in on the kit clock).
    const auto picture = [this](RagPage* page) {
        WUiClock::instance().advance(1000);
        drain();
        testsupport::fillThemeBackground(*page);
        return page->grab().toImage();
    };
    // Where the typed text stands: the caret blinks there on its own timer.
    const auto textArea = [](RagPage* page) {
        QWidget* text = page->field()->field();
        return QRect(text->mapTo(page, QPoint()), text->size());
    };
    // A switcher that can change its mode while the page is open, with a store in memory only. The
    // page is opened in light and turned dark below.
    auto mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, std::make_shared<MemoryThemeModeStore>());
    RagPage* page = openOn(workspace, QSize(900, 720));
    QTest::keyClicks(page->field()->field(), QStringLiteral("And the budget?"));
    drain();
    // Follows the old list widget and turns null once it is destroyed. That is the proof that the
    // page was rebuilt and not just recoloured.
    const QPointer<QWidget> list = page->list();
    mode->setMode(WThemeMode::dark);
    drain();
    // Ordinary event processing may leave objects passed to deleteLater alive, so their deferred
    // deletion is delivered here by force before the pointer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    ASSERT_EQ(page->rows().size(), 2);
    // Typed text must survive the rebuild. It also has to match what is typed into the second
    // page, or the two pictures could not be equal.
    EXPECT_EQ(page->inputText(), QStringLiteral("And the budget?"));
    const QImage switched = picture(page);
    const QRect caretArea = textArea(page);
    pages.clear();
    drain();

    // The first switcher is gone before the second one is made, and its page was closed before
    // that, so the new page sees only the dark mode it is opened in.
    mode.reset();
    std::unique_ptr<WThemeModeSwitcher> dark = ui.darkMode();
    RagPage* fresh = openOn(workspace, QSize(900, 720));
    QTest::keyClicks(fresh->field()->field(), QStringLiteral("And the budget?"));
    drain();
    const QImage opened = picture(fresh);
    // The loops take their bounds from one picture and read pixels from both, so unequal sizes
    // have to stop the test here.
    ASSERT_EQ(opened.size(), switched.size());
    // Counts the pixels that differ outside the text area. The conditional applies to the whole &&
    // expression: a pixel adds 1 only if it is outside the caret's area and also different.
    int differing = 0;
    for (int y = 0; y < opened.height(); ++y)
        for (int x = 0; x < opened.width(); ++x)
            differing += !caretArea.contains(x, y) && opened.pixel(x, y) != switched.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The masked area was measured on the first page. It covers the second page's caret as well
    // only if both text fields stand in the same place.
    EXPECT_EQ(textArea(fresh), caretArea);
}

TEST_F(RagPageSnapshotTest, WaitingAndStreaming)
{
    for (const bool streaming : { false, true }) {
        // Counts the questions sent within one snapBoth: 1 for the light page, 2 for the dark one.
        // It starts again for the streaming pictures, after the wait at the end of the loop body
        // has seen every socket closed.
        int asked = 0;
        snapBoth(
            streaming ? QStringLiteral("rag_page_streaming") : QStringLiteral("rag_page_waiting"),
            [&]() -> QWidget* {
                // The script is set before the question is sent. hold() keeps the exchange from
                // finishing, so the page stays in the wanted state while it is checked and drawn.
                ragScript(streaming ? WsScript().data(QStringLiteral("The notes from **Tuesday** say the launch "
                                                                     "moves to May, because"))
                                          .hold()
                                    : WsScript().hold());
                RagPage* page = openPage({ .embedded = true }, QSize(760, 560));
                page->setInputText(QStringLiteral("Why did the launch move?"));
                // Returns while the answer is still pending. Waiting for the controller to be
                // idle, as askOnPage does, would not end with a held script.
                await(page->handleSubmit());
                EXPECT_TRUE(ragArrived(++asked));
                const auto wanted = streaming ? RagOutputView::Content::streaming : RagOutputView::Content::waiting;
                // While streaming, the content kind alone is not enough: the shown text must also
                // end in the '|' mark, so the picture is not taken before the words are there.
                EXPECT_TRUE(waitUntil([&] {
                    RagExchangeRow* row = rowOf(page);
                    return row && row->output()->content() == wanted
                        && (!streaming || markdownText(row->output()->markdownView()).endsWith(QLatin1Char('|')));
                }));
                // The send control turns into the spinner.
                WUiClock::instance().advance(500);
                return page;
            },
            [&](QWidget* view) {
                auto* page = static_cast<RagPage*>(view);
                EXPECT_EQ(page->field()->sendButton()->shown(), TChatSendButton::Shown::spinner);
                checkRows(page);
            });
        // The exchanges end once the pictures are taken.
        server.resumeWebSockets();
        EXPECT_TRUE(waitUntil([&] { return server.openWebSockets() == 0; }));
    }
}

TEST_F(RagPageSnapshotTest, ToolCardsCollapsedAndExpanded)
{
    const qint64 workspace = seedWorkspace(QStringLiteral("Weather"));
    seedTools(workspace);
    for (const bool expanded : { false, true }) {
        snapBoth(
            expanded ? QStringLiteral("rag_page_tools_expanded") : QStringLiteral("rag_page_tools_collapsed"),
            [&]() -> QWidget* {
                RagPage* page = openOn(workspace, QSize(900, 900));
                if (expanded) {
                    // Opens the first card of the results and the last card of the calls. With two
                    // cards in each set, the picture shows an open and a closed card side by side
                    // in both.
                    for (RagExchangeRow* row : page->rows()) {
                        if (auto* cards = qobject_cast<RagToolCallsInput*>(row->input()))
                            cards->cards().first()->toggle();
                        if (row->output()->toolCards())
                            row->output()->toolCards()->cards().last()->toggle();
                    }
                    // Takes the opening animation to its end; the collapsed pictures need no such
                    // step.
                    WUiClock::instance().advance(1000);
                }
                return page;
            },
            [&](QWidget* view) {
                auto* page = static_cast<RagPage*>(view);
                ASSERT_EQ(page->rows().size(), 2);
                RagExchangeRow* asking = rowOf(page, 1);
                ASSERT_NE(asking->output()->toolCards(), nullptr);
                EXPECT_EQ(asking->output()->toolCards()->cards().size(), 2);
                EXPECT_EQ(asking->output()->toolCards()->cards().last()->isExpanded(), expanded);
                // Tool results sit at the trailing edge.
                QWidget* results = rowOf(page, 0)->input();
                EXPECT_EQ(results->mapTo(rowOf(page, 0), QPoint()).x() + results->width(), rowOf(page, 0)->width());
            });
    }
}

TEST_F(RagPageSnapshotTest, WorkspacesSheetLoadingEmptyListedAndFailed)
{
    // `settle` brings the sheet to the state to be drawn, and `check` looks at it before the
    // picture. Both run once per theme, each time on a newly shown sheet in a new navigator.
    const auto sheetAt = [this](const QString& name, const std::function<void(RagWorkspaceSheet*)>& settle,
                             const std::function<void(RagWorkspaceSheet*)>& check) {
        for (const bool dark : { false, true }) {
            std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
            ui.openNavigator(QSize(720, 800));
            WKeys::instance().navigatorKey.mount(ui.navigator.get());
            // Stays empty when nothing is stored, so the first two pictures show the sheet without
            // a current thread.
            std::optional<RagWorkspaceModel> current;
            const QList<RagWorkspaceModel> stored = workspaces();
            if (!stored.isEmpty())
                current = stored.last();
            // The task is started and watched but not awaited, because the sheet stays open until
            // it is popped below; awaiting it here would block the test.
            testsupport::watch(RagWorkspaceSheet::show(ui.page, current));
            QApplication::processEvents();
            auto* sheet = ui.navigator->findChild<RagWorkspaceSheet*>();
            ASSERT_NE(sheet, nullptr);
            settle(sheet);
            drain();
            check(sheet);
            const QImage image = testsupport::writeSnapshot(ui.navigator.get(), name + (dark ? ".dark" : ".light"));
            EXPECT_FALSE(image.isNull());
            WNavigatorUtils::safePop(ui.page);
            drain();
        }
        WKeys::instance().navigatorKey.mount(navigatorView.get());
    };
    // The load gets going with a step of the clock. The loading picture passes an empty `settle`
    // instead, so its sheet is still in the first state when it is drawn.
    const auto loaded = [](RagWorkspaceSheet* sheet) {
        WUiClock::instance().advance(16);
        waitUntil([&] { return sheet->stat() != WStat::loading; });
    };

    sheetAt(QStringLiteral("rag_workspaces_loading"), [](RagWorkspaceSheet*) {},
        [](RagWorkspaceSheet* sheet) { EXPECT_EQ(sheet->stat(), WStat::loading); });
    sheetAt(QStringLiteral("rag_workspaces_empty"), loaded, [](RagWorkspaceSheet* sheet) {
        EXPECT_EQ(sheet->stat(), WStat::success);
        EXPECT_TRUE(sheet->cards().isEmpty());
    });
    // Ends up as the id of the last workspace, the only one that gets records. The names include
    // an empty one and a long one, so the cards are drawn for both extremes.
    qint64 current = -1;
    for (const char* name : { "Launch plan for May", "Weekly sync notes", "", "Budget questions and the open items from "
                                                                            "finance review" })
        current = seedWorkspace(QString::fromUtf8(name));
    // The open thread holds an exchange: an empty one is not listed.
    seedConversation(current);
    sheetAt(QStringLiteral("rag_workspaces_listed"), loaded, [](RagWorkspaceSheet* sheet) {
        const QList<RagWorkspaceCard*> cards = sheet->cards();
        ASSERT_EQ(cards.size(), 4);
        int checked = 0;
        for (RagWorkspaceCard* card : cards)
            checked += card->checked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        // 12 units between cards.
        std::vector<int> tops;
        for (RagWorkspaceCard* card : cards)
            tops.push_back(card->mapTo(sheet, QPoint()).y());
        // Sorted because the list of cards need not follow their position on screen. A card 80
        // high at 100 with the next at 192 gives 192 - 100 - 80 = 12, the expected gap at a scale
        // of 1.
        std::sort(tops.begin(), tops.end());
        EXPECT_EQ(tops[1] - tops[0] - cards.first()->height(), int(std::lround(WScreenUtil::instance().h(12))));
    });
    // A database that was never opened makes the load fail. The shared instance is a pointer to
    // this local object, so the real one must be set again before the test returns.
    WDb broken;
    WDb::setInstance(&broken);
    sheetAt(QStringLiteral("rag_workspaces_failed"), loaded,
        [](RagWorkspaceSheet* sheet) { EXPECT_EQ(sheet->stat(), WStat::error); });
    WDb::setInstance(&db);
}

TEST_F(RagPageSnapshotTest, TheConversationWithTheKeyboardOnIt)
{
    const qint64 workspace = seedWorkspace(QStringLiteral("Launch"));
    seedConversation(workspace);
    // Declared outside snapBoth, so one handler serves both themes and is still there when the
    // check reads its ring.
    WKeyboardFocus keyboard;
    snapBoth(
        QStringLiteral("rag_page_list_focused"),
        [&] {
            RagPage* page = openOn(workspace, QSize(900, 720));
            // Without an active window setFocus would not take effect, and there would be no
            // control for the ring to mark.
            QApplication::setActiveWindow(page);
            // A key first: the focus the keyboard moves is the one marked.
            QTest::keyClick(page->field()->field(), Qt::Key_Shift);
            page->list()->setFocus(Qt::TabFocusReason);
            return page;
        },
        [&](QWidget* view) {
            auto* page = static_cast<RagPage*>(view);
            WFocusRing* ring = keyboard.ring();
            ASSERT_NE(ring, nullptr);
            EXPECT_EQ(ring->control(), page->list());
            // The ring stands around the whole conversation, inside the page.
            const WFocusMarkLook look = WKeyboardFocus::resolveLook();
            // Resolved while the round's theme is in force, so the dark picture is held to the
            // dark colour.
            EXPECT_EQ(look.color, myColorTheme().info.resolve(isLightMode()));
            const QRect list = page->list()->geometry();
            // geometry() is relative to the parent, so the two rectangles can be compared only
            // because ring and list share one.
            EXPECT_EQ(ring->parentWidget(), page->list()->parentWidget());
            EXPECT_TRUE(ring->geometry().contains(list.adjusted(0, 0, 0, int(look.offset))));
            EXPECT_GE(ring->geometry().bottom(), list.bottom() + int(look.offset));
        });
}

TEST_F(RagPageSnapshotTest, DeletingAThreadNamedAsAQuestionAsksWithOneMark)
{
    const qint64 keep = seedWorkspace(QStringLiteral("Launch plan for May"));
    seedConversation(keep);
    // The name ends in a question mark itself, which is the case under test: the title must close
    // with the quotation mark and add no second "?".
    const qint64 asked = seedWorkspace(QStringLiteral("Who is on the interview panel?"));
    const RagWorkspaceModel named = *await(db.getById(asked, dbRagWorkspaceTable()));
    const RagWorkspaceModel current = *await(db.getById(keep, dbRagWorkspaceTable()));
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? ui.darkMode() : nullptr;
        ui.openNavigator(QSize(720, 800));
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        testsupport::watch(RagWorkspaceSheet::show(ui.page, current));
        QApplication::processEvents();
        auto* sheet = ui.navigator->findChild<RagWorkspaceSheet*>();
        ASSERT_NE(sheet, nullptr);
        WUiClock::instance().advance(16);
        waitUntil([&] { return sheet->stat() != WStat::loading; });
        // The action is suspended until the alert is answered. Watching it lets the test look at
        // the open alert now and learn later, from `done`, that the action has ended.
        auto asking = testsupport::watch(sheet->handleAction(QStringLiteral("delete"), named));
        QWidget* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // Either of two alert styles can be shown, so both are looked for and the rest of the
            // test works with whichever is found.
            alert = ui.navigator->findChild<WMacAlertView*>();
            if (!alert)
                alert = ui.navigator->findChild<WIosAlertView*>();
            return alert != nullptr;
        }));
        drain();
        auto* title = alert->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Delete \u201CWho is on the interview panel?\u201D"));
        const QImage image = testsupport::writeSnapshot(
            ui.navigator.get(), QStringLiteral("rag_workspaces_delete_question") + (dark ? ".dark" : ".light"));
        EXPECT_FALSE(image.isNull());
        // Cancelled: the thread stays.
        WNavigatorUtils::safePop(ui.page);
        drain();
        ASSERT_TRUE(waitUntil([&] { return asking->done; }));
        WNavigatorUtils::safePop(ui.page);
        drain();
    }
    WKeys::instance().navigatorKey.mount(navigatorView.get());
    // Both threads are still there after two rounds, so neither cancelled alert has deleted
    // anything.
    EXPECT_EQ(workspaces().size(), 2);
}
