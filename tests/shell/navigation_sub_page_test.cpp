/*
 * Checks how pages opened inside the desktop window are stacked, shown, answered and closed. A
 * push made from the content goes to the shared sub-page controller, whose top entry the host
 * shows in a frame, while dialogs and sheets are routes of the navigator around that host. Each
 * pushed page is awaited through a watched task, so a test can tell that a page closed and with
 * which result. The controller and the observer's route stack outlive a single test, so the
 * fixture resets them.
 */
#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_keys.h"
#include "shell/navigation/mac_desktop_record_page.h"
#include "shell/navigation/mac_desktop_root.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/navigation/w_navigator_observer.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_shadow_layer.h"

#include "kit/async/spawn.h"
#include "support/navigator_taps.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

// Stands for the recording page of the recording subsystem: recognised by the mark it bears.
class FakeRecordPage : public QLabel, public MacDesktopRecordPage {
    Q_OBJECT
    Q_INTERFACES(MacDesktopRecordPage)
public:
    FakeRecordPage()
        : QLabel("recording")
    { }
};

namespace {

// An empty value means either still open or closed without a result, so read it together with
// done. After a WException, failed and done are both true and value stays empty.
template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    bool failed = false;
    QString errorType;
};

// Starts awaiting the task at once and hands back a record that fills in later. The record is
// shared with the coroutine, so a test that only cares about the stack can drop the returned
// pointer while the page is still open.
template <typename T> std::shared_ptr<Outcome<T>> watch(QCoro::Task<std::optional<T>>&& task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    spawn(
        [outcome, task = std::move(task)]() mutable -> QCoro::Task<void> {
            try {
                outcome->value = co_await task;
            } catch (const WException& error) {
                outcome->failed = true;
                outcome->errorType = error.type;
            }
            // Set last and on both paths, so whoever waits for done finds the value or the error
            // already in place.
            outcome->done = true;
        },
        "test");
    return outcome;
}

// Lets pending events run without waiting for any condition. That suits checks that something did
// not happen; a result that has to arrive is awaited with waitUntil instead.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class SubPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNavigator::setAnimationsEnabled(false);
        // The route stack is static, so it is emptied before the navigator is built; the first
        // route then starts a fresh stack, which the observer test counts on when it expects a
        // size of 1.
        WNavigatorObserver::resetForTesting();
        content = new QLabel("home");
        host = new MacDesktopSubPageHost(content);
        navigator = new WNavigator(host, { &observer });
        navigator->resize(900, 600);
        navigator->show();
    }
    void TearDown() override
    {
        // The controller outlives the fixture, so its entries are dropped before the widgets that
        // show them are deleted.
        MacDesktopSubPageController::instance().resetForTesting();
        delete navigator;
        drain();
    }

    MacDesktopSubPageController& controller() { return MacDesktopSubPageController::instance(); }

    // The navigator holds the address of this member. TearDown deletes the navigator before the
    // fixture's members are destroyed, so the observer outlives it.
    WNavigatorObserver observer;
    QLabel* content = nullptr;
    MacDesktopSubPageHost* host = nullptr;
    WNavigator* navigator = nullptr;
};

} // namespace

TEST_F(SubPageTest, KitPushLandsOnTheStackWithItsNameAndPopsInOrder)
{
    auto* a = new QLabel("A");
    auto* b = new QLabel("B");
    auto first = watch(WNavigatorUtils::push(content, a, { .name = "notebook" }));
    auto second = watch(WNavigatorUtils::push(content, b, { .animated = true, .name = "chat" }));
    ASSERT_EQ(controller().entries().size(), 2);
    EXPECT_EQ(controller().entries().at(0).name, "notebook");
    EXPECT_EQ(controller().current()->name, "chat");
    EXPECT_EQ(host->shownView(), b);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    // Two pages are open, yet the navigator still has just its first route: sub pages are entries
    // of the controller, not routes.
    EXPECT_EQ(navigator->routes().size(), 1);

    // Closes only the top page, b, and without a value, so its waiter gets nullopt while the one
    // for a keeps waiting.
    controller().pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->value, std::nullopt);
    EXPECT_FALSE(first->done);
    EXPECT_EQ(host->shownView(), a);
    EXPECT_TRUE(a->isVisible());

    // The navigator's own safe pop has nothing to pop: the page stays.
    WNavigatorUtils::safePop(a);
    drain();
    EXPECT_FALSE(first->done);

    // The scope found from a widget inside the page closes that page and carries the result to
    // whoever pushed it. With the last page gone the host has no frame, and the content itself
    // never lies in such a scope.
    MacEmbeddedSubPageScope::maybeOf(a)->pop(QVariant("saved"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, QVariant("saved"));
    EXPECT_EQ(host->frame(), nullptr);
    EXPECT_EQ(MacEmbeddedSubPageScope::maybeOf(content), nullptr);
}

