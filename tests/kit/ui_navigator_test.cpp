/*
 * Runs a real navigator widget through pushes, pops, barrier clicks, sheet drags and popups, and
 * checks which routes are left, what result a push yields and where views are placed. The fixture
 * builds an 800 by 600 navigator around a label, with a recorder listening from the start. A
 * pushed task goes through watch, which runs it in the background and stores its result in a
 * shared Outcome. Results may arrive through the event loop, so tests wait for done before reading
 * value, and drain events before asserting that a route stayed open. The snapping rule of sheets
 * is also checked without any widget.
 */
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route_layer.h"

#include "kit_test_util.h"
#include "support/pixels.h"
#include "support/wait.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Task results land here so a test can look at them while the route is still open.
struct Outcome {
    bool done = false;
    // Empty both while the route is open and after it closed without a result, so it means
    // something only once done is true.
    std::optional<QVariant> value;
};

// The outcome is shared between the caller and the running closure. Several tests drop the
// returned pointer, and a task that ends as late as TearDown still has somewhere to write.
std::shared_ptr<Outcome> watch(QCoro::Task<std::optional<QVariant>>&& task)
{
    auto outcome = std::make_shared<Outcome>();
    // The captures of a lambda coroutine live in the closure, not in the coroutine frame. The
    // callable itself is therefore handed over instead of the task it would return, so that it can
    // be kept for as long as the coroutine runs.
    spawn(
        [outcome, task = std::move(task)]() mutable -> QCoro::Task<void> {
            // The value is stored before done is set, so whoever sees done can read it. If the
            // task throws, neither line takes effect and a wait on done fails.
            outcome->value = co_await task;
            outcome->done = true;
        },
        "test");
    return outcome;
}

// Writes one entry per notification, in call order, made of a verb and the route's name. A route
// without a name shows as "-", and the neighbouring route passed as second argument is not
// recorded.
class RouteRecorder : public WRouteObserver {
public:
    void didPush(WRoute* route, WRoute*) override { log << "push " + route->name().value_or("-"); }
    void didPop(WRoute* route, WRoute*) override { log << "pop " + route->name().value_or("-"); }
    void didRemove(WRoute* route, WRoute*) override { log << "remove " + route->name().value_or("-"); }
    QStringList log;
};

// The recorder is a member, so it is destroyed only after TearDown has deleted the navigator that
// holds a pointer to it.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, hence set for all navigators and not just this one. The tests read geometry and
        // route lists right after a push, which a running transition would disturb.
        WNavigator::setAnimationsEnabled(false);
        content = new QLabel("home");
        // The observer goes in through the constructor because the content becomes the first route
        // there: the log begins with "push /".
        navigator = new WNavigator(content, { &recorder });
        navigator->resize(800, 600);
        navigator->show();
    }
    void TearDown() override
    {
        delete navigator;
        // Handles what is still queued after the deletion, so it cannot run in the middle of the
        // next test.
        kittest::drainEvents();
    }

    // Builds a route whose view is a label showing the route's own name. The caller gets a bare
    // pointer and hands it straight to push.
    WRoute* route(const QString& name, WRouteKind kind = WRouteKind::dialog, bool dismissible = true)
    {
        return new WRoute(
            new QLabel(name), WRouteOptions { .kind = kind, .name = name, .barrierDismissible = dismissible });
    }

    RouteRecorder recorder;
    // Serves as the context from which the utility functions find the navigator.
    QLabel* content = nullptr;
    WNavigator* navigator = nullptr;
};

} // namespace

