/*
 * Checks the FAQ page of the settings window: loading, opening questions, failures with retry,
 * closing during a request, and its look in both themes. The server is given an answer or a fault
 * for the FAQ path, then the page is opened by a click on its settings row, which sends the
 * request. Tests follow the page's stat from loading to success or error and then inspect its
 * groups, tiles and retry view. Held answers freeze the page in a waiting state until the test
 * releases them. The snapshot tests reuse these steps and compare positions and pixels with the
 * theme's values.
 */
#include "settings_fixture.h"

#include "account/settings/faq_page.h"
#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/tiles/t_expansion_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>

#include <cmath>

namespace faqtest {

using accounttest::SettingsWindowTest;
using testserver::Scripted;

// Needs window to be an ancestor of view, as mapTo requires. Putting rectangles of different
// widgets into one coordinate system lets the tests subtract them.
QRect rectIn(const QWidget* view, const QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

// Turns design units into whole pixels by the height scale, or by the width scale when vertical is
// false, rounding to the nearest. Horizontal distances must therefore pass false.
int px(double units, bool vertical = true)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return int(std::lround(vertical ? screen.h(units) : screen.w(units)));
}

const char* kFaqPath = "/rest/zub_faq";

// Two groups: one of two questions, one of a single question with a long answer.
nlohmann::ordered_json twoGroups()
{
    // In nlohmann's brace syntax a list whose elements are all pairs starting with a string
    // becomes an object, and other lists become arrays. One pair of braces more or less changes
    // the shape of the answer.
    return { { "list",
        { { { "title", "Recording" },
              { "list",
                  { { { "title", "How do I start a recording?" },
                        { "description", "Click New, then Record. The transcript follows live." } },
                      { { "title", "Can I pause?" }, { "description", "Yes, and resume where you left off." } } } } },
            { { "title", "Account" },
                { "list",
                    { { { "title", "How do I delete my account?" },
                        { "description",
                            "Open the settings, then My account, and choose Delete account. Every notebook, "
                            "source and note goes with it, on this device and on the server; this cannot be "
                            "undone." } } } } } } } };
}

class FaqPageTest : public SettingsWindowTest {
protected:
    // Null when the top route shows something other than a sub-page dialog, or a dialog with
    // another page in it.
    FaqPage* topFaq() const
    {
        auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        return panel ? qobject_cast<FaqPage*>(panel->page()) : nullptr;
    }

    // The FAQ row of the settings page, clicked.
    FaqPage* openFaq()
    {
        // Relies on the FAQ row being the first one of the support section's card.
        auto* card = qobject_cast<SpCard*>(dialog->settingsPage()->supportSection()->child());
        // ASSERT_NE cannot be used here, since it returns without a value and this method has a
        // result; the check and the early return are separate instead.
        EXPECT_NE(card, nullptr);
        if (!card)
            return nullptr;
        tap(card->rows().at(0));
        // Lets the page open but does not wait for its data. Callers wait on stat() themselves.
        drain();
        return topFaq();
    }

    // A null result serves as "no error view is shown", also while the page has no content at all.
    static QWidget* retryOf(const FaqPage* page)
    {
        return page->content() ? page->content()->findChild<QWidget*>(QStringLiteral("WStatBuilderRetry")) : nullptr;
    }

    // Opens a closed tile and closes an open one, and returns when the animation is over.
    static void toggle(TExpansionTile* tile)
    {
        // The header is the tile's first child row; a click on its left half.
        QWidget* header = tile->tile()->findChild<WText*>(QStringLiteral("FaqQuestion"));
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(4, header->height() / 2));
        // Goes 20 ms past the animation's length, so heights measured afterwards are final ones.
        WUiClock::instance().advance(MyExpansionTile::kDurationMs + 20);
        drain();
    }
};

