#pragma once

#include "controls_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "support/task_outcome.h"
#include "support/themed_background.h"
#include "support/wait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>

// Sheets and dialogs over a page in a navigator, English texts, no route animations.
class SheetsTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        WNavigator::setAnimationsEnabled(false);
        initKitResources();
        initDataResources();
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        openNavigator();
    }

    void TearDown() override
    {
        navigator.reset();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // Later tests of the executable run routes animated, as the app does.
        WNavigator::setAnimationsEnabled(true);
        ControlsTest::TearDown();
    }

    // A fresh page and navigator built in the mode in force (views read the theme when built).
    void openNavigator(QSize size = QSize(1280, 800))
    {
        navigator.reset();
        page = new QWidget;
        testsupport::fillThemeBackground(*page);
        navigator = std::make_unique<WNavigator>(page);
        // Holders are found through the mounted navigator, as in the app.
        WKeys::instance().navigatorKey.mount(navigator.get());
        navigator->resize(size);
        showOffscreen(navigator.get());
    }

    template <typename T> T* top() const
    {
        WRoute* route = navigator->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }
    int routeCount() const { return int(navigator->routes().size()); }

    // A press and release at the centre of `view` (or at `at` in its coordinates).
    static void tap(QWidget* view, std::optional<QPoint> at = std::nullopt)
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at.value_or(view->rect().center()));
        QApplication::processEvents();
    }
    // A press and release on whatever is shown at the centre of `view`, as a pointer would: the
    // tappable surface of a tile is a child of the tile.
    static void tapInside(QWidget* view)
    {
        const QPoint point = view->rect().center();
        QWidget* target = view->childAt(point);
        tap(target ? target : view, target ? target->mapFrom(view, point) : point);
    }
    // A tap on the barrier of the top route.
    void tapBarrier() { tap(navigator->currentRoute()->layer(), QPoint(3, 3)); }

    template <typename T> static bool settled(const std::shared_ptr<testsupport::TaskOutcome<T>>& outcome)
    {
        return testsupport::waitUntil([&] { return outcome->done; });
    }

    QWidget* page = nullptr;
    std::unique_ptr<WNavigator> navigator;
};

// The sheets' fixture held as a member by fixtures of other suites, which derive from their own.
struct SheetsHelper : SheetsTest {
    void TestBody() override { }
    using SheetsTest::SetUp;
    using SheetsTest::TearDown;
    using SheetsTest::navigator;
    using SheetsTest::page;
    using SheetsTest::openNavigator;
    using SheetsTest::routeCount;
    using SheetsTest::tapBarrier;
    using SheetsTest::top;
    using SheetsTest::tap;
    using ControlsTest::darkMode;
    using ControlsTest::snapshotBoth;
};