// With a and b stacked, pop(7) finishes b with 7 while a stays pending. The first safePop carries
// no result, so a finishes empty.
TEST_F(NavigatorTest, PoppingCompletesEachRouteWithItsResultAndTheFirstRouteStays)
{
    auto a = watch(navigator->push(route("a")));
    auto b = watch(navigator->push(route("b")));
    EXPECT_EQ(navigator->currentRoute()->name(), "b");

    navigator->pop(QVariant(7));
    ASSERT_TRUE(testsupport::waitUntil([&] { return b->done; }));
    EXPECT_EQ(b->value, QVariant(7));
    // Checked after the wait on b, so the event loop has already had a chance to finish a by
    // mistake.
    EXPECT_FALSE(a->done);

    WNavigatorUtils::safePop(content);
    ASSERT_TRUE(testsupport::waitUntil([&] { return a->done; }));
    EXPECT_EQ(a->value, std::nullopt);

    // Only the window's own content is left: safePop does nothing.
    WNavigatorUtils::safePop(content, QVariant(1));
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_TRUE(navigator->routes().first()->isFirst());
    // Two pops for three attempts: the last safePop must not even reach the observers.
    EXPECT_EQ(recorder.log, (QStringList { "push /", "push a", "push b", "pop b", "pop a" }));
}

TEST_F(NavigatorTest, BarrierClickClosesOnlyDismissibleRoutes)
{
    auto fixed = watch(navigator->push(route("fixed", WRouteKind::dialog, false)));
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(3, 3));
    // A close that is still queued would go unnoticed without this, and the check below would pass
    // for the wrong reason.
    kittest::drainEvents();
    EXPECT_FALSE(fixed->done);

    auto loose = watch(navigator->push(route("loose")));
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return loose->done; }));
    EXPECT_EQ(loose->value, std::nullopt);
    // The second route lay on top of the fixed one, so its click must close it alone and not reach
    // the route below.
    EXPECT_EQ(navigator->currentRoute()->name(), "fixed");
}

