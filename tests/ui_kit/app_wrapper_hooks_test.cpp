#include "theme_fixture.h"

#include "support/snapshot.h"
#include "support/wait.h"
#include "ui_kit/app/w_after_layout.h"
#include "ui_kit/app/w_error_widget.h"
#include "ui_kit/app/w_metrics_observer_container.h"
#include "ui_kit/app/w_navigator_pop_hooks.h"
#include "ui_kit/app/w_system_ui_container.h"
#include "ui_kit/widgets/w_text.h"
#include "support/offscreen.h"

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
        WNavigatorPopHooks::reset();
    }
    void TearDown() override
    {
        WNavigatorPopHooks::reset();
        ThemeTest::TearDown();
    }

    // The navigator stand-in: `routes` routes, the first never popped.
    void useNavigator(int* routes)
    {
        WNavigatorPopHooks::setCanPop([routes](const QWidget*) { return *routes > 1; });
        WNavigatorPopHooks::setSafePop([routes](QWidget*) {
            if (*routes > 1)
                --*routes;
        });
    }
};

} // namespace

TEST_F(AppHooksTest, AViewThatThrowsWhileBuildingBecomesTheErrorWidget)
{
    std::unique_ptr<QWidget> failed(WErrorWidget::guard([]() -> QWidget* { throw std::runtime_error("broken view"); }));
    ASSERT_NE(qobject_cast<WErrorWidget*>(failed.get()), nullptr);

    auto* built = new QWidget;
    std::unique_ptr<QWidget> fine(WErrorWidget::guard([built] { return built; }));
    EXPECT_EQ(fine.get(), built);

    std::unique_ptr<QWidget> none(WErrorWidget::guard([] { return static_cast<QWidget*>(nullptr); }));
    EXPECT_NE(qobject_cast<WErrorWidget*>(none.get()), nullptr);
}

TEST_F(AppHooksTest, ErrorWidgetShowsTheGenericMessageAndNoDetails)
{
    const QMap<QString, QString> texts { { "messages.error_x", "Error: {x}" },
        { "common.something_went_wrong", "Something went wrong" }, { "common.go_back", "Go back" } };
    WUiKitHooks::setTranslator([texts](const QString& key) { return texts.value(key, key); });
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
    for (const Case c :
        { Case { 401, 2, true }, Case { 400, 2, false }, Case { 700, 1, false }, Case { 120, 3, false } }) {
        int routes = c.routes;
        useNavigator(&routes);
        WErrorWidget widget;
        showOffscreen(&widget, QSize(300, c.height));
        EXPECT_EQ(widget.showsGoBack(), c.goBack) << c.height << " " << c.routes;
        EXPECT_EQ(widget.goBackButton()->isVisible(), c.goBack);
    }

    int routes = 2;
    useNavigator(&routes);
    WErrorWidget widget;
    showOffscreen(&widget, QSize(300, 600));
    ASSERT_TRUE(widget.showsGoBack());
    QTest::mouseClick(widget.goBackButton(), Qt::LeftButton, {}, widget.goBackButton()->rect().center());
    EXPECT_EQ(routes, 1);
    // Shrunk to half the screen or less, the button goes.
    widget.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(widget.showsGoBack());
}

TEST_F(AppHooksTest, KeyboardObserverReportsOnlyChangesAfterTheFrame)
{
    double inset = 0;
    QList<bool> calls;
    auto observer = std::make_unique<WMetricsObserverContainer>(
        [&](bool visible) { calls.append(visible); }, new QWidget, nullptr, [&] { return inset; });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty()); // hidden at the first check, as at the start

    inset = 280;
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
            offsets.append(b.offset());
            sizes.append(b.size());
        },
        child, &window);
    box->move(30, 50);
    showOffscreen(&window, QSize(300, 200));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !offsets.isEmpty(); }));
    EXPECT_EQ(offsets.last(), QPointF(30, 50));
    EXPECT_EQ(sizes.last(), QSize(60, 40));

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
    const QMap<QString, QString> texts { { "messages.error_x", "Error: {x}" },
        { "common.something_went_wrong", "Something went wrong" }, { "common.go_back", "Go back" } };
    WUiKitHooks::setTranslator([texts](const QString& key) { return texts.value(key, key); });
    int routes = 2;
    useNavigator(&routes);
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        WErrorWidget widget;
        const QImage image = testsupport::writeSnapshot(&widget,
            dark ? QStringLiteral("ui_kit_error_widget_dark") : QStringLiteral("ui_kit_error_widget_light"),
            QSize(640, 600));
        EXPECT_TRUE(widget.showsGoBack());
        EXPECT_EQ(image.pixel(2, 2), myTheme().themeData().scaffoldBackgroundColor.value());
    }
}