TEST_F(SubPageTest, TypedResultsAndTheWrongType)
{
    auto typed = watch(showMacDesktopSubPage<int>(content, new QLabel("x")));
    auto wrong = watch(showMacDesktopSubPage<int>(content, new QLabel("y")));
    // Pops run from the top down: the text goes to the second page, whose caller wants an int, and
    // ends as a typeError there. The 5 then reaches the first page and arrives as its int.
    controller().pop(QVariant("text"));
    controller().pop(QVariant(5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return typed->done && wrong->done; }));
    EXPECT_EQ(typed->value, 5);
    EXPECT_TRUE(wrong->failed);
    EXPECT_EQ(wrong->errorType, "typeError");
}

TEST_F(SubPageTest, RecordPageByNameOrClassAndItsConditionalPop)
{
    EXPECT_FALSE(isMacDesktopRecordPageOpen());
    // A plain label counts as the recording page through the name it is pushed under; the
    // FakeRecordPage below is pushed without a name and counts through its interface.
    watch(showMacDesktopSubPage(content, new QLabel("plain"), QString("record")));
    EXPECT_TRUE(isMacDesktopRecordPageOpen());
    watch(showMacDesktopSubPage(content, new FakeRecordPage));
    watch(showMacDesktopSubPage(content, new FakeRecordPage));
    EXPECT_EQ(controller().entries().size(), 3);
    // Takes only the top page, although the two entries below it count as recording pages as well:
    // 3 entries become 2.
    popMacDesktopRecordPageIfOpen();
    EXPECT_EQ(controller().entries().size(), 2);

    // With another page on top the recording pop does nothing, so the count stays at 3 even though
    // a recording page lies right below. The general pop takes whatever is on top and brings it to
    // 2.
    watch(showMacDesktopSubPage(content, new QLabel("other")));
    popMacDesktopRecordPageIfOpen();
    EXPECT_EQ(controller().entries().size(), 3);
    popMacDesktopSubPageIfOpen();
    EXPECT_EQ(controller().entries().size(), 2);
    controller().resetForTesting();
    // On an empty stack both pops are harmless no-ops.
    popMacDesktopSubPageIfOpen();
    controller().pop();
    EXPECT_FALSE(controller().hasSubPage());
}

TEST_F(SubPageTest, ABackActionWithNothingElseToPopClosesTheSubPage)
{
    auto page = watch(showMacDesktopSubPage(content, new QLabel("p")));
    auto dialog = watch(WNavigatorUtils::showDialog(content, new QLabel("d")));
    // A back action goes to the navigator's own routes first, so the dialog closes and the page
    // under it stays. The next one finds only the first route and closes the sub page, passing its
    // value on. The third finds neither and answers false.
    EXPECT_TRUE(navigator->maybePop());
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->done; }));
    EXPECT_FALSE(page->done);
    EXPECT_TRUE(navigator->maybePop(QVariant(1)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->done; }));
    EXPECT_EQ(page->value, QVariant(1));
    EXPECT_FALSE(navigator->maybePop());
}