// Takes the pages pushed to it and closes each at once with its host's name and the page's text.
class ClosingPageHost : public QWidget, public WPageHost {
    Q_OBJECT
    Q_INTERFACES(WPageHost)
public:
    explicit ClosingPageHost(QString hostName, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_name(std::move(hostName))
    { }
    // Finishes without suspending; co_return alone makes it a coroutine. The host owns the page it
    // is given and deletes it, and it expects a QLabel, since the cast is not checked.
    QCoro::Task<std::optional<QVariant>> pushPage(QWidget*, QWidget* page, std::optional<QString> name) override
    {
        names << name.value_or("-");
        // Copied out before the page is deleted, because the answer is built from it afterwards.
        const QString text = qobject_cast<QLabel*>(page)->text();
        delete page;
        co_return QVariant(m_name + ":" + text);
    }
    // One entry per page received, in order, with "-" for a page pushed without a name.
    QStringList names;

private:
    QString m_name;
};

// A push goes to the nearest page host above its context, whatever its options; from a dialog
// beside the content, or from no view at all, to the navigator's content when that is a host.
TEST_F(NavigatorTest, PushGoesToTheNearestPageHostElseToTheNavigatorsContent)
{
    // The hosts are nested: outer holds "inside" and inner, and inner holds "deep". A push from
    // "deep" has two hosts above it, which tells the nearest from the outermost.
    auto* outer = new ClosingPageHost("outer");
    auto* inside = new QLabel("inside", outer);
    auto* inner = new ClosingPageHost("inner", outer);
    auto* deep = new QLabel("deep", inner);
    navigator->setChild(outer);
    auto* dialogView = new QWidget;
    auto* inDialog = new QLabel("in dialog", dialogView);
    // The dialog becomes a route of the navigator rather than a page of the host, so there are two
    // routes before the cases run.
    watch(WNavigatorUtils::showDialog(inside, dialogView));
    ASSERT_EQ(navigator->routes().size(), 2);
    // A null context has no parents to search, so the "no view" case can find the navigator only
    // through this static pointer.
    WNavigator::setRootNavigator(navigator);
    // Runs on every way out of the test body, also when an ASSERT returns early, and before
    // TearDown deletes the navigator. Otherwise the static pointer would outlive its target.
    const auto unmount = qScopeGuard([] { WNavigator::setRootNavigator(nullptr); });

    struct Case {
        const char* from;
        QWidget* context;
        QString expected;
    };
    const QList<Case> cases {
        { "content", inside, "outer:p" },
        { "nested host", deep, "inner:p" },
        { "dialog", inDialog, "outer:p" },
        { "no view", nullptr, "outer:p" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // The animated option would give a slide-up route if no host were found; here the host
        // must win over it.
        auto result = watch(WNavigatorUtils::push(c.context, new QLabel("p"), { .animated = true, .name = "record" }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
        EXPECT_EQ(result->value, QVariant(c.expected));
        // Still the content and the dialog: the page never became a route.
        EXPECT_EQ(navigator->routes().size(), 2);
    }
    // Three of the four cases end at outer and one at inner, and the name reaches the host each
    // time.
    EXPECT_EQ(outer->names, (QStringList { "record", "record", "record" }));
    EXPECT_EQ(inner->names, QStringList { "record" });
}

// The content is a plain label, not a page host, so the page becomes a route of the navigator. The
// animated option decides its type, and the name given in the options is not passed on to it.
TEST_F(NavigatorTest, WithoutAPageHostAnAnimatedPushSlidesUpFromTheBottom)
{
    watch(WNavigatorUtils::push(content, new QLabel("p"), { .animated = true, .name = "ignored", .withModal = true }));
    WRoute* top = navigator->currentRoute();
    ASSERT_NE(dynamic_cast<WBottomToTopPageRoute*>(top), nullptr);
    EXPECT_EQ(top->options().transition, WRouteTransition::slideUp);
    EXPECT_EQ(top->name(), std::nullopt);
}

// The new page is pushed first and the old routes are then removed from the top down, the first
// one included, so the navigator is at no point empty.
TEST_F(NavigatorTest, PushAndOffAllLeavesOnlyTheNewPage)
{
    auto a = watch(navigator->push(route("a", WRouteKind::page)));
    watch(navigator->push(route("b")));
    auto home = watch(WNavigatorUtils::pushAndOffAll(content, new QLabel("home page"), "home"));
    // Read without waiting: the route list changes during the call, while the tasks of removed
    // routes may finish later.
    ASSERT_EQ(navigator->routes().size(), 1);
    EXPECT_EQ(navigator->currentRoute()->name(), "home");
    EXPECT_FALSE(navigator->canPop());
    ASSERT_TRUE(testsupport::waitUntil([&] { return a->done; }));
    // The context is taken from the new page because the route of the old content is gone. As the
    // only route left, the page must survive safePop.
    WNavigatorUtils::safePop(navigator->currentRoute()->view());
    kittest::drainEvents();
    EXPECT_FALSE(home->done);
    // Skips the first three entries: "push /", "push a" and "push b".
    EXPECT_EQ(recorder.log.mid(3), (QStringList { "push home", "remove b", "remove a", "remove /" }));
}

TEST_F(NavigatorTest, OffUntilFirstAndBackHandlers)
{
    watch(navigator->push(route("a")));
    watch(navigator->push(route("b")));
    WNavigatorUtils::offUntilFirst(content);
    EXPECT_EQ(navigator->routes().size(), 1);

    QObject owner;
    std::optional<QVariant> handed;
    // With only the first route left there is nothing to pop, so maybePop offers its result to the
    // handler. The handler's true means it dealt with the request, and maybePop returns true as
    // well.
    navigator->addBackHandler(&owner, [&](const std::optional<QVariant>& result) {
        handed = result;
        return true;
    });
    EXPECT_TRUE(navigator->maybePop(QVariant(3)));
    EXPECT_EQ(handed, QVariant(3));
}

TEST_F(NavigatorTest, SheetDraggedFarEnoughCloses)
{
    auto* view = new QLabel("sheet");
    // A fixed height gives the drags a known share: 50 of 200 px is a quarter and leaves the sheet
    // open, 120 px is more than half and closes it.
    view->setFixedHeight(200);
    auto sheet = watch(WNavigatorUtils::showModalBottomSheet(content, view));
    auto* layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
    EXPECT_EQ(layer->restingViewRect().bottom(), navigator->rect().bottom());
    layer->dragBy(50);
    layer->releaseDrag();
    kittest::drainEvents();
    EXPECT_FALSE(sheet->done);
    layer->dragBy(120);
    layer->releaseDrag();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
}

TEST_F(NavigatorTest, ASheetIsAtLeastAsHighAsItsMinimumWhateverItsTextsSay)
{
    // A title over a list without a size of its own: the layout asks for the title's height only.
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* title = new QLabel(QStringLiteral("Outline"));
    // Word wrap makes the label's height depend on its width, and the layout passes that on to the
    // whole view.
    title->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(new QWidget, 1);
    view->setMinimumHeight(420);
    // These two checks guard the setup. If the view did not ask for a small height by width, the
    // test would pass without touching the case it is about.
    ASSERT_TRUE(view->hasHeightForWidth());
    ASSERT_LT(view->heightForWidth(640), 100);
    auto sheet = watch(WNavigatorUtils::showModalBottomSheet(content, view));
    auto* layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
    const QRect placed = layer->restingViewRect();
    EXPECT_EQ(placed.height(), 420);
    EXPECT_EQ(placed.bottom(), navigator->rect().bottom());
    // Never past the window, however large its minimum.
    view->setMinimumHeight(5000);
    // Asked again without a new push, so the rectangle must follow the view's current minimum.
    // 5000 px cannot fit into 600, so the sheet has to stop at the top edge yet still fill more
    // than half.
    const QRect tall = layer->restingViewRect();
    EXPECT_GE(tall.top(), 0);
    EXPECT_GT(tall.height(), navigator->height() / 2);
    EXPECT_EQ(tall.bottom(), navigator->rect().bottom());
    navigator->pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
}

TEST_F(NavigatorTest, DraggableSheetOpensAtItsInitialHeightAndSnapsToTheNearestAnchor)
{
    // 600 high: initial 0.3 = 180 px, maximum 0.6 = 360 px.
    auto sheet = watch(WNavigatorUtils::showDraggableBottomSheet(
        content, new QLabel("menu"), { .initialFraction = 0.3, .maxFraction = 0.6 }));
    auto* layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
    EXPECT_EQ(navigator->currentRoute()->view()->geometry().height(), 180);
    EXPECT_EQ(layer->restingViewRect().bottom(), navigator->rect().bottom());

    struct Case {
        double drag; // pixels downwards
        double settles; // fraction, 0 = closed
    };
    // Each case starts where the one before settled, so their order matters. From 180 px, -120
    // gives 300 px or 0.5, nearer to 0.6 than to 0.3. From 360 px, 60 again gives 0.5 and returns
    // to 0.6, and 120 gives 240 px or 0.4, nearer to 0.3. The last drag goes far past the maximum
    // and ends at 0.6.
    for (const Case& c : { Case { -120, 0.6 }, Case { 60, 0.6 }, Case { 120, 0.3 }, Case { -600, 0.6 } }) {
        layer->dragBy(c.drag);
        layer->releaseDrag();
        kittest::drainEvents();
        EXPECT_DOUBLE_EQ(layer->sheetExtent(), c.settles) << c.drag;
        EXPECT_FALSE(sheet->done);
    }
    // Dragged past half of the initial height below it: closed, with no result.
    layer->dragBy(360 - 80);
    layer->releaseDrag();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
    EXPECT_EQ(sheet->value, std::nullopt);
}

// The anchors are 0 (closed), the initial and the maximum fraction; the function is static and
// needs no navigator.
TEST(SheetSnap, TheNearestAnchorWinsAndATieCloses)
{
    struct Case {
        double extent, initial, max, expected;
    };
    // 0.2 is exactly halfway between 0 and 0.4 and closes, while 0.25 is 0.15 from 0.4 but 0.25
    // from 0 and stays open. In the last two cases the anchors are only 0.01 apart, and an extent
    // lying on one must keep it.
    for (const Case& c : { Case { 0.1, 0.4, 0.8, 0 }, Case { 0.2, 0.4, 0.8, 0 }, Case { 0.25, 0.4, 0.8, 0.4 },
             Case { 0.7, 0.4, 0.8, 0.8 }, Case { 0.89, 0.89, 0.9, 0.89 }, Case { 0.9, 0.89, 0.9, 0.9 } })
        EXPECT_DOUBLE_EQ(WRouteLayer::snapExtent(c.extent, c.initial, c.max), c.expected) << c.extent;
}

TEST_F(NavigatorTest, TypedResultsFailOnAnotherType)
{
    EXPECT_EQ(wRouteResultAs<int>(QVariant(4)), 4);
    EXPECT_EQ(wRouteResultAs<int>(std::nullopt), std::nullopt);
    // The variant holds a string that could be converted to 4, but the stored type must match and
    // no conversion is tried. A missing result, in contrast, is passed through as missing.
    EXPECT_THROW(wRouteResultAs<int>(QVariant("4")), WException);
}

TEST(NavigatorUtils, NoNavigatorFailsTheFuture)
{
    WNavigator::setRootNavigator(nullptr);
    // The error comes out of the task and not out of the call, so it is fetched by awaiting.
    // safePop in the same situation simply returns.
    std::exception_ptr error = kittest::awaitFailure(WNavigatorUtils::showDialog(nullptr, new QLabel("x")));
    EXPECT_TRUE(error);
    WNavigatorUtils::safePop(nullptr);
}

// withModal overrides isDismissible = false, so a click beside the sheet closes it; the plain
// sheet opened at the end obeys the flag and stays.
TEST_F(NavigatorTest, ModalSheetIgnoresIsDismissibleAndLeavesTheWindowUnderThePlainSheetsVeil)
{
    auto* view = new QLabel("modal");
    // At 150 px in a 600 px window the sheet leaves the top corner free, where the pixel below is
    // sampled.
    view->setFixedHeight(150);
    auto sheet
        = watch(WNavigatorUtils::showModalBottomSheet(content, view, { .isDismissible = false, .withModal = true }));
    EXPECT_TRUE(navigator->currentRoute()->options().modalSheet);
    // Opened from a row of the app or from a link, the window stays in place under the veil
    // every sheet has: no scaled copy on black.
    EXPECT_EQ(content->graphicsEffect(), nullptr);
    EXPECT_EQ(navigator->currentRoute()->options().barrierColor, QColor(0, 0, 0, 138));
    const QImage shot = navigator->grab().toImage();
    const QColor corner = shot.pixelColor(2, 2);
    const QColor page = content->palette().color(QPalette::Window);
    // Black at alpha 138 lets 117/255 of the page through, so a white page would give about 117
    // per channel while a black backdrop gives 0. The margin of 3 absorbs rounding.
    EXPECT_LE(testsupport::channelDistance(corner, testsupport::blendOver(QColor(0, 0, 0, 138), page)), 3)
        << "the page's corner shows through the veil, not black";
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->done; }));
    EXPECT_EQ(content->graphicsEffect(), nullptr);

    auto fixed = watch(WNavigatorUtils::showModalBottomSheet(content, new QLabel("plain"), { .isDismissible = false }));
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(5, 5));
    kittest::drainEvents();
    EXPECT_FALSE(fixed->done);
    EXPECT_EQ(content->graphicsEffect(), nullptr);
}