TEST_F(FaqPageTest, TheFaqRowLoadsTheGroupsAndTheirQuestionsOpen)
{
    server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), twoGroups());
    // The data set above is the answer; the hold just delays the first request for it, so the
    // loading state can be looked at for as long as needed.
    Scripted held = Scripted::hold();
    held.remaining = 1;
    server.script(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), held);
    openWindow();
    FaqPage* page = openFaq();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->titleText()->text(), wTr(Msg::pageFaqTitle));
    // Loading until the answer comes.
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(page->stat(), WStat::loading);
    EXPECT_EQ(page->scrollArea(), nullptr);
    EXPECT_EQ(retryOf(page), nullptr);
    // The request must name a language; which one is left open.
    EXPECT_FALSE(server.last(QString::fromLatin1(kFaqPath), QStringLiteral("GET")).queryValue("language").isEmpty());
    server.releaseHeld();
    ASSERT_TRUE(settle([&] { return page->stat() == WStat::success; }));
    drain();

    ASSERT_EQ(page->sections().size(), 2);
    EXPECT_EQ(page->sections()[0].title, QStringLiteral("Recording"));
    ASSERT_EQ(page->groupViews().size(), 2);
    // Tiles are listed across the groups: 0 and 1 belong to Recording, 2 to Account.
    ASSERT_EQ(page->tiles().size(), 3);
    auto* firstTitle = page->groupViews()[0]->findChild<WText*>(QStringLiteral("FaqGroupTitle"));
    ASSERT_NE(firstTitle, nullptr);
    // Capitals are a matter of display: the section's own title above is still "Recording".
    EXPECT_EQ(firstTitle->text(), QStringLiteral("RECORDING"));
    EXPECT_EQ(
        page->tiles()[1]->findChild<WText*>(QStringLiteral("FaqQuestion"))->text(), QStringLiteral("Can I pause?"));

    // Closed: no answer shows. A click opens one question, leaving the others closed.
    for (TExpansionTile* tile : page->tiles())
        EXPECT_FALSE(tile->tile()->isExpanded());
    TExpansionTile* second = page->tiles()[1];
    // Measured before the first click, as the reference for both the opened and the closed-again
    // height.
    const int closedHeight = second->height();
    toggle(second);
    EXPECT_TRUE(second->tile()->isExpanded());
    EXPECT_FALSE(page->tiles()[0]->tile()->isExpanded());
    auto* answer = second->findChild<QLabel*>(QStringLiteral("FaqAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->isVisible());
    EXPECT_EQ(answer->text(), QStringLiteral("Yes, and resume where you left off."));
    EXPECT_TRUE(answer->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Half the answer's height is enough to prove that the tile grew to make room, without fixing
    // the paddings here.
    EXPECT_GT(second->height(), closedHeight + answer->height() / 2);
    toggle(second);
    EXPECT_FALSE(second->tile()->isExpanded());
    EXPECT_EQ(second->height(), closedHeight);
    // Still the single request from opening the page: folding questions out and in asks for
    // nothing.
    EXPECT_EQ(server.count(QString::fromLatin1(kFaqPath), QStringLiteral("GET")), 1);
}

TEST_F(FaqPageTest, AnEmptyListIsAnEmptyPageAndAnyFailureTheErrorViewWhoseRetryLoads)
{
    openWindow();
    // The window is already open, but the page asks for its data when it is opened itself, so this
    // is in time.
    server.setData(
        QStringLiteral("GET"), QString::fromLatin1(kFaqPath), { { "list", nlohmann::ordered_json::array() } });
    FaqPage* page = openFaq();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settle([&] { return page->stat() != WStat::loading; }));
    drain();
    // An empty list is a valid answer and still gets a scroll area. A missing list, tried below as
    // "no list", is an error.
    EXPECT_EQ(page->stat(), WStat::success);
    EXPECT_TRUE(page->groupViews().isEmpty());
    EXPECT_NE(page->scrollArea(), nullptr);
    EXPECT_EQ(retryOf(page), nullptr);
    page->frame()->runBackAction();
    drain();

    // The fault is kept as a function because it has to be applied anew inside the loop, after the
    // server has been reset.
    struct Case {
        const char* name;
        std::function<void()> misbehave;
    };
    // Three faults are scripted for one request and leave the good data in place behind them. The
    // last two replace the data itself.
    const std::vector<Case> cases {
        { "HTTP 500", [&] { server.script(QString::fromLatin1(kFaqPath), Scripted::http(500).times(1)); } },
        { "server status",
            [&] { server.script(QString::fromLatin1(kFaqPath), Scripted::apiError(3, "no faq").times(1)); } },
        { "not JSON", [&] { server.script(QString::fromLatin1(kFaqPath), Scripted::notJson().times(1)); } },
        { "no list",
            [&] {
                server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), { { "items", 1 } });
            } },
        { "a question that is no text",
            [&] {
                // One bad title spoils the whole answer: the page shows the error view and no
                // tiles, rather than leaving out that question.
                server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath),
                    { { "list", { { { "title", "G" }, { "list", { { { "title", 7 } } } } } } } });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: scripts are cleared and good data set first, because the fault may
        // replace that data and would be undone if it came earlier.
        server.clearScripts();
        server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), twoGroups());
        c.misbehave();
        page = openFaq();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(settle([&] { return page->stat() == WStat::error; }));
        drain();
        QWidget* retry = retryOf(page);
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(page->tiles().isEmpty());

        // The retry asks again; the error view stays until the answer comes.
        server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), twoGroups());
        // Good data is set again for the cases that replaced it, and the answer is held so that
        // the page can be examined between the tap and the reply.
        server.script(QString::fromLatin1(kFaqPath), Scripted::hold().times(1));
        // The server's count runs on through the cases, so the retry is measured against the
        // number just before the tap.
        const int asked = server.count(QString::fromLatin1(kFaqPath), QStringLiteral("GET"));
        tap(retry);
        ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
        EXPECT_EQ(server.count(QString::fromLatin1(kFaqPath), QStringLiteral("GET")), asked + 1);
        // During a retry the page does not go back to loading as it did on first opening.
        EXPECT_EQ(page->stat(), WStat::error);
        EXPECT_NE(retryOf(page), nullptr);
        server.releaseHeld();
        ASSERT_TRUE(settle([&] { return page->stat() == WStat::success; }));
        drain();
        EXPECT_EQ(page->tiles().size(), 3);
        EXPECT_EQ(retryOf(page), nullptr);
        // Back to the settings dialog, whose FAQ row the next round has to click.
        page->frame()->runBackAction();
        drain();
        EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    }
}

