/*
 * Checks the widgets that wrap a page, covering the error view, the keyboard observer, the
 * after-layout callback and the system UI container. The fixture turns navigator animations off
 * and owns the navigator that openErrorWidget fills, so a test needs to keep only a borrowed
 * pointer to the error view. Much of the behaviour happens after the call that causes it, so the
 * tests pump events or wait on a condition first. An expectation placed before the pump checks
 * that nothing has been reported too early.
 */
#include "theme_fixture.h"

#include "kit/ui/w_navigator.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/app/w_after_layout.h"
#include "ui_kit/app/w_error_widget.h"
#include "ui_kit/app/w_metrics_observer_container.h"
#include "ui_kit/app/w_system_ui_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

using testsupport::showOffscreen;

class AppHooksTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(false);
        // This switch is static and outlasts the fixture, which is why TearDown turns it on again.
        WNavigator::setAnimationsEnabled(false);
    }
    void TearDown() override
    {
        // Destroys the navigator and the pages in it before the base fixture is torn down, the
        // reverse of the order in SetUp.
        navigator.reset();
        WNavigator::setAnimationsEnabled(true);
        ThemeTest::TearDown();
    }

    // A navigator of `routes` routes in a window of `size`, the error widget on the top one as
    // a page that failed to build (the navigator's own content when there is one route only).
    WErrorWidget* openErrorWidget(int routes, QSize size)
    {
        // Expects at least one route. With routes = 3 the navigator starts on a plain widget, i =
        // 2 pushes another plain one and i = 3 pushes the error widget; with routes = 1 the loop
        // does not run. The returned pointer is borrowed and ends with its route or the navigator.
        auto* widget = new WErrorWidget;
        navigator = std::make_unique<WNavigator>(routes == 1 ? widget : new QWidget);
        for (int i = 2; i <= routes; ++i)
            testsupport::watch(navigator->push(new WRoute(i == routes ? widget : new QWidget, {})));
        showOffscreen(navigator.get(), size);
        return widget;
    }

    std::unique_ptr<WNavigator> navigator;
};

} // namespace

TEST_F(AppHooksTest, AViewThatThrowsWhileBuildingBecomesTheErrorWidget)
{
    // The explicit return type is needed because a lambda that only throws would otherwise be
    // deduced to return void.
    std::unique_ptr<QWidget> failed(WErrorWidget::guard([]() -> QWidget* { throw std::runtime_error("broken view"); }));
    ASSERT_NE(qobject_cast<WErrorWidget*>(failed.get()), nullptr);

    auto* built = new QWidget;
    std::unique_ptr<QWidget> fine(WErrorWidget::guard([built] { return built; }));
    // A view that builds normally comes back as the same pointer, not inside another widget.
    EXPECT_EQ(fine.get(), built);

    // A builder that returns null counts as failed too. The cast makes the lambda return a QWidget
    // pointer instead of nullptr_t.
    std::unique_ptr<QWidget> none(WErrorWidget::guard([] { return static_cast<QWidget*>(nullptr); }));
    EXPECT_NE(qobject_cast<WErrorWidget*>(none.get()), nullptr);
}

TEST_F(AppHooksTest, ErrorWidgetShowsTheGenericMessageAndNoDetails)
{
    // Selects the English texts before the widget is built, as the expected message is an English
    // literal.
    useEnglishTexts();
    WErrorWidget widget;
    EXPECT_EQ(widget.message()->text(), QStringLiteral("Error: Something went wrong"));
    EXPECT_EQ(widget.message()->options().style, myTheme().themeData().textTheme.bodyMedium);
    showOffscreen(&widget, QSize(400, 700));
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(image.pixel(2, 2), myTheme().themeData().scaffoldBackgroundColor.value());
}