TEST_F(NavigatorTest, PopupSitsUnderItsAnchorOrAboveWhenThereIsNoRoom)
{
    auto* menu = new QLabel("menu");
    menu->setFixedSize(120, 100);
    auto popup = watch(navigator->push(new WRoute(menu,
        WRouteOptions { .kind = WRouteKind::popup, .barrierDismissible = true, .anchor = QRect(700, 40, 80, 20) })));
    auto* layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
    // No room right of the anchor's left edge: the popup ends at the anchor's right edge.
    EXPECT_EQ(layer->restingViewRect(), QRect(660, 64, 120, 100));
    navigator->pop();

    auto* low = new QLabel("menu");
    low->setFixedSize(120, 100);
    watch(navigator->push(new WRoute(low,
        WRouteOptions { .kind = WRouteKind::popup, .barrierDismissible = true, .anchor = QRect(10, 560, 80, 20) })));
    layer = static_cast<WRouteLayer*>(navigator->currentRoute()->layer());
    // Below the anchor the menu would reach 580 + 4 + 100 = 684, past 600, so it goes above: 560 -
    // 4 - 100 = 456. On the right there is room, so it keeps the anchor's left edge.
    EXPECT_EQ(layer->restingViewRect(), QRect(10, 456, 120, 100));
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_FALSE(navigator->canPop());
    ASSERT_TRUE(testsupport::waitUntil([&] { return popup->done; }));
}

#include "ui_navigator_test.moc"