TEST_F(FaqPageTest, AnAnswerAfterThePageClosedIsDropped)
{
    server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), twoGroups());
    server.script(QString::fromLatin1(kFaqPath), Scripted::hold().times(1));
    openWindow();
    // A QPointer turns null when its object is destroyed, which lets the test see the page go.
    QPointer<FaqPage> page = openFaq();
    ASSERT_NE(page, nullptr);
    // Makes sure the request has reached the server before the page is closed.
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    // Closed by a click beside the window while the request waits.
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(8, 8));
    drain();
    EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    // The closed page is gone before its answer comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the page destroyed, the answer released next meets a request whose page no longer
    // exists. A page merely hidden would not test that.
    ASSERT_TRUE(page.isNull());
    server.releaseHeld();
    drain();
    // The held answer has to be gone before the final checks; the second drain runs whatever its
    // arrival sets off.
    ASSERT_TRUE(settle([&] { return server.heldCount() == 0; }));
    drain();
    EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    // Closing the page must not cause a second request either.
    EXPECT_EQ(server.count(QString::fromLatin1(kFaqPath), QStringLiteral("GET")), 1);
}

class FaqSnapshotTest : public FaqPageTest {
protected:
    void SetUp() override
    {
        // This override replaces the inherited one, so the base setup has to be called by hand,
        // and the style is applied on top of it.
        FaqPageTest::SetUp();
        useAppStyle();
    }
    void reopen(bool dark)
    {
        // The qualified name is needed: a plain call would find this method again and recurse.
        SettingsWindowTest::reopen(dark);
        // The app's root hands the theme's palette down, which texts without a colour use.
        window->setPalette(myTheme().themeData().toPalette());
        drain();
    }
};