TEST_F(SubPageTest, ObserverTracksTheCurrentRoute)
{
    ASSERT_NE(WNavigatorObserver::currentRoute(), nullptr);
    EXPECT_TRUE(WNavigatorObserver::currentRoute()->isFirst());
    // A sheet is a real route, unlike a sub page, so the observer's current route changes when it
    // opens and returns to the first route when it is popped.
    auto sheet = watch(NavigationUtilsExtension::showTModalBottomSheet(content, new QLabel("sheet")));
    EXPECT_EQ(WNavigatorObserver::currentRoute(), navigator->currentRoute());
    EXPECT_EQ(WNavigatorObserver::currentRoute()->kind(), WRouteKind::sheet);
    EXPECT_TRUE(WNavigatorObserver::currentRoute()->options().enableDrag);
    navigator->pop(QVariant("picked"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
    EXPECT_EQ(sheet->value, QVariant("picked"));
    EXPECT_TRUE(WNavigatorObserver::currentRoute()->isFirst());
    EXPECT_EQ(WNavigatorObserver::routeStack().size(), 1);
}

TEST_F(SubPageTest, FrameTakesTheThemeBackgroundAndNeutral9BehindTheRecordingPage)
{
    AppTheme::instance().init(false);
    watch(showMacDesktopSubPage(content, new QLabel("page")));
    EXPECT_EQ(host->frameColor(), myColorTheme().background.toQColor());
    // The frame's colour follows the page on top, so a recording page over a plain one changes it.
    watch(showMacDesktopSubPage(content, new FakeRecordPage));
    EXPECT_EQ(host->frameColor(), myColorTheme().neutral9.toQColor());
    AppTheme::resetForTest();
}

TEST(MacDesktopRoot, LayersFromContentToOverlay)
{
    WNavigator::setAnimationsEnabled(false);
    auto* content = new QLabel("home");
    const MacDesktopRoot layers = buildMacDesktopRoot(content);
    // The parent chain runs from the content through the sub-page host and the navigator to the
    // root. The loading overlay is hosted by the root, outside the navigator, so it can lie above
    // every page and route.
    EXPECT_EQ(content->parentWidget(), layers.subPages);
    EXPECT_EQ(layers.subPages->parentWidget(), layers.navigator);
    EXPECT_EQ(layers.navigator->parentWidget(), layers.root);
    EXPECT_EQ(WKeys::instance().navigatorKey.currentWidget(), layers.navigator);
    EXPECT_EQ(WLoadingOverlay::instance().host(), layers.root);
    EXPECT_EQ(WNavigatorObserver::currentRoute(), layers.navigator->currentRoute());

    auto* page = new QLabel("page");
    WNavigatorUtils::push(content, page, { .name = "settings" });
    EXPECT_EQ(MacDesktopSubPageController::instance().current()->name, "settings");
    // The controller is emptied before the tree goes, since it does not belong to the root.
    // Deleting the root then takes the navigator with it through Qt's parent ownership.
    MacDesktopSubPageController::instance().resetForTesting();
    delete layers.root;
    EXPECT_EQ(WNavigator::rootNavigator(), nullptr);
    drain();
}

// The content under a sub page is hidden while the page shows and back when it goes: covered but
// shown, its cards cast their shadows past the page into the content area's margin.
TEST_F(SubPageTest, TheContentUnderAPageIsHiddenSoItsCardsCastNoShadowPastIt)
{
    AppTheme::instance().init(false);
    auto* card = new WContainer(
        { .width = 200, .height = 100, .color = WColors::white, .boxShadow = myShadow().card() }, content);
    // Two pixels from the content's left edge, so a shadow reaching further than that to the left
    // leaves the content.
    card->move(2, 20);
    card->show();
    drain();
    EXPECT_TRUE(card->isVisible());
    WShadowLayer* layer = WShadowLayer::of(navigator);
    auto shown = watch(showMacDesktopSubPage(content, new QLabel("page")));
    drain();
    EXPECT_FALSE(content->isVisible());
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(layer->overflowOf(card).isEmpty()) << "a hidden card casts no shadow";
    controller().pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown->done; }));
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(card->isVisible());
    AppTheme::resetForTest();
}

namespace {

// A page that opens a page of its own the first time it is shown, as the publishing space opens
// the post it was made for.
class OpensOnShowPage : public QLabel {
public:
    OpensOnShowPage()
        : QLabel("space")
    { }
    // Turns null if the label is deleted, so the test can check that the page is still there
    // before using it.
    QPointer<QLabel> opened;

protected:
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        // The opener gets a second show event when the page above it closes. Without this flag it
        // would push again each time, and going back could never end at the opener.
        if (m_done)
            return;
        m_done = true;
        opened = new QLabel("post");
        // Runs inside the opener's own show event, so this second push begins before the call that
        // shows the opener has returned.
        watch(WNavigatorUtils::push(this, opened.data()));
    }

private:
    bool m_done = false;
};

} // namespace

TEST_F(SubPageTest, APagePushedWhileItsOpenerIsShownLiesOnTopAndBackReturnsToTheOpener)
{
    auto* space = new OpensOnShowPage;
    auto shown = watch(showMacDesktopSubPage(content, space));
    drain();
    ASSERT_EQ(controller().entries().size(), 2);
    ASSERT_TRUE(space->opened);
    EXPECT_EQ(host->shownView(), space->opened.data());
    EXPECT_TRUE(testsupport::seenAtCentre(space->opened));
    // Collects the frames that are visible right now among the host's direct children. With two
    // entries open exactly one may be visible, that of the page on top; with none open the list
    // has to be empty.
    const auto frames = [&] {
        QList<QWidget*> shownFrames;
        for (QWidget* frame : host->findChildren<QWidget*>("MacDesktopSubPageFrame", Qt::FindDirectChildrenOnly))
            if (frame->isVisible())
                shownFrames.append(frame);
        return shownFrames;
    };
    EXPECT_EQ(frames().size(), 1) << "no frame of the opener left over the page";

    // One back leaves the opened page for its opener; the next closes the opener too.
    navigator->maybePop();
    drain();
    EXPECT_EQ(host->shownView(), space);
    EXPECT_TRUE(testsupport::seenAtCentre(space));
    navigator->maybePop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown->done; }));
    drain();
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(testsupport::seenAtCentre(content));
}

#include "navigation_sub_page_test.moc"