TEST_F(AppHooksTest, GoBackOnlyWithRoomAndARouteToLeave)
{
    // The screen is 800 high: "room" is more than 400.
    struct Case {
        int height;
        int routes;
        bool goBack;
    };
    // The limit is strict: 401 passes with two routes and 400 does not. At 700 the height is
    // enough but a single route leaves nowhere to go, and at 120 three routes cannot make up for
    // the missing height.
    for (const Case c :
        { Case { 401, 2, true }, Case { 400, 2, false }, Case { 700, 1, false }, Case { 120, 3, false } }) {
        // Each pass replaces the navigator and so destroys the previous error widget; the pointer
        // must not be kept across passes.
        WErrorWidget* widget = openErrorWidget(c.routes, QSize(300, c.height));
        ASSERT_EQ(widget->height(), c.height);
        EXPECT_EQ(widget->showsGoBack(), c.goBack) << c.height << " " << c.routes;
        EXPECT_EQ(widget->goBackButton()->isVisible(), c.goBack);
    }

    // A QPointer, because going back deletes this widget and the last check needs to see the
    // pointer turn null.
    QPointer<WErrorWidget> widget = openErrorWidget(3, QSize(300, 600));
    ASSERT_TRUE(widget->showsGoBack());
    // Shrunk to half the screen or less, the button goes; grown again, it is back.
    navigator->resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(widget->showsGoBack());
    navigator->resize(300, 600);
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget->showsGoBack());
    // Going back leaves the widget's own route only.
    QTest::mouseClick(widget->goBackButton(), Qt::LeftButton, {}, widget->goBackButton()->rect().center());
    EXPECT_EQ(navigator->routes().size(), 2);
    // Deferred deletes are flushed explicitly, since a plain processEvents call at this level may
    // leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(AppHooksTest, KeyboardObserverReportsOnlyChangesAfterTheFrame)
{
    // The observer's lambdas hold references to these two locals, so both are declared before it
    // and outlive it.
    double inset = 0;
    QList<bool> calls;
    auto observer = std::make_unique<WMetricsObserverContainer>(
        [&](bool visible) { calls.append(visible); }, new QWidget, nullptr, [&] { return inset; });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty()); // hidden at the first check, as at the start

    inset = 280;
    // The call only requests a check. The list is still empty right after it, and true arrives
    // once events have run.
    observer->handleChange();
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QList<bool> { true });
    EXPECT_TRUE(observer->keyboardVisible());

    observer->handleChange(); // unchanged: silent
    inset = 0;
    observer->handleChange();
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (QList<bool> { true, false }));

    // Removed with a check pending: it never runs.
    inset = 100;
    // An inset of 100 would be reported as visible if the check ran, so a count still at 2 shows
    // that destroying the observer dropped it.
    observer->handleChange();
    observer.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(AppHooksTest, AfterLayoutCallsBackAfterEveryLayoutWithItsWindowPosition)
{
    QWidget window;
    auto* child = new QWidget;
    child->setFixedSize(60, 40);
    QList<QPointF> offsets;
    QList<QSize> sizes;
    auto* box = new WAfterLayout(
        [&](RenderAfterLayout& b) {
            // Position and size are read inside the callback, so they belong to the layout that
            // triggered it.
            offsets.append(b.offset());
            sizes.append(b.size());
        },
        child, &window);
    box->move(30, 50);
    showOffscreen(&window, QSize(300, 200));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !offsets.isEmpty(); }));
    EXPECT_EQ(offsets.last(), QPointF(30, 50));
    EXPECT_EQ(sizes.last(), QSize(60, 40));

    // Remembers the count before the move. The list already has entries, so waiting for it to be
    // non-empty would succeed at once and read an old offset.
    const qsizetype before = offsets.size();
    box->move(70, 10);
    ASSERT_TRUE(testsupport::waitUntil([&] { return offsets.size() > before; }));
    EXPECT_EQ(offsets.last(), QPointF(70, 10));

    // A replaced callback takes the next layout.
    int replaced = 0;
    box->setCallback([&](RenderAfterLayout&) { ++replaced; });
    box->move(0, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return replaced == 1; }));
}

TEST_F(AppHooksTest, SystemUiContainerCarriesItsStyleAndShowsItsChild)
{
    auto* child = new QWidget;
    WSystemUiContainer container(WSystemUiOverlayStyle::light, child);
    showOffscreen(&container, QSize(100, 80));
    EXPECT_EQ(container.style(), WSystemUiOverlayStyle::light);
    EXPECT_EQ(child->geometry(), container.rect());
}

TEST_F(AppHooksTest, ErrorWidgetSnapshotsInLightAndDark)
{
    useEnglishTexts();
    for (const bool dark : { false, true }) {
        // Stays null in the light pass. In the dark pass it has to live until the end of the loop
        // body, so that the widget is built and drawn in dark mode.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        // A navigator with a route to go back to, and the view in a window of its own above it, as
        // the pictures of views show them.
        navigator = std::make_unique<WNavigator>(new QWidget);
        testsupport::watch(navigator->push(new WRoute(new QWidget, {})));
        // The navigator is the parent, yet the widget is on the stack. It is destroyed at the end
        // of the pass, before the next pass replaces the navigator, so the parent never deletes
        // it.
        WErrorWidget widget(navigator.get());
        widget.setWindowFlag(Qt::Window);
        const QImage image = testsupport::writeSnapshot(&widget,
            dark ? QStringLiteral("ui_kit_error_widget_dark") : QStringLiteral("ui_kit_error_widget_light"),
            QSize(640, 600));
        // The height of 600 is above the 400 limit and the navigator has a second route, so both
        // conditions for the button hold.
        EXPECT_TRUE(widget.showsGoBack());
        EXPECT_EQ(image.pixel(2, 2), myTheme().themeData().scaffoldBackgroundColor.value());
    }
}