TEST_F(FaqSnapshotTest, LoadedWithAQuestionOpenAndInError)
{
    // Light and dark go through the same steps in one test, each on a newly opened window.
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        reopen(dark);
        server.clearScripts();
        server.setData(QStringLiteral("GET"), QString::fromLatin1(kFaqPath), twoGroups());
        FaqPage* page = openFaq();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(settle([&] { return page->stat() == WStat::success; }));
        drain();
        // One question is opened in each group, and the one between them stays closed, so the
        // divider below an open answer can be measured.
        toggle(page->tiles()[0]);
        toggle(page->tiles()[2]);
        QImage image = testsupport::writeSnapshot(window.get(), QStringLiteral("after_faq_loaded_") + mode);
        ASSERT_FALSE(image.isNull());
        {
            auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
            ASSERT_NE(panel, nullptr);
            const QRect content = rectIn(panel->content(), window.get());
            const QRect viewport = rectIn(page->scrollArea()->viewport(), window.get());
            const QRect first = rectIn(page->groupViews()[0], window.get());
            const QRect second = rectIn(page->groupViews()[1], window.get());
            // Groups 16 units in from the sides, 8 below the top, 20 apart.
            EXPECT_EQ(first.left() - content.left(), px(16, false));
            EXPECT_EQ(first.top() - viewport.top(), px(8));
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A group at
            // 100 with height 50 ends at 149; 20 pixels of gap put the next at 170, and 170 - 149
            // - 1 is 20.
            EXPECT_EQ(second.top() - first.bottom() - 1, px(20));
            // The title in the section style, inset 8; the card 6 below it, in the card colour.
            auto* title = page->groupViews()[0]->findChild<WText*>(QStringLiteral("FaqGroupTitle"));
            const QRect titleRect = rectIn(title, window.get());
            EXPECT_EQ(titleRect.left() - first.left(), px(8, false));
            EXPECT_EQ(title->effectiveColor(), myTextTheme().settingsSectionTitle().color->toQColor());
            auto* card = page->groupViews()[0]->findChild<WContainer*>(QStringLiteral("FaqGroupCard"));
            const QRect cardRect = rectIn(card, window.get());
            EXPECT_EQ(cardRect.top() - titleRect.bottom() - 1, px(6));
            // Samples 4 pixels above the card's lower edge, to hit its fill below the last
            // question's text.
            EXPECT_EQ(image.pixelColor(cardRect.center().x(), cardRect.bottom() - 4).rgb(),
                SpCard::resolveLook().card.toQColor().rgb());
            // Questions 16 in from the card's sides, 13 below its top; the open answer at 60 %.
            auto* question = page->tiles()[0]->findChild<WText*>(QStringLiteral("FaqQuestion"));
            const QRect questionRect = rectIn(question, window.get());
            EXPECT_EQ(questionRect.left() - cardRect.left(), px(16, false));
            EXPECT_EQ(questionRect.top() - cardRect.top(), px(13));
            auto* answer = page->tiles()[0]->findChild<QLabel*>(QStringLiteral("FaqAnswer"));
            // Read from the palette, as the painted text has blended edges whose pixels would not
            // match exactly.
            EXPECT_EQ(answer->palette().color(QPalette::WindowText), myColorTheme().text.withOpacity(0.6).toQColor());
            const QRect answerRect = rectIn(answer, window.get());
            EXPECT_GT(answerRect.top(), questionRect.bottom());
            // 13 units under the open answer, the divider to the next question.
            auto* next = page->tiles()[1]->findChild<WText*>(QStringLiteral("FaqQuestion"));
            // With a scale of 1 the sum is 13 + 1 + 13 = 27: the space under the answer, the
            // divider, and the space above the next question. The parts are rounded separately, so
            // 2 pixels of difference are allowed.
            EXPECT_NEAR(rectIn(next, window.get()).top() - answerRect.bottom() - 1, px(13) + 1 + px(13), 2);
            // The page's background between the groups.
            EXPECT_EQ(image.pixelColor(content.center().x(), second.top() - px(10)).rgb(),
                myColorTheme().background.toQColor().rgb());
        }
        // The loaded page is closed first, so that opening it again sends a new request, which
        // then meets the fault.
        page->frame()->runBackAction();
        drain();

        server.script(QString::fromLatin1(kFaqPath), Scripted::http(500).times(1));
        page = openFaq();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(settle([&] { return page->stat() == WStat::error; }));
        drain();
        image = testsupport::writeSnapshot(window.get(), QStringLiteral("after_faq_error_") + mode);
        ASSERT_FALSE(image.isNull());
        {
            QWidget* retry = retryOf(page);
            ASSERT_NE(retry, nullptr);
            auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
            const QRect content = rectIn(panel->content(), window.get());
            const QRect retryRect = rectIn(retry, window.get());
            // The error view centred in the page, its message in the text colour, its retry in the
            // primary colour.
            QList<WText*> texts = page->content()->findChildren<WText*>();
            ASSERT_FALSE(texts.isEmpty());
            // Expects the message to be the first text found in the content, ahead of any text in
            // the retry button.
            EXPECT_EQ(texts.first()->text(), wTr(Msg::commonSomethingWentWrong));
            EXPECT_EQ(texts.first()->effectiveColor(), myColorTheme().text.toQColor());
            EXPECT_NEAR(retryRect.center().x(), content.center().x(), 2);
            // Near the button's left edge and at half its height, where its fill shows and not its
            // label.
            EXPECT_EQ(image.pixelColor(retryRect.left() + 4, retryRect.center().y()).rgb(),
                myColorTheme().primary.toQColor().rgb());
        }
        // Leaves the settings dialog on top before the next theme reopens the window.
        page->frame()->runBackAction();
        drain();
    }
}

} // namespace faqtest
